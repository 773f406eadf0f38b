/*
 * Tests how joinRows merges a folder listing with the PIANODIR.FIL index into display rows, and
 * the text helpers that fill the list's columns, totals, title line and notes. In the Join tests,
 * the index image is written into the test folder first. joinRows then loads it through host_ into
 * index_ and fills rows_. columnText, totalsText and titleLineText read back from the loaded
 * index_, and rec_ counts the reads and errors seen along the way.
 */
#include "songlist.h"

#include <gtest/gtest.h>

#include <cstring>

#include "indexops.h"
#include "nativehost.h"
#include "testsongs.h"

namespace flopdex {
namespace {

using testing::fillSlot;
using testing::FolderTest;
using testing::SongSpec;

// One expected row: its shown name, its kind and the index slot it refers to, or kIndexRef or
// kNoEntry.
struct Expect {
  const char* name;
  RowKind kind;
  int entryRef;
};

// ASSERT on the size returns early on a mismatch, so rows[i] below stays in range. Each failing
// field names its row.
void expectRows(const std::vector<Row>& rows, std::initializer_list<Expect> expected) {
  ASSERT_EQ(rows.size(), expected.size());
  size_t i = 0;
  for (const Expect& e : expected) {
    EXPECT_EQ(rows[i].name, e.name) << "row " << i;
    EXPECT_EQ(rows[i].kind, e.kind) << "row " << i;
    EXPECT_EQ(rows[i].entryRef, e.entryRef) << "row " << i;
    ++i;
  }
}

class Join : public FolderTest {
 protected:
  // Puts the index's raw bytes into the folder under the name joinRows looks for.
  void writeIndex(const DiskIndex& index) {
    writeFile("PIANODIR.FIL", std::vector<uint8_t>(index.bytes.begin(), index.bytes.end()));
  }
  // index_ is loaded by joinRows; rows_ receives its output.
  DiskIndex index_;
  std::vector<Row> rows_;
};

TEST_F(Join, EmptyFolderShowsTheAbsentIndexRowAndZeroTotals) {
  // Junk bytes that a fresh index must replace: the zero totals and blank title below show nothing
  // of them survived.
  index_.bytes.fill(0x33);
  ASSERT_TRUE(joinRows({}, index_, host_, rows_));
  expectRows(rows_, {{"PIANODIR.FIL", IndexAbsent, kIndexRef}});
  EXPECT_FALSE(rows_[0].hasFileInfo);
  EXPECT_EQ(columnText(index_, kIndexRef, ColType), "Index");
  EXPECT_EQ(columnText(index_, kIndexRef, ColTitle), "");
  EXPECT_EQ(totalsText(index_), "Total Songs: 0   Total Duration: 0:00");
  EXPECT_EQ(titleLineText(index_), " ");
  EXPECT_EQ(rec_.reads, 0);  // a new index, nothing read
}

TEST_F(Join, EntriesInSlotOrderThenOtherFilesInListingOrder) {
  DiskIndex idx;
  newIndex(idx);
  fillSlot(idx, 0, "SONG1.FIL", {"FIRST", "", 45000});
  fillSlot(idx, 2, "GONE.FIL", {"LOST", "", 750});    // slot 1 empty: passed over
  fillSlot(idx, 3, "SONG1.FIL", {"TWICE", "", 750});  // the file is already taken
  idx.setSongCounter(4);
  idx.setTotalTicks(46500);
  setDiskTitle(idx, "MY DISK");
  writeIndex(idx);

  std::vector<ScannedFile> scan = {
      {"notes.txt", 12, 1}, {"song1.fil", 500, 2}, {"PianoDir.Fil", 6144, 3}, {"README", 7, 4}};
  ASSERT_TRUE(joinRows(scan, index_, host_, rows_));
  expectRows(rows_, {{"PIANODIR.FIL", IndexPresent, kIndexRef},
                     {"SONG1.FIL", SongPresent, 0},
                     {"GONE.FIL", SongMissing, 2},
                     {"SONG1.FIL", SongMissing, 3},
                     {"notes.txt", NotIndexed, kNoEntry},
                     {"README", NotIndexed, kNoEntry}});
  // Size and write time come from the listing entry, here 6144 and 3.
  EXPECT_EQ(rows_[0].size, 6144u);
  EXPECT_EQ(rows_[0].writeTime, 3u);
  EXPECT_EQ(rows_[1].size, 500u);
  EXPECT_FALSE(rows_[2].hasFileInfo);
  EXPECT_EQ(columnText(index_, 0, ColTitle), "FIRST");
  // 45000 ticks give 1:00, so 750 ticks make a second.
  EXPECT_EQ(columnText(index_, 0, ColDuration), "1:00");
  EXPECT_EQ(columnText(index_, 0, ColType), "Solo");
  EXPECT_EQ(columnText(index_, kNoEntry, ColTitle), "");
  EXPECT_EQ(columnText(index_, kIndexRef, ColTitle), "MY DISK");
  // Counter 4 shows 3 songs, and 46500 ticks are 62 seconds, shown as 1:02.
  EXPECT_EQ(totalsText(index_), "Total Songs: 3   Total Duration: 1:02");
  EXPECT_EQ(titleLineText(index_), " MY DISK");
}

// The extensionless slot README claims readme regardless of case, but not README.TXT.
TEST_F(Join, AnEntryWithoutExtensionMatchesAFileWithoutOne) {
  DiskIndex idx;
  newIndex(idx);
  fillSlot(idx, 0, "README", {"R", "", 1});
  writeIndex(idx);
  std::vector<ScannedFile> scan = {
      {"PIANODIR.FIL", 6144, 0}, {"readme", 5, 0}, {"README.TXT", 5, 0}};
  ASSERT_TRUE(joinRows(scan, index_, host_, rows_));
  expectRows(rows_, {{"PIANODIR.FIL", IndexPresent, kIndexRef},
                     {"README", SongPresent, 0},
                     {"README.TXT", NotIndexed, kNoEntry}});
}

// PIANODIR.FIL is the 65th listed file, past the 64 considered, so the index counts as absent. The
// 65 rows are the index row plus 64 unindexed files.
TEST_F(Join, OnlyTheFirst64FilesOfTheListingCount) {
  DiskIndex idx;
  newIndex(idx);
  writeIndex(idx);
  std::vector<ScannedFile> scan;
  for (int i = 0; i < 64; ++i) scan.push_back({testing::numbered("F", "", int(i)), 1, 0});
  scan.push_back({"PIANODIR.FIL", 6144, 0});
  ASSERT_TRUE(joinRows(scan, index_, host_, rows_));
  EXPECT_EQ(rows_[0].kind, IndexAbsent);  // the file exists, but was not listed
  EXPECT_EQ(rows_.size(), 65u);
}

// A directory under the index's name fails to read: joinRows returns false, leaves rows_ empty and
// records one error.
TEST_F(Join, AnUnreadableIndexLeavesNoRows) {
  std::filesystem::create_directory("PIANODIR.FIL");  // listed, but cannot be read as a file
  ASSERT_FALSE(joinRows({{{"PIANODIR.FIL", 0, 0}, {"A.FIL", 1, 0}}}, index_, host_, rows_));
  EXPECT_TRUE(rows_.empty());
  EXPECT_EQ(rec_.errors.size(), 1u);
}

// Slot offsets 0x30 and 0x40 are the file's 0x57 and 0x67, the two title lines, since a slot
// starts at the file's 0x27. The returned entry points into slot, which must outlive it.
eseq::ConstSongEntry entryWithTitle(std::array<uint8_t, kSlotSize>& slot, const char* l1, size_t n1,
                                    const char* l2, size_t n2) {
  slot.fill(0);
  std::memcpy(slot.data() + 0x30, l1, n1);
  std::memcpy(slot.data() + 0x40, l2, n2);
  return eseq::ConstSongEntry(slot.data());
}

// The 16-byte length is passed so that embedded zero bytes are copied, not cut short.
TEST(ColumnTexts, JoinedTitle) {
  struct Case {
    const char* line1;  // 16 bytes each, as stored
    const char* line2;
    const char* shown;
  } cases[] = {
      {"FIRST PART      ", "SECOND          ", "FIRST PART SECOND"},
      {"Danc            ", "ing words       ", "Dancing words"},
      {"   CENTRED      ", "                ", "CENTRED"},
      {"                ", "                ", ""},
      {"ONE\0\0\0\0\0\0\0\0\0\0\0\0\0", "\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0", "ONE"},
      {"ONE\0XYZ         ", "  TWO           ", "ONE TWO"},  // a zero byte ends the line
      {"                ", "ALONE           ", "ALONE"},
  };
  // Reused for every case; entryWithTitle zero-fills it each time.
  std::array<uint8_t, kSlotSize> slot;
  for (const auto& c : cases)
    EXPECT_EQ(joinedTitle(entryWithTitle(slot, c.line1, 16, c.line2, 16)), c.shown) << c.line1;
}

// Type 0x04 shows like 0, and 0x07 as unknown. Minutes never roll over into hours: 0xFFFFFFFF
// ticks are 5726623 seconds, 95443:43.
TEST(ColumnTexts, TypeNamesAndDurations) {
  EXPECT_STREQ(typeName(0), "Solo");
  EXPECT_STREQ(typeName(1), "L-R");
  EXPECT_STREQ(typeName(2), "Ensemble");
  EXPECT_STREQ(typeName(0x07), "???");
  EXPECT_STREQ(typeName(0x04), "Solo");
  EXPECT_EQ(durationText(45000), "1:00");
  EXPECT_EQ(durationText(44999), "0:59");
  EXPECT_EQ(durationText(2700000), "60:00");
  EXPECT_EQ(durationText(0xFFFFFFFF), "95443:43");
}

// The shown count is the counter less one, but never below zero: 61 shows 60.
TEST(ColumnTexts, TotalsTakeTheStoredCounter) {
  DiskIndex index;
  newIndex(index);
  index.setSongCounter(0);  // shows as no songs, not as 65535
  index.setTotalTicks(2700000);
  EXPECT_EQ(totalsText(index), "Total Songs: 0   Total Duration: 60:00");
  index.setSongCounter(61);
  EXPECT_EQ(totalsText(index), "Total Songs: 60   Total Duration: 60:00");
}

// The note appears only when the folder holds more than the list shows.
TEST(ColumnTexts, ShownFilesNoteAtTheScanLimit) {
  // Each case gives the number shown, the number in the folder and the expected note.
  struct Case {
    size_t shown, inFolder;
    const char* text;
  } cases[] = {{0, 0, ""},
               {63, 63, ""},
               {64, 64, ""},
               {64, 65, "Showing 64 of 65 files"},
               {64, 70, "Showing 64 of 70 files"}};
  for (const Case& c : cases)
    EXPECT_EQ(shownFilesText(c.shown, c.inFolder), c.text) << c.shown << " of " << c.inFolder;
}

// The title fills all 64 bytes, so diskTitleText must stop at the field's size instead of looking
// for a zero.
TEST(ColumnTexts, DiskTitleOf64CharactersHasNoTerminator) {
  DiskIndex index;
  newIndex(index);
  std::string title(64, 'T');
  std::memcpy(index.diskTitle().data(), title.data(), 64);
  index.setTotalTicks(0x41414141);  // the next field must not run into the title
  EXPECT_EQ(diskTitleText(index), title);
}

// Accepted: a base of one to eight characters, an optional extension of up to three, either case,
// and a tilde. Rejected: an empty name or base, a trailing dot, a second dot, a long part, a
// space, a plus, a colon and non-ASCII bytes.
TEST(ShortNameCheck, NamesThatAreTheirOwnShortName) {
  for (const char* ok : {"A", "SONG.FIL", "song1.fil", "ABCDEFGH.XYZ", "README", "A~1.B"})
    EXPECT_TRUE(isPlainShortName(ok)) << ok;
  for (const char* bad :
       {"", ".FIL", "A.", "ABCDEFGHI", "A.FILE", "A B", "A+B.FIL", "A.B.C", "\xE9t\xE9.FIL", "a:b"})
    EXPECT_FALSE(isPlainShortName(bad)) << bad;
}

}  // namespace
}  // namespace flopdex
