// FAT12 images: new images as the two floppy formats lay them out, 8.3
// names, every kind of damage found and reported, the limits of a disk
// (its last cluster, its root folder's entries), the bytes a change may
// touch, and the places a command line names.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "fat12.h"
#include "fault_files.h"
#include "files.h"
#include "image_files.h"
#include "memory_files.h"
#include "pattern.h"

namespace files::testing {
namespace {

using Bytes = std::vector<uint8_t>;
using fat12::Result;
using fat12::Size;
using fat12::Volume;

// FAT packs a date into 16 bits: the year counted from 1980 in bits 9 to 15, the month in bits 5
// to 8 and the day in bits 0 to 4.
constexpr uint16_t kDate = (46 << 9) | (7 << 5) | 14;  // 2026-07-14
// FAT packs a time into 16 bits: hours in bits 11 to 15, minutes in bits 5 to 10, and seconds
// halved in bits 0 to 4, so an entry holds only even seconds.
constexpr uint16_t kTime = (9 << 11) | (30 << 5);      // 09:30:00

// Reads a little-endian 16-bit value, the byte order of every field in the boot sector, the FAT
// and the root entries.
uint16_t u16(const Bytes& b, size_t at) { return uint16_t(b[at] | b[at + 1] << 8); }
void put16(Bytes& b, size_t at, uint16_t v) {
  b[at] = uint8_t(v);
  b[at + 1] = uint8_t(v >> 8);
}

// A FAT12 entry set in every copy, as another tool (or damage) would.
void setFat(Bytes& image, uint32_t cluster, uint16_t value, int onlyCopy = -1) {
  // Reads the geometry from the boot sector being changed: bytes per sector at 11, number of FATs
  // at 16 and sectors per FAT at 22. The first FAT starts after the reserved sectors given at 14.
  const uint32_t spf = u16(image, 22), bps = u16(image, 11), fats = image[16];
  for (uint32_t copy = 0; copy < fats; ++copy) {
    if (onlyCopy >= 0 && copy != uint32_t(onlyCopy)) continue;
    // A FAT12 entry is 12 bits, so cluster n starts at byte n + n/2 of its FAT. For example,
    // clusters 2 and 3 share bytes 3 to 5, and cluster 3 is read from the pair at 4 and 5.
    const size_t at = size_t(u16(image, 14) + copy * spf) * bps + cluster + cluster / 2;
    uint16_t pair = u16(image, at);
    // An odd cluster holds the top 12 bits of its pair and keeps the low nibble, which belongs to
    // the cluster before it. An even cluster holds the low 12 bits and keeps the top nibble of its
    // neighbour.
    pair = cluster & 1 ? uint16_t((pair & 0x000F) | (value << 4))
                       : uint16_t((pair & 0xF000) | (value & 0xFFF));
    put16(image, at, pair);
  }
}

// The offset of a root entry of a 1.44M image.
constexpr size_t kRoot144 = 19 * 512;

// Passes a fixed serial number, date and time, so every blank image is built from the same inputs.
Bytes blank(Size size = Size::k1440K, std::string_view label = "") {
  return fat12::newImage(size, label, 0xCAFEF00D, kDate, kTime);
}

// A 1.44M image holding A.FIL (1500 bytes: clusters 2, 3, 4) and B.FIL
// (600 bytes: clusters 5, 6), in root entries 0 and 1.
Bytes twoFiles() {
  // Writes the files through a Volume, so their layout is whatever the writer picks. The damage
  // cases below rely on these clusters and on entries 0 and 1 of the root.
  Volume v;
  EXPECT_TRUE(v.open(blank()));
  uint64_t needed = 0, free = 0;
  // At 512 bytes per cluster, 1500 bytes take three clusters and 600 take two, which is why A gets
  // 2 to 4 and B gets 5 and 6.
  EXPECT_EQ(v.write("A.FIL", pattern(1500, 1), 0, kDate, kTime, needed, free), Result::Ok);
  EXPECT_EQ(v.write("B.FIL", pattern(600, 2), 0, kDate, kTime, needed, free), Result::Ok);
  return v.image();
}

// ---- New images ----

TEST(NewImage, LaysOutEachFloppyFormat) {
  // The expected free bytes are the data area. For the 1.44M format that is 2880 sectors, less 1
  // boot sector, 18 FAT sectors and 14 root sectors (224 entries times 32 bytes), giving 2847
  // one-sector clusters. For 720K it is 1440 − 1 − 6 − 7 = 1426 sectors, or 713 clusters of two
  // sectors.
  struct Row {
    Size size;
    size_t bytes;
    uint8_t sectorsPerCluster;
    uint16_t rootEntries, totalSectors;
    uint8_t media;
    uint16_t sectorsPerFat, sectorsPerTrack;
    uint64_t freeBytes;
  } rows[] = {
      {Size::k720K, 737280, 2, 112, 1440, 0xF9, 3, 9, 713 * 1024},
      {Size::k1440K, 1474560, 1, 224, 2880, 0xF0, 9, 18, 2847 * 512},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.bytes);
    // Each format is built both with and without a label, since a label adds a root entry as well
    // as filling the boot sector's label field.
    for (const char* label : {"", "SONGS"}) {
      const Bytes b = blank(r.size, label);
      ASSERT_EQ(b.size(), r.bytes);
      EXPECT_EQ(u16(b, 11), 512);  // bytes per sector
      EXPECT_EQ(b[13], r.sectorsPerCluster);
      EXPECT_EQ(u16(b, 14), 1);  // reserved sectors
      EXPECT_EQ(b[16], 2);       // FATs
      EXPECT_EQ(u16(b, 17), r.rootEntries);
      EXPECT_EQ(u16(b, 19), r.totalSectors);
      EXPECT_EQ(b[21], r.media);
      EXPECT_EQ(u16(b, 22), r.sectorsPerFat);
      EXPECT_EQ(u16(b, 24), r.sectorsPerTrack);
      EXPECT_EQ(u16(b, 26), 2);  // heads
      // 0x29 is the extended boot signature. It says the serial number, the label at 43 and the
      // file system type at 54 are present.
      EXPECT_EQ(b[38], 0x29);
      EXPECT_EQ(std::string(b.begin() + 54, b.begin() + 62), "FAT12   ");
      EXPECT_EQ(b[510], 0x55);
      EXPECT_EQ(b[511], 0xAA);
      for (int copy = 0; copy < 2; ++copy) {
        // Each FAT begins with the media byte followed by two 0xFF bytes, which fill the reserved
        // entries for clusters 0 and 1. The second copy starts sectorsPerFat sectors after the
        // first.
        const size_t fat = 512 * (1 + size_t(copy) * r.sectorsPerFat);
        EXPECT_EQ(b[fat], r.media);
        EXPECT_EQ(b[fat + 1], 0xFF);
        EXPECT_EQ(b[fat + 2], 0xFF);
      }
      // The root folder follows the boot sector and both FAT copies.
      const size_t root = 512 * (1 + 2 * size_t(r.sectorsPerFat));
      const std::string bootLabel(b.begin() + 43, b.begin() + 54);
      Volume v;
      ASSERT_TRUE(v.open(b));
      EXPECT_EQ(v.damage(), "");
      EXPECT_EQ(v.freeBytes(), r.freeBytes);
      EXPECT_TRUE(v.entries().empty());
      // With a label, the first root entry is the label itself, carrying the label attribute.
      // Without one, that entry's first byte is 0, so the root is empty from its start.
      if (*label) {
        EXPECT_EQ(bootLabel, "SONGS      ");
        EXPECT_EQ(std::string(b.begin() + long(root), b.begin() + long(root) + 11), "SONGS      ");
        EXPECT_EQ(b[root + 11], fat12::kAttrLabel);
        EXPECT_EQ(v.label(), "SONGS");
      } else {
        EXPECT_EQ(bootLabel, "NO NAME    ");
        EXPECT_EQ(b[root], 0);
        EXPECT_EQ(v.label(), "");
      }
    }
  }
}

// ---- Names ----

TEST(ShortNames, TakesEightDotThreeAndSaysWhyNot) {
  struct Row {
    std::string name;
    std::string field;  // the 11 bytes, or empty when refused
    std::string why;    // a part of the reason
  } rows[] = {
      {"SONG.FIL", "SONG    FIL", ""},
      {"song.fil", "SONG    FIL", ""},
      {"ABCDEFGH.ABC", "ABCDEFGHABC", ""},  // eleven characters
      {"ABCDEFGH", "ABCDEFGH   ", ""},
      {"A", "A          ", ""},
      {"X~1.$$$", "X~1     $$$", ""},
      {"\x8E\x99.FIL", "\x8E\x99      FIL", ""},  // OEM letters stay as they are
      {"\xE5X.FIL", "\x05X      FIL", ""},        // a first E5 is kept as 05
      {"ABCDEFGHI.ABC", "", "at most 8 characters before the dot"},
      {"ABCDEFGHI", "", "at most 8 characters before the dot"},
      {"ABCDEFGH.ABCD", "", "at most 3 characters after the dot"},
      {"A.B.C", "", "at most one dot"},
      {".FIL", "", "a name before its dot"},
      {"", "", "empty"},
      {"..", "", "names a folder"},
      {"MY SONG.FIL", "", "no spaces"},
      {"A*B.FIL", "", "cannot hold '*'"},
      {"A+B.FIL", "", "cannot hold '+'"},
      {"A\x01.FIL", "", "cannot hold byte 0x01"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    uint8_t field[11];
    // An empty return means the name was taken and the 11-byte field is filled. Otherwise the text
    // gives the reason, and the row checks only a part of it.
    const std::string why = fat12::shortNameField(r.name, field);
    if (r.field.empty()) {
      EXPECT_NE(why.find(r.why), std::string::npos) << why;
    } else {
      EXPECT_EQ(why, "");
      EXPECT_EQ(std::string(reinterpret_cast<char*>(field), 11), r.field);
    }
  }
}

TEST(ShortNames, ARefusedNameIsToldThroughTheFiles) {
  MemoryFiles host;
  ImageFiles image(host.ops(), "DISK.IMG");
  // makeNew builds a blank image inside the image files. The name is then refused before any entry
  // is written, so the root stays empty.
  image.makeNew(Size::k1440K, "", 1);
  const Status st = createFile(image.ops(), "LONG NAME.FIL", pattern(10, 1), false);
  ASSERT_EQ(st.error, kImageRefused);
  EXPECT_EQ(
      image.errorText(st.error),
      "LONG NAME.FIL is not an 8.3 name: an 8.3 name has at most 8 characters before the dot");
  // A rename to a name that is not 8.3 fails, even though A.FIL does not exist in this blank
  // image.
  EXPECT_FALSE(renameFile(image.ops(), "A.FIL", "TOOLONGNAME.FIL").ok());
  EXPECT_TRUE(image.volume().entries().empty());
}

// ---- Damage ----

struct DamageCase {
  // Names the case in SCOPED_TRACE output.
  const char* what;
  // Damages the sound image from twoFiles in place.
  std::function<void(Bytes&)> damage;
  const char* message;  // what damage() says
  // Whether Volume::open succeeds. Broken chains still open, while a bad boot sector does not.
  bool opens;           // anything can be read
  // Whether A.FIL and B.FIL read back whole once the volume is open.
  bool aReadable = false, bReadable = false;
};

// Root entry offset 26 holds the first cluster and 28 the low half of the size. B.FIL's entry
// starts 32 bytes after A.FIL's. The 1.44M volume has clusters 2 to 2848, so 2849 is the first one
// past it. The values 0xFF7 and 0xFFF are FAT12's bad-cluster and end-of-chain marks.
const DamageCase kDamage[] = {
    {"loop", [](Bytes& b) { setFat(b, 4, 3); }, "the cluster chain of A.FIL loops at cluster 3",
     true, false, true},
    {"loop onto itself", [](Bytes& b) { setFat(b, 2, 2); },
     "the cluster chain of A.FIL loops at cluster 2", true, false, true},
    {"chain leaves the volume", [](Bytes& b) { setFat(b, 3, 0xFF0); },
     "the cluster chain of A.FIL leaves the volume at cluster 4080", true, false, true},
    {"first cluster past the volume", [](Bytes& b) { put16(b, kRoot144 + 26, 2849); },
     "the cluster chain of A.FIL leaves the volume at cluster 2849", true, false, true},
    {"chain into a free cluster", [](Bytes& b) { setFat(b, 3, 0); },
     "the cluster chain of A.FIL leaves the volume at cluster 0", true, false, true},
    {"chain into a bad cluster", [](Bytes& b) { setFat(b, 3, 0xFF7); },
     "the cluster chain of A.FIL runs into a bad cluster after 3", true, false, true},
    {"chain shorter than the size", [](Bytes& b) { setFat(b, 3, 0xFFF); },
     "the cluster chain of A.FIL is shorter than its 1500 bytes need", true, false, true},
    {"chain longer than the size", [](Bytes& b) { put16(b, kRoot144 + 28, 1024); },
     "the cluster chain of A.FIL is longer than its 1024 bytes need", true, false, true},
    {"size without clusters", [](Bytes& b) { put16(b, kRoot144 + 26, 0); },
     "A.FIL has 1500 bytes but no clusters", true, false, true},
    {"cross-linked", [](Bytes& b) { put16(b, kRoot144 + 32 + 26, 3); },
     "A.FIL and B.FIL share cluster 3", true, false, false},
    {"FAT copies disagree", [](Bytes& b) { setFat(b, 100, 0xFFF, 1); }, "its FAT copies disagree",
     true, true, true},
    {"0 bytes per sector", [](Bytes& b) { put16(b, 11, 0); },
     "the boot sector says 0 bytes per sector", false, false, false},
    {"513 bytes per sector", [](Bytes& b) { put16(b, 11, 513); },
     "the boot sector says 513 bytes per sector", false, false, false},
    {"8192 bytes per sector", [](Bytes& b) { put16(b, 11, 8192); },
     "the boot sector says 8192 bytes per sector", false, false, false},
    {"3 sectors per cluster", [](Bytes& b) { b[13] = 3; },
     "the boot sector says 3 sectors per cluster", false, false, false},
    {"0 sectors per cluster", [](Bytes& b) { b[13] = 0; },
     "the boot sector says 0 sectors per cluster", false, false, false},
    {"0 reserved sectors", [](Bytes& b) { put16(b, 14, 0); },
     "the boot sector says 0 reserved sectors", false, false, false},
    {"0 FATs", [](Bytes& b) { b[16] = 0; }, "the boot sector says 0 FATs", false, false, false},
    {"0 root entries", [](Bytes& b) { put16(b, 17, 0); },
     "the boot sector says 0 root folder entries", false, false, false},
    {"0 sectors per FAT", [](Bytes& b) { put16(b, 22, 0); },
     "the boot sector says 0 sectors per FAT", false, false, false},
    {"media byte", [](Bytes& b) { b[21] = 0x12; }, "the boot sector says media byte 0x12", false,
     false, false},
    {"media byte of a letter", [](Bytes& b) { b[21] = 'A'; },
     "the boot sector says media byte 0x41", false, false, false},
    {"too few sectors", [](Bytes& b) { put16(b, 19, 33); },
     "the boot sector says 33 sectors, too few for its FATs and root folder", false, false, false},
    {"too many clusters for FAT12",
     [](Bytes& b) { b[13] = 1, put16(b, 19, 0), b[32] = 0xFF, b[33] = 0xFF; },
     "the boot sector says 65502 clusters, which is no FAT12 volume", false, false, false},
    {"FAT too small", [](Bytes& b) { put16(b, 22, 1); },
     "the boot sector says 1 sectors per FAT, too few for 2863 clusters", false, false, false},
    {"more sectors than the image", [](Bytes& b) { put16(b, 19, 2881); },
     "the image is cut short: 1474560 bytes of 1475072", false, false, false},
};

TEST(Damage, IsFoundAndReportedNeverFollowed) {
  // Every case starts from one copy of the same two-file image.
  const Bytes sound = twoFiles();
  for (const DamageCase& c : kDamage) {
    SCOPED_TRACE(c.what);
    Bytes b = sound;
    c.damage(b);
    Volume v;
    // The damage text is streamed on failure, so a wrong open result shows why.
    ASSERT_EQ(v.open(b), c.opens) << v.damage();
    EXPECT_EQ(v.damage(), c.message);
    // A volume that did not open offers no entries to read or change.
    if (!c.opens) continue;
    Bytes content;
    std::string why;
    ASSERT_EQ(v.entries().size(), 2u);
    // Damage is tied to the file whose chain it touches: in most cases A fails and B still reads
    // back its exact pattern. In the cross-linked case both share cluster 3, so both fail.
    EXPECT_EQ(v.read(v.entries()[0], content, why), c.aReadable) << why;
    if (c.aReadable) {
      EXPECT_EQ(content, pattern(1500, 1));
    }
    EXPECT_EQ(v.read(v.entries()[1], content, why), c.bReadable) << why;
    if (c.bReadable) {
      EXPECT_EQ(content, pattern(600, 2));
    }
    // Every change refused, nothing changed.
    uint64_t needed = 0, free = 0;
    // Writes, removes, renames and time changes on a damaged volume are all refused with Damaged,
    // including those on B.FIL when B itself reads fine.
    EXPECT_EQ(v.write("C.FIL", pattern(10, 3), 0, kDate, kTime, needed, free), Result::Damaged);
    EXPECT_EQ(v.write("B.FIL", pattern(10, 3), 0, kDate, kTime, needed, free), Result::Damaged);
    EXPECT_EQ(v.remove("B.FIL"), Result::Damaged);
    EXPECT_EQ(v.rename("B.FIL", "D.FIL"), Result::Damaged);
    EXPECT_EQ(v.setTime("B.FIL", kDate, kTime), Result::Damaged);
    // The image must equal the damaged bytes, so a refused change leaves no partial write behind.
    EXPECT_EQ(v.image(), b);
  }
}

TEST(Damage, TheImageFilesNameTheImageAndRefuseChanges) {
  for (const DamageCase& c : kDamage) {
    SCOPED_TRACE(c.what);
    // Each case builds its own image, since the host takes its own copy of the bytes.
    Bytes b = twoFiles();
    c.damage(b);
    MemoryFiles host;
    host.put("DISK.IMG", b);
    ImageFiles image(host.ops(), "DISK.IMG");
    const Status opened = image.load();
    const std::string message = std::string("DISK.IMG is damaged: ") + c.message;
    // The damage text of a volume that would not open comes back as the load error, prefixed with
    // the image's name.
    if (!c.opens) {
      EXPECT_EQ(opened.error, kImageDamaged);
      EXPECT_EQ(image.errorText(opened.error), message);
      continue;
    }
    ASSERT_TRUE(opened.ok());
    Block block;
    const Status readB = readWholeFile(image.ops(), "B.FIL", block);
    EXPECT_EQ(readB.ok(), c.bReadable);
    // replaceFile is tried on B.FIL even when B reads fine: any damage anywhere refuses every
    // change.
    const Status st = replaceFile(image.ops(), "B.FIL", pattern(10, 4));
    ASSERT_EQ(st.error, kImageDamaged);
    EXPECT_EQ(image.errorText(st.error), message);
    EXPECT_EQ(createFile(image.ops(), "NEW.FIL", pattern(10, 4), false).error, kImageDamaged);
    // Nothing was accepted, so the image files hold no change.
    EXPECT_FALSE(image.changed());
    // Saving an unchanged image must leave the host's bytes exactly as loaded.
    EXPECT_TRUE(image.save().ok());
    EXPECT_EQ(*host.bytes("DISK.IMG"), b);
  }
}

TEST(Damage, AnImageCutAnywhereIsReportedAsCut) {
  const Bytes whole = twoFiles();
  std::vector<size_t> cuts;
  for (size_t n = 0; n <= 64; ++n) cuts.push_back(n);  // through the boot sector's fields
  // In the boot sector, each FAT, the root, the first and the last cluster.
  for (size_t n : {511u, 512u, 513u, 5119u, 9727u, 9728u, 16895u, 16896u, 17408u, 1474559u})
    cuts.push_back(n);
  // Cuts include every length through the boot sector's fields. 5119 and 9727 are the last bytes
  // of the two FATs, 9728 and 16895 the first and last bytes of the root, 16896 the start of
  // cluster 2, and 1474559 one short of the whole image.
  for (size_t n : cuts) {
    SCOPED_TRACE(n);
    Volume v;
    // Every cut is refused, even one that drops only the last byte of an unused cluster.
    EXPECT_FALSE(v.open(Bytes(whole.begin(), whole.begin() + long(n))));
    // An rfind at position 0 checks that the text begins with the prefix and the cut length.
    // Whatever follows, such as the byte count expected, is left open.
    EXPECT_EQ(v.damage().rfind("the image is cut short: " + std::to_string(n) + " bytes", 0), 0u)
        << v.damage();
  }
  // Bytes past the volume are kept and ignored.
  Bytes longer = whole;
  // One byte past the 1474560 the boot sector counts.
  longer.push_back(0x42);
  Volume v;
  ASSERT_TRUE(v.open(longer));
  EXPECT_EQ(v.damage(), "");
}

// ---- Limits ----

TEST(Limits, AFileFillsTheDiskToItsLastClusterAndNoFurther) {
  struct Row {
    Size size;
    uint64_t bytes;  // the data area
  } sizes[] = {{Size::k720K, 730112}, {Size::k1440K, 1457664}};
  for (const Row& r : sizes) {
    // One byte under, exactly at, and one byte over the data area. The first two must fit, since
    // both round up to the volume's clusters.
    for (uint64_t n : {r.bytes - 1, r.bytes, r.bytes + 1}) {
      SCOPED_TRACE(n);
      MemoryFiles host;
      ImageFiles image(host.ops(), "DISK.IMG");
      image.makeNew(r.size, "", 1);
      const Bytes content = pattern(size_t(n), 7);
      const Status st = createFile(image.ops(), "BIG.FIL", content, false);
      if (n > r.bytes) {
        ASSERT_EQ(st.error, kImageFull);
        // One byte over the data area needs a whole extra cluster. For example, the 720K format
        // needs 730112 + 1024 bytes with 730112 free.
        const uint64_t cluster = r.size == Size::k720K ? 1024 : 512;
        EXPECT_EQ(image.errorText(st.error), "DISK.IMG is full: BIG.FIL needs " +
                                                 std::to_string(r.bytes + cluster) + " bytes, " +
                                                 std::to_string(r.bytes) + " are free");
        EXPECT_TRUE(image.volume().entries().empty());
        // A refused write leaves no entry and no cluster taken.
        EXPECT_EQ(image.volume().freeBytes(), r.bytes);
        continue;
      }
      ASSERT_TRUE(st.ok());
      EXPECT_EQ(image.volume().freeBytes(), 0u);
      // The chain holds every cluster of the volume, and reads back.
      Volume again;
      ASSERT_TRUE(again.open(image.volume().image()));
      EXPECT_EQ(again.damage(), "");
      Block block;
      ASSERT_TRUE(readWholeFile(image.ops(), "BIG.FIL", block).ok());
      EXPECT_TRUE(
          std::equal(content.begin(), content.end(), block.bytes().begin(), block.bytes().end()));
      // A full disk still takes a new version of the file, by its own clusters.
      EXPECT_TRUE(replaceFile(image.ops(), "BIG.FIL", pattern(size_t(n), 8)).ok());
      // With every cluster taken, even a single byte has no room. A file of no bytes needs only a
      // root entry, so it still fits.
      EXPECT_EQ(createFile(image.ops(), "ONE.FIL", pattern(1, 1), false).error, kImageFull);
      EXPECT_TRUE(createFile(image.ops(), "EMPTY.FIL", {}, false).ok());
    }
  }
}

TEST(Limits, TheRootFolderHoldsItsEntriesAndNoMore) {
  for (auto [size, entries] : {std::pair{Size::k720K, 112}, std::pair{Size::k1440K, 224}}) {
    SCOPED_TRACE(entries);
    MemoryFiles host;
    ImageFiles image(host.ops(), "DISK.IMG");
    image.makeNew(size, "", 1);
    // One entry fewer than the root holds, each an empty file, so no cluster is used. Names F0 to
    // F222 all fit 8.3.
    for (int i = 0; i < entries - 1; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "F%d", i);
      ASSERT_TRUE(createFile(image.ops(), name, {}, false).ok()) << name;
    }
    // The last free entry is taken by a file with content, showing entries and not clusters are
    // what runs out.
    EXPECT_TRUE(createFile(image.ops(), "LAST.FIL", pattern(10, 1), false).ok());
    const Status st = createFile(image.ops(), "MORE.FIL", pattern(10, 1), false);
    ASSERT_EQ(st.error, kImageFull);
    // The text gives the root's entry count, 112 or 224 depending on the format.
    EXPECT_EQ(image.errorText(st.error), "DISK.IMG is full: its root folder holds " +
                                             std::to_string(entries) + " entries at most");
    EXPECT_EQ(image.volume().entries().size(), size_t(entries));
    // A file that goes makes room again.
    EXPECT_TRUE(removeFile(image.ops(), "F0").ok());
    // Removing F0 frees its entry, and the next create reuses it.
    EXPECT_TRUE(createFile(image.ops(), "MORE.FIL", pattern(10, 1), false).ok());
  }
}

// ---- What a change touches ----

// The byte ranges of an entry, its clusters and the FATs.
struct Allowed {
  // Half-open ranges [first, second) of image offsets.
  std::vector<std::pair<size_t, size_t>> ranges;
  // True when any range covers the offset.
  bool has(size_t at) const {
    return std::any_of(ranges.begin(), ranges.end(),
                       [&](auto r) { return at >= r.first && at < r.second; });
  }
};

void allowFile(Allowed& a, const Volume& v, const std::string& name) {
  const fat12::Entry* e = v.find(name);
  ASSERT_TRUE(e);
  const auto& g = v.geometry();
  // The entry's range runs from its first long-name entry through its own 32-byte slot, so
  // long-name entries in front of it are allowed too.
  a.ranges.push_back({g.rootOffset + e->longFirst * 32, g.rootOffset + e->slot * 32 + 32});
  // Follows the chain until a cluster below 2 or an end mark of 0xFF8 or more. The count stops at
  // clusterCount, so a looping chain cannot run forever.
  for (uint32_t c = e->firstCluster, n = 0; c >= 2 && c < 0xFF8 && n < g.clusterCount; ++n) {
    a.ranges.push_back({g.clusterOffset(c), g.clusterOffset(c) + g.clusterBytes});
    // Reads only the first FAT copy. The same n + n/2 packing is used as in setFat.
    const size_t at = g.fatOffset(0) + c + c / 2;
    // An odd cluster takes the top 12 bits of its pair, an even one the low 12.
    c = (c & 1) ? u16(v.image(), at) >> 4 : u16(v.image(), at) & 0xFFF;
  }
}

TEST(Changes, TouchOnlyTheFileTheyChange) {
  struct Row {
    const char* what;
    std::function<void(const FileOps&)> change;
    const char* file;  // the file changed; its old and new ranges may differ
    bool fatMayChange;
  } rows[] = {
      {"same size",
       [](const FileOps& o) { EXPECT_TRUE(replaceFile(o, "B.FIL", pattern(600, 9)).ok()); },
       "B.FIL", false},
      {"grown",
       [](const FileOps& o) { EXPECT_TRUE(replaceFile(o, "B.FIL", pattern(2000, 9)).ok()); },
       "B.FIL", true},
      {"shrunk",
       [](const FileOps& o) { EXPECT_TRUE(replaceFile(o, "B.FIL", pattern(10, 9)).ok()); }, "B.FIL",
       true},
      {"time set",
       [](const FileOps& o) { EXPECT_TRUE(setFileTime(o, "B.FIL", 133000000000000000u).ok()); },
       "B.FIL", false},
      {"renamed", [](const FileOps& o) { EXPECT_TRUE(renameFile(o, "B.FIL", "RENAMED.FIL").ok()); },
       "B.FIL", false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // The test needs A and C on either side of B, so an overrun in either direction of B's
    // clusters or entry would show.
    Bytes start = twoFiles();
    {
      // A third file after B, so that B lies between two others.
      Volume v;
      ASSERT_TRUE(v.open(start));
      uint64_t needed = 0, free = 0;
      // C.FIL is written through a Volume before the image files load it, so C counts as part of
      // the starting state.
      ASSERT_EQ(v.write("C.FIL", pattern(700, 3), 0, kDate, kTime, needed, free), Result::Ok);
      start = v.image();
    }
    MemoryFiles host;
    host.put("DISK.IMG", start);
    ImageFiles image(host.ops(), "DISK.IMG");
    ASSERT_TRUE(image.load().ok());
    Allowed allowed;
    // The file's ranges before the change, so the clusters and entry it gives up may change.
    allowFile(allowed, image.volume(), r.file);
    r.change(image.ops());
    // The file's ranges after the change, under its new name where it was renamed. A and C are
    // left out, so any byte of theirs that changes fails the check.
    for (const fat12::Entry& e : image.volume().entries())
      if (e.name != "A.FIL" && e.name != "C.FIL") allowFile(allowed, image.volume(), e.name);
    const auto& g = image.volume().geometry();
    // From the first FAT to the root covers both FAT copies, which a change in cluster count must
    // update.
    if (r.fatMayChange) allowed.ranges.push_back({g.fatOffset(0), g.rootOffset});
    const Bytes& now = image.volume().image();
    ASSERT_EQ(now.size(), start.size());
    // Compares byte for byte against the start, naming the first changed byte outside the allowed
    // ranges.
    for (size_t i = 0; i < now.size(); ++i)
      if (now[i] != start[i]) {
        ASSERT_TRUE(allowed.has(i)) << "byte " << i << " changed";
      }
    EXPECT_TRUE(image.changed());
    // A and C must still read back their exact patterns after B's change.
    Block a, c;
    ASSERT_TRUE(readWholeFile(image.ops(), "A.FIL", a).ok());
    ASSERT_TRUE(readWholeFile(image.ops(), "C.FIL", c).ok());
    EXPECT_EQ(Bytes(a.bytes().begin(), a.bytes().end()), pattern(1500, 1));
    EXPECT_EQ(Bytes(c.bytes().begin(), c.bytes().end()), pattern(700, 3));
  }
}

// Long-name entries written as a long-name-aware system writes them: two
// before "SONGWI~1.FIL", which a deletion and a rename both take away.
// A file's time as the host gives it back: what was set, to the two
// seconds an entry holds.
TEST(Changes, AFileTimeSetIsTheTimeRead) {
  // Host times count ten million ticks to the second.
  constexpr uint64_t kSecond = 10000000;
  const uint64_t t2026 = 134000000000000000u;  // 2025-08-18, an even second
  // An even second, an odd second, and an even second plus one tick, all of which must drop to the
  // even second below.
  for (uint64_t set : {t2026, t2026 + kSecond, t2026 + 2 * kSecond + 1}) {
    MemoryFiles host;
    host.put("DISK.IMG", twoFiles());
    ImageFiles image(host.ops(), "DISK.IMG");
    ASSERT_TRUE(image.load().ok());
    ASSERT_TRUE(setFileTime(image.ops(), "B.FIL", set).ok());
    FileInfo info;
    Error error = 0;
    ASSERT_TRUE(image.ops().info(image.ops().ctx, "B.FIL", info, error));
    // The entry keeps seconds halved, so the time read back is the set time rounded down to two
    // seconds. For example, t + 1 second reads as t, and t + 2 seconds + 1 tick reads as t + 2
    // seconds.
    EXPECT_EQ(info.modified, set - set % (2 * kSecond)) << set;
  }
}

TEST(Changes, LongNameEntriesGoWithTheirFile) {
  // Both removal and rename must take the file's long-name entries away.
  for (bool rename : {false, true}) {
    SCOPED_TRACE(rename ? "rename" : "delete");
    Volume v;
    ASSERT_TRUE(v.open(blank()));
    uint64_t needed = 0, free = 0;
    ASSERT_EQ(v.write("SONGWI~1.FIL", pattern(100, 1), 0, kDate, kTime, needed, free), Result::Ok);
    ASSERT_EQ(v.write("KEEP.FIL", pattern(100, 2), 0, kDate, kTime, needed, free), Result::Ok);
    Bytes b = v.image();
    // Entry 0 moves to 2; entries 0 and 1 become its long name, entry 1 to 3.
    std::copy_n(b.begin() + kRoot144 + 32, 32, b.begin() + kRoot144 + 96);
    // Entry 1 has already been copied to slot 3, so copying entry 0 to slot 2 overwrites nothing
    // still needed. The copies must happen before slots 0 and 1 are cleared.
    std::copy_n(b.begin() + kRoot144, 32, b.begin() + kRoot144 + 64);
    for (int i = 0; i < 2; ++i) {
      uint8_t* e = b.data() + kRoot144 + 32 * i;
      std::memset(e, 0, 32);
      // Long-name ordinals count back from the file's entry. The first slot has 0x40 set on
      // sequence 2, marking it as the last part of the name, and the slot just before the entry is
      // sequence 1.
      e[0] = uint8_t(i == 0 ? 0x42 : 0x01);
      // The long-name attribute makes the volume read these slots as parts of a long name rather
      // than as files.
      e[11] = fat12::kAttrLongName;
      // One name character, so the slot is not all zeros.
      e[1] = 'x';
    }
    ASSERT_TRUE(v.open(b));
    ASSERT_EQ(v.damage(), "");
    ASSERT_EQ(v.entries().size(), 2u);
    // The volume ties the two long-name slots to the file that follows them: longFirst 0, slot 2.
    EXPECT_EQ(v.entries()[0].longFirst, 0u);
    EXPECT_EQ(v.entries()[0].slot, 2u);
    // The rename is given a lower-case name, so it also checks that lookup ignores case.
    EXPECT_EQ(rename ? v.rename("songwi~1.fil", "SONG.FIL") : v.remove("SONGWI~1.FIL"), Result::Ok);
    const Bytes& after = v.image();
    // Both long-name slots are marked deleted with 0xE5, the FAT free-entry mark, whichever change
    // is made.
    EXPECT_EQ(after[kRoot144], 0xE5);
    EXPECT_EQ(after[kRoot144 + 32], 0xE5);
    // A removal marks the short entry as deleted too, while a rename rewrites it with the new
    // name, which starts with S.
    EXPECT_EQ(after[kRoot144 + 64], rename ? 'S' : 0xE5);
    // KEEP.FIL's entry in slot 3 is untouched byte for byte.
    EXPECT_TRUE(std::equal(after.begin() + kRoot144 + 96, after.begin() + kRoot144 + 128,
                           b.begin() + kRoot144 + 96));
  }
}

// Entries past the end mark are free, whatever they hold: one taken from
// the mark moves the mark, so that none of them comes to light.
TEST(Changes, ANewEntryAtTheEndMarkKeepsWhatLiesPastItHidden) {
  Bytes b = twoFiles();
  // Slot 3 gets a full copy of A's entry, lying past the end mark.
  std::copy_n(b.begin() + kRoot144, 32, b.begin() + kRoot144 + 96);  // A.FIL again, past the end
  // A first byte of 0 marks the end of the root, so only A.FIL in slot 0 is seen.
  b[kRoot144 + 32] = 0;                                              // B.FIL's entry ends the root
  b[kRoot144 + 64] = 'X';                                            // and a stray byte after it
  Volume v;
  ASSERT_TRUE(v.open(b));
  ASSERT_EQ(v.entries().size(), 1u);
  uint64_t needed = 0, free = 0;
  // The new file takes slot 1, the old end mark.
  ASSERT_EQ(v.write("NEW.FIL", pattern(10, 1), 0, kDate, kTime, needed, free), Result::Ok);
  ASSERT_EQ(v.entries().size(), 2u);
  EXPECT_EQ(v.entries()[1].name, "NEW.FIL");
  EXPECT_EQ(v.damage(), "");
  // The write puts a new end mark in slot 2 over the stray byte. Without it, the copy of A.FIL in
  // slot 3 would become a listed entry.
  EXPECT_EQ(v.image()[kRoot144 + 64], 0);
}

TEST(Changes, SubfoldersAreListedAndLeftAlone) {
  Bytes b = twoFiles();
  // B's first cluster is kept at 5, but as a folder it is never read.
  b[kRoot144 + 32 + 11] = fat12::kAttrFolder;  // B becomes a folder
  // A folder entry carries a size of zero, written as both the low half at 28 and the high half at
  // 30.
  put16(b, kRoot144 + 32 + 28, 0);
  put16(b, kRoot144 + 32 + 30, 0);
  MemoryFiles host;
  host.put("DISK.IMG", b);
  ImageFiles image(host.ops(), "DISK.IMG");
  ASSERT_TRUE(image.load().ok());
  const FileOps& ops = image.ops();
  std::vector<std::string> names;
  Error error = 0;
  // The root listing includes the folder next to the file.
  ASSERT_TRUE(ops.listFolder(ops.ctx, "", names, error));
  EXPECT_EQ(names, (std::vector<std::string>{"A.FIL", "B.FIL"}));
  FileInfo info;
  ASSERT_TRUE(ops.info(ops.ctx, "B.FIL", info, error));
  EXPECT_EQ(info.kind, Kind::Folder);
  Block block;
  EXPECT_EQ(readWholeFile(ops, "B.FIL", block).error, kIsFolder);
  EXPECT_EQ(removeFile(ops, "B.FIL").error, kIsFolder);
  EXPECT_EQ(replaceFile(ops, "B.FIL", pattern(5, 5)).error, kIsFolder);
  EXPECT_EQ(createFile(ops, "B.FIL", pattern(5, 5), true).error, kIsFolder);
  // Only the root can be listed in an image, so naming the subfolder fails.
  EXPECT_FALSE(ops.listFolder(ops.ctx, "B.FIL", names, error));
  // None of the refused operations changed the image.
  EXPECT_FALSE(image.changed());
}

// ---- Places named on a command line ----

TEST(Places, NameFilesAndFoldersOnTheHostOrInAnImage) {
  MemoryFiles host;
  host.put("DISK.IMG", twoFiles());
  host.put("dir", {}, Kind::Folder);
  host.put("dir/SONG.FIL", pattern(5, 1));
  // Places goes through the fault files, so the test can count the host calls it makes.
  FaultFiles counting{host.ops()};
  // A name with :: splits into an image on the host and a name in that image's root. Any other
  // name is a plain host path.
  Places places(counting.ops());

  Place a, b, root, folder, plain;
  // The name in the image keeps the case it was given, and lookup in the image ignores case.
  ASSERT_TRUE(places.file("DISK.IMG::A.FIL", a).ok());
  ASSERT_TRUE(places.file("DISK.IMG::b.fil", b).ok());
  ASSERT_TRUE(places.folder("DISK.IMG", root).ok());
  ASSERT_TRUE(places.folder("dir", folder).ok());
  ASSERT_TRUE(places.file("dir/SONG.FIL", plain).ok());
  EXPECT_EQ(a.path, "A.FIL");
  EXPECT_EQ(b.path, "b.fil");
  EXPECT_EQ(root.path, "");
  // All three places share one loaded image, so changes made through one are seen by the others
  // and are saved together.
  EXPECT_TRUE(a.image && a.image == b.image && a.image == root.image) << "one copy of the image";
  // The same file by another name (a link): still one copy, or the second
  // written back would undo the first's changes.
  host.files["LINK.IMG"] = host.files.at("DISK.IMG");
  Place linked;
  ASSERT_TRUE(places.file("LINK.IMG::A.FIL", linked).ok());
  EXPECT_EQ(linked.image, a.image);
  EXPECT_EQ(folder.path, "dir");
  EXPECT_EQ(folder.image, nullptr);
  EXPECT_EQ(plain.path, "dir/SONG.FIL");
  // A plain host path uses the host operations as given, with no image in between.
  EXPECT_EQ(plain.ops->ctx, counting.ops().ctx);

  // A song and a second file changed through two places: one replacement.
  ASSERT_TRUE(replaceFile(*a.ops, a.path, pattern(3000, 8)).ok());
  // The second change goes through another place on the same image.
  ASSERT_TRUE(removeFile(*b.ops, b.path).ok());
  const Bytes before = *host.bytes("DISK.IMG");
  // From here only calls of the rename kind are counted.
  counting.kinds = kOpRename;
  counting.calls = 0;
  // Both changes reach the host in a single rename.
  ASSERT_TRUE(places.commit().ok());
  EXPECT_EQ(counting.calls, 1u);
  // A second commit makes no call, since the image holds nothing unsaved.
  ASSERT_TRUE(places.commit().ok());
  EXPECT_EQ(counting.calls, 1u) << "nothing more to write";
  Volume v;
  ASSERT_TRUE(v.open(*host.bytes("DISK.IMG")));
  ASSERT_EQ(v.entries().size(), 1u);
  EXPECT_EQ(v.entries()[0].size, 3000u);
  // The committed image has only the grown A.FIL, of 3000 bytes, and differs from the host bytes
  // before the commit.
  EXPECT_NE(*host.bytes("DISK.IMG"), before);
}

TEST(Places, RefuseWhatNamesNoFileOfTheRoot) {
  MemoryFiles host;
  host.put("DISK.IMG", twoFiles());
  // 100 zero bytes, shorter than a 512-byte boot sector.
  host.put("BAD.IMG", Bytes(100, 0));
  const Bytes sound = twoFiles();
  // The first 100 bytes of a sound image.
  host.put("CUT.IMG", Bytes(sound.begin(), sound.begin() + 100));
  struct Row {
    const char* argument;
    bool folder;
    Error error;
    const char* text;
  } rows[] = {
      {"DISK.IMG::", false, kImageRefused, "DISK.IMG::: name a file in the image's root folder"},
      {"DISK.IMG::SUB/A.FIL", false, kImageRefused,
       "DISK.IMG::SUB/A.FIL: name a file in the image's root folder"},
      {"DISK.IMG::SUB", true, kImageRefused,
       "DISK.IMG::SUB: an image's only folder here is its root"},
      {"BAD.IMG::A.FIL", false, kImageDamaged,
       "BAD.IMG is damaged: the image is cut short: 100 bytes, less than a boot sector"},
      // Where a folder is expected, a file that is no image at all is told as that.
      {"BAD.IMG", true, kImageDamaged, "BAD.IMG: not a folder, nor a disk image"},
      {"CUT.IMG", true, kImageDamaged,
       "CUT.IMG is damaged: the image is cut short: 100 bytes, less than a boot sector"},
      {"NONE.IMG::A.FIL", false, kNotFound, "NONE.IMG: No such file or directory"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.argument);
    Places places(host.ops());
    Place p;
    // Each argument is tried as a folder or as a file, as its row says. The folder form treats a
    // host file as an image root.
    const Status st = r.folder ? places.folder(r.argument, p) : places.file(r.argument, p);
    EXPECT_EQ(st.error, r.error);
    // failureText gives the text a user would see, with the argument or image name in front.
    EXPECT_EQ(places.failureText(st), r.text);
  }
  std::string image, name;
  // A single colon, as in a drive letter, is not the separator.
  EXPECT_FALSE(Places::splitImagePath("C:\\SONGS\\A.FIL", image, name));
  // The separator with nothing before it names no image, so the path is refused.
  EXPECT_FALSE(Places::splitImagePath("::A.FIL", image, name));
  // The split is at the ::, so a drive letter and backslashes stay in the image part.
  EXPECT_TRUE(Places::splitImagePath("C:\\D.IMG::A.FIL", image, name));
  EXPECT_EQ(image, "C:\\D.IMG");
  EXPECT_EQ(name, "A.FIL");
}

}  // namespace
}  // namespace files::testing
