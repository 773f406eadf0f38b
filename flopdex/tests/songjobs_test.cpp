// The song jobs on real files, with every file operation in turn made to
// fail, and the C-library file access under them: replacing a file whole
// and moving it to a new name.
#include "songjobs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "eseq.h"
#include "nativehost.h"
#include "stdiofiles.h"
#include "testsongs.h"

namespace flopdex {
namespace {

using testing::fillSlot;
using testing::FolderTest;
using testing::kInjectedError;
using testing::makeSong;

using Bytes = std::vector<uint8_t>;

class SongJobs : public FolderTest {
 protected:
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

TEST_F(SongJobs, RenameOfAnIndexedSongStopsAtTheFirstFailedStep) {
  // The steps: move, header read, header write, index save.
  struct Case {
    int failAt;
    bool renamed, written, ok;
  } cases[] = {
      {1, false, false, false}, {2, true, false, false}, {3, true, false, false},
      {4, true, true, false},   {0, true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("failing file operation " + std::to_string(c.failAt));
    reset();
    Bytes indexBefore = indexOnDisk();
    rec_.failAt = c.failAt;
    SongJobResult r = renameSong(index_, header_, row("A.FIL", SongPresent, 1), "B.FIL", host_);
    EXPECT_EQ(r.renamed, c.renamed);
    EXPECT_EQ(r.written, c.written);
    EXPECT_EQ(r.ok, c.ok);
    EXPECT_EQ(rec_.errors, c.ok ? std::vector<uint32_t>{} : std::vector<uint32_t>{kInjectedError});
    EXPECT_EQ(rec_.fileCalls, c.ok ? 4 : c.failAt);

    Bytes expected = song_;
    if (c.written) {
      eseq::EseqHeader h(expected.data());
      const std::string name = "B       FIL";
      std::copy(name.begin(), name.end(), nameField(h).begin());
      h.setSongFlags(0x81);  // write-protected from now on
    }
    EXPECT_EQ(readFile(c.renamed ? "B.FIL" : "A.FIL"), expected);
    EXPECT_EQ(std::filesystem::exists("A.FIL"), !c.renamed);
    // The slot follows the header once it is written; the file once saved.
    Bytes slot(index_.slot(1), index_.slot(1) + kSlotSize);
    if (c.written)
      EXPECT_EQ(slot, Bytes(expected.begin() + eseq::kSongEntryOffset,
                            expected.begin() + eseq::kSongEntryOffset + kSlotSize));
    else
      EXPECT_EQ(0, std::memcmp(slot.data(), "A       FIL", 11));
    Bytes onDisk = indexOnDisk();
    if (c.ok)
      EXPECT_EQ(0, std::memcmp(onDisk.data(), index_.bytes.data(), kIndexSize));
    else
      EXPECT_EQ(onDisk, indexBefore);
    EXPECT_EQ(rec_.saves, c.ok ? 1 : 0);
  }
}

TEST_F(SongJobs, RenameOfAFileOutsideTheIndexMovesOnlyTheName) {
  Bytes indexBefore = indexOnDisk();
  SongJobResult r = renameSong(index_, header_, row("A.FIL", NotIndexed, kNoEntry), "C.FIL", host_);
  EXPECT_TRUE(r.ok && r.renamed);
  EXPECT_FALSE(r.written);
  EXPECT_EQ(readFile("C.FIL"), song_);  // even a song keeps its bytes
  EXPECT_EQ(indexOnDisk(), indexBefore);
  EXPECT_EQ(rec_.fileCalls, 1);
}

TEST_F(SongJobs, RenameRefusals) {
  writeFile("B.FIL", {'b'});
  // A name that another file has: the system's refusal, nothing moved.
  SongJobResult r = renameSong(index_, header_, row("A.FIL", SongPresent, 1), "B.FIL", host_);
  EXPECT_FALSE(r.renamed || r.ok);
  EXPECT_EQ(rec_.errors, std::vector<uint32_t>{uint32_t(EEXIST)});
  EXPECT_EQ(readFile("A.FIL"), song_);
  EXPECT_EQ(readFile("B.FIL"), Bytes{'b'});
  // Rows without a file of their own are not renamed at all.
  for (RowKind kind : {SongMissing, IndexPresent, IndexAbsent}) {
    r = renameSong(index_, header_, row("A.FIL", kind, 1), "C.FIL", host_);
    EXPECT_FALSE(r.renamed || r.ok) << rowKindName(kind);
  }
  EXPECT_EQ(rec_.fileCalls, 1);
}

class SaveSong : public SongJobs {
 protected:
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

TEST_F(SaveSong, StopsAtTheFirstFailedStep) {
  // The steps: the song replaced, then the index saved.
  struct Case {
    int failAt;
    bool written, ok;
  } cases[] = {{1, false, false}, {2, true, false}, {0, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE("failing file operation " + std::to_string(c.failAt));
    reset();
    Bytes indexBefore = indexOnDisk();
    Bytes song = edited();
    rec_.failAt = c.failAt;
    SongJobResult r = saveSongProperties(index_, song, row("A.FIL", SongPresent, 1), host_);
    EXPECT_EQ(r.written, c.written);
    EXPECT_EQ(r.ok, c.ok);
    EXPECT_FALSE(r.renamed);
    EXPECT_EQ(rec_.errors, c.ok ? std::vector<uint32_t>{} : std::vector<uint32_t>{kInjectedError});
    EXPECT_EQ(readFile("A.FIL"), c.written ? Bytes(song.begin(), song.end() - 3) : song_);
    // Slot and totals follow the song once it is written.
    EXPECT_EQ(index_.totalTicks(), c.written ? 2266u : 2250u);
    EXPECT_EQ(
        std::memcmp(eseq::ConstSongEntry(index_.slot(1)).titleLine1().data(), "NEW TITLE", 9) == 0,
        c.written);
    Bytes onDisk = indexOnDisk();
    if (c.ok)
      EXPECT_EQ(0, std::memcmp(onDisk.data(), index_.bytes.data(), kIndexSize));
    else
      EXPECT_EQ(onDisk, indexBefore);
    EXPECT_FALSE(std::filesystem::exists("ESEQ0000.TMP"));
  }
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

// ---- The C-library file access ----

class StdioFiles : public FolderTest {};

TEST_F(StdioFiles, ReplaceGivesTheWholeNewContentAndKeepsThePermissions) {
  writeFile("A.FIL", Bytes(100, 'x'));
#ifndef _WIN32
  std::filesystem::permissions("A.FIL", std::filesystem::perms(0640));
#endif
  const uint8_t data[] = {1, 2, 3};
  uint32_t error = 0;
  ASSERT_TRUE(replaceFile("A.FIL", data, sizeof data, error)) << error;
  EXPECT_EQ(readFile("A.FIL"), (Bytes{1, 2, 3}));
#ifndef _WIN32
  EXPECT_EQ(std::filesystem::status("A.FIL").permissions(), std::filesystem::perms(0640));
#endif
  EXPECT_FALSE(std::filesystem::exists("ESEQ0000.TMP"));
}

TEST_F(StdioFiles, ReplaceWritesInPlaceWhenNoNewFileCanBeMade) {
  // Every name the new file could take is in use.
  for (int i = 0; i < 100; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "ESEQ%04d.TMP", i);
    writeFile(name, {'t'});
  }
  writeFile("A.FIL", Bytes(10, 'x'));
  const uint8_t data[] = {1, 2, 3};
  uint32_t error = 0;
  ASSERT_TRUE(replaceFile("A.FIL", data, sizeof data, error)) << error;
  EXPECT_EQ(readFile("A.FIL"), (Bytes{1, 2, 3}));
  EXPECT_EQ(readFile("ESEQ0099.TMP"), Bytes{'t'});
}

TEST_F(StdioFiles, ReplaceRefusesAMissingFileWithoutANewOne) {
  const uint8_t data[] = {1};
  uint32_t error = 0;
  EXPECT_FALSE(replaceFile("GONE.FIL", data, 1, error));
  EXPECT_EQ(error, uint32_t(ENOENT));
  EXPECT_FALSE(std::filesystem::exists("GONE.FIL"));
  EXPECT_FALSE(std::filesystem::exists("ESEQ0000.TMP"));
}

TEST_F(StdioFiles, MoveRefusesANameThatIsTaken) {
  writeFile("A.FIL", {'a'});
  writeFile("B.FIL", {'b'});
  uint32_t error = 0;
  EXPECT_FALSE(moveFile("A.FIL", "B.FIL", error));
  EXPECT_EQ(error, uint32_t(EEXIST));
  EXPECT_EQ(readFile("A.FIL"), Bytes{'a'});
  EXPECT_EQ(readFile("B.FIL"), Bytes{'b'});
  ASSERT_TRUE(moveFile("A.FIL", "C.FIL", error)) << error;
  EXPECT_EQ(readFile("C.FIL"), Bytes{'a'});
  EXPECT_FALSE(std::filesystem::exists("A.FIL"));
}

}  // namespace
}  // namespace flopdex
