// The remap walk (save): the first two input bytes pick the new range, the
// rest is the song. A song that loads must save with only note-on
// velocity bytes changed, each to a value inside the new range, and the
// saved song must load with exactly that range.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "walk.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > (1u << 20)) return 0;
  uint32_t a = 1 + data[0] % 127, b = 1 + data[1] % 127;
  uint32_t newLowest = a < b ? a : b, newHighest = a < b ? b : a;
  std::vector<uint8_t> song(data + 2, data + size);
  char message[dynatune::kMessageSize];
  dynatune::VelocityHistogram loaded;
  if (!dynatune::walkSongLoad(song, message, loaded)) {
    // A song that does not load is still walked safely in save mode.
    dynatune::walkSongRemap(song, message, {1, 127}, {newLowest, newHighest});
    return 0;
  }
  if (loaded.total == 0) return 0;
  std::vector<uint8_t> copy = song;
  if (!dynatune::walkSongRemap(copy, message, {loaded.lowest, loaded.highest},
                               {newLowest, newHighest}))
    __builtin_trap();  // the same bytes walked the same way cannot fail now
  for (size_t i = 0; i < copy.size(); ++i)
    if (copy[i] != song[i] && (copy[i] < newLowest || copy[i] > newHighest)) __builtin_trap();
  dynatune::VelocityHistogram saved;
  if (!dynatune::walkSongLoad(copy, message, saved)) __builtin_trap();
  uint32_t expectHighest = loaded.lowest == loaded.highest ? newLowest : newHighest;
  if (saved.total != loaded.total || saved.lowest != newLowest || saved.highest != expectHighest)
    __builtin_trap();
  return 0;
}
