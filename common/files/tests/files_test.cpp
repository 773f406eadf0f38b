// The jobs over the system's files (a real temporary folder) and over the
// in-memory files, with a failure made at every operation in turn.
#include "files_test.h"

#ifdef _WIN32
#include <windows.h>
#endif

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <random>
#include <set>

#include "fault_files.h"
#include "files.h"
#include "memory_files.h"

namespace files::testing {

namespace fs = std::filesystem;

std::string nameOf(const std::string& path) {
  size_t i = path.find_last_of("/\\");
  return i == std::string::npos ? path : path.substr(i + 1);
}

// ---- Places ----

SystemPlace::SystemPlace() {
  static std::mt19937 random{std::random_device{}()};
  dir_ = fs::temp_directory_path() / ("files_test_" + std::to_string(random()));
  fs::create_directories(dir_);
}

SystemPlace::~SystemPlace() {
  std::error_code ec;
  // Read-only files (the Windows attribute) would stop remove_all.
  for (const auto& e : fs::recursive_directory_iterator(dir_, ec))
    fs::permissions(e.path(), fs::perms::owner_write, fs::perm_options::add, ec);
  fs::remove_all(dir_, ec);
}

FileOps SystemPlace::ops() { return systemFiles(); }
std::string SystemPlace::path(const std::string& name) { return (dir_ / name).string(); }

void SystemPlace::put(const std::string& name, const Bytes& bytes) {
  std::FILE* f = std::fopen(path(name).c_str(), "wb");
  ASSERT_TRUE(f) << name;
  if (!bytes.empty()) {
    EXPECT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
  }
  std::fclose(f);
}

bool SystemPlace::append(const std::string& name, const Bytes& bytes) {
  std::FILE* f = std::fopen(path(name).c_str(), "ab");
  if (!f) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

void SystemPlace::makeFolder(const std::string& name) { fs::create_directory(dir_ / name); }

void SystemPlace::setReadOnly(const std::string& name) {
  fs::permissions(dir_ / name,
                  fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
}

void SystemPlace::setSize(const std::string& name, uint64_t size) {
#ifdef _WIN32
  // MinGW's resize_file stops short of the sizes the tests need.
  HANDLE h = CreateFileA(path(name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  LARGE_INTEGER end;
  end.QuadPart = LONGLONG(size);
  EXPECT_TRUE(SetFilePointerEx(h, end, nullptr, FILE_BEGIN) && SetEndOfFile(h));
  CloseHandle(h);
#else
  put(name, {});
  fs::resize_file(dir_ / name, size);
#endif
}

std::map<std::string, Bytes> SystemPlace::contents() {
  std::map<std::string, Bytes> all;
  for (const auto& e : fs::directory_iterator(dir_)) {
    if (!e.is_regular_file()) continue;
    Bytes b;
    std::FILE* f = std::fopen(e.path().string().c_str(), "rb");
    if (!f) {
      ADD_FAILURE() << e.path();
      continue;
    }
    uint8_t buf[65536];
    while (size_t n = std::fread(buf, 1, sizeof buf, f)) b.insert(b.end(), buf, buf + n);
    std::fclose(f);
    all[e.path().filename().string()] = std::move(b);
  }
  return all;
}

FileOps MemoryPlace::ops() { return memory.ops(); }
std::string MemoryPlace::path(const std::string& name) { return "disk/" + name; }
void MemoryPlace::put(const std::string& name, const Bytes& bytes) {
  memory.put(path(name), bytes);
}
bool MemoryPlace::append(const std::string& name, const Bytes& bytes) {
  Bytes& b = memory.files.at(path(name))->bytes;
  b.insert(b.end(), bytes.begin(), bytes.end());
  return true;
}
void MemoryPlace::makeFolder(const std::string& name) { memory.put(path(name), {}, Kind::Folder); }
void MemoryPlace::setReadOnly(const std::string& name) {
  memory.files.at(path(name))->readOnly = true;
}
void MemoryPlace::setSize(const std::string& name, uint64_t size) {
  memory.put(path(name), Bytes(size_t(size)));
}

std::map<std::string, Bytes> MemoryPlace::contents() {
  std::map<std::string, Bytes> all;
  for (const auto& [p, f] : memory.files)
    if (p.rfind("disk/", 0) == 0 && f->kind == Kind::Regular) all[p.substr(5)] = f->bytes;
  return all;
}

size_t MemoryPlace::openHandles() { return memory.openCount(); }

ImagePlace::ImagePlace() : image(host.ops(), "DISK.IMG") {
  image.makeNew(fat12::Size::k1440K, "", 0x12345678);
  EXPECT_TRUE(image.save().ok());
  EXPECT_TRUE(image.load().ok());
}
FileOps ImagePlace::ops() { return image.ops(); }
std::string ImagePlace::path(const std::string& name) { return name; }
void ImagePlace::put(const std::string& name, const Bytes& bytes) {
  EXPECT_TRUE(createFile(image.ops(), name, bytes, true).ok()) << name;
}
bool ImagePlace::append(const std::string& name, const Bytes& bytes) {
  Block block;
  if (!readWholeFile(image.ops(), name, block).ok()) return false;
  Bytes all(block.bytes().begin(), block.bytes().end());
  all.insert(all.end(), bytes.begin(), bytes.end());
  return replaceFile(image.ops(), name, all).ok();
}
void ImagePlace::makeFolder(const std::string& name) {
  ADD_FAILURE() << "no folder made in an image: " << name;
}
void ImagePlace::setReadOnly(const std::string& name) {
  ADD_FAILURE() << "not in an image: " << name;
}
void ImagePlace::setSize(const std::string& name, uint64_t) {
  ADD_FAILURE() << "not in an image: " << name;
}
std::map<std::string, Bytes> ImagePlace::contents() {
  std::map<std::string, Bytes> all;
  for (const fat12::Entry& e : image.volume().entries()) {
    std::string why;
    EXPECT_TRUE(image.volume().read(e, all[e.name], why)) << why;
  }
  return all;
}
size_t ImagePlace::openHandles() { return image.openCount(); }

std::unique_ptr<Place> makePlace(PlaceKind kind) {
  if (kind == PlaceKind::System) return std::make_unique<SystemPlace>();
  if (kind == PlaceKind::Image) return std::make_unique<ImagePlace>();
  return std::make_unique<MemoryPlace>();
}

std::string placeName(const ::testing::TestParamInfo<PlaceKind>& info) {
  switch (info.param) {
    case PlaceKind::System:
      return "System";
    case PlaceKind::Memory:
      return "Memory";
    case PlaceKind::Image:
      break;
  }
  return "Image";
}

namespace {

// ---- Every job, failing at each operation in turn ----

using Files = std::map<std::string, Bytes>;

struct JobCase {
  const char* name;
  Files before;
  Files after;
  Status (*run)(const FileOps& ops, Place& place);
};

const Bytes kSongOld = pattern(100, 1);
const Bytes kSongNew = pattern(103, 2);  // grows by 3 bytes
const Bytes kIndexOld = pattern(6144, 3);
const Bytes kIndexNew = pattern(6144, 4);
const Bytes kOther = pattern(40, 5);

const JobCase kJobCases[] = {
    {"ReplaceGrowing",
     {{"SONG.FIL", kSongOld}},
     {{"SONG.FIL", kSongNew}},
     [](const FileOps& ops, Place& p) { return replaceFile(ops, p.path("SONG.FIL"), kSongNew); }},
    {"ReplaceWithNothing",
     {{"SONG.FIL", kSongOld}},
     {{"SONG.FIL", {}}},
     [](const FileOps& ops, Place& p) { return replaceFile(ops, p.path("SONG.FIL"), {}); }},
    {"CreateNew",
     {{"OTHER.FIL", kOther}},
     {{"OTHER.FIL", kOther}, {"WALTZ.MID", kSongNew}},
     [](const FileOps& ops, Place& p) {
       return createFile(ops, p.path("WALTZ.MID"), kSongNew, false);
     }},
    {"CreateReplacing",
     {{"WALTZ.MID", kSongOld}},
     {{"WALTZ.MID", kSongNew}},
     [](const FileOps& ops, Place& p) {
       return createFile(ops, p.path("WALTZ.MID"), kSongNew, true);
     }},
    {"SongWithItsSlot",
     {{"SONG.FIL", kSongOld}, {"PIANODIR.FIL", kIndexOld}},
     {{"SONG.FIL", kSongNew}, {"PIANODIR.FIL", kIndexNew}},
     [](const FileOps& ops, Place& p) {
       Change changes[] = {{ChangeKind::Replace, p.path("SONG.FIL"), kSongNew},
                           {ChangeKind::Replace, p.path("PIANODIR.FIL"), kIndexNew}};
       return replaceTogether(ops, changes);
     }},
    {"RenameOfAnIndexedSong",
     {{"OLD.FIL", kSongOld}, {"PIANODIR.FIL", kIndexOld}},
     {{"NEW.FIL", kSongNew}, {"PIANODIR.FIL", kIndexNew}},
     [](const FileOps& ops, Place& p) {
       // Given out of order: the job applies creations first.
       Change changes[] = {{ChangeKind::Remove, p.path("OLD.FIL"), {}},
                           {ChangeKind::Replace, p.path("PIANODIR.FIL"), kIndexNew},
                           {ChangeKind::Create, p.path("NEW.FIL"), kSongNew}};
       return replaceTogether(ops, changes);
     }},
    {"TwoRemovalsAndAReplace",
     {{"A.FIL", kSongOld}, {"B.FIL", kOther}, {"PIANODIR.FIL", kIndexOld}},
     {{"PIANODIR.FIL", kIndexNew}},
     [](const FileOps& ops, Place& p) {
       Change changes[] = {{ChangeKind::Remove, p.path("A.FIL"), {}},
                           {ChangeKind::Remove, p.path("B.FIL"), {}},
                           {ChangeKind::Replace, p.path("PIANODIR.FIL"), kIndexNew}};
       return replaceTogether(ops, changes);
     }},
    {"Rename",
     {{"OLD.FIL", kSongOld}},
     {{"NEW.FIL", kSongOld}},
     [](const FileOps& ops, Place& p) {
       return renameFile(ops, p.path("OLD.FIL"), p.path("NEW.FIL"));
     }},
    {"Remove",
     {{"OLD.FIL", kSongOld}, {"OTHER.FIL", kOther}},
     {{"OTHER.FIL", kOther}},
     [](const FileOps& ops, Place& p) { return removeFile(ops, p.path("OLD.FIL")); }},
    {"OutputInParts",
     {{"WALTZ.MID", kSongOld}},
     {{"WALTZ.MID", kSongNew}},
     [](const FileOps& ops, Place& p) {
       // A byte of the first part is set right after it was written, and
       // the second part still goes after the first.
       const std::span<const uint8_t> all(kSongNew);
       Bytes first(all.begin(), all.begin() + 60);
       first[5] ^= 0xFF;
       OutputFile out(ops, p.path("WALTZ.MID"), true);
       Status s = out.open();
       if (s.ok()) s = out.append(first);
       if (s.ok()) s = out.writeAt(5, all.subspan(5, 1));
       if (s.ok()) s = out.append(all.subspan(60));
       return s.ok() ? out.commit() : s;
     }},
};

class EveryFailure : public ::testing::TestWithParam<PlaceKind> {};

// After any failure every file is as it was, or every file is new (a
// failure after the last change, flushing the folder): never a mix, never
// a temporary file left once the next job in the folder has recovered it.
// The status names one of the job's files; only a failure to remove one
// of the job's own temporary files may go unreported.
TEST_P(EveryFailure, LeavesEveryFileOldOrEveryFileNew) {
  for (const JobCase& job : kJobCases) {
    SCOPED_TRACE(job.name);
    bool succeeded = false;
    for (uint64_t n = 1; n <= 500 && !succeeded; ++n) {
      auto place = makePlace(GetParam());
      for (const auto& [name, bytes] : job.before) place->put(name, bytes);
      FaultFiles fault{place->ops()};
      fault.failAt = n;
      fault.record = true;
      Status status = job.run(fault.ops(), *place);
      EXPECT_EQ(place->openHandles(), 0u) << "failing call " << n;
      if (fault.injected == 0) {
        EXPECT_TRUE(status.ok()) << status.error;
        EXPECT_EQ(place->contents(), job.after);
        succeeded = true;
        break;
      }
      std::string at = "failing call " + std::to_string(n) + ", " + fault.log.back();
      if (status.ok()) {
        EXPECT_EQ(fault.lastFailed, kOpRemove) << at;
        EXPECT_TRUE(isTempName(nameOf(fault.log.back()))) << at;
      } else {
        EXPECT_EQ(status.error, fault.code) << at;
        EXPECT_TRUE(job.before.count(nameOf(status.path)) || job.after.count(nameOf(status.path)))
            << at << ": " << status.path;
      }
      const std::string folder = place->path("X").substr(0, place->path("X").size() - 1);
      Recovery next = recoverFolder(place->ops(), folder, ~uint64_t(0));
      EXPECT_TRUE(next.status.ok()) << at;
      Files now = place->contents();
      EXPECT_TRUE(now == job.before || now == job.after) << at;
    }
    EXPECT_TRUE(succeeded) << "the job never ran to its end";
  }
}

INSTANTIATE_TEST_SUITE_P(Files, EveryFailure,
                         ::testing::Values(PlaceKind::System, PlaceKind::Memory, PlaceKind::Image),
                         placeName);

// A job inside an image whose own file fails at each operation in turn
// (read, temporary file, rename): the image file is the old one or the
// new one, byte for byte, and nothing else is left beside it.
TEST(EveryFailureOfTheImageFile, LeavesTheOldImageOrTheNew) {
  for (const JobCase& job : kJobCases) {
    SCOPED_TRACE(job.name);
    ImagePlace start;
    for (const auto& [name, bytes] : job.before) start.put(name, bytes);
    ASSERT_TRUE(start.image.save().ok());
    const Bytes before = *start.host.bytes("DISK.IMG");
    // The job's image, made without a failure.
    auto run = [&](const FileOps& host) {
      ImageFiles image(host, "DISK.IMG");
      image.clock = [] { return int64_t(1700000000); };
      Status status = image.load();
      if (status.ok()) status = job.run(image.ops(), start);  // bare names, as in any image
      return status.ok() ? image.save() : status;
    };
    Bytes after;
    {
      MemoryFiles host;
      host.put("DISK.IMG", before);
      ASSERT_TRUE(run(host.ops()).ok());
      after = *host.bytes("DISK.IMG");
    }
    bool succeeded = false;
    for (uint64_t n = 1; n <= 200 && !succeeded; ++n) {
      MemoryFiles host;
      host.put("DISK.IMG", before);
      FaultFiles fault{host.ops()};
      fault.failAt = n;
      const Status status = run(fault.ops());
      const Bytes now = *host.bytes("DISK.IMG");
      EXPECT_EQ(host.files.size(), 1u) << "failing call " << n;
      EXPECT_EQ(host.openCount(), 0u) << "failing call " << n;
      if (fault.injected == 0) {
        EXPECT_TRUE(status.ok()) << status.error;
        EXPECT_EQ(now, after);
        succeeded = true;
        break;
      }
      EXPECT_FALSE(status.ok()) << "failing call " << n;
      EXPECT_TRUE(now == before || now == after) << "failing call " << n;
    }
    EXPECT_TRUE(succeeded) << "the job never ran to its end";
    EXPECT_NE(after, before);
    EXPECT_EQ(start.contents(), job.before);
  }
}

// What a kill can leave: the files as they stand between any two
// operations of a job, temporary files aside, are one of the states that
// keep a disk usable: the index names no missing song, no song is lost.
TEST(KillPoints, EveryStateOnTheWayKeepsTheDiskUsable) {
  struct Row {
    const char* name;
    size_t job;  // in kJobCases
    std::vector<Files> states;
  };
  const Row rows[] = {
      {"song with its slot",
       4,
       {{{"SONG.FIL", kSongOld}, {"PIANODIR.FIL", kIndexOld}},
        {{"SONG.FIL", kSongNew}, {"PIANODIR.FIL", kIndexOld}},
        {{"SONG.FIL", kSongNew}, {"PIANODIR.FIL", kIndexNew}}}},
      {"rename of an indexed song",
       5,
       {{{"OLD.FIL", kSongOld}, {"PIANODIR.FIL", kIndexOld}},
        {{"OLD.FIL", kSongOld}, {"NEW.FIL", kSongNew}, {"PIANODIR.FIL", kIndexOld}},
        {{"OLD.FIL", kSongOld}, {"NEW.FIL", kSongNew}, {"PIANODIR.FIL", kIndexNew}},
        {{"NEW.FIL", kSongNew}, {"PIANODIR.FIL", kIndexNew}}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const JobCase& job = kJobCases[row.job];
    ASSERT_EQ(job.before, row.states.front());
    ASSERT_EQ(job.after, row.states.back());
    MemoryPlace place;
    for (const auto& [name, bytes] : job.before) place.put(name, bytes);
    std::set<size_t> seen;
    auto look = [&] {
      Files now = place.contents();
      std::erase_if(now, [](const auto& file) { return isOwnFile(file.first); });
      auto at = std::find(row.states.begin(), row.states.end(), now);
      EXPECT_NE(at, row.states.end());
      seen.insert(size_t(at - row.states.begin()));
    };
    // The next job, on a copy of what a kill there leaves: old or new,
    // whole; with the new content not whole, old.
    auto recover = [&] {
      for (bool torn : {false, true}) {
        MemoryPlace next;
        for (const auto& [path, file] : place.memory.files)
          next.memory.put(path, file->bytes, file->kind);
        bool cut = false;
        if (const Bytes* journal = next.memory.bytes("disk/" + std::string(kJournalName));
            journal && torn) {
          // The first new content still to be renamed loses its last byte.
          std::string text(journal->begin(), journal->end());
          for (size_t at = text.find('\n'); at != std::string::npos && !cut;
               at = text.find('\n', at + 1)) {
            char kind = 0, target[64] = {}, temp[64] = {};
            if (std::sscanf(text.c_str() + at + 1, "%c %63s %63s", &kind, target, temp) != 3)
              continue;
            auto it = next.memory.files.find("disk/" + std::string(temp));
            if (it == next.memory.files.end()) continue;
            it->second->bytes.pop_back();
            cut = true;
          }
        }
        Recovery r = recoverFolder(next.ops(), "disk", ~uint64_t(0));
        EXPECT_TRUE(r.status.ok());
        Files now = next.contents();
        EXPECT_TRUE(now == row.states.front() || now == row.states.back());
        if (cut) {
          EXPECT_EQ(now, row.states.front());
        }
        EXPECT_EQ(next.openHandles(), 0u);
      }
    };
    FaultFiles hook{place.ops()};
    hook.before = [&](uint32_t) {
      look();
      recover();
    };
    ASSERT_TRUE(job.run(hook.ops(), place).ok());
    look();
    EXPECT_EQ(seen.size(), row.states.size()) << "one step at a time";

    // A failure at the last step: every state of the undo is one of the
    // same, and it ends where the job began.
    for (auto& [name, bytes] : place.contents()) place.memory.files.erase(place.path(name));
    for (const auto& [name, bytes] : job.before) place.put(name, bytes);
    seen.clear();
    FaultFiles last{hook.ops()};
    last.kinds = kOpRename | kOpRemove;
    last.failAt = row.states.size();  // the journal's rename, then one a step
    EXPECT_FALSE(job.run(last.ops(), place).ok());
    EXPECT_EQ(place.contents(), row.states.front());
  }
}

// Names a journal must carry as they are: a blank, a "%", a name longer
// than the short ones. A kill at any operation of a change of two such
// files leaves what the next job makes both old or both new.
TEST(KillPoints, TheJournalCarriesAnyName) {
  const std::string longName(70, 'L');
  const std::vector<std::pair<std::string, std::string>> pairs = {
      {"MY SONG.FIL", "PIANODIR.FIL"},
      {"100% PIANO.FIL", "B C.FIL"},
      {longName + ".FIL", "PIANODIR.FIL"},
  };
  for (const auto& [first, second] : pairs) {
    SCOPED_TRACE(first);
    const Files before = {{first, kSongOld}, {second, kIndexOld}};
    const Files after = {{first, kSongNew}, {second, kIndexNew}};
    MemoryPlace place;
    for (const auto& [name, bytes] : before) place.put(name, bytes);
    size_t journals = 0;
    FaultFiles hook{place.ops()};
    hook.before = [&](uint32_t) {
      MemoryPlace next;
      for (const auto& [path, file] : place.memory.files)
        next.memory.put(path, file->bytes, file->kind);
      if (next.memory.bytes("disk/" + std::string(kJournalName))) ++journals;
      Recovery r = recoverFolder(next.ops(), "disk", ~uint64_t(0));
      EXPECT_TRUE(r.status.ok());
      for (const std::string& note : r.notes)
        EXPECT_EQ(note.find("unfinished"), std::string::npos) << note;
      Files now = next.contents();
      EXPECT_TRUE(now == before || now == after);
    };
    Change c[] = {{ChangeKind::Replace, place.path(first), kSongNew},
                  {ChangeKind::Replace, place.path(second), kIndexNew}};
    ASSERT_TRUE(replaceTogether(hook.ops(), c).ok());
    EXPECT_EQ(place.contents(), after);
    EXPECT_GT(journals, 0u);
  }
}

class Jobs : public ::testing::TestWithParam<PlaceKind> {
 protected:
  std::unique_ptr<Place> place = makePlace(GetParam());
  FileOps ops = place->ops();
};

INSTANTIATE_TEST_SUITE_P(Files, Jobs, ::testing::Values(PlaceKind::System, PlaceKind::Memory),
                         placeName);

// A folder's names, files and folders alike; a missing folder is an error.
TEST_P(Jobs, ListFolderNamesWhatTheFolderHolds) {
  place->put("A.FIL", {1});
  place->put("b.mid", {});
  place->makeFolder("SUB");
  const std::string any = place->path("X");
  const std::string folder = any.substr(0, any.size() - 2);
  std::vector<std::string> names;
  Error error = 0;
  ASSERT_TRUE(ops.listFolder(ops.ctx, folder.c_str(), names, error)) << error;
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()),
            (std::set<std::string>{"A.FIL", "b.mid", "SUB"}));
  EXPECT_FALSE(ops.listFolder(ops.ctx, place->path("NONE").c_str(), names, error));
  EXPECT_NE(error, 0u);
  // An empty folder, named with its separator at the end.
  const std::string sub = place->path("SUB");
  ASSERT_TRUE(ops.listFolder(ops.ctx, (sub + sub.substr(sub.size() - 4, 1)).c_str(), names, error))
      << error;
  EXPECT_TRUE(names.empty());
}

// Taken temporary names are skipped, up to the bound and not past it.
TEST_P(Jobs, TemporaryNamesTakenUpToTheBound) {
  struct Row {
    uint64_t taken;
    bool ok;
  };
  for (Row row : {Row{uint64_t(kTempAttempts) - 1, true}, Row{uint64_t(kTempAttempts), false}}) {
    SCOPED_TRACE(row.taken);
    place->put("SONG.FIL", kSongOld);
    FaultFiles fault{ops};
    fault.kinds = kOpCreate;
    fault.failAt = 1;
    fault.failCount = row.taken;
    fault.code = kExists;
    Status status = replaceFile(fault.ops(), place->path("SONG.FIL"), kSongNew);
    EXPECT_EQ(status.error, row.ok ? 0 : kNoTempName);
    EXPECT_EQ(place->contents(), (Files{{"SONG.FIL", row.ok ? kSongNew : kSongOld}}));
  }
}

// What the jobs refuse, before anything is opened for writing.
TEST_P(Jobs, RefusalsWriteNothing) {
  struct Row {
    const char* name;
    void (*setUp)(Place& p);
    Status (*run)(const FileOps& ops, Place& p);
    Error error;
    const char* file = "SONG.FIL";  // the file the status names
  };
  auto readOnlySong = [](Place& p) {
    p.put("SONG.FIL", kSongOld);
    p.setReadOnly("SONG.FIL");
  };
  auto folder = [](Place& p) { p.makeFolder("SONG.FIL"); };
  auto song = [](Place& p) { p.put("SONG.FIL", kSongOld); };
  auto nothing = [](Place&) {};
  const Row rows[] = {
      {"replace read-only", readOnlySong,
       [](const FileOps& o, Place& p) { return replaceFile(o, p.path("SONG.FIL"), kSongNew); },
       kReadOnly},
      {"create over read-only", readOnlySong,
       [](const FileOps& o, Place& p) { return createFile(o, p.path("SONG.FIL"), kSongNew, true); },
       kReadOnly},
      {"together with read-only", readOnlySong,
       [](const FileOps& o, Place& p) {
         Change c[] = {{ChangeKind::Create, p.path("NEW.FIL"), kSongNew},
                       {ChangeKind::Replace, p.path("SONG.FIL"), kSongNew}};
         return replaceTogether(o, c);
       },
       kReadOnly},
      {"remove read-only", readOnlySong,
       [](const FileOps& o, Place& p) { return removeFile(o, p.path("SONG.FIL")); }, kReadOnly},
      {"time of read-only", readOnlySong,
       [](const FileOps& o, Place& p) { return setFileTime(o, p.path("SONG.FIL"), 1); }, kReadOnly},
      {"create over existing", song,
       [](const FileOps& o, Place& p) {
         return createFile(o, p.path("SONG.FIL"), kSongNew, false);
       },
       kExists},
      {"together creating existing", song,
       [](const FileOps& o, Place& p) {
         Change c[] = {{ChangeKind::Create, p.path("SONG.FIL"), kSongNew}};
         return replaceTogether(o, c);
       },
       kExists},
      {"together naming a file twice", song,
       [](const FileOps& o, Place& p) {
         Change c[] = {{ChangeKind::Replace, p.path("SONG.FIL"), kSongNew},
                       {ChangeKind::Remove, p.path("SONG.FIL"), {}}};
         return replaceTogether(o, c);
       },
       kNamedTwice},
      {"output that is its input", song,
       [](const FileOps& o, Place& p) {
         return createFile(o, p.path("SONG.FIL"), kSongNew, true, p.path("SONG.FIL"));
       },
       kSameAsInput},
      {"rename onto existing",
       [](Place& p) {
         p.put("SONG.FIL", kSongOld);
         p.put("NEW.FIL", kOther);
       },
       [](const FileOps& o, Place& p) {
         return renameFile(o, p.path("SONG.FIL"), p.path("NEW.FIL"));
       },
       kExists, "NEW.FIL"},
      {"replace missing", nothing,
       [](const FileOps& o, Place& p) { return replaceFile(o, p.path("SONG.FIL"), kSongNew); },
       kNotFound},
      {"read missing", nothing,
       [](const FileOps& o, Place& p) {
         Block b;
         return readWholeFile(o, p.path("SONG.FIL"), b);
       },
       kNotFound},
      {"replace folder", folder,
       [](const FileOps& o, Place& p) { return replaceFile(o, p.path("SONG.FIL"), kSongNew); },
       kIsFolder},
      {"create over folder", folder,
       [](const FileOps& o, Place& p) { return createFile(o, p.path("SONG.FIL"), kSongNew, true); },
       kIsFolder},
      {"read folder", folder,
       [](const FileOps& o, Place& p) {
         Block b;
         return readWholeFile(o, p.path("SONG.FIL"), b);
       },
       kIsFolder},
      {"read start of folder", folder,
       [](const FileOps& o, Place& p) {
         uint8_t buf[119];
         size_t got = 0;
         return readFileStart(o, p.path("SONG.FIL"), buf, sizeof buf, got);
       },
       kIsFolder},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto fresh = makePlace(GetParam());
    row.setUp(*fresh);
    Files before = fresh->contents();
    FaultFiles count{fresh->ops()};
    count.kinds = kOpCreate | kOpWrite | kOpRename | kOpRemove | kOpSetModified;
    Status status = row.run(count.ops(), *fresh);
    EXPECT_EQ(status.error, row.error) << fresh->ops().errorText(nullptr, status.error);
    EXPECT_EQ(nameOf(status.path), row.file);
    EXPECT_EQ(count.calls, 0u) << "something was written";
    EXPECT_EQ(fresh->contents(), before);
  }
}

// The limit itself is read; one byte more is refused before any read.
TEST_P(Jobs, SizeLimitAtAndAroundIt) {
  for (uint64_t size : {67108863u, 67108864u, 67108865u}) {
    SCOPED_TRACE(size);
    place->setSize("BIG.MID", size);
    FaultFiles count{ops};
    count.kinds = kOpRead;
    Block block;
    Status status = readWholeFile(count.ops(), place->path("BIG.MID"), block);
    if (size <= 67108864u) {
      EXPECT_TRUE(status.ok()) << status.error;
      EXPECT_EQ(block.size, size);
    } else {
      EXPECT_EQ(status.error, kTooLarge);
      EXPECT_EQ(count.calls, 0u);
      EXPECT_EQ(block.data, nullptr);
    }
  }
}

TEST_P(Jobs, ReadsWhatWasWritten) {
  ASSERT_TRUE(createFile(ops, place->path("WALTZ.MID"), kSongNew, false).ok());
  Block block;
  ASSERT_TRUE(readWholeFile(ops, place->path("WALTZ.MID"), block).ok());
  EXPECT_EQ(Bytes(block.bytes().begin(), block.bytes().end()), kSongNew);

  // The start of a file, and all of a file shorter than asked for.
  for (size_t max : {size_t(10), kSongNew.size() + 16}) {
    uint8_t buf[256];
    size_t got = 0;
    ASSERT_TRUE(readFileStart(ops, place->path("WALTZ.MID"), buf, max, got).ok());
    EXPECT_EQ(Bytes(buf, buf + got),
              Bytes(kSongNew.begin(), kSongNew.begin() + std::min(max, kSongNew.size())));
  }
}

// An output given up before its commit, at any point, leaves the disk as it
// was; once it has failed, it stays failed.
TEST_P(Jobs, AnOutputGivenUpLeavesNothing) {
  place->put("WALTZ.MID", kSongOld);
  for (int steps = 0; steps <= 3; ++steps) {
    {
      OutputFile out(ops, place->path("WALTZ.MID"), true);
      Status s;
      if (steps > 0) s = out.open();
      if (steps > 1 && s.ok()) s = out.append(kSongNew);
      if (steps > 2 && s.ok()) s = out.writeAt(0, kOther);
      EXPECT_TRUE(s.ok()) << steps << ": " << s.error;
    }
    EXPECT_EQ(place->contents(), (Files{{"WALTZ.MID", kSongOld}})) << steps;
    EXPECT_EQ(place->openHandles(), 0u);
  }
  OutputFile taken(ops, place->path("WALTZ.MID"), false);
  EXPECT_EQ(taken.open().error, kExists);
  EXPECT_EQ(taken.append(kSongNew).error, kExists);
  EXPECT_EQ(taken.commit().error, kExists);
  EXPECT_EQ(place->contents(), (Files{{"WALTZ.MID", kSongOld}}));
}

// A file that appears while the new one is written is not replaced.
TEST_P(Jobs, CreateDoesNotReplaceAFileThatAppearsMeanwhile) {
  const Bytes theirs = pattern(6, 9);
  FaultFiles hook{ops};
  hook.before = [&](uint32_t op) {
    if (op == kOpRename) place->put("WALTZ.MID", theirs);
  };
  Status status = createFile(hook.ops(), place->path("WALTZ.MID"), kSongNew, false);
  EXPECT_EQ(status.error, kExists);
  EXPECT_EQ(place->contents(), (Files{{"WALTZ.MID", theirs}}));
}

// A file that grows while it is read is read up to the size it had.
// (Windows refuses the growth: the file is open without write sharing.)
TEST_P(Jobs, ReadStopsAtTheSizeTheFileHad) {
  place->put("SONG.FIL", kSongOld);
  FaultFiles hook{ops};
  bool grown = false;
  hook.before = [&](uint32_t op) {
    if (op == kOpRead && !grown) grown = place->append("SONG.FIL", kOther);
  };
  Block block;
  ASSERT_TRUE(readWholeFile(hook.ops(), place->path("SONG.FIL"), block).ok());
  EXPECT_EQ(Bytes(block.bytes().begin(), block.bytes().end()), kSongOld);
#ifndef _WIN32
  EXPECT_TRUE(grown);
#endif
}

// An allocation that fails is an error like any other, not an abort.
TEST(SystemFiles, AnAllocationFailureIsAnError) {
  SystemPlace place;
  place.setSize("HUGE.MID", uint64_t(2) << 40);  // sparse: no disk is used
  Block block;
  Status status = readWholeFile(systemFiles(), place.path("HUGE.MID"), block, UINT64_MAX);
  EXPECT_EQ(status.error, kOutOfMemory);
  EXPECT_EQ(block.data, nullptr);
}

// ---- Order, durability and the folder's own files ----

// The position of the first logged operation that starts with `what`.
size_t at(const std::vector<std::string>& log, const std::string& what) {
  auto it = std::find_if(log.begin(), log.end(),
                         [&](const std::string& l) { return l.rfind(what, 0) == 0; });
  EXPECT_NE(it, log.end()) << what;
  return size_t(it - log.begin());
}

// A new content is flushed before it takes its place, and the folder is
// flushed after the rename; files changed together are named in a journal
// that is on the disk before the first of them changes and goes after the
// last, once the folder is flushed.
TEST_P(Jobs, OperationsComeInADurableOrder) {
  const std::string song = place->path("SONG.FIL"), index = place->path("PIANODIR.FIL");
  const std::string journal = place->path(kJournalName);
  for (bool together : {false, true}) {
    SCOPED_TRACE(together ? "together" : "one file");
    place->put("SONG.FIL", kSongOld);
    place->put("PIANODIR.FIL", kIndexOld);
    FaultFiles rec{ops};
    rec.record = true;
    const Change changes[] = {{ChangeKind::Replace, song, kSongNew},
                              {ChangeKind::Replace, index, kIndexNew}};
    ASSERT_TRUE(
        (together ? replaceTogether(rec.ops(), changes) : replaceFile(rec.ops(), song, kSongNew))
            .ok());
    const auto& log = rec.log;
    // The song's temporary file: the one renamed onto it.
    std::string temp;
    for (const std::string& l : log)
      if (l.rfind("rename ", 0) == 0 && l.size() > song.size() &&
          l.compare(l.size() - song.size(), song.size(), song) == 0)
        temp = l.substr(7, l.find(" -> ") - 7);
    ASSERT_FALSE(temp.empty());
    const size_t songRename = at(log, "rename " + temp + " -> " + song);
    EXPECT_LT(at(log, "createNew " + temp), at(log, "write " + temp));
    EXPECT_LT(at(log, "flush " + temp), songRename);
    EXPECT_LT(at(log, "close " + temp), songRename);
    auto flushAfter = [&log](size_t from) {
      while (from < log.size() && log[from].rfind("flushFolder", 0) != 0) ++from;
      return from;
    };
    EXPECT_LT(flushAfter(songRename), log.size()) << "no flush of the folder after the rename";
    if (together) {
      const size_t journalIn = at(log, "rename ");  // before any step
      EXPECT_NE(log[journalIn].find(" -> " + journal), std::string::npos) << log[journalIn];
      EXPECT_LT(flushAfter(journalIn), songRename) << "the journal is on the disk first";
      size_t lastRename = 0;
      for (size_t i = 0; i < log.size(); ++i)
        if (log[i].rfind("rename ", 0) == 0) lastRename = i;
      EXPECT_LT(flushAfter(lastRename), at(log, "remove " + journal));
    }
    EXPECT_EQ(place->contents(),
              (Files{{"SONG.FIL", kSongNew}, {"PIANODIR.FIL", together ? kIndexNew : kIndexOld}}));
    for (const auto& [name, bytes] : place->contents()) place->put(name, {});
  }
}

// A failure once the new content is in place says so: the file is saved,
// only the folder's flush failed.
TEST_P(Jobs, AFailedFlushOfTheFolderAfterTheRenameSaysTheFileIsSaved) {
  struct Row {
    const char* name;
    Status (*run)(const FileOps& ops, Place& p);
    uint64_t flushes;  // the folder flushes of the job; the last fails
  };
  const Row rows[] = {
      {"replace",
       [](const FileOps& o, Place& p) { return replaceFile(o, p.path("SONG.FIL"), kSongNew); }, 1},
      {"create",
       [](const FileOps& o, Place& p) { return createFile(o, p.path("SONG.FIL"), kSongNew, true); },
       1},
      {"rename",
       [](const FileOps& o, Place& p) {
         return renameFile(o, p.path("SONG.FIL"), p.path("NEW.FIL"));
       },
       1},
      {"together",
       [](const FileOps& o, Place& p) {
         Change c[] = {{ChangeKind::Replace, p.path("SONG.FIL"), kSongNew},
                       {ChangeKind::Create, p.path("NEW.FIL"), kSongNew}};
         return replaceTogether(o, c);
       },
       2},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    for (uint64_t failing = 1; failing <= row.flushes; ++failing) {
      auto fresh = makePlace(GetParam());
      fresh->put("SONG.FIL", kSongOld);
      FaultFiles fault{fresh->ops()};
      fault.kinds = kOpFlushFolder;
      fault.failAt = failing;
      fault.code = EIO;
      Status status = row.run(fault.ops(), *fresh);
      ASSERT_EQ(fault.injected, 1u);
      const bool last = failing == row.flushes;
      EXPECT_EQ(status.saved, last);
      const FileOps plain = fresh->ops();
      const std::string text = failureText(plain, "Error writing file", status, Medium::Console);
      const std::string reason = plain.errorText(plain.ctx, EIO);
      if (last)
        EXPECT_EQ(text, status.path + ": saved, but the folder could not be flushed: " + reason);
      else
        EXPECT_EQ(text, "Error writing file: " + status.path + ": " + reason);
      // Before the renames (the journal's flush) nothing has changed.
      if (!last) {
        EXPECT_EQ(fresh->contents(), (Files{{"SONG.FIL", kSongOld}}));
      }
    }
  }
}

// A removal the system reports as done while the file stays (a read-only
// disk under some systems) is a failure naming the file.
TEST_P(Jobs, ARemovalThatLeavesTheFileIsAFailure) {
  place->put("SONG.FIL", kSongOld);
  FileOps liar = ops;
  liar.remove = [](void*, const char*, Error&) { return true; };
  Status status = removeFile(liar, place->path("SONG.FIL"));
  EXPECT_EQ(status.error, kNotRemoved);
  EXPECT_EQ(nameOf(status.path), "SONG.FIL");
  EXPECT_EQ(place->contents(), (Files{{"SONG.FIL", kSongOld}}));
  EXPECT_TRUE(removeFile(ops, place->path("SONG.FIL")).ok());
  EXPECT_TRUE(place->contents().empty());
}

// The next job removes the suite's temporary files that an earlier one
// left, and nothing else: not those younger than it (another job's, at
// work), not the lock, not files that only look alike.
TEST_P(Jobs, RecoveryRemovesOnlyTheSuitesOldTemporaryFiles) {
  const std::string folder = place->path("X").substr(0, place->path("X").size() - 1);
  for (const char* name : {"ESEQ12AB.TMP", "eseq00ff.tmp", "ESEQ12AG.TMP", "ESEQ12A.TMP",
                           "XESEQ123.TMP", "ESEQ1234.TM", "SONG.FIL", "ESEQLOCK.LCK"})
    place->put(name, kOther);
  place->put("ESEQBEEF.TMP", kOther);
  // File times: 100 ns units since 1601. The young file is "now".
  const uint64_t old = 130000000000000000u, start = 140000000000000000u;
  for (const char* name : {"ESEQ12AB.TMP", "eseq00ff.tmp", "ESEQ12AG.TMP", "ESEQ12A.TMP",
                           "XESEQ123.TMP", "ESEQ1234.TM", "SONG.FIL", "ESEQLOCK.LCK"}) {
    Error e = 0;
    ASSERT_TRUE(ops.setModified(ops.ctx, place->path(name).c_str(), old, e)) << name;
  }
  Error e = 0;
  ASSERT_TRUE(ops.setModified(ops.ctx, place->path("ESEQBEEF.TMP").c_str(), start + 10000000, e));
  Recovery r = recoverFolder(ops, folder, start);
  EXPECT_TRUE(r.status.ok());
  EXPECT_TRUE(r.notes.empty());
  Files left = place->contents();
  std::set<std::string> names;
  for (const auto& [name, bytes] : left) names.insert(name);
  EXPECT_EQ(names,
            (std::set<std::string>{"ESEQ12AG.TMP", "ESEQ12A.TMP", "XESEQ123.TMP", "ESEQ1234.TM",
                                   "SONG.FIL", "ESEQLOCK.LCK", "ESEQBEEF.TMP"}));
}

// A journal whose last line never came is one no step was taken on: it
// goes, and the files stay as they are.
TEST_P(Jobs, AnUnfinishedJournalChangesNothing) {
  const std::string folder = place->path("X").substr(0, place->path("X").size() - 1);
  place->put("SONG.FIL", kSongOld);
  place->put("ESEQ0001.TMP", kSongNew);
  const std::string text = "ESEQ JOURNAL 1\nR SONG.FIL ESEQ0001.TMP 103 0000000000000000 -\n";
  place->put(kJournalName, Bytes(text.begin(), text.end()));
  Recovery r = recoverFolder(ops, folder, 0);
  EXPECT_TRUE(r.status.ok());
  ASSERT_EQ(r.notes.size(), 1u);
  EXPECT_NE(r.notes[0].find("an unfinished journal was removed"), std::string::npos);
  // The temporary file is younger than the job given: another's, it stays.
  EXPECT_EQ(place->contents(), (Files{{"SONG.FIL", kSongOld}, {"ESEQ0001.TMP", kSongNew}}));
}

TEST(OwnFiles, NamesOfTheSuitesOwnFiles) {
  const struct {
    const char* name;
    bool temp, own;
  } rows[] = {
      {"ESEQ0000.TMP", true, true},  {"eseqABCD.tmp", true, true},
      {"ESEQFFFF.TMP", true, true},  {"ESEQJRNL.TMP", false, true},
      {"eseqlock.lck", false, true}, {"ESEQ000G.TMP", false, false},
      {"ESEQ000.TMP", false, false}, {"ESEQ00000.TMP", false, false},
      {"ESEQ0000.TM", false, false}, {"ESEQ0000.TMPX", false, false},
      {"SONG.FIL", false, false},    {"PIANODIR.FIL", false, false},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(isTempName(r.name), r.temp) << r.name;
    EXPECT_EQ(isOwnFile(r.name), r.own) << r.name;
  }
}

// A temporary file is made only where no file stands: one that does keeps
// its content.
TEST_P(Jobs, ATemporaryFileIsCreatedExclusively) {
  place->put("ESEQ0000.TMP", kOther);
  Handle h = kNoHandle;
  Error e = 0;
  EXPECT_FALSE(ops.createNew(ops.ctx, place->path("ESEQ0000.TMP").c_str(), h, e));
  EXPECT_EQ(e, kExists);
  EXPECT_EQ(place->contents(), (Files{{"ESEQ0000.TMP", kOther}}));
}

}  // namespace

}  // namespace files::testing
