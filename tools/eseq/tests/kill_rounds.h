// The kill tests of the eseq program: a command started again and again
// and killed at a random moment of its run; after every kill the file it
// changes must be the old one or the one an undisturbed run makes, whole.
#pragma once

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

#include "kill.h"

#ifndef ESEQ_TOOL
#error "ESEQ_TOOL must name the eseq program"
#endif

namespace cli::testing {

inline pid_t startEseq(const std::vector<std::string>& args) {
  std::vector<std::string> all = {ESEQ_TOOL};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  EXPECT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

using Same = bool (*)(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b);
inline bool sameBytes(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  return a == b;
}

// `kills` runs of eseq with args, each killed at a random moment within an
// undisturbed run's time, `file` put back to `old` before each run that
// changed it. Prints how many kills left the old file and how many the new.
// `same` tells two contents apart (a disk image's times differ from run to
// run).
inline void killAnywhere(const std::vector<std::string>& args, const std::filesystem::path& file,
                         const std::vector<uint8_t>& old, int kills, Same same = sameBytes) {
  using Clock = std::chrono::steady_clock;
  namespace fs = std::filesystem;
  std::mt19937 random{std::random_device{}()};

  // The new content, and how long an undisturbed run takes.
  std::vector<double> runs;
  for (int i = 0; i < 3; ++i) {
    files::testing::writeAll(file, old);
    const auto start = Clock::now();
    const pid_t pid = startEseq(args);
    int status = 0;
    waitpid(pid, &status, 0);
    runs.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  const std::vector<uint8_t> next = files::testing::readAll(file);
  ASSERT_EQ(next.size(), old.size());
  ASSERT_FALSE(same(next, old));
  std::sort(runs.begin(), runs.end());

  int oldKept = 0, newWhole = 0;
  std::uniform_real_distribution<double> moment(0.0, runs[1] * 1.1);
  bool isOld = false;
  for (int kill = 0; kill < kills; ++kill) {
    if (!isOld) files::testing::writeAll(file, old);
    const pid_t pid = startEseq(args);
    ASSERT_GT(pid, 0);
    std::this_thread::sleep_for(std::chrono::duration<double>(moment(random)));
    ::kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    const std::vector<uint8_t> now = files::testing::readAll(file);
    isOld = now == old;
    ASSERT_TRUE(isOld || same(now, next)) << "kill " << kill << ": " << now.size() << " bytes";
    (isOld ? oldKept : newWhole)++;
    for (const auto& t : files::testing::tempFiles(file.parent_path())) fs::remove(t);
  }
  std::printf("%d kills of a rewrite of %zu bytes (%.0f ms undisturbed): %d old, %d new\n", kills,
              old.size(), runs[1] * 1000, oldKept, newWhole);
}

}  // namespace cli::testing
