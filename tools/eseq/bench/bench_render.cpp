// eseq render's synthesis of a piano song (the generated song of chords
// and pedal), into a WAV file held in memory, beside the floor of building
// its schedule. "realtime" is the seconds of song rendered per second.
#include <benchmark/benchmark.h>

#include <string>

#include "demo_songs.h"
#include "memory_files.h"
#include "player.h"
#include "render.h"

namespace {

struct PianoSong {
  std::vector<uint8_t> bytes = demo::largeEseqSong(8 << 10);
  decodora::PlaySchedule schedule;
  PianoSong() { decodora::buildSchedule(bytes, schedule); }
};

const PianoSong& pianoSong() {
  static const PianoSong song;
  return song;
}

void BM_Schedule(benchmark::State& state) {
  const PianoSong& song = pianoSong();
  for (auto _ : state) {
    decodora::PlaySchedule s;
    benchmark::DoNotOptimize(decodora::buildSchedule(song.bytes, s));
  }
  state.SetBytesProcessed(int64_t(state.iterations() * song.bytes.size()));
}
BENCHMARK(BM_Schedule);

void BM_RenderWav(benchmark::State& state) {
  const PianoSong& song = pianoSong();
  const std::string font = render::defaultSoundFont();
  if (font.empty()) {
    state.SkipWithError(render::kNoSoundFont);
    return;
  }
  for (auto _ : state) {
    files::MemoryFiles disk;
    const files::FileOps ops = disk.ops();  // the output keeps a reference to it
    files::OutputFile out(ops, "SONG.WAV", false);
    if (!render::renderWav(song.schedule, font, out).ok()) state.SkipWithError("render failed");
  }
  const double songSeconds = double(song.schedule.lengthUs + render::kReleaseUs) / 1e6;
  state.counters["song_s"] = songSeconds;
  state.counters["realtime"] =
      benchmark::Counter(songSeconds * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RenderWav)->Unit(benchmark::kMillisecond);

}  // namespace
