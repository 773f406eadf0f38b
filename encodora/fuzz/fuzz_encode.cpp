// Converts any bytes as a MIDI file, into a block of the size the file
// cycle uses, with guard bytes behind it that must stay untouched.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "encode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (64 << 10)) return 0;
  const size_t room = encodora::firstOutputSize(size);
  std::vector<uint8_t> block(room + 64, 0xA5);
  auto r = encodora::convertMidiToEseq({data, size}, {block.data(), room}, "FUZZ.FIL");
  for (size_t i = room; i < block.size(); ++i)
    if (block[i] != 0xA5) std::abort();
  if (r.status == encodora::ConvertStatus::OutputFull) {
    std::vector<uint8_t> out;
    r = encodora::convertToVector({data, size}, "FUZZ.FIL", out);
    // The worst-case block always suffices.
    if (r.status == encodora::ConvertStatus::OutputFull) std::abort();
  }
  if (r.ok() && (r.size < 125 || (r.ok() && r.message()))) std::abort();
  return 0;
}
