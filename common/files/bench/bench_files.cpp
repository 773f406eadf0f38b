// The cost of an atomic rewrite of a 10 MB file beside a plain write over
// it (with and without flushing it to disk), and of a whole read beside a
// plain read into a growing vector. And what a change of a song disk's
// folder adds: its lock with the look for a journal, and a song with its
// index changed together (the journal and the copies of the old content)
// beside the two rewritten one after the other.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "files.h"

namespace {

namespace fs = std::filesystem;

constexpr size_t kSize = 10 * 1024 * 1024;

struct Fixture {
  fs::path dir = fs::temp_directory_path() / ("bench_files_" + std::to_string(getpid()));
  std::string path = (dir / "SONG.FIL").string();
  std::vector<uint8_t> bytes = std::vector<uint8_t>(kSize, 0x5A);
  Fixture() {
    fs::create_directories(dir);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  ~Fixture() { fs::remove_all(dir); }
};

// Truncates the file and writes over it: what an in-place rewrite costs.
void BM_PlainWrite(benchmark::State& state) {
  Fixture fx;
  for (auto _ : state) {
    std::FILE* f = std::fopen(fx.path.c_str(), "wb");
    std::fwrite(fx.bytes.data(), 1, fx.bytes.size(), f);
    std::fclose(f);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kSize));
}
BENCHMARK(BM_PlainWrite)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same with the data flushed to disk before the close.
void BM_PlainWriteFsync(benchmark::State& state) {
  Fixture fx;
  for (auto _ : state) {
    int fd = ::open(fx.path.c_str(), O_WRONLY | O_TRUNC);
    benchmark::DoNotOptimize(::write(fd, fx.bytes.data(), fx.bytes.size()));
    ::fsync(fd);
    ::close(fd);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kSize));
}
BENCHMARK(BM_PlainWriteFsync)->Unit(benchmark::kMillisecond)->UseRealTime();

// Temporary file, write, fsync, permissions, rename, fsync of the folder.
void BM_ReplaceFile(benchmark::State& state) {
  Fixture fx;
  for (auto _ : state) {
    if (!files::replaceFile(files::systemFiles(), fx.path, fx.bytes).ok())
      state.SkipWithError("replaceFile failed");
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kSize));
}
BENCHMARK(BM_ReplaceFile)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor of a whole read: 64 KB reads appended to a vector.
void BM_PlainRead(benchmark::State& state) {
  Fixture fx;
  for (auto _ : state) {
    std::vector<uint8_t> out;
    std::FILE* f = std::fopen(fx.path.c_str(), "rb");
    uint8_t buf[65536];
    while (size_t n = std::fread(buf, 1, sizeof buf, f)) out.insert(out.end(), buf, buf + n);
    std::fclose(f);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kSize));
}
BENCHMARK(BM_PlainRead)->Unit(benchmark::kMillisecond)->UseRealTime();

// One read into a block of the file's size.
void BM_ReadWholeFile(benchmark::State& state) {
  Fixture fx;
  for (auto _ : state) {
    files::Block block;
    if (!files::readWholeFile(files::systemFiles(), fx.path, block).ok())
      state.SkipWithError("readWholeFile failed");
    benchmark::DoNotOptimize(block.data.get());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kSize));
}
BENCHMARK(BM_ReadWholeFile)->Unit(benchmark::kMillisecond)->UseRealTime();

// A song disk's folder: 60 songs of 20 KB and the index.
struct DiskFixture {
  fs::path dir = fs::temp_directory_path() / ("bench_disk_" + std::to_string(getpid()));
  std::vector<uint8_t> song = std::vector<uint8_t>(20 * 1024, 0x11);
  std::vector<uint8_t> index = std::vector<uint8_t>(6144, 0x22);
  DiskFixture() {
    fs::create_directories(dir);
    for (int i = 0; i < 60; ++i) write("S" + std::to_string(i) + ".FIL", song);
    write("PIANODIR.FIL", index);
  }
  ~DiskFixture() { fs::remove_all(dir); }
  void write(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::FILE* f = std::fopen((dir / name).c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
};

// The folder's lock taken and let go, with the recovery's look at the folder.
void BM_LockAndRecover(benchmark::State& state) {
  DiskFixture fx;
  const files::FileOps& ops = files::systemFiles();
  for (auto _ : state) {
    files::FolderLock lock;
    benchmark::DoNotOptimize(files::beginFolderChange(ops, fx.dir.string(), lock).status);
  }
}
BENCHMARK(BM_LockAndRecover)->Unit(benchmark::kMicrosecond)->UseRealTime();

// A song and its index changed as one, through the journal.
void BM_SongWithItsIndex(benchmark::State& state) {
  DiskFixture fx;
  const files::FileOps& ops = files::systemFiles();
  const files::Change changes[] = {
      {files::ChangeKind::Replace, (fx.dir / "S0.FIL").string(), fx.song},
      {files::ChangeKind::Replace, (fx.dir / "PIANODIR.FIL").string(), fx.index}};
  for (auto _ : state) benchmark::DoNotOptimize(files::replaceTogether(ops, changes).error);
}
BENCHMARK(BM_SongWithItsIndex)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same two files rewritten one after the other, each atomically.
void BM_SongThenIndex(benchmark::State& state) {
  DiskFixture fx;
  const files::FileOps& ops = files::systemFiles();
  for (auto _ : state) {
    benchmark::DoNotOptimize(files::replaceFile(ops, (fx.dir / "S0.FIL").string(), fx.song).error);
    benchmark::DoNotOptimize(
        files::replaceFile(ops, (fx.dir / "PIANODIR.FIL").string(), fx.index).error);
  }
}
BENCHMARK(BM_SongThenIndex)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
