// eseq pack as the tool runs it, in-process: a folder of MIDI files
// converted, planned onto disks and written as one stick file; and the
// plan alone for a large collection.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "demo_songs.h"
#include "files.h"
#include "packplan.h"
#include "run_quietly.h"

namespace {

namespace fs = std::filesystem;

// 200 MIDI files of two tracks, 3,000 to 12,000 events each.
struct Collection {
  fs::path dir;
  std::string midi, stick;
  Collection() {
    dir = fs::temp_directory_path() / ("bench-pack-" + std::to_string(getpid()));
    fs::create_directories(dir / "midi");
    midi = (dir / "midi").string();
    stick = (dir / "stick.bin").string();
    bool ok = true;
    for (unsigned i = 0; i < 200; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "song%04u.mid", i);
      ok = ok && files::createFile(files::systemFiles(), (dir / "midi" / name).string(),
                                   demo::manyTrackMidi(2, 3000 + i * 45), true)
                     .ok();
    }
    if (!ok) std::fprintf(stderr, "%s: the collection could not be made\n", midi.c_str());
  }
  ~Collection() { fs::remove_all(dir); }
};

const Collection& collection() {
  static const Collection c;
  return c;
}

void BM_PackFolderToStick(benchmark::State& state) {
  const Collection& c = collection();
  for (auto _ : state) {
    const std::string_view args[] = {c.midi, "--stick", c.stick, "-f"};
    if (bench::runQuietly(cli::runPack, args) != 0) state.SkipWithError("pack failed");
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * 200);
}
BENCHMARK(BM_PackFolderToStick)->Unit(benchmark::kMillisecond);

void BM_PlanDisks(benchmark::State& state) {
  std::vector<uint64_t> sizes;
  for (size_t i = 0; i < size_t(state.range(0)); ++i) sizes.push_back(20000 + (i * 7919) % 80000);
  const flopdex::DiskRoom room = flopdex::roomOf(files::fat12::Size::k1440K);
  for (auto _ : state) benchmark::DoNotOptimize(flopdex::planDisks(sizes, room));
  state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_PlanDisks)->Arg(2000)->Unit(benchmark::kMicrosecond);

}  // namespace
