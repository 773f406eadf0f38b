// Songs made by the repository for demos, tests, fuzz seeds and benchmarks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace demo {

struct DemoFile {
  std::string name;  // file name, no folder
  std::vector<uint8_t> bytes;
};

// E-SEQ songs assembled byte by byte.
std::vector<DemoFile> eseqSongs();

// Standard MIDI Files assembled byte by byte.
std::vector<DemoFile> midiFiles();

}  // namespace demo
