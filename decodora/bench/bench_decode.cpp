// Conversion throughput in bytes of E-SEQ input, beside a plain pass over
// the same bytes (a byte-kind histogram) as the floor.
#include <benchmark/benchmark.h>

#include <vector>

#include "convert.h"
#include "demo_songs.h"

namespace {

const std::vector<uint8_t>& bigSong() {
  static const std::vector<uint8_t> song = demo::largeEseqSong(8 << 20);
  return song;
}

void BM_PlainPass(benchmark::State& state) {
  const auto& song = bigSong();
  for (auto _ : state) {
    size_t statuses = 0;
    for (uint8_t b : song) statuses += b >> 7;
    benchmark::DoNotOptimize(statuses);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(song.size()));
}
BENCHMARK(BM_PlainPass)->Unit(benchmark::kMillisecond);

void BM_ConvertEseqToMidi(benchmark::State& state) {
  const auto& song = bigSong();
  std::vector<uint8_t> out(2 * song.size());
  for (auto _ : state) {
    auto r = decodora::convertEseqToMidi(song, out);
    if (!r.ok()) state.SkipWithError("conversion failed");
    benchmark::DoNotOptimize(r.size);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(song.size()));
}
BENCHMARK(BM_ConvertEseqToMidi)->Unit(benchmark::kMillisecond);

}  // namespace
