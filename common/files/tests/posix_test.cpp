// What only POSIX has: permission bits and owners, symbolic links, FIFOs,
// devices and sockets, and a process that runs as root.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "fault_files.h"
#include "files_test.h"
#include "image_files.h"
#include "posix_files.h"

// Lets a huge allocation come back null, as it does outside the sanitizer,
// so that the test of an allocation failure sees what users would.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }

namespace files::testing {
namespace {

TEST(ModeAllowsWrite, TheBitThatAppliesToTheProcess) {
  const uint32_t groups[] = {100, 200};
  struct Row {
    uint32_t mode, fileUid, fileGid, uid;
    bool writable;
  };
  const Row rows[] = {
      {0644, 10, 999, 10, true},   // owner, owner bit set
      {0444, 10, 999, 10, false},  // owner, no owner bit
      {0464, 10, 200, 10, false},  // owner: the group bit does not count
      {0464, 11, 200, 10, true},   // one of the groups
      {0644, 11, 200, 10, false},  // the group bit is not set
      {0646, 11, 200, 10, false},  // a group member: the others' bit does not count
      {0646, 11, 999, 10, true},   // anyone else
      {0664, 11, 999, 10, false}, {0444, 0, 0, 0, false},  // root judged like anyone
      {0644, 5, 999, 0, false},
  };
  for (const Row& r : rows)
    EXPECT_EQ(modeAllowsWrite(r.mode, r.fileUid, r.fileGid, r.uid, groups), r.writable)
        << std::oct << r.mode << std::dec << " uid " << r.fileUid << " gid " << r.fileGid;
}

class Posix : public ::testing::Test {
 protected:
  SystemPlace place;
  const FileOps& ops = systemFiles();
  std::string path(const std::string& name) { return place.path(name); }
  struct stat statOf(const std::string& name, bool follow = true) {
    struct stat st {};
    EXPECT_EQ(follow ? ::stat(path(name).c_str(), &st) : ::lstat(path(name).c_str(), &st), 0)
        << name;
    return st;
  }
};

TEST_F(Posix, ReadOnlyIsRefusedEvenAsRoot) {
  const Bytes old = pattern(50, 1);
  place.put("SONG.FIL", old);
  ASSERT_EQ(::chmod(path("SONG.FIL").c_str(), 0444), 0);
  if (geteuid() == 0) {
    // The system would let this process write the file.
    int fd = ::open(path("SONG.FIL").c_str(), O_WRONLY);
    EXPECT_GE(fd, 0) << "running as root, the permission bits alone stop nothing";
    if (fd >= 0) ::close(fd);
  }
  Status status = replaceFile(ops, path("SONG.FIL"), pattern(60, 2));
  EXPECT_EQ(status.error, kReadOnly);
  EXPECT_EQ(failureText(ops, "Error writing file", status, Medium::Console),
            "Error writing file: " + path("SONG.FIL") + ": Permission denied");
  EXPECT_EQ(place.contents(), (std::map<std::string, Bytes>{{"SONG.FIL", old}}));
}

TEST_F(Posix, PermissionsAndOwnerAreKept) {
  struct Row {
    mode_t mode;
    uid_t uid;
    gid_t gid;
  };
  const Row rows[] = {
      {0640, 0, 4343},     // a group of its own
      {0666, 4242, 4242},  // another owner, writable by anyone
      {0600, 0, 0},
      {0755, 0, 0},
  };
  for (const Row& r : rows) {
    if ((r.uid != 0 || r.gid != 0) && geteuid() != 0) continue;  // chown needs root
    SCOPED_TRACE(std::to_string(r.mode) + " " + std::to_string(r.uid));
    place.put("SONG.FIL", pattern(10, 1));
    ASSERT_EQ(::chown(path("SONG.FIL").c_str(), r.uid, r.gid), 0);
    ASSERT_EQ(::chmod(path("SONG.FIL").c_str(), r.mode), 0);
    ASSERT_TRUE(replaceFile(ops, path("SONG.FIL"), pattern(20, 2)).ok());
    struct stat st = statOf("SONG.FIL");
    EXPECT_EQ(st.st_mode & 07777, r.mode);
    EXPECT_EQ(st.st_uid, r.uid);
    EXPECT_EQ(st.st_gid, r.gid);
  }
}

TEST_F(Posix, NewOutputsGetTheUsualPermissions) {
  mode_t mask = ::umask(022);
  ASSERT_TRUE(createFile(ops, path("WALTZ.MID"), pattern(20, 2), false).ok());
  ::umask(mask);
  EXPECT_EQ(statOf("WALTZ.MID").st_mode & 07777, mode_t(0644));
}

// A link is followed: its target gets the new content, the link stays.
TEST_F(Posix, LinksAreFollowed) {
  struct Row {
    const char* name;
    const char* real;                                        // the file the links end at
    std::vector<std::pair<const char*, std::string>> links;  // link name, its text
  };
  place.makeFolder("sub");
  const std::string absolute = path("SONG.FIL");
  const Row rows[] = {
      {"relative", "SONG.FIL", {{"LINK.FIL", "SONG.FIL"}}},
      {"absolute", "SONG.FIL", {{"LINK.FIL", absolute}}},
      {"chain", "SONG.FIL", {{"L1.FIL", "SONG.FIL"}, {"LINK.FIL", "L1.FIL"}}},
      {"into a folder", "sub/SONG.FIL", {{"LINK.FIL", "sub/SONG.FIL"}}},
      {"out of a folder", "SONG.FIL", {{"sub/LINK.FIL", "../SONG.FIL"}}},
  };
  const Bytes next = pattern(33, 7);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    place.put(r.real, pattern(30, 1));
    for (const auto& [link, text] : r.links) {
      ::unlink(path(link).c_str());
      ASSERT_EQ(::symlink(text.c_str(), path(link).c_str()), 0);
    }
    const char* entry = r.links.back().first;
    ASSERT_TRUE(replaceFile(ops, path(entry), next).ok());
    for (const auto& [link, text] : r.links) {
      EXPECT_TRUE(S_ISLNK(statOf(link, false).st_mode)) << link;
      char buf[512];
      ssize_t n = ::readlink(path(link).c_str(), buf, sizeof buf);
      EXPECT_EQ(std::string(buf, size_t(n > 0 ? n : 0)), text);
    }
    Block block;
    ASSERT_TRUE(readWholeFile(ops, path(r.real), block).ok());
    EXPECT_EQ(Bytes(block.bytes().begin(), block.bytes().end()), next);
    for (const auto& [link, text] : r.links) ::unlink(path(link).c_str());
    // Only the real files remain: no temporary file in either folder.
    EXPECT_EQ(place.contents().size(), std::string(r.real) == "SONG.FIL" ? 1u : 0u);
    ::unlink(path(r.real).c_str());
  }
}

TEST_F(Posix, ANewOutputThroughADanglingLinkIsMadeWhereItPoints) {
  ASSERT_EQ(::symlink("WALTZ.MID", path("LINK.MID").c_str()), 0);
  ASSERT_TRUE(createFile(ops, path("LINK.MID"), pattern(5, 1), false).ok());
  EXPECT_TRUE(S_ISLNK(statOf("LINK.MID", false).st_mode));
  EXPECT_EQ(place.contents().at("WALTZ.MID"), pattern(5, 1));
}

TEST_F(Posix, ALinkLoopIsRefused) {
  ASSERT_EQ(::symlink("B.FIL", path("A.FIL").c_str()), 0);
  ASSERT_EQ(::symlink("A.FIL", path("B.FIL").c_str()), 0);
  EXPECT_EQ(replaceFile(ops, path("A.FIL"), pattern(5, 1)).error, Error(ELOOP));
}

// A FIFO, a device and a socket are refused at once: nothing waits for a
// writer (the test's time bound would end a wait), nothing takes their
// place.
TEST_F(Posix, WhatIsNotARegularFileIsRefused) {
  ASSERT_EQ(::mkfifo(path("FIFO").c_str(), 0666), 0);
  bool device = ::mknod(path("NULL").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
  int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::string sockPath = path("SOCKET");
  ASSERT_LT(sockPath.size(), sizeof addr.sun_path);
  std::memcpy(addr.sun_path, sockPath.c_str(), sockPath.size() + 1);
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);

  using Job = Status (*)(const FileOps&, const std::string&);
  const std::pair<const char*, Job> jobs[] = {
      {"read",
       [](const FileOps& o, const std::string& p) {
         Block b;
         return readWholeFile(o, p, b);
       }},
      {"map",
       [](const FileOps& o, const std::string& p) {
         Block b;
         return mapWholeFile(o, p, b);
       }},
      {"read start",
       [](const FileOps& o, const std::string& p) {
         uint8_t buf[16];
         size_t got;
         return readFileStart(o, p, buf, sizeof buf, got);
       }},
      {"replace",
       [](const FileOps& o, const std::string& p) { return replaceFile(o, p, pattern(5, 1)); }},
      {"create", [](const FileOps& o,
                    const std::string& p) { return createFile(o, p, pattern(5, 1), false); }},
      {"create replacing",
       [](const FileOps& o, const std::string& p) {
         return createFile(o, p, pattern(5, 1), true);
       }},
      {"remove", [](const FileOps& o, const std::string& p) { return removeFile(o, p); }},
      {"set time", [](const FileOps& o, const std::string& p) { return setFileTime(o, p, 1); }},
  };
  for (const char* name : {"FIFO", "NULL", "SOCKET"}) {
    if (std::string(name) == "NULL" && !device) continue;  // no right to make devices
    for (const auto& [what, job] : jobs) {
      SCOPED_TRACE(std::string(name) + ": " + what);
      Status status = job(ops, path(name));
      EXPECT_EQ(status.error, kNotRegular);
      EXPECT_EQ(failureText(ops, "Error", status, Medium::Console),
                "Error: " + path(name) + ": Not a regular file (a device, a pipe or a socket)");
      EXPECT_FALSE(S_ISREG(statOf(name).st_mode));
    }
  }
  ::close(sock);
  EXPECT_TRUE(place.contents().empty());
}

// A file from the threshold up is mapped, one under it read; both give the
// file's bytes, and a failed map is the job's failure.
TEST_F(Posix, MapWholeFileMapsFromItsThresholdUp) {
  for (size_t size : {kMapAtLeast - 1, kMapAtLeast, kMapAtLeast + 1}) {
    SCOPED_TRACE(size);
    const Bytes bytes = pattern(size, 3);
    place.put("BIG.FIL", bytes);
    Block block;
    ASSERT_TRUE(mapWholeFile(ops, path("BIG.FIL"), block).ok());
    EXPECT_EQ(block.mapped != nullptr, size >= kMapAtLeast);
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), block.bytes().begin(), block.bytes().end()));

    FaultFiles fault(ops);
    fault.kinds = kOpMap;
    fault.failAt = 1;
    const FileOps faulty = fault.ops();
    Block failed;
    const Status status = mapWholeFile(faulty, path("BIG.FIL"), failed);
    EXPECT_EQ(status.ok(), size < kMapAtLeast);
    if (!status.ok()) {
      EXPECT_EQ(status.path, path("BIG.FIL"));
    }
    EXPECT_EQ(failed.mapped == nullptr && failed.data == nullptr, !status.ok());
  }
}

TEST_F(Posix, SetFileTimeSetsTheLastWriteTimeOnly) {
  place.put("SONG.FIL", pattern(5, 1));
  struct stat before = statOf("SONG.FIL");
  // 2001-02-03 04:05:06.5 UTC
  const int64_t unixSeconds = 981173106;
  const uint64_t fileTime = uint64_t(unixSeconds + 11644473600) * 10000000 + 5000000;
  ASSERT_TRUE(setFileTime(ops, path("SONG.FIL"), fileTime).ok());
  struct stat after = statOf("SONG.FIL");
  EXPECT_EQ(after.st_mtim.tv_sec, unixSeconds);
  EXPECT_EQ(after.st_mtim.tv_nsec, 500000000);
  EXPECT_EQ(after.st_atim.tv_sec, before.st_atim.tv_sec);
  EXPECT_EQ(after.st_atim.tv_nsec, before.st_atim.tv_nsec);
}

// An output that is its input under another name, through a symbolic or a
// hard link, is refused before a byte is written; the index that is a
// link to a song is found out by its folder. Distinct files pass.
TEST_F(Posix, AnOutputThatIsTheInputIsRefused) {
  const Bytes song = pattern(40, 1);
  struct Row {
    const char* name;
    const char* input;
    const char* output;
    bool symbolic;  // the output made a link to the input, else a hard link
    bool same;
  };
  const Row rows[] = {
      {"the same name", "A.FIL", "A.FIL", false, true},
      {"a symbolic link", "A.FIL", "L.MID", true, true},
      {"a hard link", "A.FIL", "L.MID", false, true},
      {"another file", "A.FIL", "B.MID", false, false},
      {"nothing there yet", "A.FIL", "NEW.MID", false, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    place.put("A.FIL", song);
    place.put("B.MID", pattern(10, 2));
    const std::string in = path(r.input), out = path(r.output);
    if (std::string(r.output) == "L.MID") {
      ASSERT_EQ(r.symbolic ? ::symlink("A.FIL", out.c_str()) : ::link(in.c_str(), out.c_str()), 0);
    }
    FaultFiles count{ops};
    count.kinds = kOpCreate | kOpWrite | kOpRename;
    Status status = createFile(count.ops(), out, pattern(50, 3), true, in);
    if (r.same) {
      EXPECT_EQ(status.error, kSameAsInput);
      EXPECT_EQ(failureText(ops, "", status, Medium::Console),
                out + ": Output file selected as input");
      EXPECT_EQ(count.calls, 0u) << "something was written";
      EXPECT_EQ(place.contents().at("A.FIL"), song);
    } else {
      EXPECT_TRUE(status.ok()) << status.error;
    }
    for (const char* name : {"A.FIL", "B.MID", "L.MID", "NEW.MID"}) ::unlink(path(name).c_str());
  }

  // An index that is a link to one of its songs, or a hard link of one.
  for (bool symbolic : {true, false}) {
    place.put("SONG.FIL", song);
    ASSERT_EQ(symbolic ? ::symlink("SONG.FIL", path("PIANODIR.FIL").c_str())
                       : ::link(path("SONG.FIL").c_str(), path("PIANODIR.FIL").c_str()),
              0);
    EXPECT_EQ(checkOwnName(ops, path("PIANODIR.FIL")).error, kSameAsInput);
    // Two names of one file in one change.
    const Change changes[] = {{ChangeKind::Replace, path("SONG.FIL"), song},
                              {ChangeKind::Replace, path("PIANODIR.FIL"), song}};
    EXPECT_EQ(replaceTogether(ops, changes).error, kNamedTwice);
    ::unlink(path("PIANODIR.FIL").c_str());
    place.put("PIANODIR.FIL", pattern(6144, 4));
    EXPECT_TRUE(checkOwnName(ops, path("PIANODIR.FIL")).ok());
    ::unlink(path("PIANODIR.FIL").c_str());
  }
}

// One holder at a time: a second waits its bounded time and is told the
// folder is in use; once the first lets go the second gets it. No lock
// file stays in the folder.
TEST_F(Posix, TheFolderLockHasOneHolderAtATime) {
  const std::string folder = place.dir().string();
  FolderLock first, second;
  ASSERT_TRUE(first.lock(ops, folder).ok());
  EXPECT_TRUE(first.held());
  const auto start = std::chrono::steady_clock::now();
  Status busy = second.lock(ops, folder, 200);
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(busy.error, kFolderInUse);
  EXPECT_FALSE(second.held());
  EXPECT_GE(waited, std::chrono::milliseconds(200));
  EXPECT_EQ(failureText(ops, "", busy, Medium::Console), folder + " is in use by another program");
  first.unlock();
  EXPECT_TRUE(place.contents().empty()) << "the lock file stayed";
  EXPECT_TRUE(second.lock(ops, folder, 0).ok());
  EXPECT_TRUE(second.held());
  second.unlock();
  EXPECT_TRUE(place.contents().empty());

  // Where no lock file can be made, a job goes on without one.
  if (geteuid() != 0) {
    ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
    EXPECT_TRUE(first.lock(ops, folder, 0).ok());
    EXPECT_FALSE(first.held());
    ::chmod(folder.c_str(), 0755);
  }
}

// Images named on a command line are read under their folder's lock, held
// until the places go: a job that changes an image never writes back over
// another's change. Two images of one folder, however it is spelled, take
// it once.
TEST_F(Posix, ImagesAreHeldUnderTheirFoldersLock) {
  const std::string folder = place.dir().string();
  for (const char* name : {"A.IMG", "B.IMG"}) {
    ImageFiles image(ops, place.path(name));
    image.makeNew(fat12::Size::k720K, "", 1);
    ASSERT_TRUE(image.save().ok());
  }
  const std::string a = place.path("A.IMG") + "::X.FIL";
  const std::string b = folder + "/./B.IMG::X.FIL";
  {
    FolderLock other;
    ASSERT_TRUE(other.lock(ops, folder).ok());
    Places places(ops);
    files::Place p;
    const Status busy = places.file(a, p);
    EXPECT_EQ(busy.error, kFolderInUse);
    EXPECT_EQ(places.failureText(busy), folder + "/ is in use by another program");
  }
  {
    Places places(ops);
    files::Place p, q;
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(places.file(a, p).ok());
    ASSERT_TRUE(places.file(b, q).ok());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    FolderLock other;
    EXPECT_EQ(other.lock(ops, folder, 0).error, kFolderInUse);
  }
  FolderLock after;
  EXPECT_TRUE(after.lock(ops, folder, 0).ok()) << "the places let go";
}

}  // namespace
}  // namespace files::testing
