// Conversion throughput in bytes of E-SEQ input, beside a plain pass over
// the same bytes (a byte-kind histogram) as the floor.
#include <benchmark/benchmark.h>

#include <vector>

#include "bytes.h"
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

// The same through a sink from a 1 MB buffer, as eseq decode writes its
// file; the sink only counts, so that the figure is the conversion's.
struct CountingSink final : bytes::ByteSink {
  size_t bytes = 0;
  bool write(std::span<const uint8_t> b) override {
    bytes += b.size();
    return true;
  }
  bool writeAt(size_t, std::span<const uint8_t>) override { return true; }
};

void BM_ConvertThroughSink(benchmark::State& state) {
  const auto& song = bigSong();
  std::vector<uint8_t> buffer(1 << 20);
  for (auto _ : state) {
    CountingSink sink;
    auto r = decodora::convertEseqToMidi(song, buffer, &sink);
    if (!r.ok()) state.SkipWithError("conversion failed");
    benchmark::DoNotOptimize(sink.bytes);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(song.size()));
}
BENCHMARK(BM_ConvertThroughSink)->Unit(benchmark::kMillisecond);

}  // namespace
