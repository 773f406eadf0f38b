#include "indexops.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "folder.h"
#include "nativehost.h"
#include "testsongs.h"

namespace flopdex {
namespace {

using testing::FolderTest;
using testing::makeSong;

class IndexOps : public FolderTest {
 protected:
  void SetUp() override {
    FolderTest::SetUp();
    newIndex(index_);
  }
  std::string slotName(size_t slot) const {
    return shortNameToText(
        std::span<const uint8_t, kShortNameSize>(index_.slot(slot), kShortNameSize), plainText());
  }
  size_t filled() const {
    size_t n = 0;
    while (n < kSlotCount && index_.slotFilled(n)) ++n;
    return n;
  }
  // Selected rows of files the index does not hold.
  static std::vector<Row> notIndexed(std::initializer_list<const char*> names) {
    std::vector<Row> rows;
    for (const char* n : names) rows.push_back(selected({n, NotIndexed, kNoEntry}));
    return rows;
  }
  static Row selected(Row row) {
    row.selected = true;
    return row;
  }
  DiskIndex index_;
  HeaderBuffer header_{};
};

TEST_F(IndexOps, BuildTakesExistingSongsInRowOrderUpTo60) {
  std::vector<Row> rows = {{"PIANODIR.FIL", IndexPresent, kIndexRef},
                           {"MISSING.FIL", SongMissing, 0},
                           {"TEXT.TXT", NotIndexed, kNoEntry},
                           {"VANISHED.FIL", NotIndexed, kNoEntry}};
  writeFile("TEXT.TXT", {'h', 'e', 'l', 'l', 'o'});
  for (int i = 0; i < 62; ++i) {
    std::string name = testing::numbered("S", ".FIL", int(i));
    writeFile(name, makeSong({"T", "", 100}));
    rows.push_back({name, NotIndexed, kNoEntry});
  }
  writeFile("MISSING.FIL", makeSong({"T", "", 100}));  // listed as missing: not taken
  std::vector<std::string> leftOut = fillIndexFromRows(rows, index_, header_, host_);
  EXPECT_EQ(index_.songCounter(), 61);
  EXPECT_EQ(index_.totalTicks(), 6000u);
  EXPECT_EQ(slotName(0), "S0.FIL");
  EXPECT_EQ(slotName(59), "S59.FIL");
  EXPECT_EQ(rec_.errors.size(), 1u);  // VANISHED.FIL; the text file says nothing
  EXPECT_TRUE(rec_.messages.empty());
  // Two files and 60 songs, then the two songs that did not fit.
  EXPECT_EQ(rec_.reads, 64);
  EXPECT_EQ(leftOut, (std::vector<std::string>{"S60.FIL", "S61.FIL"}));
}

// The walk's limit on both sides: songs after the 60th are named, files
// that are no songs or cannot be read are not, and say nothing.
TEST_F(IndexOps, BuildNamesTheSongsLeftOutOfAFullIndex) {
  struct Case {
    int songs;
    std::vector<std::string> leftOut;
  } cases[] = {{59, {}}, {60, {}}, {61, {"S60.FIL"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.songs);
    newIndex(index_);
    rec_ = {};
    std::vector<Row> rows = {{"PIANODIR.FIL", IndexPresent, kIndexRef}};
    for (int i = 0; i < c.songs; ++i) {
      std::string name = testing::numbered("S", ".FIL", i);
      writeFile(name, makeSong({"T", "", 100}));
      rows.push_back({name, NotIndexed, kNoEntry});
    }
    writeFile("TEXT.TXT", {'h', 'i'});
    rows.push_back({"TEXT.TXT", NotIndexed, kNoEntry});
    rows.push_back({"GONE.FIL", NotIndexed, kNoEntry});
    EXPECT_EQ(fillIndexFromRows(rows, index_, header_, host_), c.leftOut);
    EXPECT_EQ(filled(), size_t(std::min(c.songs, 60)));
    // GONE.FIL is an error only while the index has room for it.
    EXPECT_EQ(rec_.errors.size(), c.songs < 60 ? 1u : 0u);
    EXPECT_TRUE(rec_.messages.empty());
  }
}

TEST_F(IndexOps, AddReportsAFileThatIsNotASongAndAddsTheOthersBehind) {
  testing::fillSlot(index_, 0, "OLD.FIL", {"", "", 10});
  index_.setSongCounter(2);
  writeFile("NOTES.TXT", std::vector<uint8_t>(200, 'x'));
  writeFile("A.FIL", makeSong({"A", "", 750}));
  writeFile("B.FIL", makeSong({"B", "", 1500}));
  std::vector<Row> sel = notIndexed({"A.FIL", "NOTES.TXT", "B.FIL"});
  EXPECT_TRUE(addSongs(sel, index_, header_, host_));
  ASSERT_EQ(rec_.messages.size(), 1u);
  EXPECT_EQ(rec_.messages[0].first, "Not an E-SEQ file");
  EXPECT_EQ(rec_.messages[0].second, "NOTES.TXT");
  EXPECT_EQ(slotName(1), "A.FIL");
  EXPECT_EQ(slotName(2), "B.FIL");
  EXPECT_EQ(index_.songCounter(), 4);
  EXPECT_EQ(index_.totalTicks(), 2250u);
  // The song files are not changed.
  EXPECT_EQ(readFile("A.FIL"), makeSong({"A", "", 750}));
}

TEST_F(IndexOps, AddStopsOnceWhenTheIndexIsFull) {
  for (size_t i = 0; i < 59; ++i)
    testing::fillSlot(index_, i, testing::numbered("F", "", int(i)), {});
  index_.setSongCounter(60);
  for (const char* n : {"A.FIL", "B.FIL", "C.FIL"}) writeFile(n, makeSong({n, "", 5}));
  std::vector<Row> sel = notIndexed({"A.FIL", "B.FIL", "C.FIL"});
  std::vector<std::string> leftOut;
  EXPECT_TRUE(addSongs(sel, index_, header_, host_, &leftOut));
  ASSERT_EQ(rec_.messages.size(), 1u);
  EXPECT_EQ(rec_.messages[0].first, "The Index is full\n\n2 songs left out: B.FIL, C.FIL");
  EXPECT_EQ(rec_.messages[0].second, "");  // the default caption
  EXPECT_EQ(rec_.reads, 2);                // C.FIL was not tried
  EXPECT_EQ(slotName(59), "A.FIL");
  EXPECT_EQ(index_.songCounter(), 61);
  EXPECT_EQ(leftOut, (std::vector<std::string>{"B.FIL", "C.FIL"}));
}

// Adding with 58, 59 and 60 songs in the index: one song more than fits
// is named, as are the selected rows behind it, which are not read.
TEST_F(IndexOps, AddNamesWhatDidNotFit) {
  struct Case {
    size_t held;
    std::vector<std::string> leftOut;
    const char* message;
  } cases[] = {
      {58, {}, nullptr},
      {59, {"B.FIL"}, "The Index is full\n\n1 song left out: B.FIL"},
      {60, {"A.FIL", "B.FIL"}, "The Index is full\n\n2 songs left out: A.FIL, B.FIL"},
  };
  for (const char* n : {"A.FIL", "B.FIL"}) writeFile(n, makeSong({n, "", 5}));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.held);
    newIndex(index_);
    rec_ = {};
    for (size_t i = 0; i < c.held; ++i)
      testing::fillSlot(index_, i, testing::numbered("F", "", int(i)), {});
    index_.setSongCounter(uint16_t(c.held + 1));
    std::vector<std::string> leftOut{"stale"};
    EXPECT_EQ(addSongs(notIndexed({"A.FIL", "B.FIL"}), index_, header_, host_, &leftOut),
              c.held < 60);
    EXPECT_EQ(leftOut, c.leftOut);
    EXPECT_EQ(filled(), std::min<size_t>(c.held + 2, 60));
    ASSERT_EQ(rec_.messages.size(), c.message ? 1u : 0u);
    if (c.message) {
      EXPECT_EQ(rec_.messages[0].first, c.message);
    }
  }
}

TEST_F(IndexOps, AddWhereEverythingFailsChangesNothing) {
  writeFile("T.TXT", {'x'});
  DiskIndex before = index_;
  std::vector<Row> sel = notIndexed({"GONE.FIL", "T.TXT"});
  EXPECT_FALSE(addSongs(sel, index_, header_, host_));
  EXPECT_EQ(index_.bytes, before.bytes);
  EXPECT_EQ(rec_.errors.size(), 1u);
  EXPECT_EQ(rec_.messages.size(), 1u);
}

TEST(ConfirmDelete, NamesTheOneFileOrCountsThem) {
  Row index{"PIANODIR.FIL", IndexPresent, kIndexRef};
  Row a{"A.TXT", NotIndexed, kNoEntry}, b{"B.TXT", NotIndexed, kNoEntry};
  a.selected = true;
  EXPECT_EQ(confirmDeleteText(std::vector<Row>{index, a, b}),
            "Confirm File Delete\n\nAre you sure you want to delete 'A.TXT'?");
  b.selected = true;
  EXPECT_EQ(confirmDeleteText(std::vector<Row>{index, a, b}),
            "Confirm File Delete\n\nAre you sure you want to delete these 2 files?");
  index.selected = true;
  EXPECT_EQ(confirmDeleteText(std::vector<Row>{index}),
            "Confirm File Delete\n\nAre you sure you want to delete 'PIANODIR.FIL'?");
  EXPECT_EQ(confirmDeleteText({}), "Confirm File Delete");
}

TEST_F(IndexOps, RemoveTakesTheSlotsOfTheSelectedRows) {
  for (size_t i = 0; i < 4; ++i)
    testing::fillSlot(index_, i, testing::numbered("S", ".FIL", int(i)), {"", "", 100});
  index_.setSongCounter(5);
  index_.setTotalTicks(400);
  // The rows of the list: only the selected ones lose their slots.
  std::vector<Row> rows = {{"S0.FIL", SongPresent, 0},
                           selected({"S1.FIL", SongMissing, 1}),
                           {"S2.FIL", SongPresent, 2},
                           selected({"S3.FIL", SongPresent, 3}),
                           selected({"X.TXT", NotIndexed, kNoEntry})};
  removeSongs(rows, index_);
  EXPECT_EQ(filled(), 2u);
  EXPECT_EQ(slotName(0), "S0.FIL");
  EXPECT_EQ(slotName(1), "S2.FIL");
  EXPECT_EQ(index_.songCounter(), 3);
  EXPECT_EQ(index_.totalTicks(), 200u);
}

}  // namespace
}  // namespace flopdex

namespace flopdex {
namespace {

// The index jobs over a real folder: the rows as the list gives them, a
// failure at a chosen operation, and what disk and memory hold after.
class IndexJobs : public testing::FolderTest {
 protected:
  // A.FIL, B.FIL and C.FIL; A and B indexed, with the title "Disk".
  void smallDisk() {
    DiskIndex index;
    newIndex(index);
    setDiskTitle(index, "Disk");
    for (const char* n : {"A.FIL", "B.FIL", "C.FIL"}) writeFile(n, testing::makeSong({n, "", 750}));
    testing::fillSlot(index, 0, "A.FIL", {"A.FIL", "", 750});
    testing::fillSlot(index, 1, "B.FIL", {"B.FIL", "", 750});
    index.setSongCounter(3);
    index.setTotalTicks(1500);
    writeIndex(index);
  }
  void writeIndex(const DiskIndex& index) {
    writeFile(kIndexFileName, std::vector<uint8_t>(index.bytes.begin(), index.bytes.end()));
  }
  // The folder listed; what the listing said is forgotten.
  bool list() {
    const bool ok = listFolderRows(host_, index_, rows_);
    rec_ = {};
    return ok;
  }
  void select(std::initializer_list<const char*> names) {
    for (Row& r : rows_.rows) r.selected = false;
    for (const char* n : names)
      for (Row& r : rows_.rows)
        if (r.name == n) r.selected = true;
  }
  IndexScope scope() { return {index_, header_, rows_.rows, rows_.unlisted, host_}; }
  std::vector<std::string> messages() const {
    std::vector<std::string> out;
    for (const auto& m : rec_.messages) out.push_back(m.first);
    return out;
  }

  DiskIndex index_;
  HeaderBuffer header_{};
  FolderRows rows_;
};

struct JobCase {
  const char* what;
  std::initializer_list<const char*> selected;
  bool (*run)(const IndexScope&);
};

const JobCase kChangingJobs[] = {
    {"add", {"C.FIL"}, addSongsJob},
    {"remove", {"A.FIL"}, removeSongsJob},
    {"title", {}, [](const IndexScope& s) { return diskTitleJob(s, "New title"); }},
    {"move", {"B.FIL"}, [](const IndexScope& s) { return moveSongsJob(s, 0); }},
    {"create", {}, createIndexJob},
    {"rebuild", {}, rebuildIndexJob},
};

// Every job whose save fails takes its change back in memory too: a later
// save must not write what the user was told had failed.
TEST_F(IndexJobs, AFailedSaveIsTakenBackInMemory) {
  for (const JobCase& c : kChangingJobs) {
    SCOPED_TRACE(c.what);
    smallDisk();
    const std::vector<uint8_t> onDisk = readFile(kIndexFileName);
    ASSERT_TRUE(list());
    select(c.selected);
    const DiskIndex before = index_;
    faults_.kinds = files::kOpCreate;  // the temporary file of the save
    faults_.failAt = faults_.calls + 1;
    EXPECT_FALSE(c.run(scope()));
    faults_.failAt = 0;
    faults_.kinds = files::kAllOps;
    EXPECT_EQ(rec_.errors, std::vector<uint32_t>{testing::kInjectedError});
    EXPECT_EQ(index_.bytes, before.bytes);
    EXPECT_EQ(readFile(kIndexFileName), onDisk);
  }
}

// The commands that change an index in place refuse a damaged one, and
// offer Rebuild Index where the host can ask; Rebuild keeps the title.
TEST_F(IndexJobs, ADamagedIndexIsRefusedAndRebuildOffered) {
  for (const JobCase& c : kChangingJobs) {
    if (c.run == createIndexJob || c.run == rebuildIndexJob) continue;
    for (int answer : {-1, 0, 1}) {  // no question possible, No, Yes
      SCOPED_TRACE(std::string(c.what) + " " + std::to_string(answer));
      smallDisk();
      std::vector<uint8_t> damaged = readFile(kIndexFileName);
      damaged[7] = 'X';
      writeFile(kIndexFileName, damaged);
      ASSERT_TRUE(list());
      select(c.selected);
      static int asked;
      static bool yes;
      asked = 0;
      yes = answer == 1;
      host_.askYesNo = nullptr;
      if (answer >= 0)
        host_.askYesNo = [](void*, const char* text, const char*) {
          ++asked;
          EXPECT_EQ(std::string(text).rfind("PIANODIR.FIL is damaged: the signature is wrong", 0),
                    0u);
          return yes;
        };
      EXPECT_FALSE(c.run(scope()));
      host_.askYesNo = nullptr;
      EXPECT_EQ(asked, answer >= 0 ? 1 : 0);
      if (answer < 0) {
        EXPECT_EQ(messages(),
                  std::vector<std::string>{"PIANODIR.FIL is damaged: the signature is wrong"});
      }
      if (answer == 1) {
        // Rebuilt from the songs of the folder, with the title it had.
        DiskIndex rebuilt;
        const std::vector<uint8_t> file = readFile(kIndexFileName);
        std::copy_n(file.begin(), kIndexSize, rebuilt.bytes.begin());
        EXPECT_EQ(indexDamage(rebuilt), "");
        EXPECT_EQ(diskTitleText(rebuilt), "Disk");
        EXPECT_EQ(rebuilt.songCounter(), 4);
      } else {
        EXPECT_EQ(readFile(kIndexFileName), damaged);
      }
    }
  }
}

// Create and Rebuild save nothing when a song of the folder cannot be read.
TEST_F(IndexJobs, AnUnreadableSongSavesNothing) {
  for (bool (*job)(const IndexScope&) : {createIndexJob, rebuildIndexJob}) {
    smallDisk();
    const std::vector<uint8_t> onDisk = readFile(kIndexFileName);
    ASSERT_TRUE(list());
    const DiskIndex before = index_;
    faults_.kinds = files::kOpOpenRead;
    faults_.failAt = faults_.calls + 2;  // the second song
    EXPECT_FALSE(job(scope()));
    faults_.failAt = 0;
    faults_.kinds = files::kAllOps;
    EXPECT_EQ(rec_.errorPaths, std::vector<std::string>{"B.FIL"});
    EXPECT_EQ(readFile(kIndexFileName), onDisk);
    EXPECT_EQ(index_.bytes, before.bytes);
  }
}

// Every song of the folder left out is counted and named, the songs past
// the list's 64 rows too: the first ten, then how many more.
TEST_F(IndexJobs, TheIndexIsFullCountsEverySongOfTheFolder) {
  struct Case {
    int songs;
    const char* message;
  } cases[] = {
      {60, nullptr},
      {61, "The Index is full\n\n1 song left out: S60.FIL"},
      {70,
       "The Index is full\n\n10 songs left out: S60.FIL, S61.FIL, S62.FIL, S63.FIL, S64.FIL, "
       "S65.FIL, S66.FIL, S67.FIL, S68.FIL, S69.FIL"},
      {71,
       "The Index is full\n\n11 songs left out: S60.FIL, S61.FIL, S62.FIL, S63.FIL, S64.FIL, "
       "S65.FIL, S66.FIL, S67.FIL, S68.FIL, S69.FIL and 1 more"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.songs);
    for (const auto& e : std::filesystem::directory_iterator(dir_)) std::filesystem::remove(e);
    for (int i = 0; i < c.songs; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "S%02d.FIL", i);
      writeFile(name, testing::makeSong({name, "", 75}));
    }
    ASSERT_TRUE(list());
    EXPECT_EQ(rows_.unlisted.size(), size_t(std::max(0, c.songs - 64)));
    EXPECT_TRUE(createIndexJob(scope()));
    EXPECT_EQ(messages(),
              c.message ? std::vector<std::string>{c.message} : std::vector<std::string>{});
    EXPECT_EQ(index_.songCounter(), 61);
  }
}

}  // namespace
}  // namespace flopdex
