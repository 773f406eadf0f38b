// Hostile inputs for every subcommand: the patterns by which MIDI readers
// have been broken before, and every cut of a song and of an index. Made
// here byte by byte, so that each case says what it is.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace cli::testing {

struct HostileFile {
  std::string what;  // the case, for the failure message
  std::vector<uint8_t> bytes;
};

// MIDI files: bad header lengths, track counts and division; chunks,
// variable-length numbers and system exclusive and meta lengths that run
// past their ends; running status where none can hold; short tempo events;
// delta times summing past 2^32; a track without End of Track; and every
// truncation of a small two-track file.
std::vector<HostileFile> hostileMidiFiles();

// Every truncation of `song` (lengths 0 to size - 1).
std::vector<HostileFile> truncations(const std::string& what, const std::vector<uint8_t>& file);

// Every truncation of `index`, and each of its signature bytes flipped.
std::vector<HostileFile> hostileIndexes(const std::vector<uint8_t>& index);

// A small FAT12 image, written here field by field: 16 KB of 512-byte
// sectors (boot sector, two FATs of one sector, a root folder of 16
// entries, 28 clusters of one sector), holding the files given in root
// entries 0, 1, 2, ... in that order, each in the lowest free clusters.
struct ImageFile {
  std::string name;
  std::vector<uint8_t> bytes;
};
std::vector<uint8_t> smallImage(const std::vector<ImageFile>& files);

// Each damage of a FAT12 image made on a smallImage whose first entries
// are A.FIL (2 clusters, 2 and 3) and B.FIL (1 cluster, 4): chains that
// loop, leave the volume, run into a free or a bad cluster, are shorter
// or longer than the size; a size without clusters; two files sharing a
// cluster; FAT copies that disagree; each impossible boot sector value.
std::vector<HostileFile> damagedImages(const std::vector<uint8_t>& image);

}  // namespace cli::testing
