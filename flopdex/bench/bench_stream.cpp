// The song stream passes over a 64 KB song of notes, pedal changes and
// split waits (as a converted song looks before and after Song Properties),
// beside a plain pass over the same bytes and a plain copy as floors.
#include <benchmark/benchmark.h>

#include <cstring>
#include <numeric>
#include <vector>

#include "eseq.h"
#include "stream.h"

namespace {

struct Song {
  std::vector<uint8_t> bytes;  // header and stream
  size_t records = 0;
  size_t capacity = 0;
};

// F1 00, a lead-in, then rounds of: note on, two ShortWaits, pedal, a
// LongWait, note off, ShortWait; a tail and the end mark.
Song makeSong(size_t streamBytes) {
  Song s;
  auto h = eseq::newSongHeader();
  s.bytes.assign(h.begin(), h.end());
  auto put = [&](std::initializer_list<uint8_t> rec) {
    s.bytes.insert(s.bytes.end(), rec);
    ++s.records;
  };
  put({0xF1, 0x00});
  put({0xF4, 0x6C, 0x05});
  for (uint8_t n = 0; s.bytes.size() < eseq::kHeaderSize + streamBytes; ++n) {
    put({0x90, uint8_t(0x30 + n % 40), 0x40});
    put({0xF3, 0x20});
    put({0xF3, 0x30});
    put({0xB0, 0x40, uint8_t(n & 1 ? 0x7F : 0x00)});
    put({0xF4, 0x10, 0x02});
    put({0x80, uint8_t(0x30 + n % 40), 0x00});
    put({0xF3, 0x05});
  }
  put({0xF4, 0x5A, 0x0B});
  put({0xF2});
  eseq::EseqHeader hdr(s.bytes.data());
  hdr.setFileLength(uint32_t(s.bytes.size()));
  hdr.setEventLength(uint32_t(s.bytes.size() - eseq::kHeaderSize));
  s.capacity = flopdex::compactCapacity(s.bytes);
  return s;
}

const Song& song() {
  static const Song s = makeSong(64 * 1024);
  return s;
}

void count(benchmark::State& state, const Song& s) {
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(s.bytes.size()));
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(s.records));
}

void BM_PlainPass(benchmark::State& state) {
  const Song& s = song();
  for (auto _ : state) {
    unsigned sum = std::accumulate(s.bytes.begin(), s.bytes.end(), 0u);
    benchmark::DoNotOptimize(sum);
  }
  count(state, s);
}
BENCHMARK(BM_PlainPass);

void BM_PlainCopy(benchmark::State& state) {
  const Song& s = song();
  std::vector<uint8_t> block(s.capacity);
  for (auto _ : state) {
    std::memcpy(block.data(), s.bytes.data(), s.bytes.size());
    benchmark::ClobberMemory();
  }
  count(state, s);
}
BENCHMARK(BM_PlainCopy);

void BM_ScanEvents(benchmark::State& state) {
  const Song& s = song();
  for (auto _ : state) benchmark::DoNotOptimize(flopdex::scanEvents(s.bytes));
  count(state, s);
}
BENCHMARK(BM_ScanEvents);

void BM_CompactCapacity(benchmark::State& state) {
  const Song& s = song();
  for (auto _ : state) benchmark::DoNotOptimize(flopdex::compactCapacity(s.bytes));
  count(state, s);
}
BENCHMARK(BM_CompactCapacity);

// A fresh copy of the song each round (the copy is the PlainCopy floor).
void BM_CompactEvents(benchmark::State& state) {
  const Song& s = song();
  std::vector<uint8_t> block(s.capacity);
  for (auto _ : state) {
    std::memcpy(block.data(), s.bytes.data(), s.bytes.size());
    benchmark::DoNotOptimize(flopdex::compactEvents(block));
  }
  count(state, s);
}
BENCHMARK(BM_CompactEvents);

}  // namespace
