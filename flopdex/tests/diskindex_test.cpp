/*
 * Tests the fixed-size disk index image and the helpers around it. The helpers cover the 60 song
 * slots, the song counter and tick total that follow them, the 64-byte disk title, the 11-byte
 * short-name fields, damage checks, and loading and saving the index file through a host. Most
 * tests start from newIndex so the signature and counter are in a known state before anything
 * changes. headerOf turns a generated song into the header buffer that addEntry reads. slotName
 * reads a slot's leading name field back as text. File tests run in FolderTest's folder and read
 * what the host's recorder rec_ gathered: messages, error codes and saves.
 */
#include "diskindex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "indexops.h"
#include "nativehost.h"
#include "testsongs.h"

namespace flopdex {
namespace {

using testing::FolderTest;
using testing::makeSong;
using testing::SongSpec;

// Takes the first h.size() bytes of the song, so the song must be at least one header long.
HeaderBuffer headerOf(const std::vector<uint8_t>& song) {
  HeaderBuffer h{};
  std::memcpy(h.data(), song.data(), h.size());
  return h;
}

// Views the first kShortNameSize bytes of the slot as the fixed field and converts it without a
// code page, so a field "S59     FIL" reads back as "S59.FIL".
std::string slotName(const DiskIndex& index, size_t slot) {
  return shortNameToText(std::span<const uint8_t, kShortNameSize>(index.slot(slot), kShortNameSize),
                         plainText());
}

TEST(DiskIndex, NewIndexIsHeaderZerosAndCounterOne) {
  DiskIndex index;
  // Pre-filling with 0xAA makes any byte newIndex forgets to write differ from the all-zero
  // expected image.
  index.bytes.fill(0xAA);
  newIndex(index);
  // Apart from the 16 signature bytes and the counter byte, every byte must be zero: slots, title
  // and tick total all included.
  std::array<uint8_t, kIndexSize> expected{};
  // FE 00 00 00 14 00 00 "PIANODIR" 00
  const uint8_t header[16] = {0xFE, 0x00, 0x00, 0x00, 0x14, 0x00, 0x00, 0x50,
                              0x49, 0x41, 0x4E, 0x4F, 0x44, 0x49, 0x52, 0x00};
  std::memcpy(expected.data(), header, 16);
  expected[0x1316] = 0x01;  // songCounter = 1
  EXPECT_EQ(index.bytes, expected);
}

TEST(DiskIndex, SixtySlotsFillThenAddFailsWithoutChange) {
  DiskIndex index;
  newIndex(index);
  uint32_t total = 0;
  // Song i carries 1000 + i ticks, so the sum over 60 songs is 60000 + 1770 = 61770. Each add
  // raises the counter from its starting 1, ending at 61.
  for (uint32_t i = 0; i < kSlotCount; ++i) {
    HeaderBuffer h = headerOf(makeSong({"T", "", 1000 + i}));
    ASSERT_TRUE(addEntry(index, h, testing::numbered("S", ".FIL", int(i)), plainText()));
    total += 1000 + i;
  }
  EXPECT_EQ(index.songCounter(), 61);
  EXPECT_EQ(index.totalTicks(), total);
  EXPECT_EQ(slotName(index, 59), "S59.FIL");

  // Both the index and the header are kept, because a successful add rewrites the header's name
  // field, and a refused add must change neither.
  DiskIndex before = index;
  HeaderBuffer h = headerOf(makeSong({"LATE", "", 5}));
  HeaderBuffer hBefore = h;
  EXPECT_FALSE(addEntry(index, h, "LATE.FIL", plainText()));
  EXPECT_EQ(index.bytes, before.bytes);
  EXPECT_EQ(h, hBefore);
}

TEST(DiskIndex, AddEntryTakesTheNameUnderWhichTheFileLiesNow) {
  DiskIndex index;
  newIndex(index);
  HeaderBuffer h = headerOf(makeSong({"HELLO", "", 900}));  // header says STALE.FIL
  ASSERT_TRUE(addEntry(index, h, "B.FIL", plainText()));
  // The header's name field at offset 0x27 is rewritten from the current file name. The slot is
  // then the header's bytes from that offset onward, for kSlotSize bytes.
  EXPECT_EQ(0, std::memcmp(h.data() + 0x27, "B       FIL", 11));
  EXPECT_EQ(0, std::memcmp(index.slot(0), h.data() + 0x27, kSlotSize));
  EXPECT_EQ(index.totalTicks(), 900u);
  EXPECT_EQ(index.songCounter(), 2);
}

TEST(DiskIndex, RemovingTheSecondOfThreeKeepsOrderAndTotals) {
  DiskIndex index;
  newIndex(index);
  // Ticks 100 + 200 + 400 give 700. Removing slot 1 (TWO, 200) leaves 500 and drops the counter
  // from 4 to 3.
  for (auto [name, ticks] : {std::pair{"ONE.FIL", 100u}, {"TWO.FIL", 200u}, {"THREE.FIL", 400u}}) {
    HeaderBuffer h = headerOf(makeSong({name, "", ticks}));
    ASSERT_TRUE(addEntry(index, h, name, plainText()));
  }
  // A copy of the third slot taken now lets the compacted slot 1 be matched byte for byte later.
  std::vector<uint8_t> third(index.slot(2), index.slot(2) + kSlotSize);

  removeEntry(index, 1);
  EXPECT_EQ(index.totalTicks(), 500u);
  EXPECT_EQ(index.songCounter(), 3);
  removeEntry(index, 1);  // an empty slot stays as it is
  EXPECT_EQ(index.totalTicks(), 500u);
  EXPECT_EQ(index.songCounter(), 3);

  // Compaction slides the filled slots down in order: ONE stays at 0, THREE moves from 2 to 1, and
  // slots 2 to 59 become zero, with the totals untouched.
  compactEntries(index);
  EXPECT_EQ(slotName(index, 0), "ONE.FIL");
  EXPECT_EQ(0, std::memcmp(index.slot(1), third.data(), kSlotSize));
  std::vector<uint8_t> zeros(kSlotSize * (kSlotCount - 2), 0);
  EXPECT_EQ(0, std::memcmp(index.slot(2), zeros.data(), zeros.size()));
  EXPECT_EQ(index.totalTicks(), 500u);
}

TEST(DiskIndex, RemovalFromForeignTotalsStopsAtZero) {
  // Written elsewhere: a filled slot, but totals of zero.
  DiskIndex index;
  newIndex(index);
  testing::fillSlot(index, 0, "A.FIL", {"", "", 900});
  // Counter 0 and total 100 against a 900-tick slot: subtracting would go below zero, and
  // removeEntry must hold both at zero instead of wrapping.
  index.setSongCounter(0);
  index.setTotalTicks(100);
  removeEntry(index, 0);
  EXPECT_EQ(index.songCounter(), 0);
  EXPECT_EQ(index.totalTicks(), 0u);
  EXPECT_FALSE(index.slotFilled(0));
}

// Totals written elsewhere near the top of the field stop there when a
// song is added, instead of wrapping round to a few ticks.
TEST(DiskIndex, AdditionToForeignTotalsStopsAtTheTop) {
  // 4294966795 + 500 = 4294967295, the largest uint32_t. One more saturates at that value, and one
  // less lands one below it.
  const struct {
    uint32_t total, ticks, after;
  } rows[] = {
      {4294966795u, 500, 4294967295u},  // exactly to the top
      {4294966796u, 500, 4294967295u},  // one past it
      {4294966794u, 500, 4294967294u},  // one short of it
      {100, 500, 600},
  };
  for (const auto& r : rows) {
    DiskIndex index;
    newIndex(index);
    index.setTotalTicks(r.total);
    HeaderBuffer h = headerOf(makeSong({"T", "", r.ticks}));
    ASSERT_TRUE(addEntry(index, h, "A.FIL", plainText()));
    EXPECT_EQ(index.totalTicks(), r.after) << r.total;
  }
}

TEST(DiskIndex, ClearEntriesKeepsHeaderTitleAndUninterpretedBytes) {
  DiskIndex index;
  // The pattern i * 7 + 1 gives neighbouring bytes different values, so a moved or wrongly cleared
  // byte shows. The header is then restored so the image starts valid.
  for (size_t i = 0; i < kIndexSize; ++i) index.bytes[i] = uint8_t(i * 7 + 1);
  std::copy(kIndexHeader.begin(), kIndexHeader.end(), index.bytes.begin());
  index.setSongCounter(kSlotCount + 1);
  DiskIndex before = index;
  clearEntries(index);
  // The slot area must be zero. Outside it, every byte must be unchanged except the tick total
  // (kTotalTicksOffset up to 0x1314) and the counter at 0x1316 and 0x1317, which are checked as
  // values below.
  for (size_t i = 0; i < kIndexSize; ++i) {
    if (i >= kEntriesOffset && i < kDiskTitleOffset) {
      ASSERT_EQ(index.bytes[i], 0) << i;
    } else if (i < kTotalTicksOffset || (i >= 0x1314 && i < 0x1316) || i >= 0x1318) {
      ASSERT_EQ(index.bytes[i], before.bytes[i]) << i;
    }
  }
  EXPECT_EQ(index.totalTicks(), 0u);
  EXPECT_EQ(index.songCounter(), 1);
}

TEST(DiskIndex, DiskTitleOf64HasNoTerminatorShorterIsZeroFilled) {
  DiskIndex index;
  newIndex(index);
  // Distinct bytes in the field that follows the title expose any write past the 64th title byte.
  index.setTotalTicks(0x04030201);
  std::string full(64, 'X');
  setDiskTitle(index, full);
  EXPECT_EQ(0, std::memcmp(index.diskTitle().data(), full.data(), 64));
  EXPECT_EQ(index.totalTicks(), 0x04030201u);  // the byte after the field is untouched

  // A shorter title zero-fills the rest of the field, erasing the X's left from the 64-character
  // title.
  setDiskTitle(index, "SHORT");
  const uint8_t expected[8] = {'S', 'H', 'O', 'R', 'T', 0, 0, 0};
  EXPECT_EQ(0, std::memcmp(index.diskTitle().data(), expected, 8));
  for (size_t i = 5; i < 64; ++i) ASSERT_EQ(index.diskTitle()[i], 0);
}

// Reading trims spaces inside and after the name, upper-cases it, and adds a dot only when the
// extension is not empty: "A       B C" gives "A.BC".
TEST(ShortNames, FieldToText) {
  struct Case {
    const char* field;  // 11 bytes
    const char* text;
  } cases[] = {
      {"MYSONG  FIL", "MYSONG.FIL"}, {"README     ", "README"}, {"MY SONG FIL", "MYSONG.FIL"},
      {"song1   fil", "SONG1.FIL"},  {"A       B C", "A.BC"},
  };
  for (const auto& c : cases) {
    std::array<uint8_t, 11> field;
    std::memcpy(field.data(), c.field, 11);
    EXPECT_EQ(shortNameToText(field, plainText()), c.text) << c.field;
  }
}

// Writing pads the name to 8 and the extension to 3, cutting longer parts ("LONGERNAME.TEXT" gives
// LONGERNA and TEX). Dots after the first are dropped, and case is kept.
TEST(ShortNames, TextToField) {
  struct Case {
    const char* text;
    const char* field;
  } cases[] = {
      {"SONG.FIL", "SONG    FIL"}, {"NOEXT", "NOEXT      "},           {"A.B.C", "A       BC "},
      {"A.", "A          "},       {"LONGERNAME.TEXT", "LONGERNATEX"}, {"Mixed.fil", "Mixed   fil"},
  };
  for (const auto& c : cases) {
    std::array<uint8_t, 11> field;
    textToShortName(c.text, field, plainText());
    EXPECT_EQ(std::string(field.begin(), field.end()), c.field) << c.text;
  }
}

TEST(ShortNames, ConversionsComeFromTheHost) {
  // A host whose OEM page maps 'o' to 'x' and back: the conversion runs
  // before the field is filled and after it is read.
  TextConv conv = plainText();
  conv.ansiToOem = [](char* t, size_t n) {
    for (size_t i = 0; i < n; ++i)
      if (t[i] == 'o') t[i] = 'x';
  };
  conv.oemToAnsi = [](char* t, size_t n) {
    for (size_t i = 0; i < n; ++i)
      if (t[i] == 'x') t[i] = 'o';
  };
  std::array<uint8_t, 11> field;
  // ansiToOem turns "foo" into "fxx" in the field. On reading, oemToAnsi restores "foo" before
  // upper-casing, giving "FOO.FIL".
  textToShortName("foo.fil", field, conv);
  EXPECT_EQ(std::string(field.begin(), field.end()), "fxx     fil");
  EXPECT_EQ(shortNameToText(field, conv), "FOO.FIL");
}

// Damage at the limits: the signature, and one song more than 60 slots. A
// damaged index starts afresh with only the title that reads as text.
TEST(DiskIndex, DamageIsNamedAndRebuildingStartsAfresh) {
  struct Case {
    const char* what;
    void (*spoil)(DiskIndex&);
    const char* damage;
    const char* titleAfter;
  } cases[] = {
      {"60 songs", [](DiskIndex& i) { i.setSongCounter(61); }, "", "Title"},
      {"no songs counted", [](DiskIndex& i) { i.setSongCounter(0); }, "", "Title"},
      {"61 songs", [](DiskIndex& i) { i.setSongCounter(62); },
       "Total Songs: 61, more than the 60 slots hold", "Title"},
      {"signature", [](DiskIndex& i) { i.bytes[7] = 'X'; }, "the signature is wrong", "Title"},
      {"title cut by a control byte",
       [](DiskIndex& i) {
         i.bytes[7] = 'X';
         i.diskTitle()[3] = 1;
       },
       "the signature is wrong", "Tit"},
      {"all 0xFF", [](DiskIndex& i) { i.bytes.fill(0xFF); }, "the signature is wrong", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DiskIndex index;
    newIndex(index);
    setDiskTitle(index, "Title");
    testing::fillSlot(index, 0, "A.FIL", {"A", "", 750});
    c.spoil(index);
    EXPECT_EQ(indexDamage(index), c.damage);
    // After clearEntries, indexDamage finds nothing even for a broken signature, so clearing also
    // rewrites the signature and counter.
    clearEntries(index);
    EXPECT_EQ(indexDamage(index), "");
    EXPECT_EQ(diskTitleText(index), c.titleAfter);
    EXPECT_FALSE(index.slotFilled(0));
    EXPECT_EQ(index.totalTicks(), 0u);
  }  // Every one of the 16 signature bytes counts.
  for (size_t i = 0; i < kIndexHeader.size(); ++i) {
    DiskIndex index;
    newIndex(index);
    // Flipping the low bit changes each byte, the zero ones included, so the check must compare
    // all 16 bytes.
    index.bytes[i] ^= 0x01;
    EXPECT_EQ(indexDamage(index), "the signature is wrong") << "byte " << i;
  }
}

class IndexFiles : public FolderTest {};

TEST_F(IndexFiles, ADamagedIndexIsLoadedAndReported) {
  // loadIndex still succeeds on an all-0xFF file; the damage arrives as exactly one message with
  // the file name in front.
  writeFile("PIANODIR.FIL", std::vector<uint8_t>(kIndexSize, 0xFF));
  DiskIndex index;
  ASSERT_TRUE(loadIndex(index, host_));
  ASSERT_EQ(rec_.messages.size(), 1u);
  EXPECT_EQ(rec_.messages[0].first, "PIANODIR.FIL is damaged: the signature is wrong");
}

TEST_F(IndexFiles, SaveKeepsTheExtraBytesOfALongerFile) {
  // The file runs 10 bytes past an index, with the tail 0xE0 to 0xE9. A save must replace only the
  // first kIndexSize bytes and keep that tail.
  std::vector<uint8_t> old(kIndexSize + 10, 0x55);
  for (size_t i = 0; i < 10; ++i) old[kIndexSize + i] = uint8_t(0xE0 + i);
  writeFile("PIANODIR.FIL", old);

  DiskIndex index;
  ASSERT_TRUE(loadIndex(index, host_));
  EXPECT_EQ(index.bytes[kIndexSize - 1], 0x55);
  newIndex(index);
  ASSERT_TRUE(saveIndex(index, host_));
  EXPECT_EQ(rec_.saves, 1);

  auto now = readFile("PIANODIR.FIL");
  ASSERT_EQ(now.size(), kIndexSize + 10);
  EXPECT_TRUE(std::equal(index.bytes.begin(), index.bytes.end(), now.begin()));
  EXPECT_TRUE(std::equal(old.begin() + kIndexSize, old.end(), now.begin() + kIndexSize));
}

TEST_F(IndexFiles, ShortFileLeavesNothingOfThePreviousImage) {
  // 16 header bytes only: the rest of the image is zero, not what the
  // previous folder's index left there.
  writeFile("PIANODIR.FIL", std::vector<uint8_t>(kIndexHeader.begin(), kIndexHeader.end()));
  DiskIndex index;
  // 0x77 stands for whatever the previous load left in the image.
  index.bytes.fill(0x77);
  ASSERT_TRUE(loadIndex(index, host_));
  EXPECT_TRUE(std::equal(kIndexHeader.begin(), kIndexHeader.end(), index.bytes.begin()));
  EXPECT_TRUE(
      std::all_of(index.bytes.begin() + 16, index.bytes.end(), [](uint8_t b) { return b == 0; }));
}

// A file shorter than an index is damaged, however good its start; one of
// 6144 bytes or more is not.
TEST_F(IndexFiles, AFileShorterThanAnIndexIsDamaged) {
  // A good image is cut, or padded with zeros, to each size: 6143 is still reported as damaged,
  // while 6144 and 6145 are not.
  for (size_t size :
       {size_t(0), size_t(16), size_t(3000), size_t(6143), size_t(6144), size_t(6145)}) {
    SCOPED_TRACE(size);
    DiskIndex good;
    newIndex(good);
    std::vector<uint8_t> file(good.bytes.begin(), good.bytes.end());
    file.resize(size, 0);
    writeFile("PIANODIR.FIL", file);
    // rec_ lives for the whole test, so each size starts with no messages.
    rec_.messages.clear();
    DiskIndex index;
    ASSERT_TRUE(loadIndex(index, host_));
    if (size < 6144) {
      ASSERT_EQ(rec_.messages.size(), 1u);
      EXPECT_EQ(rec_.messages[0].first, "PIANODIR.FIL is damaged: only " + std::to_string(size) +
                                            " bytes, shorter than the 6144 of an index");
    } else {
      EXPECT_TRUE(rec_.messages.empty());
    }
  }
}

TEST_F(IndexFiles, FailuresAreReportedWithTheSystemCode) {
  DiskIndex index;
  // Each failure adds one nonzero system code to rec_.errors.
  EXPECT_FALSE(loadIndex(index, host_));              // no PIANODIR.FIL
  std::filesystem::create_directory("PIANODIR.FIL");  // a folder cannot be written as a file
  EXPECT_FALSE(saveIndex(index, host_));
  ASSERT_EQ(rec_.errors.size(), 2u);
  EXPECT_NE(rec_.errors[0], 0u);
  EXPECT_NE(rec_.errors[1], 0u);
  EXPECT_EQ(rec_.saves, 0);  // the list hears of a save only when it happened
}

TEST_F(IndexFiles, SongHeaderRead) {
  auto song = makeSong({"TITLE", "", 1500});
  song.push_back(0xAB);  // beyond the end mark: a write of the header leaves it
  writeFile("A.FIL", song);
  // Only 10 bytes, so the buffer is filled only partway.
  writeFile("SHORT.FIL", {0xFE, 0, 0, 0, 0, 0, 0, 'C', 'O', 'M'});
  writeFile("INDEX.FIL", std::vector<uint8_t>(kIndexHeader.begin(), kIndexHeader.end()));

  HeaderBuffer h{};
  ASSERT_TRUE(readSongHeader(h, "A.FIL", host_));
  EXPECT_TRUE(isEseqSong(h));
  h[0] = 0x00;  // the mark byte is not examined
  EXPECT_TRUE(isEseqSong(h));
  ASSERT_TRUE(readSongHeader(h, "SHORT.FIL", host_));
  // Only "COM" came: the rest of the signature is not the previous song's.
  EXPECT_FALSE(isEseqSong(h));
  // Bytes the short file did not supply are zeroed rather than left from A.FIL.
  EXPECT_EQ(h[10], 0);
  // A file starting with the index signature is not taken as a song.
  ASSERT_TRUE(readSongHeader(h, "INDEX.FIL", host_));
  EXPECT_FALSE(isEseqSong(h));

  // A missing file returns false and records one error.
  EXPECT_FALSE(readSongHeader(h, "GONE.FIL", host_));
  EXPECT_EQ(rec_.errors.size(), 1u);
}

}  // namespace
}  // namespace flopdex
