// Pieces of the Standard MIDI File writer shared by the converters.
#pragma once

#include <cstdint>

#include "bytes.h"

namespace smf {

// The longer numbers of writeVarLen, out of line.
void writeLongVarLen(bytes::ByteWriter& out, uint32_t value);

// Appends value as a MIDI variable-length quantity: 7-bit groups, most
// significant first, bit 7 set on all but the last (1 to 5 bytes). Inline
// for the one-byte deltas that most events of a song have.
inline void writeVarLen(bytes::ByteWriter& out, uint32_t value) {
  if (value < 0x80)
    out.put(uint8_t(value));
  else
    writeLongVarLen(out, value);
}

}  // namespace smf
