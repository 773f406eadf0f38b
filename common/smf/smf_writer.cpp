/*
 * Writes a MIDI variable-length quantity by collecting 7-bit groups low first, then emitting them
 * high first.
 */
#include "smf_writer.h"

namespace smf {

void writeLongVarLen(bytes::ByteWriter& out, uint32_t value) {
  uint8_t groups[5];
  int n = 0;
  do {
    groups[n++] = uint8_t(value & 0x7F);
    value >>= 7;
  } while (value != 0);
  while (n > 1) out.put(uint8_t(groups[--n] | 0x80));
  out.put(groups[0]);
}

}  // namespace smf
