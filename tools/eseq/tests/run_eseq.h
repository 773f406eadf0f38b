// Runs the eseq program built beside the tests (ESEQ_TOOL, set by the test
// target) through the shell, for the tests of its subcommands.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#ifndef ESEQ_TOOL
#error "ESEQ_TOOL must name the eseq program: target_compile_definitions(... ESEQ_TOOL=...)"
#endif

namespace cli::testing {

// Its exit code (-1 when it did not exit), and its output (stdout then
// stderr) in out. env: variable assignments put before the command, or "".
inline int runEseq(const std::string& args, std::string& out, const std::string& env = {}) {
  std::string cmd = env + (env.empty() ? "" : " ") + ESEQ_TOOL + " " + args + " 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  out.clear();
  if (!p) return -1;
  char buf[256];
  while (size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
  int status = pclose(p);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// An empty folder of the test's own in the temporary folder, removed with
// all it holds when the test ends (read-only files and folders included).
class ScratchFolder {
 public:
  explicit ScratchFolder(const std::string& prefix)
      : path(::testing::TempDir() + prefix + "-" + std::to_string(getpid()) + "-" +
             std::to_string(count()++) + "/") {
    std::system(("rm -rf '" + path + "' && mkdir -p '" + path + "'").c_str());
  }
  ~ScratchFolder() { std::system(("chmod -R u+w '" + path + "'; rm -rf '" + path + "'").c_str()); }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::string path;  // ends in '/'

 private:
  static int& count() {
    static int n = 0;
    return n;
  }
};

// After the last test of the program: nothing in the temporary folder that
// bears this process's id ("NAME-PID" or "NAME-PID-N") is left behind.
class NothingLeftBehind : public ::testing::Environment {
 public:
  void TearDown() override {
    const std::string pid = "-" + std::to_string(getpid());
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(::testing::TempDir(), ec)) {
      const std::string name = entry.path().filename().string();
      const bool ours = name.find(pid + "-") != std::string::npos ||
                        (name.size() >= pid.size() && name.ends_with(pid));
      EXPECT_FALSE(ours) << entry.path() << " is left in the temporary folder";
    }
  }
};

inline ::testing::Environment* const kNothingLeftBehind =
    ::testing::AddGlobalTestEnvironment(new NothingLeftBehind);

}  // namespace cli::testing
