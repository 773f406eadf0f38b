// Songs made by the repository for demos, tests, fuzz seeds and benchmarks.
#pragma once

#include <cstddef>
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

// A long E-SEQ song of at least `size` bytes (chords, pedal, waits, now and
// then a TempoRatio and a system exclusive message cut by a wait), for
// benchmarks.
std::vector<uint8_t> largeEseqSong(size_t size);

// Standard MIDI Files assembled byte by byte.
std::vector<DemoFile> midiFiles();

// A format 1 file of `tracks` tracks (1 to 256) holding about `events`
// channel events, the same events whatever the track count, spread over
// the tracks in turn: for measuring the merge.
std::vector<uint8_t> manyTrackMidi(unsigned tracks, unsigned events);

}  // namespace demo
