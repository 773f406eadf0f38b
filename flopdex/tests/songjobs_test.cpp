// The song jobs on real files, through the system's files with every file
// operation in turn made to fail: whatever fails, the files are all as
// they were or all new. Built for Windows too, where it runs the same
// table over the Win32 files under Wine.
#include "songjobs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "eseq.h"
#include "nativehost.h"
#include "testsongs.h"

namespace flopdex {
namespace {

using testing::fillSlot;
using testing::FolderTest;
using testing::makeSong;

using Bytes = std::vector<uint8_t>;

class SongJobs : public FolderTest {
 public:
  void SetUp() override {
    FolderTest::SetUp();
    reset();
  }
  // The folder and the records as at the start: a song in slot 1 of the
  // index on disk.
  void reset() {
    for (const auto& entry : std::filesystem::directory_iterator("."))
      std::filesystem::remove(entry.path());
    rec_ = {};
    song_ = makeSong({"FIRST", "", 750});
    eseq::EseqHeader(song_.data()).setSongFlags(0x01);  // write protect clear
    writeFile("A.FIL", song_);
    newIndex(index_);
    fillSlot(index_, 0, "OTHER.FIL", {"OTHER", "", 1500});
    fillSlot(index_, 1, "A.FIL", {"FIRST", "", 750});
    index_.setSongCounter(3);
    index_.setTotalTicks(2250);
    saveOnDisk();
  }
  void saveOnDisk() { writeFile(kIndexFileName, Bytes(index_.bytes.begin(), index_.bytes.end())); }
  Bytes indexOnDisk() { return readFile(kIndexFileName); }
  static Row row(const char* name, RowKind kind, int entryRef) { return {name, kind, entryRef}; }

  Bytes song_;
  DiskIndex index_;
  HeaderBuffer header_{};
};

TEST_F(SongJobs, RenameOfAnIndexedSongChangesFileHeaderSlotAndIndex) {
  SongJobResult r = renameSong(index_, header_, row("A.FIL", SongPresent, 1), "B.FIL", host_);
  ASSERT_TRUE(r.ok && r.renamed && r.written);
  EXPECT_TRUE(rec_.errors.empty());
  Bytes expected = song_;
  eseq::EseqHeader h(expected.data());
  const std::string name = "B       FIL";
  std::copy(name.begin(), name.end(), nameField(h).begin());
  h.setSongFlags(0x81);  // write-protected from now on
  EXPECT_EQ(readFile("B.FIL"), expected);
  EXPECT_FALSE(std::filesystem::exists("A.FIL"));
  EXPECT_EQ(Bytes(index_.slot(1), index_.slot(1) + kSlotSize),
            Bytes(expected.begin() + eseq::kSongEntryOffset,
                  expected.begin() + eseq::kSongEntryOffset + kSlotSize));
  EXPECT_EQ(0, std::memcmp(indexOnDisk().data(), index_.bytes.data(), kIndexSize));
  EXPECT_EQ(rec_.saves, 1);
}

TEST_F(SongJobs, RenameOfAFileOutsideTheIndexMovesOnlyTheName) {
  Bytes indexBefore = indexOnDisk();
  SongJobResult r = renameSong(index_, header_, row("A.FIL", NotIndexed, kNoEntry), "C.FIL", host_);
  EXPECT_TRUE(r.ok && r.renamed);
  EXPECT_FALSE(r.written);
  EXPECT_EQ(readFile("C.FIL"), song_);  // even a song keeps its bytes
  EXPECT_EQ(indexOnDisk(), indexBefore);
}

TEST_F(SongJobs, RenameRefusals) {
  writeFile("B.FIL", {'b'});
  // A name that another file has: the system's refusal, nothing moved.
  SongJobResult r = renameSong(index_, header_, row("A.FIL", SongPresent, 1), "B.FIL", host_);
  EXPECT_FALSE(r.renamed || r.ok);
  EXPECT_EQ(rec_.errors, std::vector<uint32_t>{files::kExists});
  EXPECT_EQ(rec_.errorPaths, std::vector<std::string>{"B.FIL"});
  EXPECT_EQ(readFile("A.FIL"), song_);
  EXPECT_EQ(readFile("B.FIL"), Bytes{'b'});
  // Rows without a file of their own are not renamed at all.
  for (RowKind kind : {SongMissing, IndexPresent, IndexAbsent}) {
    r = renameSong(index_, header_, row("A.FIL", kind, 1), "C.FIL", host_);
    EXPECT_FALSE(r.renamed || r.ok) << rowKindName(kind);
  }
  EXPECT_EQ(rec_.errors.size(), 1u);
}

class SaveSong : public SongJobs {
 public:
  // The song as Song Properties leaves it: a new title and 16 more ticks,
  // with bytes behind fileLength that the file must not get.
  Bytes edited() {
    Bytes s = song_;
    s.insert(s.end(), {0xAA, 0xBB, 0xCC});
    eseq::EseqHeader h(s.data());
    const std::string title = "NEW TITLE";
    std::copy(title.begin(), title.end(), h.titleLine1().begin());
    h.setSongTicks(766);
    return s;
  }
};

TEST_F(SaveSong, ReplacesTheSongAndItsSlotTogether) {
  Bytes song = edited();
  SongJobResult r = saveSongProperties(index_, song, row("A.FIL", SongPresent, 1), host_);
  ASSERT_TRUE(r.ok && r.written);
  EXPECT_FALSE(r.renamed);
  EXPECT_EQ(readFile("A.FIL"), Bytes(song.begin(), song.end() - 3));
  EXPECT_EQ(index_.totalTicks(), 2266u);
  EXPECT_EQ(0,
            std::memcmp(eseq::ConstSongEntry(index_.slot(1)).titleLine1().data(), "NEW TITLE", 9));
  EXPECT_EQ(0, std::memcmp(indexOnDisk().data(), index_.bytes.data(), kIndexSize));
  EXPECT_EQ(rec_.saves, 1);
}

TEST_F(SaveSong, AReadOnlySongIsRefusedAndStaysAsItWas) {
  std::filesystem::permissions("A.FIL",
                               std::filesystem::perms::owner_write |
                                   std::filesystem::perms::group_write |
                                   std::filesystem::perms::others_write,
                               std::filesystem::perm_options::remove);
  Bytes indexBefore = indexOnDisk();
  Bytes song = edited();
  SongJobResult r = saveSongProperties(index_, song, row("A.FIL", SongPresent, 1), host_);
  EXPECT_FALSE(r.ok || r.written);
  EXPECT_EQ(rec_.errors, std::vector<uint32_t>{files::kReadOnly});
  EXPECT_EQ(readFile("A.FIL"), song_);
  EXPECT_EQ(indexOnDisk(), indexBefore);
  std::filesystem::permissions("A.FIL", std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::add);
}

TEST_F(SaveSong, ASongOutsideTheIndexLeavesTheIndexAlone) {
  Bytes indexBefore = indexOnDisk();
  DiskIndex before = index_;
  Bytes song = edited();
  SongJobResult r = saveSongProperties(index_, song, row("A.FIL", NotIndexed, kNoEntry), host_);
  EXPECT_TRUE(r.ok && r.written);
  EXPECT_EQ(readFile("A.FIL"), Bytes(song.begin(), song.end() - 3));
  EXPECT_EQ(index_.bytes, before.bytes);
  EXPECT_EQ(indexOnDisk(), indexBefore);
  EXPECT_EQ(rec_.saves, 0);
}

// ---- Every job failing at each of its file operations in turn ----

using Snapshot = std::map<std::string, Bytes>;

Snapshot folderNow() {
  Snapshot files;
  for (const auto& e : std::filesystem::directory_iterator("."))
    files[e.path().filename().string()] = FolderTest::readFile(e.path().filename().string());
  return files;
}

bool hasTempFile(const Snapshot& files) {
  for (const auto& [name, bytes] : files)
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".TMP") == 0) return true;
  return false;
}

TEST_F(SaveSong, EveryFailureLeavesTheFilesAllOldOrAllNew) {
  using Job = bool (*)(SaveSong&);
  const struct {
    const char* name;
    Job run;
    bool changesIndexFirst = false;
  } jobs[] = {
      {"rename an indexed song",
       [](SaveSong& t) {
         return renameSong(t.index_, t.header_, row("A.FIL", SongPresent, 1), "B.FIL", t.host_).ok;
       }},
      // Two names, two files here; on Windows, whose disks ignore case, one
      // file renamed in two steps, and renamed back after a failure.
      {"rename in letter case only",
       [](SaveSong& t) {
         return renameSong(t.index_, t.header_, row("A.FIL", SongPresent, 1), "a.fil", t.host_).ok;
       }},
      {"rename a song outside the index",
       [](SaveSong& t) {
         return renameSong(t.index_, t.header_, row("A.FIL", NotIndexed, kNoEntry), "C.FIL",
                           t.host_)
             .ok;
       }},
      {"save an indexed song",
       [](SaveSong& t) {
         Bytes song = t.edited();
         return saveSongProperties(t.index_, song, row("A.FIL", SongPresent, 1), t.host_).ok;
       }},
      {"save a song outside the index",
       [](SaveSong& t) {
         Bytes song = t.edited();
         return saveSongProperties(t.index_, song, row("A.FIL", NotIndexed, kNoEntry), t.host_).ok;
       }},
      {"save the index",
       [](SaveSong& t) {
         removeEntry(t.index_, 0);
         return saveIndex(t.index_, t.host_);
       },
       true},
  };
  for (const auto& job : jobs) {
    SCOPED_TRACE(job.name);
    reset();
    const Snapshot before = folderNow();
    ASSERT_TRUE(job.run(*this));
    const Snapshot after = folderNow();
    ASSERT_NE(after, before);
    for (uint64_t n = 1;; ++n) {
      SCOPED_TRACE("failing file operation " + std::to_string(n));
      ASSERT_LT(n, 200u);
      reset();
      const DiskIndex oldIndex = index_;
      faults_.failAt = n;
      faults_.injected = 0;
      faults_.calls = 0;
      faults_.record = true;
      faults_.log.clear();
      const bool ok = job.run(*this);
      faults_.failAt = 0;
      faults_.record = false;
      // What is left, the next job in the folder finishes or takes back.
      const files::Recovery next = files::recoverFolder(files::systemFiles(), "", ~uint64_t(0));
      EXPECT_TRUE(next.status.ok());
      const Snapshot now = folderNow();
      EXPECT_FALSE(hasTempFile(now));
      EXPECT_TRUE(now == before || now == after);
      if (now != before && now != after) {
        for (const auto& [name, bytes] : now) ADD_FAILURE() << name << " " << bytes.size();
      }
      if (faults_.injected == 0) {
        EXPECT_TRUE(ok);
        EXPECT_EQ(now, after);
        break;
      }
      // Only a temporary file that could not be removed goes unreported.
      if (ok) {
        EXPECT_EQ(faults_.lastFailed, files::kOpRemove);
        EXPECT_TRUE(faults_.log.back().find(".TMP") != std::string::npos) << faults_.log.back();
        continue;
      }
      EXPECT_FALSE(rec_.errors.empty());
      // A job that failed leaves the window's index as it was (the job
      // "save the index" is given a changed one).
      if (now == before && !job.changesIndexFirst) {
        EXPECT_EQ(index_.bytes, oldIndex.bytes);
      }
    }
  }
}

}  // namespace
}  // namespace flopdex
