// A rewrite killed at random moments: after every kill the file holds its
// old content or its new content, whole.
#include "kill.h"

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

#include "files.h"
#include "pattern.h"

#ifndef FILES_KILL_HELPER
#error "FILES_KILL_HELPER must name the helper program"
#endif

namespace files::testing {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using Bytes = std::vector<uint8_t>;

// Ten MiB of old content, so that a rewrite lasts long enough for random kills to land inside it.
constexpr size_t kOldSize = 10 * 1024 * 1024;
// Three bytes longer than the old content, so old and new differ in length as well as in pattern.
constexpr size_t kNewSize = kOldSize + 3;
constexpr int kKills = 200;

// Starts the helper and returns once it begins the rewrite, so that the
// kills fall on the rewrite and not on the start-up.
pid_t startHelper(const fs::path& target, const fs::path& second = {}, size_t newSize = kNewSize) {
  // These strings outlive the posix_spawn call, so the argv pointers into them stay valid.
  std::string path = target.string(), size = std::to_string(newSize), other = second.string();
  char helper[] = FILES_KILL_HELPER;
  char seed[] = "2";
  // Without a second file the fifth entry is null and ends argv early, so the helper gets three
  // arguments and calls replaceFile instead of replaceTogether.
  char* argv[] = {helper, path.data(), size.data(), seed, second.empty() ? nullptr : other.data(),
                  nullptr};
  // The helper's standard output becomes the write end of this pipe, and its first printed byte
  // tells the parent that the rewrite is starting.
  int ready[2];
  EXPECT_EQ(pipe(ready), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, ready[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, ready[0]);
  pid_t pid = -1;
  EXPECT_EQ(posix_spawn(&pid, helper, &actions, nullptr, argv, environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  ::close(ready[1]);
  char c;
  // Only one byte is needed: any output means the helper has reached the rewrite.
  EXPECT_EQ(::read(ready[0], &c, 1), 1) << "the helper ended before the rewrite";
  ::close(ready[0]);
  return pid;
}

// The middle of three undisturbed runs of the helper, in seconds; each
// must succeed.
template <class Reset, class Start>
double undisturbed(Reset reset, Start start) {
  std::vector<double> runs;
  for (int i = 0; i < 3; ++i) {
    reset();
    pid_t pid = start();
    auto began = Clock::now();
    int status = 0;
    waitpid(pid, &status, 0);
    runs.push_back(std::chrono::duration<double>(Clock::now() - began).count());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  // Sorting three timings and taking index 1 gives the median, so one slow or fast run does not
  // skew the kill window.
  std::sort(runs.begin(), runs.end());
  return runs[1];
}

TEST(Kill, ARewriteKilledAnywhereLeavesTheOldOrTheNewFile) {
  std::mt19937 random{std::random_device{}()};
  struct Folder {
    fs::path path;
    ~Folder() { fs::remove_all(path); }  // on a failed assertion too
  } folder{fs::temp_directory_path() / ("files_kill_" + std::to_string(random()))};
  const fs::path& dir = folder.path;
  fs::create_directories(dir);
  const fs::path target = dir / "SONG.FIL";
  // Seed 2 matches the seed startHelper passes, so next is exactly what an undisturbed helper
  // writes.
  const Bytes old = pattern(kOldSize, 1), next = pattern(kNewSize, 2);

  // How long an undisturbed rewrite takes.
  const double whole =
      undisturbed([&] { writeAll(target, old); }, [&] { return startHelper(target); });
  // The last undisturbed run left the new content, which shows that the helper works before any
  // kill.
  ASSERT_EQ(readAll(target), next);

  int before = 0, midWrite = 0, after = 0, finished = 0;
  // This starts false so that the first pass writes the old file; later passes skip rewriting ten
  // MiB when a kill already left it old.
  bool isOld = false;
  // The window runs 10% past the undisturbed time, so some kills arrive after the helper has
  // exited and are counted as finished.
  std::uniform_real_distribution<double> moment(0.0, whole * 1.1);
  for (int kill = 0; kill < kKills; ++kill) {
    if (!isOld) writeAll(target, old);
    pid_t pid = startHelper(target);
    ASSERT_GT(pid, 0);
    std::this_thread::sleep_for(std::chrono::duration<double>(moment(random)));
    ::kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);

    Bytes now = readAll(target);
    isOld = now == old;
    ASSERT_TRUE(isOld || now == next) << "kill " << kill << ": " << now.size() << " bytes";
    auto temps = tempFiles(dir);
    // A normal exit means the kill came too late; leftover .TMP files mean it hit the write;
    // otherwise old content means before the temporary file and new content means after the
    // rename.
    if (WIFEXITED(status))
      ++finished;
    else if (!temps.empty())
      ++midWrite;  // the new content was on its way
    else if (isOld)
      ++before;
    else
      ++after;
    // Leftover temporaries are removed so that the next kill is classified only by files it made
    // itself.
    for (const auto& t : temps) fs::remove(t);
  }
  std::printf(
      "%d kills during a rewrite of %zu bytes (%.0f ms undisturbed): %d before the temporary "
      "file, %d while it was written, %d after the rename, %d too late\n",
      kKills, kNewSize, whole * 1000, before, midWrite, after, finished);
  ::testing::Test::RecordProperty("killsMidWrite", midWrite);
  EXPECT_GT(midWrite, 0) << "no kill landed while the file was written";
}

// Two files changed together, killed at random moments: once the next job
// in the folder has recovered it, both are old or both new, and none of
// the suite's own files is left.
TEST(Kill, FilesChangedTogetherAreBothOldOrBothNewOnceRecovered) {
  constexpr size_t kSize = 1024 * 1024, kNew = kSize + 3;
  std::mt19937 random{std::random_device{}()};
  struct Folder {
    fs::path path;
    ~Folder() { fs::remove_all(path); }
  } folder{fs::temp_directory_path() / ("files_kill_together_" + std::to_string(random()))};
  const fs::path& dir = folder.path;
  fs::create_directories(dir);
  const fs::path song = dir / "SONG.FIL", index = dir / "PIANODIR.FIL";
  // The helper writes seed 2 to the first file and seed 3 to the second, which matches songNew and
  // indexNew.
  const Bytes songOld = pattern(kSize, 1), indexOld = pattern(kSize, 11);
  const Bytes songNew = pattern(kNew, 2), indexNew = pattern(kNew, 3);
  auto reset = [&] {
    writeAll(song, songOld);
    writeAll(index, indexOld);
  };

  const double whole = undisturbed(reset, [&] { return startHelper(song, index, kNew); });
  ASSERT_EQ(readAll(song), songNew);

  int finished = 0, undone = 0, untouched = 0, done = 0;
  std::uniform_real_distribution<double> moment(0.0, whole * 1.1);
  for (int kill = 0; kill < kKills; ++kill) {
    reset();
    pid_t pid = startHelper(song, index, kNew);
    ASSERT_GT(pid, 0);
    std::this_thread::sleep_for(std::chrono::duration<double>(moment(random)));
    ::kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);

    // Recovery runs before the contents are compared, because a kill between the two renames
    // leaves the pair mixed until it is recovered.
    const Recovery r = recoverFolder(systemFiles(), dir.string(), ~uint64_t(0));
    ASSERT_TRUE(r.status.ok()) << "kill " << kill << ": " << r.status.path;
    const bool isOld = readAll(song) == songOld && readAll(index) == indexOld;
    const bool isNew = readAll(song) == songNew && readAll(index) == indexNew;
    ASSERT_TRUE(isOld || isNew) << "kill " << kill;
    size_t files = 0;
    // Exactly two regular files means that recovery removed every temporary and journal the killed
    // helper left.
    for (const auto& e : fs::directory_iterator(dir)) files += e.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 2u) << "kill " << kill << ": the suite's files stayed";
    // Without recovery notes there was nothing to repair; with notes, new content means recovery
    // finished the change and old content means it undid it.
    if (r.notes.empty())
      ++(isOld ? untouched : done);
    else
      ++(isNew ? finished : undone);
  }
  std::printf(
      "%d kills while two files of %zu bytes changed together (%.0f ms undisturbed): %d left "
      "both old, %d both new, %d a journal that the next job finished, %d one it undid\n",
      kKills, kNew, whole * 1000, untouched, done, finished, undone);
  EXPECT_GT(finished, 0) << "no kill landed between the two renames";
}

}  // namespace
}  // namespace files::testing
