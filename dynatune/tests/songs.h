// Small songs assembled byte by byte for the tests, fuzz seeds and the
// benchmark: MIDI chunks around event bytes that each test writes out in
// commented hex, and E-SEQ songs around a stream.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "eseq.h"

namespace songs {

using Bytes = std::vector<uint8_t>;

inline void put32BE(Bytes& b, uint32_t v) {
  for (int i = 3; i >= 0; --i) b.push_back(uint8_t(v >> (8 * i)));
}

// "MThd", length, format, track count, division.
inline Bytes midiHeader(uint16_t format, uint16_t tracks, uint16_t division = 96,
                        uint32_t headerLength = 6) {
  Bytes b = {'M', 'T', 'h', 'd'};
  put32BE(b, headerLength);
  b.insert(b.end(), {uint8_t(format >> 8), uint8_t(format), uint8_t(tracks >> 8), uint8_t(tracks),
                     uint8_t(division >> 8), uint8_t(division)});
  b.resize(8 + headerLength, 0);
  return b;
}

// "MTrk", length, the events as given.
inline Bytes trackChunk(const Bytes& events) {
  Bytes b = {'M', 'T', 'r', 'k'};
  put32BE(b, uint32_t(events.size()));
  b.insert(b.end(), events.begin(), events.end());
  return b;
}

inline Bytes midiFile(uint16_t format, std::initializer_list<Bytes> tracks) {
  Bytes b = midiHeader(format, uint16_t(tracks.size()));
  for (const auto& t : tracks) {
    Bytes c = trackChunk(t);
    b.insert(b.end(), c.begin(), c.end());
  }
  return b;
}

// A song header as a converter writes it, with the 32-byte title (padded
// with spaces) and the lengths of the stream filled in.
inline Bytes eseqSong(const std::string& title, const Bytes& stream) {
  auto h = eseq::newSongHeader();
  Bytes b(h.begin(), h.end());
  std::string t = title;
  t.resize(32, ' ');
  std::memcpy(&b[0x57], t.data(), 32);
  b.insert(b.end(), stream.begin(), stream.end());
  eseq::EseqHeader hdr(b.data());
  hdr.setFileLength(uint32_t(b.size()));
  hdr.setEventLength(uint32_t(stream.size()));
  hdr.setTailOffset(eseq::tailOffsetFor(uint32_t(b.size())));
  return b;
}

// A format 1 song with its title and copyright in the first track and
// notes of velocity 40 to 100 (more in the middle) in the second.
inline Bytes demoMidi() {
  // clang-format off
  Bytes meta = {
      0x00, 0xFF, 0x03, 0x05, 'W', 'a', 'l', 't', 'z',            // title "Waltz"
      0x00, 0xFF, 0x02, 0x04, '(', 'c', ')', 'X',                  // copyright "(c)X"
      0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20,                    // tempo
      0x00, 0xFF, 0x2F, 0x00,                                      // end of track
  };
  // clang-format on
  Bytes notes;
  for (uint8_t v = 40; v <= 100; v += 2) {
    int repeat = 1 + (v >= 60 && v <= 80) + (v >= 66 && v <= 74) * 2;
    for (int r = 0; r < repeat; ++r) {
      uint8_t key = uint8_t(48 + (v + r) % 24);
      notes.insert(notes.end(), {0x00, 0x90, key, v, 0x30, 0x80, key, 0x40});
    }
  }
  notes.insert(notes.end(), {0x00, 0xFF, 0x2F, 0x00});
  return midiFile(1, {meta, notes});
}

// The demo's notes as an E-SEQ song: velocities 30 to 90.
inline Bytes demoEseq() {
  Bytes stream = {0xF1, 0x00, 0xF4, 0x6E, 0x05};  // start mark, lead-in
  for (uint8_t v = 30; v <= 90; v += 3) {
    uint8_t key = uint8_t(50 + v % 20);
    stream.insert(stream.end(), {0x90, key, v, 0xF3, 0x40, 0x90, key, 0x00, 0xF3, 0x10});
  }
  stream.insert(stream.end(), {0xF4, 0x5A, 0x0B, 0xF2});  // tail, end mark
  return eseqSong("Demo Song       Dynatune", stream);
}

}  // namespace songs
