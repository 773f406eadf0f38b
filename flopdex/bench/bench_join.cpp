// The join of a folder listing with the index: 64 files, 60 entries, the
// rows and their column texts, beside a plain copy of the image as a floor.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "diskindex.h"
#include "memory_files.h"
#include "songlist.h"

namespace {

flopdex::DiskIndex g_image;

struct Fixture {
  files::MemoryFiles disk;
  files::FileOps ops;
  flopdex::IndexHost host;
  std::vector<flopdex::ScannedFile> scan;

  Fixture() {
    flopdex::newIndex(g_image);
    for (size_t i = 0; i < flopdex::kSlotCount; ++i) {
      uint8_t* slot = g_image.slot(i);
      std::string name = "SONG" + std::to_string(i) + ".FIL";
      flopdex::textToShortName(name, std::span<uint8_t, flopdex::kShortNameSize>(slot, 11),
                               flopdex::plainText());
      std::memcpy(slot + 0x30, "A TITLE LINE    ANOTHER LINE    ", 32);
      eseq::SongEntry(slot).setSongTicks(uint32_t(45000 + i));
    }
    g_image.setSongCounter(61);
    // 63 files: 59 of the songs (one is missing), three others, the index.
    scan.push_back({"PIANODIR.FIL", 6144, 0});
    for (size_t i = 1; i < flopdex::kSlotCount; ++i)
      scan.push_back({"song" + std::to_string(i) + ".fil", 1000, i});
    for (const char* n : {"NOTES.TXT", "README", "NEW.FIL", "OTHER.FIL"})
      scan.push_back({n, 10, 0});
    disk.put(flopdex::kIndexFileName, {g_image.bytes.begin(), g_image.bytes.end()});
    ops = disk.ops();
    host.text = flopdex::plainText();
    host.files = &ops;
  }
};

// texts 1: also every column text of every row, as the list draws them.
void BM_JoinRows(benchmark::State& state) {
  const bool texts = state.range(0) != 0;
  Fixture f;
  flopdex::DiskIndex index;
  std::vector<flopdex::Row> rows;
  for (auto _ : state) {
    flopdex::joinRows(f.scan, index, f.host, rows);
    benchmark::DoNotOptimize(rows.data());
    if (!texts) continue;
    size_t n = 0;
    for (const auto& r : rows)
      for (int c = flopdex::ColTitle; c <= flopdex::ColDuration; ++c)
        n += flopdex::columnText(index, r.entryRef, c).size();
    benchmark::DoNotOptimize(n);
  }
  state.counters["rows"] = double(rows.size());
}
BENCHMARK(BM_JoinRows)->ArgName("texts")->Arg(0)->Arg(1);

// The floor: reading the image alone.
void BM_CopyImage(benchmark::State& state) {
  Fixture f;
  flopdex::DiskIndex index;
  for (auto _ : state) {
    size_t got = 0;
    files::readFileStart(f.ops, flopdex::kIndexFileName, index.bytes.data(), flopdex::kIndexSize,
                         got);
    benchmark::DoNotOptimize(index.bytes.data());
  }
}
BENCHMARK(BM_CopyImage);

}  // namespace
