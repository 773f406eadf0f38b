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

}  // namespace cli::testing
