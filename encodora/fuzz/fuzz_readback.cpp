// Any bytes as a MIDI file: when the encoder writes a song, Decodora,
// Flopdex and Dynatune all accept it and decoding keeps every note-on.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "readback.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (64 << 10)) return 0;
  const std::string fault = readback::fault({data, size});
  if (!fault.empty()) {
    std::fprintf(stderr, "%s\n", fault.c_str());
    std::abort();
  }
  return 0;
}
