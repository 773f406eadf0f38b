// `eseq song ... --title1 T` as the tool runs it: a song saved with its
// index slot inside a full 1.44 MB image (the image read, changed in
// memory, written back whole) beside the same save in a folder (the song
// and PIANODIR.FIL each through a temporary file), and the floor of the
// image's way: the image read whole and replaced, nothing else.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "commands.h"
#include "demo_songs.h"
#include "files.h"
#include "image_files.h"

namespace {

namespace fs = std::filesystem;

// Standard output goes nowhere while a command runs: only the report is seen.
int runQuietly(int (*command)(cli::Args, const files::FileOps&), cli::Args args) {
  std::fflush(stdout);
  const int saved = dup(1);
  const int null = open("/dev/null", O_WRONLY);
  dup2(null, 1);
  const int code = command(args, files::systemFiles());
  std::fflush(stdout);
  dup2(saved, 1);
  close(null);
  close(saved);
  return code;
}

// A folder "disk" with the demo songs and their index, and D.IMG holding
// the same files and one more that fills the image to its last cluster.
struct Disks {
  fs::path dir;
  std::string folderSong, image, imageSong;
  Disks() {
    dir = fs::temp_directory_path() / ("bench-image-" + std::to_string(getpid()));
    fs::create_directories(dir / "disk");
    const files::FileOps& ops = files::systemFiles();
    folderSong = (dir / "disk" / "WALTZ.FIL").string();
    image = (dir / "D.IMG").string();
    imageSong = image + "::WALTZ.FIL";
    files::ImageFiles disk(ops, image);
    disk.makeNew(files::fat12::Size::k1440K, "BENCH", 1);
    bool ok = disk.save(true).ok() && disk.load().ok();
    for (const auto& song : demo::eseqSongs())
      ok = ok &&
           files::createFile(ops, (dir / "disk" / song.name).string(), song.bytes, true).ok() &&
           files::createFile(disk.ops(), song.name, song.bytes, true).ok();
    ok = ok && disk.save().ok();
    const std::string folder = (dir / "disk").string();
    const std::string_view index[] = {folder, "create"}, imageIndex[] = {image, "create"};
    ok = ok && runQuietly(cli::runIndex, index) == 0 && runQuietly(cli::runIndex, imageIndex) == 0;
    ok = ok && disk.load().ok();
    const std::vector<uint8_t> fill(size_t(disk.volume().freeBytes()), 0x5A);
    ok = ok && files::createFile(disk.ops(), "FILL.BIN", fill, true).ok() && disk.save().ok() &&
         disk.volume().freeBytes() == 0;
    if (!ok) std::fprintf(stderr, "%s: the disks could not be made\n", dir.string().c_str());
  }
  ~Disks() { fs::remove_all(dir); }
};

const Disks& disks() {
  static const Disks d;
  return d;
}

// Two titles in turn, so that every save changes the song.
void save(benchmark::State& state, const std::string& song) {
  const char* titles[] = {"Nocturne", "Berceuse"};
  size_t i = 0;
  for (auto _ : state) {
    const std::string_view args[] = {song, "--title1", titles[i++ & 1]};
    if (runQuietly(cli::runSong, args) != 0) state.SkipWithError("song save failed");
  }
}

void BM_SongSaveInFolder(benchmark::State& state) { save(state, disks().folderSong); }
BENCHMARK(BM_SongSaveInFolder)->Unit(benchmark::kMicrosecond);

void BM_SongSaveInFullImage(benchmark::State& state) { save(state, disks().imageSong); }
BENCHMARK(BM_SongSaveInFullImage)->Unit(benchmark::kMicrosecond);

void BM_ImageReadAndReplace(benchmark::State& state) {
  const files::FileOps& ops = files::systemFiles();
  for (auto _ : state) {
    files::Block block;
    if (!files::readWholeFile(ops, disks().image, block).ok() ||
        !files::replaceFile(ops, disks().image, block.bytes()).ok())
      state.SkipWithError("image copy failed");
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * 1474560);
}
BENCHMARK(BM_ImageReadAndReplace)->Unit(benchmark::kMicrosecond);

}  // namespace
