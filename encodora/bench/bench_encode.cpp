// MIDI to E-SEQ conversion speed: throughput on a long song, and the cost
// per event as the same events are spread over more tracks (the merge).
#include <benchmark/benchmark.h>

#include <vector>

#include "demo_songs.h"
#include "encode.h"
#include "smf_reader.h"

namespace {

constexpr unsigned kEvents = 400000;  // about 52 minutes of music: under the 71-minute limit

const std::vector<uint8_t>& song(unsigned tracks) {
  static std::vector<uint8_t> cache[257];
  if (cache[tracks].empty()) cache[tracks] = demo::manyTrackMidi(tracks, kEvents);
  return cache[tracks];
}

void report(benchmark::State& state, size_t bytes, size_t events) {
  state.SetBytesProcessed(int64_t(state.iterations() * bytes));
  state.SetItemsProcessed(int64_t(state.iterations() * events));
  state.counters["events/s"] =
      benchmark::Counter(double(state.iterations() * events), benchmark::Counter::kIsRate);
}

// The whole conversion, into a block of the size the file cycle uses.
void BM_Convert(benchmark::State& state) {
  const auto& midi = song(unsigned(state.range(0)));
  std::vector<uint8_t> out(encodora::firstOutputSize(midi.size()));
  for (auto _ : state) {
    auto r = encodora::convertMidiToEseq(midi, out, "BENCH.FIL");
    if (!r.ok()) state.SkipWithError("conversion failed");
    benchmark::DoNotOptimize(r.size);
  }
  report(state, midi.size(), kEvents);
}
BENCHMARK(BM_Convert)->Arg(1)->Arg(16)->Arg(256)->Unit(benchmark::kMillisecond);

// The reader alone: header checks and the merge of all tracks.
void BM_ReadMerged(benchmark::State& state) {
  const auto& midi = song(unsigned(state.range(0)));
  for (auto _ : state) {
    smf::MidiFile file;
    smf::openMidi(midi, file);
    smf::MidiEvent ev;
    size_t n = 0;
    while (smf::nextEvent(file, ev) == smf::ReadResult::Event) ++n;
    benchmark::DoNotOptimize(n);
  }
  report(state, midi.size(), kEvents);
}
BENCHMARK(BM_ReadMerged)->Arg(1)->Arg(16)->Arg(256)->Unit(benchmark::kMillisecond);

// The floor: one plain pass over the same bytes.
void BM_PlainPass(benchmark::State& state) {
  const auto& midi = song(16);
  for (auto _ : state) {
    uint32_t sum = 0;
    for (uint8_t b : midi) sum = sum * 31 + b;
    benchmark::DoNotOptimize(sum);
  }
  report(state, midi.size(), kEvents);
}
BENCHMARK(BM_PlainPass)->Unit(benchmark::kMillisecond);

}  // namespace
