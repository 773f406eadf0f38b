// The load walk over arbitrary bytes: it must never read past
// them, and a success must leave a histogram consistent with its counts.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "walk.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  // An exact-size heap copy, so that ASan sees any read past the end.
  std::vector<uint8_t> song(data, data + size);
  char message[dynatune::kMessageSize];
  char text[dynatune::kSongTextSize];
  dynatune::VelocityHistogram h;
  bool ok = dynatune::walkSongLoad(song, message, h, text);
  if (size != 0 && std::memcmp(song.data(), data, size) != 0)
    __builtin_trap();  // load never writes
  if (std::strlen(text) >= sizeof text || std::strlen(message) >= sizeof message) __builtin_trap();
  if (ok && h.total != 0 && (h.lowest < 1 || h.lowest > h.highest || h.highest > 127))
    __builtin_trap();
  if (!ok && (h.total | h.lowest | h.highest | h.peak) != 0) __builtin_trap();
  return 0;
}
