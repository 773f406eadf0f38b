// Pieces of the Standard MIDI File writer shared by the converters.
#pragma once

#include <cstdint>

#include "bytes.h"

namespace smf {

// Appends value as a MIDI variable-length quantity: 7-bit groups, most
// significant first, bit 7 set on all but the last (1 to 5 bytes).
void writeVarLen(bytes::ByteWriter& out, uint32_t value);

}  // namespace smf
