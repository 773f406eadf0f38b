/*
 * Builds and edits FAT12 disk images held in memory. newImage lays out a boot sector, two FAT
 * copies and an optional label entry for a format. Volume::open takes an image: readBoot checks
 * the boot sector's geometry, then scan lists the root folder's entries and follows each cluster
 * chain. It records the first damage found for each entry and for the volume. Reads go through
 * that entry list and the chains. Changes refuse once the volume has damage, edit the image's
 * bytes, and for write, remove and rename run scan again so the entry list matches the image. Only
 * the root folder is looked in or written to.
 */
#include "fat12.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "bytes.h"

namespace files::fat12 {

namespace {

// A first name byte of kDeleted marks a free, reusable slot.
constexpr uint8_t kDeleted = 0xE5;
constexpr uint8_t kKanjiE5 = 0x05;  // a name starting with byte E5 is stored with 05
// Written into the last cluster's FAT entry to end a chain.
constexpr uint16_t kEndOfChain = 0xFFF;
constexpr uint16_t kBadCluster = 0xFF7;
// The most clusters a FAT12 volume has; one more makes it FAT16.
constexpr uint32_t kMaxClusters = 4084;

// True for 1, 2, 4 and so on. The first test makes 0 false.
bool isPowerOfTwo(uint32_t v) { return v && !(v & (v - 1)); }

std::string number(uint64_t v) { return std::to_string(v); }

// Characters that no short name may hold, besides control characters.
bool forbidden(uint8_t c) {
  // A c of 0 is caught by the first test, before strchr would match the string's terminating zero.
  return c < 0x20 || c == 0x7F || std::strchr("\"*+,./:;<=>?[\\]|", c) != nullptr;
}

// Only ASCII letters change. Bytes of 0x80 and above pass through as they are.
uint8_t upper(uint8_t c) { return c >= 'a' && c <= 'z' ? uint8_t(c - 'a' + 'A') : c; }

std::string hexByte(uint8_t c) {
  char hex[8];
  std::snprintf(hex, sizeof hex, "0x%02X", c);
  return hex;
}

// Printable characters are shown quoted, and anything else as a hex byte, so error texts stay
// readable.
std::string charText(uint8_t c) {
  if (c >= 0x20 && c < 0x7F) return std::string("'") + char(c) + "'";
  return "byte " + hexByte(c);
}

// The text of a name field as the entry list shows it.
std::string nameText(const uint8_t* f) {
  // Splits the 11-byte field into an 8-byte base and a 3-byte extension. It restores a leading 05
  // to E5 and trims trailing spaces. A dot is added only when an extension is left: "SONG    FIL"
  // gives "SONG.FIL".
  std::string base(reinterpret_cast<const char*>(f), 8),
      ext(reinterpret_cast<const char*>(f + 8), 3);
  if (!base.empty() && uint8_t(base[0]) == kKanjiE5) base[0] = char(kDeleted);
  while (!base.empty() && base.back() == ' ') base.pop_back();
  while (!ext.empty() && ext.back() == ' ') ext.pop_back();
  return ext.empty() ? base : base + "." + ext;
}

}  // namespace

bool looksLikeBootSector(std::span<const uint8_t> b) {
  return (b.size() >= 3 && ((b[0] == 0xEB && b[2] == 0x90) || b[0] == 0xE9)) ||
         (b.size() >= 512 && b[510] == 0x55 && b[511] == 0xAA);
}

uint16_t dosDate(int year, int month, int day) {
  // Packs years since 1980 above bit 9, the month in bits 5–8 and the day in bits 0–4. 2000-03-15
  // gives (20<<9)|(3<<5)|15 = 10351. Nothing is range-checked here.
  return uint16_t(((year - 1980) << 9) | (month << 5) | day);
}
uint16_t dosTime(int hour, int minute, int second) {
  // Only even seconds fit: 59 is stored as 29 and reads back as 58.
  return uint16_t((hour << 11) | (minute << 5) | (second / 2));
}

std::string shortNameField(std::string_view name, uint8_t field[kNameSize]) {
  // The field is filled with spaces before any check, so it is blank even when a reason is
  // returned. An empty string means success.
  std::memset(field, ' ', kNameSize);
  if (name.empty()) return "the name is empty";
  if (name == "." || name == "..") return "a name of dots names a folder";
  // Splits at the first dot, so "A.B.C" leaves the extension "B.C", which the next check refuses.
  const size_t dot = name.find('.');
  std::string_view base = name.substr(0, dot);
  std::string_view ext = dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
  if (ext.find('.') != std::string_view::npos) return "an 8.3 name has at most one dot";
  if (base.empty()) return "an 8.3 name has a name before its dot";
  if (base.size() > 8) return "an 8.3 name has at most 8 characters before the dot";
  if (ext.size() > 3) return "an 8.3 name has at most 3 characters after the dot";
  // Runs over the whole name. The one dot allowed is skipped, and every other byte must be
  // printable and not reserved.
  for (char ch : name) {
    const uint8_t c = uint8_t(ch);
    if (c == ' ') return "an 8.3 name holds no spaces";
    if (c != '.' && forbidden(c)) return "an 8.3 name cannot hold " + charText(c);
  }
  for (size_t i = 0; i < base.size(); ++i) field[i] = upper(uint8_t(base[i]));
  for (size_t i = 0; i < ext.size(); ++i) field[8 + i] = upper(uint8_t(ext[i]));
  // A name really starting with E5 is stored with 05, because E5 there marks a deleted slot.
  if (field[0] == kDeleted) field[0] = kKanjiE5;
  return {};
}

// Unlike a file name, a label has no dot split: up to 11 characters, with inner spaces allowed but
// not a leading one. '.' is in the forbidden set, so a label holds no dot.
std::string labelField(std::string_view label, uint8_t field[kNameSize]) {
  std::memset(field, ' ', kNameSize);
  if (label.size() > kNameSize) return "a volume label has at most 11 characters";
  if (!label.empty() && label[0] == ' ') return "a volume label does not start with a space";
  for (size_t i = 0; i < label.size(); ++i) {
    const uint8_t c = uint8_t(label[i]);
    if (c != ' ' && forbidden(c)) return "a volume label cannot hold " + charText(c);
    field[i] = upper(c);
  }
  if (field[0] == kDeleted) field[0] = kKanjiE5;
  return {};
}

std::vector<uint8_t> newImage(Size size, std::string_view label, uint32_t serial, uint16_t date,
                              uint16_t time) {
  // Any Size other than k720K gets the 1440K format.
  return newImage(size == Size::k720K ? k720K : k1440K, label, serial, date, time);
}

std::vector<uint8_t> newImage(const Format& f, std::string_view label, uint32_t serial,
                              uint16_t date, uint16_t time) {
  const uint32_t kSector = f.bytesPerSector;
  // Every byte starts at zero, which leaves all clusters free in the FATs and the root folder
  // empty.
  std::vector<uint8_t> image(size_t(f.totalSectors) * kSector, 0);
  uint8_t* b = image.data();
  uint8_t labelBytes[kNameSize];
  // An empty or invalid label gives no label entry and "NO NAME" in the boot sector. newImage
  // reports nothing either way.
  const bool hasLabel = !label.empty() && labelField(label, labelBytes).empty();
  static const uint8_t kJump[] = {0xEB, 0x3C, 0x90};
  std::memcpy(b, kJump, 3);
  std::memcpy(b + 3, "MSDOS5.0", 8);
  bytes::writeU16LE(b + 11, uint16_t(kSector));
  b[13] = uint8_t(f.sectorsPerCluster);
  bytes::writeU16LE(b + 14, 1);  // reserved sectors: the boot sector
  b[16] = 2;                     // FATs
  bytes::writeU16LE(b + 17, uint16_t(f.rootEntries));
  // The 16-bit sector count is used, so a format must stay under 65536 sectors. The 32-bit count
  // stays zero.
  bytes::writeU16LE(b + 19, uint16_t(f.totalSectors));
  b[21] = f.media;
  bytes::writeU16LE(b + 22, uint16_t(f.sectorsPerFat));
  bytes::writeU16LE(b + 24, uint16_t(f.sectorsPerTrack));
  bytes::writeU16LE(b + 26, 2);  // heads
  b[38] = 0x29;                  // the extended fields below are there
  bytes::writeU32LE(b + 39, serial);
  std::memcpy(b + 43, hasLabel ? reinterpret_cast<const char*>(labelBytes) : "NO NAME    ",
              kNameSize);
  std::memcpy(b + 54, "FAT12   ", 8);
  // Started from it, the disk waits for a key, then tries the next one.
  static const uint8_t kBootCode[] = {0x31, 0xC0, 0xCD, 0x16, 0xCD, 0x19};
  std::memcpy(b + 62, kBootCode, sizeof kBootCode);
  // The 55 AA mark goes in the last two bytes of the first sector, which is offset 510 only when
  // sectors are 512 bytes.
  b[kSector - 2] = 0x55;
  b[kSector - 1] = 0xAA;
  // Each FAT copy starts with the media byte, then FF FF, so FAT entries 0 and 1 are used and
  // every cluster from 2 on is free.
  for (uint32_t copy = 0; copy < 2; ++copy) {
    // Copy n starts after the one reserved sector and n FATs.
    uint8_t* fat = b + kSector * (1 + copy * f.sectorsPerFat);
    fat[0] = f.media;
    fat[1] = 0xFF;
    fat[2] = 0xFF;
  }
  if (hasLabel) {
    // The label takes the first root slot, right after both FATs.
    uint8_t* e = b + kSector * (1 + 2 * f.sectorsPerFat);
    std::memcpy(e, labelBytes, kNameSize);
    e[11] = kAttrLabel;
    bytes::writeU16LE(e + 22, time);
    bytes::writeU16LE(e + 24, date);
  }
  return image;
}

// ---- Reading ----

bool Volume::open(std::vector<uint8_t> image) {
  // The image is taken over, and all state from an earlier image is cleared first, so a failed
  // open leaves no entries but a damage reason.
  image_ = std::move(image);
  entries_.clear();
  damage_.clear();
  label_.clear();
  g_ = Geometry{};
  // Only boot-sector problems make open fail. Damage found by scan is noted and open still
  // succeeds, but changes are then refused.
  if (!readBoot()) return false;
  scan();
  return true;
}

void Volume::noteDamage(std::string what) {
  // Only the first problem is kept, so the reason shown is the earliest one found.
  if (damage_.empty()) damage_ = std::move(what);
}

bool Volume::readBoot() {
  // ByteReader reads fail without stopping, so a single failed() check after the last read covers
  // all of them.
  bytes::ByteReader r(image_);
  Geometry g;
  r.skip(11);
  g.bytesPerSector = r.u16LE();
  g.sectorsPerCluster = r.u8();
  g.reservedSectors = r.u16LE();
  g.fatCount = r.u8();
  g.rootEntries = r.u16LE();
  g.totalSectors = r.u16LE();
  g.media = r.u8();
  g.sectorsPerFat = r.u16LE();
  r.skip(8);  // sectors per track, heads, hidden sectors
  const uint32_t largeTotal = r.u32LE();
  r.skip(2);  // drive number, reserved
  const bool extended = r.u8() == 0x29;
  r.skip(4);  // serial number
  const std::span<const uint8_t> bootLabel = r.bytes(kNameSize);
  // Both tests are needed: the reads end at byte 54, but the 55 AA mark lies at 510.
  if (r.failed() || image_.size() < 512) {
    noteDamage("the image is cut short: " + number(image_.size()) +
               " bytes, less than a boot sector");
    return false;
  }
  // A 16-bit count of 0 means the count is in the 32-bit field at offset 32.
  if (g.totalSectors == 0) g.totalSectors = largeTotal;

  auto impossible = [this](const std::string& what) {
    noteDamage("the boot sector says " + what);
    return false;
  };
  if (!isPowerOfTwo(g.bytesPerSector) || g.bytesPerSector < 128 || g.bytesPerSector > 4096)
    return impossible(number(g.bytesPerSector) + " bytes per sector");
  if (!isPowerOfTwo(g.sectorsPerCluster))
    return impossible(number(g.sectorsPerCluster) + " sectors per cluster");
  if (g.reservedSectors == 0) return impossible("0 reserved sectors");
  if (g.fatCount == 0 || g.fatCount > 4) return impossible(number(g.fatCount) + " FATs");
  if (g.rootEntries == 0) return impossible("0 root folder entries");
  if (g.sectorsPerFat == 0) return impossible("0 sectors per FAT");
  // Media bytes F0 and F8 to FF are accepted.
  if (g.media < 0xF0 || (g.media > 0xF0 && g.media < 0xF8))
    return impossible("media byte " + hexByte(g.media));

  const uint64_t bps = g.bytesPerSector;
  // The root's sectors are rounded up: 224 entries of 32 bytes in 512-byte sectors take 14.
  const uint64_t rootSectors = (uint64_t(g.rootEntries) * kEntrySize + bps - 1) / bps;
  const uint64_t systemSectors =
      uint64_t(g.reservedSectors) + uint64_t(g.fatCount) * g.sectorsPerFat + rootSectors;
  if (g.totalSectors <= systemSectors)
    return impossible(number(g.totalSectors) + " sectors, too few for its FATs and root folder");
  // For example, 2880 sectors with 1 reserved, 2 FATs of 9 sectors and 14 root sectors leave 2847
  // one-sector clusters.
  const uint64_t clusters = (g.totalSectors - systemSectors) / g.sectorsPerCluster;
  if (clusters == 0 || clusters > kMaxClusters)
    return impossible(number(clusters) + " clusters, which is no FAT12 volume");
  g.fatBytes = size_t(g.sectorsPerFat * bps);
  // There are 12 bits per entry for clusters plus the two reserved entries, and fatEntry reads two
  // bytes. For 2847 clusters the last entry's pair sits at bytes 4272–4273, so 4274 bytes are
  // needed.
  if (g.fatBytes < (clusters + 2) * 3 / 2 + 1)
    return impossible(number(g.sectorsPerFat) + " sectors per FAT, too few for " +
                      number(clusters) + " clusters");
  const uint64_t volumeBytes = uint64_t(g.totalSectors) * bps;
  // The image must hold the whole volume. Extra bytes after it are allowed.
  if (volumeBytes > image_.size()) {
    noteDamage("the image is cut short: " + number(image_.size()) + " bytes of " +
               number(volumeBytes));
    return false;
  }
  g.clusterCount = uint32_t(clusters);
  g.rootOffset = size_t((g.reservedSectors + uint64_t(g.fatCount) * g.sectorsPerFat) * bps);
  g.dataOffset = size_t(systemSectors * bps);
  g.clusterBytes = size_t(g.sectorsPerCluster * bps);
  g_ = g;
  // The boot label counts only when the extended fields are marked present. "NO NAME" means none,
  // and scan replaces it with a root label if there is one.
  if (extended) {
    std::string boot(bootLabel.begin(), bootLabel.end());
    while (!boot.empty() && boot.back() == ' ') boot.pop_back();
    if (boot != "NO NAME") label_ = boot;
  }
  return true;
}

uint16_t Volume::fatEntry(uint32_t cluster) const {
  // Entries are 12 bits, so cluster n starts at byte n·1.5. Cluster 3 is at byte 4, where the odd
  // entry takes the high 12 bits of the pair. Only the first FAT copy is read.
  const size_t at = g_.fatOffset(0) + cluster + cluster / 2;
  const uint16_t pair = bytes::readU16LE(image_.data() + at);
  return cluster & 1 ? uint16_t(pair >> 4) : uint16_t(pair & 0xFFF);
}

void Volume::setFatEntry(uint32_t cluster, uint16_t value) {
  // Every FAT copy gets the same value, and the neighbouring entry's nibble in the shared byte is
  // kept.
  for (uint32_t copy = 0; copy < g_.fatCount; ++copy) {
    uint8_t* p = image_.data() + g_.fatOffset(copy) + cluster + cluster / 2;
    uint16_t pair = bytes::readU16LE(p);
    pair = cluster & 1 ? uint16_t((pair & 0x000F) | (value << 4))
                       : uint16_t((pair & 0xF000) | (value & 0xFFF));
    bytes::writeU16LE(p, pair);
  }
}

void Volume::scan() {
  entries_.clear();
  // Copies that disagree are noted as damage, but scanning goes on using copy 0.
  for (uint32_t copy = 1; copy < g_.fatCount; ++copy)
    if (std::memcmp(image_.data() + g_.fatOffset(0), image_.data() + g_.fatOffset(copy),
                    g_.fatBytes) != 0)
      noteDamage("its FAT copies disagree");

  bool hasRootLabel = false;
  // The first slot of a run of long-name entries before the next short entry. remove and rename
  // use it to clear the whole run.
  size_t longStart = SIZE_MAX;
  for (size_t slot = 0; slot < g_.rootEntries; ++slot) {
    bytes::ByteReader r(image_, g_.rootOffset + slot * kEntrySize);
    const std::span<const uint8_t> name = r.bytes(kNameSize);
    const uint8_t attributes = r.u8();
    r.skip(10);  // case marks, creation time, last access
    Entry entry;
    entry.time = r.u16LE();
    entry.date = r.u16LE();
    entry.firstCluster = r.u16LE();
    entry.size = r.u32LE();
    if (r.failed()) break;  // the geometry keeps the root inside the image
    const uint8_t* e = name.data();
    // A zero first byte ends the folder, and no later slot is read.
    if (e[0] == 0) break;  // no entry follows
    if (e[0] == kDeleted) {
      // A deleted slot breaks any long-name run, so the run does not attach to a later entry.
      longStart = SIZE_MAX;
      continue;
    }
    if ((attributes & 0x3F) == kAttrLongName) {
      if (longStart == SIZE_MAX) longStart = slot;
      continue;
    }
    const size_t first = longStart == SIZE_MAX ? slot : longStart;
    longStart = SIZE_MAX;
    if (attributes & kAttrLabel) {
      // The first root label wins over the boot sector's label. Label entries are not listed as
      // entries.
      if (!hasRootLabel) {
        std::string text(reinterpret_cast<const char*>(e), kNameSize);
        while (!text.empty() && text.back() == ' ') text.pop_back();
        label_ = text;
        hasRootLabel = true;
      }
      continue;
    }
    entry.name = nameText(e);
    entry.attributes = attributes;
    entry.slot = slot;
    entry.longFirst = first;
    entries_.push_back(std::move(entry));
  }

  // Holds each cluster's owning entry index, or -1, for clusters 0 to clusterCount+1. Chains are
  // followed in slot order, so the earlier entry reaches a shared cluster first.
  std::vector<int32_t> owner(size_t(g_.clusterCount) + 2, -1);
  for (size_t i = 0; i < entries_.size(); ++i) scanChain(i, owner);
}

// Follows one entry's chain, marking its clusters; every step takes a
// cluster no one has taken yet, so the walk ends within clusterCount steps.
void Volume::scanChain(size_t index, std::vector<int32_t>& owner) {
  Entry& e = entries_[index];
  const bool folder = e.folder();
  // A file needs its size in clusters, rounded up: 1000 bytes in 512-byte clusters need 2. A
  // folder's chain length is not checked.
  const uint64_t needed = folder ? 0 : (uint64_t(e.size) + g_.clusterBytes - 1) / g_.clusterBytes;
  auto damaged = [&](std::string what) {
    if (e.damage.empty()) e.damage = what;
    noteDamage(std::move(what));
  };
  // No first cluster is fine only when no bytes are needed.
  if (e.firstCluster == 0) {
    if (needed > 0) damaged(e.name + " has " + number(e.size) + " bytes but no clusters");
    return;
  }
  uint64_t steps = 0;
  uint32_t c = e.firstCluster;
  for (;;) {
    // Valid clusters run from 2 to clusterCount+1. This also catches a FAT value of 0 or 1 in the
    // middle of a chain.
    if (c < 2 || c > g_.clusterCount + 1)
      return damaged("the cluster chain of " + e.name + " leaves the volume at cluster " +
                     number(c));
    if (owner[c] == int32_t(index))
      return damaged("the cluster chain of " + e.name + " loops at cluster " + number(c));
    // Both entries are marked, so a read of either one fails.
    if (owner[c] >= 0) {
      Entry& other = entries_[size_t(owner[c])];
      if (other.damage.empty())
        other.damage = e.name + " and " + other.name + " share cluster " + number(c);
      return damaged(other.name + " and " + e.name + " share cluster " + number(c));
    }
    owner[c] = int32_t(index);
    ++steps;
    if (!folder && steps > needed)
      return damaged("the cluster chain of " + e.name + " is longer than its " + number(e.size) +
                     " bytes need");
    const uint16_t next = fatEntry(c);
    // Any value from FF8 up ends the chain.
    if (next >= 0xFF8) break;
    if (next == kBadCluster)
      return damaged("the cluster chain of " + e.name + " runs into a bad cluster after " +
                     number(c));
    c = next;
  }
  if (steps < needed)
    damaged("the cluster chain of " + e.name + " is shorter than its " + number(e.size) +
            " bytes need");
}

std::string Volume::label() const { return label_; }

const Entry* Volume::find(std::string_view name) const {
  uint8_t field[kNameSize];
  // Comparing stored fields makes lookups ignore letter case. A name that is not valid 8.3 is
  // never found.
  if (!shortNameField(name, field).empty()) return nullptr;
  for (const Entry& e : entries_)
    if (std::memcmp(image_.data() + g_.rootOffset + e.slot * kEntrySize, field, kNameSize) == 0)
      return &e;
  return nullptr;
}

std::vector<uint16_t> Volume::chain(const Entry& entry) const {
  std::vector<uint16_t> clusters;
  // Damaged entries give no clusters, so a chain is only followed once scan has checked it. It
  // ends at the end mark because clusterCount+1 is at most 4085, below FF8.
  if (!entry.damage.empty()) return clusters;
  for (uint32_t c = entry.firstCluster;
       c >= 2 && c <= g_.clusterCount + 1 && clusters.size() <= g_.clusterCount; c = fatEntry(c))
    clusters.push_back(uint16_t(c));
  return clusters;
}

bool Volume::read(const Entry& entry, std::vector<uint8_t>& out, std::string& why) const {
  out.clear();
  if (!entry.damage.empty()) {
    why = entry.damage;
    return false;
  }
  // A folder's size field is not checked against its chain: never trust it
  // further than the chain goes.
  const std::vector<uint16_t> clusters = chain(entry);
  // The reserve is bounded by both the size field and the chain, so a large size field reserves no
  // more than the chain holds.
  out.reserve(std::min<uint64_t>(entry.size, uint64_t(clusters.size()) * g_.clusterBytes));
  for (uint16_t c : clusters) {
    // Once out holds entry.size bytes, any later cluster adds nothing.
    const size_t take = std::min(g_.clusterBytes, size_t(entry.size) - out.size());
    const uint8_t* from = image_.data() + g_.clusterOffset(c);
    out.insert(out.end(), from, from + take);
  }
  return true;
}

uint32_t Volume::freeClusters() const {
  uint32_t n = 0;
  // A FAT entry of 0 means the cluster is free.
  for (uint32_t c = 2; c <= g_.clusterCount + 1; ++c) n += fatEntry(c) == 0;
  return n;
}

// ---- Changes ----

Result Volume::changeable(std::string_view name, Entry*& entry) {
  entry = nullptr;
  if (!damage_.empty()) return Result::Damaged;
  // find is const, but its entries belong to this volume, so they may be changed here.
  entry = const_cast<Entry*>(find(name));
  if (!entry) return Result::NotFound;
  return entry->folder() ? Result::IsFolder : Result::Ok;
}

void Volume::freeChain(const Entry& entry) {
  // Freed clusters keep their old bytes. write zeroes the slack of the clusters it uses.
  for (uint16_t c : chain(entry)) setFatEntry(c, 0);
}

Result Volume::write(std::string_view name, std::span<const uint8_t> data, uint8_t attributes,
                     uint16_t date, uint16_t time, uint64_t& needed, uint64_t& free) {
  if (!damage_.empty()) return Result::Damaged;
  uint8_t field[kNameSize];
  // A name that is not valid 8.3 reports NotFound. needed and free are set only past this check
  // and the folder check.
  if (!shortNameField(name, field).empty()) return Result::NotFound;
  const Entry* existing = find(name);
  if (existing && existing->folder()) return Result::IsFolder;

  const std::vector<uint16_t> old = existing ? chain(*existing) : std::vector<uint16_t>();
  const uint64_t clustersNeeded = (uint64_t(data.size()) + g_.clusterBytes - 1) / g_.clusterBytes;
  // The existing file's clusters count as free, since they are reused or freed. For 3000 bytes in
  // 512-byte clusters, 6 are needed and needed is 3072.
  const uint64_t clustersFree = uint64_t(freeClusters()) + old.size();
  needed = clustersNeeded * g_.clusterBytes;
  free = clustersFree * g_.clusterBytes;
  // Data over 4 GiB cannot fit the entry's 32-bit size field.
  if (clustersNeeded > clustersFree || data.size() > UINT32_MAX) return Result::Full;

  size_t slot = existing ? existing->slot : SIZE_MAX;
  if (!existing) {
    // A new file takes the first slot that is unused or deleted. Its long-name slots stay as they
    // are.
    for (size_t s = 0; s < g_.rootEntries && slot == SIZE_MAX; ++s) {
      const uint8_t first = entryBytes(s)[0];
      if (first == 0 || first == kDeleted) slot = s;
    }
    if (slot == SIZE_MAX) return Result::RootFull;
  }

  // The old clusters first, in their order, then the lowest free ones.
  std::vector<uint16_t> clusters(old.begin(),
                                 old.begin() + std::min<size_t>(old.size(), clustersNeeded));
  // The old chain is freed before the search, so its clusters past the count needed become free
  // again. The find skips those already chosen.
  if (existing) freeChain(*existing);
  for (uint32_t c = 2; c <= g_.clusterCount + 1 && clusters.size() < clustersNeeded; ++c)
    if (fatEntry(c) == 0 && std::find(clusters.begin(), clusters.end(), c) == clusters.end())
      clusters.push_back(uint16_t(c));
  for (size_t i = 0; i < clusters.size(); ++i) {
    // Each cluster points at the next one, and the last gets the end mark.
    setFatEntry(clusters[i], i + 1 < clusters.size() ? clusters[i + 1] : kEndOfChain);
    uint8_t* to = image_.data() + g_.clusterOffset(clusters[i]);
    const size_t at = i * g_.clusterBytes;
    // The last cluster takes what is left: 1000 bytes in 512-byte clusters put 488 bytes and 24
    // zeros in the second.
    const size_t n = std::min(g_.clusterBytes, data.size() - at);
    std::memcpy(to, data.data() + at, n);
    std::memset(to + n, 0, g_.clusterBytes - n);  // no old bytes in the slack
  }

  uint8_t* e = entryBytes(slot);
  if (!existing) {
    // Past an end mark nothing counts: the entry after the one taken from
    // it becomes the new end, whatever bytes it held.
    if (e[0] == 0 && slot + 1 < g_.rootEntries) entryBytes(slot + 1)[0] = 0;
    std::memset(e, 0, kEntrySize);
    std::memcpy(e, field, kNameSize);
    bytes::writeU16LE(e + 14, time);  // created
    bytes::writeU16LE(e + 16, date);
  }
  // The archive bit is always added here, unlike setAttributes.
  e[11] = uint8_t(attributes | kAttrArchive);
  bytes::writeU16LE(e + 18, date);  // last accessed
  bytes::writeU16LE(e + 22, time);
  bytes::writeU16LE(e + 24, date);
  bytes::writeU16LE(e + 26, clusters.empty() ? 0 : clusters[0]);
  bytes::writeU32LE(e + 28, uint32_t(data.size()));
  // scan rebuilds the entry list, so Entry pointers from earlier finds no longer point into it.
  scan();
  return Result::Ok;
}

Result Volume::remove(std::string_view name) {
  Entry* entry = nullptr;
  if (Result r = changeable(name, entry); r != Result::Ok) return r;
  freeChain(*entry);
  // The long-name run and the short entry are all marked deleted, so none of them is listed again.
  for (size_t s = entry->longFirst; s <= entry->slot; ++s) entryBytes(s)[0] = kDeleted;
  scan();
  return Result::Ok;
}

Result Volume::rename(std::string_view from, std::string_view to) {
  Entry* entry = nullptr;
  if (Result r = changeable(from, entry); r != Result::Ok) return r;
  uint8_t field[kNameSize];
  if (!shortNameField(to, field).empty()) return Result::NotFound;
  // Renaming to the entry's own name, in any case, is allowed.
  if (const Entry* there = find(to); there && there != entry) return Result::Exists;
  // The long-name slots spelled the old name, so they are deleted. The short entry keeps its slot
  // and clusters.
  for (size_t s = entry->longFirst; s < entry->slot; ++s) entryBytes(s)[0] = kDeleted;
  uint8_t* e = entryBytes(entry->slot);
  std::memcpy(e, field, kNameSize);
  e[12] = 0;  // the lower-case marks belonged to the old name
  scan();
  return Result::Ok;
}

// Only the modified time and date change. The cached entry is updated directly, with no rescan.
Result Volume::setTime(std::string_view name, uint16_t date, uint16_t time) {
  Entry* entry = nullptr;
  if (Result r = changeable(name, entry); r != Result::Ok) return r;
  uint8_t* e = entryBytes(entry->slot);
  bytes::writeU16LE(e + 22, time);
  bytes::writeU16LE(e + 24, date);
  entry->time = time;
  entry->date = date;
  return Result::Ok;
}

Result Volume::setAttributes(std::string_view name, uint8_t attributes) {
  Entry* entry = nullptr;
  if (Result r = changeable(name, entry); r != Result::Ok) return r;
  // The attribute byte is written exactly as given, with nothing added or kept.
  entryBytes(entry->slot)[11] = attributes;
  entry->attributes = attributes;
  return Result::Ok;
}

}  // namespace files::fat12
