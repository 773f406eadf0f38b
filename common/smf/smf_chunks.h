// Wrapping raw bytes into Standard MIDI File chunks, for the generators and
// test fixtures that assemble files byte by byte.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace smf {

// "MThd", length 6, format, track count, division.
inline std::vector<uint8_t> headerChunk(uint16_t format, uint16_t tracks, uint16_t division) {
  return {'M',
          'T',
          'h',
          'd',
          0,
          0,
          0,
          6,
          uint8_t(format >> 8),
          uint8_t(format),
          uint8_t(tracks >> 8),
          uint8_t(tracks),
          uint8_t(division >> 8),
          uint8_t(division)};
}

// "MTrk", the body's length, the body.
inline std::vector<uint8_t> trackChunk(const std::vector<uint8_t>& body) {
  const uint32_t n = uint32_t(body.size());
  std::vector<uint8_t> out = {
      'M', 'T', 'r', 'k', uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)};
  // push_back rather than insert: GCC 12 at -O3 warns falsely on insert here.
  out.reserve(8 + body.size());
  for (uint8_t b : body) out.push_back(b);
  return out;
}

// A whole file: the header chunk and one track chunk per body.
inline std::vector<uint8_t> midiFile(uint16_t format, uint16_t division,
                                     std::initializer_list<std::vector<uint8_t>> bodies) {
  std::vector<uint8_t> out = headerChunk(format, uint16_t(bodies.size()), division);
  for (const auto& b : bodies) {
    for (uint8_t x : trackChunk(b)) out.push_back(x);
  }
  return out;
}

}  // namespace smf
