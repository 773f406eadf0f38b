// Every command that changes files, run in-process over the system's files
// wrapped in FaultFiles that fail the Nth operation, for N = 1, 2, ... until
// the command gets through: after each run every file is as it was or as
// the complete run leaves it once the next command in the folder has
// recovered it, no temporary file is left, and a run that a fault hit does
// not exit 0 (unless all it missed was removing a temporary file).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "commands.h"
#include "demo_songs.h"
#include "fault_files.h"
#include "files.h"
#include "image_files.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using Snapshot = std::map<std::string, Bytes>;
using Command = int (*)(cli::Args, const files::FileOps&);

void writeFile(const fs::path& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

Snapshot folderNow(const fs::path& dir) {
  Snapshot files;
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    // A disk image by the files it holds: their entries' times follow the
    // clock of each run.
    if (name.ends_with(".IMG")) {
      files::ImageFiles image(files::systemFiles(), e.path().string());
      std::vector<std::string> names;
      files::Error error = 0;
      if (!image.load().ok() || !image.ops().listFolder(image.ops().ctx, "", names, error))
        files[name + "::?"] = {};
      for (const std::string& inside : names) {
        files::Block block;
        files::readWholeFile(image.ops(), inside, block);
        files[name + "::" + inside] = Bytes(block.bytes().begin(), block.bytes().end());
      }
      continue;
    }
    std::ifstream in(e.path(), std::ios::binary);
    files[name] = Bytes(std::istreambuf_iterator<char>(in), {});
  }
  return files;
}

// The commands print as they go; the table would drown the test's output.
class Quiet {
 public:
  Quiet() {
    std::fflush(stdout);
    std::fflush(stderr);
    out_ = dup(1);
    err_ = dup(2);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    close(null);
  }
  ~Quiet() {
    std::fflush(stdout);
    std::fflush(stderr);
    dup2(out_, 1);
    dup2(err_, 2);
    close(out_);
    close(err_);
  }

 private:
  int out_, err_;
};

class CommandFaults : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::path(::testing::TempDir()) / ("eseq-faults-" + std::to_string(getpid()));
  }
  void TearDown() override { fs::remove_all(dir_); }

  // A disk: A.FIL and C.FIL indexed, D.FIL a song outside the index, a
  // text; and for decode, L.FIL, a song whose MIDI file is longer than the
  // buffer that decode writes it from (kept off the other disks, whose
  // commands would scan it for nothing).
  void makeDisk(bool withLongSong) {
    static const Bytes kLong = demo::largeEseqSong(size_t(3) << 19);
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    const auto songs = demo::eseqSongs();
    writeFile(dir_ / "A.FIL", songs[0].bytes);
    writeFile(dir_ / "C.FIL", songs[1 % songs.size()].bytes);
    run(cli::runIndex, {"create"}, files::systemFiles(), true);
    writeFile(dir_ / "D.FIL", songs[0].bytes);
    writeFile(dir_ / "N.TXT", Bytes{'n'});
    if (withLongSong) writeFile(dir_ / "L.FIL", kLong);
    // MIDI files for encode, and a blank disk image it writes into.
    const auto midi = demo::midiFiles();
    writeFile(dir_ / "x.mid", midi[0].bytes);
    writeFile(dir_ / "y.mid", midi[1 % midi.size()].bytes);
    files::ImageFiles image(files::systemFiles(), (dir_ / "D.IMG").string());
    image.makeNew(files::fat12::Size::k720K, "", 1);
    image.save();
  }

  // Arguments: "@X" is the file X of the disk, "@" the disk's folder.
  int run(Command command, std::vector<std::string> args, const files::FileOps& ops,
          bool index = false) {
    if (index) args.insert(args.begin(), "@");
    for (auto& a : args)
      if (!a.empty() && a[0] == '@') a = (dir_ / a.substr(1)).string();
    std::vector<std::string_view> views(args.begin(), args.end());
    Quiet quiet;
    return command(views, ops);
  }

  fs::path dir_;
};

TEST_F(CommandFaults, EveryFailureLeavesTheFilesOldOrNew) {
  const struct {
    const char* name;
    Command command;
    std::vector<std::string> args;
    bool index = false;
    // A batch into a folder keeps the songs written before a failure: new
    // songs may stand with the index as it was.
    bool songsFirst = false;
  } cases[] = {
      {"song edit of an indexed song", cli::runSong, {"@A.FIL", "--title1", "NEW TITLE"}},
      {"song edit outside the index", cli::runSong, {"@D.FIL", "--comment", "X", "--type", "lr"}},
      {"rename of an indexed song", cli::runRename, {"@A.FIL", "B.FIL"}},
      {"rename of a plain song", cli::runRename, {"@D.FIL", "E.FIL"}},
      {"index add", cli::runIndex, {"add", "D.FIL"}, true},
      {"index remove", cli::runIndex, {"remove", "C.FIL"}, true},
      {"index rebuild", cli::runIndex, {"rebuild"}, true},
      {"index create", cli::runIndex, {"create"}, true},
      {"index title", cli::runIndex, {"title", "DISK"}, true},
      {"index move", cli::runIndex, {"move", "C.FIL", "--first"}, true},
      {"index delete", cli::runIndex, {"delete"}, true},
      {"touch", cli::runTouch, {"@A.FIL", "--time", "2000-01-01 00:00:00"}},
      {"velocity", cli::runVelocity, {"@A.FIL", "--min", "20", "--max", "90"}},
      {"encode into the folder, indexed",
       cli::runEncode,
       {"-o", "@", "--index", "@x.mid", "@y.mid"},
       false,
       true},
      {"encode into an image, indexed",
       cli::runEncode,
       {"-o", "@D.IMG", "--index", "@x.mid", "@y.mid"}},
      {"decode", cli::runDecode, {"@A.FIL", "-o", "@A.MID"}},
      {"decode of a long song", cli::runDecode, {"@L.FIL", "-o", "@L.MID"}},
      {"decode of a long song replacing a file", cli::runDecode, {"@L.FIL", "-o", "@N.TXT", "-f"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const bool decode = c.command == cli::runDecode;
    makeDisk(decode);
    const Snapshot before = folderNow(dir_);
    ASSERT_EQ(run(c.command, c.args, files::systemFiles(), c.index), 0);
    const Snapshot after = folderNow(dir_);
    for (uint64_t n = 1;; ++n) {
      SCOPED_TRACE("failing file operation " + std::to_string(n));
      ASSERT_LT(n, 500u);
      makeDisk(decode);
      files::FaultFiles faults(files::systemFiles());
      faults.failAt = n;
      faults.record = true;
      const int rc = run(c.command, c.args, faults.ops(), c.index);
      // What is left, the next command in the folder finishes or takes back.
      EXPECT_TRUE(
          files::recoverFolder(files::systemFiles(), dir_.string(), ~uint64_t(0)).status.ok());
      const Snapshot now = folderNow(dir_);
      auto songsOnly = [&] {
        for (const auto& [name, bytes] : before)
          if (!now.contains(name)) return false;
        for (const auto& [name, bytes] : now)
          if (!(after.contains(name) && after.at(name) == bytes) &&
              !(before.contains(name) && before.at(name) == bytes))
            return false;
        return true;
      };
      EXPECT_TRUE(now == before || now == after || (c.songsFirst && songsOnly()));
      for (const auto& [name, bytes] : now) EXPECT_EQ(name.find(".TMP"), std::string::npos);
      if (faults.injected == 0) {
        EXPECT_EQ(rc, 0);
        EXPECT_EQ(now, after);
        break;
      }
      // Only a temporary file that could not be removed goes unreported.
      if (rc == 0) {
        const std::string& failed = faults.log[n - 1];
        EXPECT_TRUE(failed.rfind("remove ", 0) == 0 && failed.find(".TMP") != std::string::npos)
            << failed;
        continue;
      }
      EXPECT_NE(rc, 0);
    }
  }
}

}  // namespace
