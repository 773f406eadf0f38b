// FAT12 floppy images held in memory: read by their boot sector (any
// sector and cluster size a FAT12 floppy uses), made new as 720K or 1.44M
// disks, and changed in their root folder only. Every field is read through
// the bounded reader; no cluster chain is followed further than the volume
// has clusters. A change touches only the bytes it means to: the file's
// entry (and its long-name entries when it goes or is renamed), its FAT
// entries in every copy and its clusters. Anything else, the boot sector,
// the label, other files' entries and clusters, stays as it was, so that an
// image made by another tool survives.
//
// Damage is found when the image is opened and reported, never followed: a
// chain that loops, leaves the volume, or holds fewer or more clusters than
// the file's size needs; two entries sharing a cluster; FAT copies that
// disagree. Files whose chains are sound can still be read; a damaged
// volume refuses every change.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace files::fat12 {

inline constexpr size_t kEntrySize = 32;
inline constexpr size_t kNameSize = 11;  // 8 + 3, space-padded

enum Attribute : uint8_t {
  kAttrReadOnly = 0x01,
  kAttrHidden = 0x02,
  kAttrSystem = 0x04,
  kAttrLabel = 0x08,
  kAttrFolder = 0x10,
  kAttrArchive = 0x20,
  kAttrLongName = 0x0F,  // the four low bits together mark a long-name entry
};

// Where everything lies, from the boot sector.
struct Geometry {
  uint32_t bytesPerSector = 0;
  uint32_t sectorsPerCluster = 0;
  uint32_t reservedSectors = 0;
  uint32_t fatCount = 0;
  uint32_t rootEntries = 0;
  uint32_t totalSectors = 0;
  uint32_t sectorsPerFat = 0;
  uint8_t media = 0;
  // Derived.
  size_t fatBytes = 0;
  size_t rootOffset = 0;
  size_t dataOffset = 0;
  size_t clusterBytes = 0;
  uint32_t clusterCount = 0;  // clusters 2 .. clusterCount + 1
  size_t fatOffset(uint32_t copy) const {
    return size_t(reservedSectors) * bytesPerSector + copy * fatBytes;
  }
  size_t clusterOffset(uint32_t cluster) const {
    return dataOffset + size_t(cluster - 2) * clusterBytes;
  }
};

// A file or folder of the root.
struct Entry {
  std::string name;  // "NAME.EXT" as the 8.3 name reads
  uint8_t attributes = 0;
  uint32_t size = 0;
  uint16_t firstCluster = 0;
  uint16_t date = 0, time = 0;  // last written, DOS format
  size_t slot = 0;              // its place in the root folder
  size_t longFirst = 0;         // the first of its long-name entries; slot when none
  std::string damage;           // why its clusters cannot be read; empty when they can
  bool folder() const { return attributes & kAttrFolder; }
};

enum class Size : uint8_t { k720K, k1440K };

// A layout of a new image: one reserved sector, two FATs, two heads.
struct Format {
  uint16_t bytesPerSector;
  uint8_t sectorsPerCluster;
  uint16_t rootEntries;
  uint16_t totalSectors;
  uint16_t sectorsPerFat;
  uint8_t media;
  uint16_t sectorsPerTrack;
};
inline constexpr Format k720K{512, 2, 112, 1440, 3, 0xF9, 9};
inline constexpr Format k1440K{512, 1, 224, 2880, 9, 0xF0, 18};

// A blank formatted image: both FATs, an empty root holding the label
// entry when a label is given, the 55 AA signature. `label` must have
// passed labelField.
std::vector<uint8_t> newImage(const Format& format, std::string_view label, uint32_t serial,
                              uint16_t date, uint16_t time);
std::vector<uint8_t> newImage(Size size, std::string_view label, uint32_t serial, uint16_t date,
                              uint16_t time);

// The 11-byte field of an 8.3 name in the OEM code page (a-z made upper
// case); empty on success, otherwise why the name is no 8.3 name.
std::string shortNameField(std::string_view name, uint8_t field[kNameSize]);
// The same for a volume label: up to 11 characters, spaces allowed, no dot.
std::string labelField(std::string_view label, uint8_t field[kNameSize]);

// The first bytes of a file start like a boot sector: a jump instruction,
// or the 55 AA signature at the sector's end.
bool looksLikeBootSector(std::span<const uint8_t> start);

// DOS date and time of a calendar time (year 1980 to 2107).
uint16_t dosDate(int year, int month, int day);
uint16_t dosTime(int hour, int minute, int second);

enum class Result : uint8_t { Ok, Damaged, Full, RootFull, Exists, NotFound, IsFolder };

class Volume {
 public:
  // Takes the image and checks it. False when not even the boot sector can
  // be used (nothing can be read); damage() then says why. True may still
  // come with damage: some files readable, no change allowed.
  bool open(std::vector<uint8_t> image);

  // What is wrong with the volume (the first damage found); empty when
  // it is sound.
  const std::string& damage() const { return damage_; }
  const Geometry& geometry() const { return g_; }
  // The files and folders of the root, in the order of their entries.
  const std::vector<Entry>& entries() const { return entries_; }
  // The label from the root's label entry, else from the boot sector;
  // trailing spaces cut; "" when there is none.
  std::string label() const;
  // The entry of an 8.3 name, in any case; null when there is none.
  const Entry* find(std::string_view name) const;
  // A file's content; false with the reason when its chain is damaged.
  bool read(const Entry& entry, std::vector<uint8_t>& out, std::string& why) const;
  uint64_t freeBytes() const { return uint64_t(freeClusters()) * g_.clusterBytes; }
  uint32_t freeClusters() const;
  const std::vector<uint8_t>& image() const { return image_; }

  // Changes. Each is refused (Damaged) on a damaged volume and changes
  // nothing when it does not return Ok.
  //
  // Writes a file: an existing one keeps its entry (its old clusters are
  // reused first), a new one takes the first free entry. Full when the
  // clusters do not suffice: `needed` and `free` are then bytes, in whole
  // clusters, the old file's counted as free.
  Result write(std::string_view name, std::span<const uint8_t> bytes, uint8_t attributes,
               uint16_t date, uint16_t time, uint64_t& needed, uint64_t& free);
  // Removes a file and its long-name entries and frees its clusters.
  Result remove(std::string_view name);
  // Renames a file to a free name; its long-name entries go.
  Result rename(std::string_view from, std::string_view to);
  Result setTime(std::string_view name, uint16_t date, uint16_t time);
  Result setAttributes(std::string_view name, uint8_t attributes);

 private:
  bool readBoot();
  void scan();
  void scanChain(size_t index, std::vector<int32_t>& owner);
  uint16_t fatEntry(uint32_t cluster) const;
  void setFatEntry(uint32_t cluster, uint16_t value);
  uint8_t* entryBytes(size_t slot) { return image_.data() + g_.rootOffset + slot * kEntrySize; }
  std::vector<uint16_t> chain(const Entry& entry) const;
  void freeChain(const Entry& entry);
  void noteDamage(std::string what);
  Result changeable(std::string_view name, Entry*& entry);

  std::vector<uint8_t> image_;
  Geometry g_;
  std::vector<Entry> entries_;
  std::string damage_;
  std::string label_;
};

}  // namespace files::fat12
