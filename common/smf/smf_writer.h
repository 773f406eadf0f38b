// Pieces of the Standard MIDI File writer shared by the converters.
#pragma once

#include <cstddef>
#include <cstdint>

#include "bytes.h"

namespace smf {

// A MIDI variable-length quantity (7-bit groups, most significant first,
// bit 7 set on all but the last) as 1 to 5 bytes held in a word, the first
// byte in its low bits; `size` is set to the count. Built in registers, so
// that a converter writes an event in one store.
inline uint64_t varLenWord(uint32_t value, size_t& size) {
  uint64_t word = value & 0x7F;
  size = 1;
  while (value >= 0x80) {
    value >>= 7;
    word = (word << 8) | 0x80 | (value & 0x7F);
    ++size;
  }
  return word;
}

inline void writeVarLen(bytes::ByteWriter& out, uint32_t value) {
  size_t n = 0;
  const uint64_t word = varLenWord(value, n);
  out.putWord(word, n);
}

}  // namespace smf
