// `eseq decode` of an 11 MB song file, file to file as the tool runs it,
// beside the floor: the same file read whole and written whole as the
// tool writes (a temporary file, flushed, then renamed). Costs per byte of
// the song.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

#include "commands.h"
#include "demo_songs.h"
#include "files.h"

namespace {

namespace fs = std::filesystem;

struct SongFile {
  std::string song, out;
  size_t size = 0;
  SongFile() {
    const fs::path dir = fs::temp_directory_path() / ("bench-decode-" + std::to_string(getpid()));
    fs::create_directories(dir);
    song = (dir / "BIG.FIL").string();
    out = (dir / "BIG.MID").string();
    const auto bytes = demo::largeEseqSong(11 << 20);
    size = bytes.size();
    if (!files::createFile(files::systemFiles(), song, bytes, true).ok())
      std::fprintf(stderr, "%s: cannot be written\n", song.c_str());
  }
  ~SongFile() { fs::remove_all(fs::path(song).parent_path()); }
};

const SongFile& songFile() {
  static const SongFile file;
  return file;
}

void BM_CopyFile(benchmark::State& state) {
  const SongFile& f = songFile();
  for (auto _ : state) {
    files::Block block;
    if (!files::readWholeFile(files::systemFiles(), f.song, block).ok() ||
        !files::createFile(files::systemFiles(), f.out, block.bytes(), true).ok())
      state.SkipWithError("copy failed");
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.size));
}
BENCHMARK(BM_CopyFile)->Unit(benchmark::kMillisecond);

// The subcommand names the file it wrote on standard output; here that
// line goes nowhere, so that only the report is seen.
int runQuietly(cli::Args args) {
  std::fflush(stdout);
  const int saved = dup(1);
  const int null = open("/dev/null", O_WRONLY);
  dup2(null, 1);
  const int code = cli::runDecode(args, files::systemFiles());
  std::fflush(stdout);
  dup2(saved, 1);
  close(null);
  close(saved);
  return code;
}

void BM_DecodeFile(benchmark::State& state) {
  const SongFile& f = songFile();
  const std::string_view args[] = {f.song, "-o", f.out, "--force"};
  for (auto _ : state)
    if (runQuietly(args) != 0) state.SkipWithError("decode failed");
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.size));
}
BENCHMARK(BM_DecodeFile)->Unit(benchmark::kMillisecond);

}  // namespace
