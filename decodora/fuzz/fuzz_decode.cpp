// Converts arbitrary bytes as an E-SEQ song into two output blocks: a
// small one (the writer must stop at its end) and the worst-case size,
// which must always be enough; into a vector, and through a sink from a
// small buffer, each of which must give what the worst-case block holds.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "collecting_sink.h"
#include "convert.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;
  // The fuzzer's mutations rarely find the signature; most inputs get it.
  std::vector<uint8_t> song(data, data + size);
  if (size >= 15 && (data[0] & 1)) std::memcpy(&song[7], "COM-ESEQ", 8);

  // Guard bytes behind each block show a write past its end.
  auto run = [&](std::vector<uint8_t>& block, size_t blockSize) {
    block.assign(blockSize + 8, 0xA5);
    auto r = decodora::convertEseqToMidi(song, std::span<uint8_t>(block.data(), blockSize));
    for (size_t i = blockSize; i < block.size(); ++i)
      if (block[i] != 0xA5) __builtin_trap();
    if (r.ok() && r.size > blockSize) __builtin_trap();
    return r;
  };
  std::vector<uint8_t> small, worst;
  run(small, size % 97);
  auto r = run(worst, decodora::worstCaseOutputSize(size));
  if (r.status == decodora::ConvertStatus::OutputFull) __builtin_trap();
  // The vector form (a first block of twice the input, grown once when
  // that is full) gives the same.
  std::vector<uint8_t> grown;
  auto g = decodora::convertToVector(song, grown);
  if (g.status != r.status || grown.size() != (r.ok() ? r.size : 0) ||
      !std::equal(grown.begin(), grown.end(), worst.begin()))
    __builtin_trap();
  bytes::CollectingSink sink;
  std::vector<uint8_t> buffer(64 + size % 61);
  auto c = decodora::convertEseqToMidi(song, buffer, &sink);
  if (c.status != r.status || (r.ok() && (c.size != r.size || sink.got != grown))) __builtin_trap();
  return 0;
}
