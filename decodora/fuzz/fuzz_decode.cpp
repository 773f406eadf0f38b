// Converts arbitrary bytes as an E-SEQ song into three output blocks: a
// small one (the writer must stop at its end), twice the input, and the
// worst-case size, which must always be enough; and into a vector, which
// must give what the worst-case block holds.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "convert.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;
  // The fuzzer's mutations rarely find the signature; most inputs get it.
  std::vector<uint8_t> song(data, data + size);
  if (size >= 15 && (data[0] & 1)) std::memcpy(&song[7], "COM-ESEQ", 8);

  // Guard bytes behind each block show a write past its end.
  auto run = [&](size_t blockSize) {
    std::vector<uint8_t> block(blockSize + 8, 0xA5);
    auto r = decodora::convertEseqToMidi(song, std::span<uint8_t>(block.data(), blockSize));
    for (size_t i = blockSize; i < block.size(); ++i)
      if (block[i] != 0xA5) __builtin_trap();
    if (r.ok() && r.size > blockSize) __builtin_trap();
    return r;
  };
  run(size % 97);
  run(2 * size);
  auto r = run(decodora::worstCaseOutputSize(size));
  if (r.status == decodora::ConvertStatus::OutputFull) __builtin_trap();
  std::vector<uint8_t> worst(decodora::worstCaseOutputSize(size));
  decodora::convertEseqToMidi(song, worst);
  // The vector form, growing once, gives the same.
  std::vector<uint8_t> grown;
  auto g = decodora::convertToVector(song, grown);
  if (g.status != r.status || grown.size() != (r.ok() ? r.size : 0) ||
      !std::equal(grown.begin(), grown.end(), worst.begin()))
    __builtin_trap();
  return 0;
}
