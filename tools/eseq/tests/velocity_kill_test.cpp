// `eseq velocity --min --max` on a song of 3 MB, killed at random moments:
// after every kill the song is the old one or the new one, whole. 3 MB is
// large enough that the rewrite takes a good share of the run and many kills
// land in it, and small enough that 200 rounds stay short under ASan.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "demo_songs.h"
#include "kill.h"

#ifndef ESEQ_TOOL
#error "ESEQ_TOOL must name the eseq program"
#endif

namespace {

namespace fs = std::filesystem;
using files::testing::readAll;
using files::testing::tempFiles;
using files::testing::writeAll;
using Clock = std::chrono::steady_clock;

constexpr int kKills = 200;

pid_t startVelocity(const fs::path& song) {
  std::string path = song.string();
  char tool[] = ESEQ_TOOL, command[] = "velocity", min[] = "--min", lo[] = "20", max[] = "--max",
       hi[] = "90";
  char* argv[] = {tool, command, path.data(), min, lo, max, hi, nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  EXPECT_EQ(posix_spawn(&pid, tool, &actions, nullptr, argv, environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

TEST(VelocityKill, ASaveKilledAnywhereLeavesTheOldOrTheNewSong) {
  std::mt19937 random{std::random_device{}()};
  struct Folder {
    fs::path path;
    ~Folder() { fs::remove_all(path); }
  } folder{fs::temp_directory_path() / ("eseq_velocity_kill_" + std::to_string(getpid()))};
  fs::create_directories(folder.path);
  const fs::path song = folder.path / "BIG.FIL";
  const std::vector<uint8_t> old = demo::largeEseqSong(3 * 1024 * 1024);

  // The new content, and how long an undisturbed save takes.
  std::vector<double> runs;
  for (int i = 0; i < 3; ++i) {
    writeAll(song, old);
    auto start = Clock::now();
    pid_t pid = startVelocity(song);
    int status = 0;
    waitpid(pid, &status, 0);
    runs.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  const std::vector<uint8_t> next = readAll(song);
  ASSERT_EQ(next.size(), old.size());
  ASSERT_NE(next, old);
  std::sort(runs.begin(), runs.end());

  int oldKept = 0, newWhole = 0;
  std::uniform_real_distribution<double> moment(0.0, runs[1] * 1.1);
  bool isOld = false;
  for (int kill = 0; kill < kKills; ++kill) {
    if (!isOld) writeAll(song, old);
    pid_t pid = startVelocity(song);
    ASSERT_GT(pid, 0);
    std::this_thread::sleep_for(std::chrono::duration<double>(moment(random)));
    ::kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    const std::vector<uint8_t> now = readAll(song);
    isOld = now == old;
    ASSERT_TRUE(isOld || now == next) << "kill " << kill << ": " << now.size() << " bytes";
    (isOld ? oldKept : newWhole)++;
    for (const auto& t : tempFiles(folder.path)) fs::remove(t);
  }
  std::printf("%d kills of a save of %zu bytes (%.0f ms undisturbed): %d old, %d new\n", kKills,
              old.size(), runs[1] * 1000, oldKept, newWhole);
}

}  // namespace
