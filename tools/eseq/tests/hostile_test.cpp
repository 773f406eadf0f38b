// Hostile files through every subcommand that reads a file, in-process over
// in-memory files: each run ends with 0 or 1 (2 is for usage, never for a
// file's content), a failure names the file on stderr and leaves every file
// as it was, and no temporary file stays behind.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "commands.h"
#include "demo_songs.h"
#include "hostile_files.h"
#include "memory_files.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Command = int (*)(cli::Args, const files::FileOps&);
using cli::testing::HostileFile;

// Standard error of the calls made while it lives, in a temporary file.
class CaptureStderr {
 public:
  CaptureStderr() : file_(std::tmpfile()) {
    std::fflush(stderr);
    saved_ = dup(2);
    dup2(fileno(file_), 2);
  }
  ~CaptureStderr() {
    restore();
    std::fclose(file_);
  }
  std::string text() {
    restore();
    std::string out;
    std::rewind(file_);
    char buf[512];
    while (size_t n = std::fread(buf, 1, sizeof buf, file_)) out.append(buf, n);
    return out;
  }

 private:
  void restore() {
    if (saved_ < 0) return;
    std::fflush(stderr);
    dup2(saved_, 2);
    close(saved_);
    saved_ = -1;
  }
  std::FILE* file_;
  int saved_ = -1;
};

// Standard output goes nowhere while it lives: the listings would drown the test's output.
class NoStdout {
 public:
  NoStdout() : null_(std::fopen("/dev/null", "w")) {
    std::fflush(stdout);
    saved_ = dup(1);
    dup2(fileno(null_), 1);
  }
  ~NoStdout() {
    std::fflush(stdout);
    dup2(saved_, 1);
    close(saved_);
    std::fclose(null_);
  }

 private:
  std::FILE* null_;
  int saved_;
};

std::map<std::string, Bytes> contents(const files::MemoryFiles& m) {
  std::map<std::string, Bytes> out;
  for (const auto& [path, file] : m.files) out[path] = file->bytes;
  return out;
}

struct Job {
  const char* what;
  Command command;
  std::vector<std::string> args;  // "@" is the disk's folder, "@X" its file X
};

// One folder "d" holding the files given; returns the exit code, and the
// folder as the run left it in `after`.
class HostileFiles : public ::testing::Test {
 protected:
  static files::MemoryFiles disk(const std::map<std::string, Bytes>& in) {
    files::MemoryFiles m;
    m.put("d", {}, files::Kind::Folder);
    for (const auto& [name, bytes] : in) m.put("d/" + name, bytes);
    return m;
  }

  static int run(files::MemoryFiles& m, const Job& r, std::string* err = nullptr) {
    std::vector<std::string> args = r.args;
    for (auto& a : args)
      if (!a.empty() && a[0] == '@') a = a.size() == 1 ? "d" : "d/" + a.substr(1);
    std::vector<std::string_view> views(args.begin(), args.end());
    NoStdout quiet;
    CaptureStderr capture;
    const files::FileOps ops = m.ops();
    const int rc = r.command(views, ops);
    if (err) *err = capture.text();
    return rc;
  }

  // Every run over every file, the hostile one put in the folder under each
  // of `names` beside `others`.
  void check(const std::vector<HostileFile>& hostile, const std::vector<std::string>& names,
             const std::map<std::string, Bytes>& others, const std::vector<Job>& runs) {
    for (const HostileFile& h : hostile) {
      for (const Job& r : runs) {
        SCOPED_TRACE(h.what + " through " + r.what);
        std::map<std::string, Bytes> in = others;
        for (const std::string& name : names) in[name] = h.bytes;
        files::MemoryFiles m = disk(in);
        const auto before = contents(m);
        std::string err;
        const auto start = std::chrono::steady_clock::now();
        const int rc = run(m, r, &err);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        if (took.count() > slowest_) {
          slowest_ = took.count();
          slowestCase_ = h.what + " through " + r.what;
        }
        ASSERT_TRUE(rc == 0 || rc == 1) << "exit " << rc << "\n" << err;
        for (const auto& [path, file] : m.files)
          EXPECT_EQ(path.find(".TMP"), std::string::npos) << path;
        EXPECT_EQ(m.openCount(), 0u);
        if (rc == 1) {
          // The hostile file, or the one the command names (a short index
          // reads as an empty one: "A.FIL: not in the index").
          bool named = false;
          for (const std::string& name : names) named |= err.find(name) != std::string::npos;
          for (const std::string& arg : r.args)
            if (arg.find(".FIL") != std::string::npos)
              named |= err.find(arg[0] == '@' ? arg.substr(1) : arg) != std::string::npos;
          EXPECT_TRUE(named) << err;
          EXPECT_TRUE(contents(m) == before) << "a failed run changed the files\n" << err;
        }
        if (HasFailure()) return;
      }
    }
  }

  static void TearDownTestSuite() {
    std::printf("slowest case: %.1f ms, %s\n", slowest_ * 1000, slowestCase_.c_str());
  }

  static inline double slowest_ = 0;
  static inline std::string slowestCase_;
};

const Bytes& demoSong(const std::string& name) {
  static const auto songs = demo::eseqSongs();
  for (const auto& s : songs)
    if (s.name == name) return s.bytes;
  throw std::runtime_error("no demo song " + name);
}

// The index that `eseq index d create` writes over the songs given.
Bytes indexOver(const std::map<std::string, Bytes>& songs) {
  files::MemoryFiles m;
  m.put("d", {}, files::Kind::Folder);
  for (const auto& [name, bytes] : songs) m.put("d/" + name, bytes);
  std::vector<std::string_view> args = {"d", "create"};
  NoStdout quiet;
  if (cli::runIndex(args, m.ops()) != 0 || !m.bytes("d/PIANODIR.FIL"))
    throw std::runtime_error("index create failed");
  return *m.bytes("d/PIANODIR.FIL");
}

// The disk the hostile song or MIDI file is put on: A.FIL, indexed.
const std::map<std::string, Bytes>& indexedSong() {
  static const std::map<std::string, Bytes> disk = [] {
    std::map<std::string, Bytes> d = {{"A.FIL", demoSong("WALTZ.FIL")}};
    d["PIANODIR.FIL"] = indexOver(d);
    return d;
  }();
  return disk;
}

// The runs the hostile file goes through as X.FIL, or as X.MID for encode.
const std::vector<Job> kFileRuns = {
    {"decode", cli::runDecode, {"@X.FIL", "-o", "@OUT.MID"}},
    {"encode", cli::runEncode, {"@X.MID"}},
    {"song", cli::runSong, {"@X.FIL"}},
    {"song edit", cli::runSong, {"@X.FIL", "--title1", "NEW", "--before", "100"}},
    {"velocity", cli::runVelocity, {"@X.FIL"}},
    {"velocity edit", cli::runVelocity, {"@X.FIL", "--min", "20", "--max", "90"}},
    {"index listing", cli::runIndex, {"@"}},
    {"index add", cli::runIndex, {"@", "add", "X.FIL"}},
    {"index rebuild", cli::runIndex, {"@", "rebuild"}},
    {"rename", cli::runRename, {"@X.FIL", "Y.FIL"}},
    {"touch", cli::runTouch, {"@X.FIL", "--time", "2001-02-03 04:05:06"}},
};

// The runs over a disk whose PIANODIR.FIL is hostile (A.FIL, B.FIL indexed).
const std::vector<Job> kIndexRuns = {
    {"index listing", cli::runIndex, {"@"}},
    {"index add", cli::runIndex, {"@", "add", "C.FIL"}},
    {"index remove", cli::runIndex, {"@", "remove", "A.FIL"}},
    {"index rebuild", cli::runIndex, {"@", "rebuild"}},
    {"index title", cli::runIndex, {"@", "title", "DISK"}},
    {"song edit", cli::runSong, {"@A.FIL", "--title1", "NEW"}},
    {"rename", cli::runRename, {"@A.FIL", "Z.FIL"}},
};

TEST_F(HostileFiles, MidiPatternsOfKnownParserFaults) {
  for (const HostileFile& h : cli::testing::hostileMidiFiles()) {
    // As the song the runs name and as the MIDI file encode reads.
    check({h}, {"X.FIL", "X.MID"}, indexedSong(), kFileRuns);
    if (HasFailure()) return;
  }
}

TEST_F(HostileFiles, EveryTruncationOfASong) {
  // A song of the demo set, and one that encode made.
  files::MemoryFiles m = disk({{"N.MID", demo::midiFiles()[0].bytes}});
  ASSERT_EQ(run(m, {"encode", cli::runEncode, {"@N.MID"}}), 0);
  ASSERT_NE(m.bytes("d/N.FIL"), nullptr);
  const struct {
    const char* what;
    Bytes song;
  } songs[] = {{"WALTZ.FIL", demoSong("WALTZ.FIL")}, {"encoded song", *m.bytes("d/N.FIL")}};
  for (const auto& s : songs) {
    for (const HostileFile& h : cli::testing::truncations(s.what, s.song)) {
      check({h}, {"X.FIL", "X.MID"}, indexedSong(), kFileRuns);
      if (HasFailure()) return;
    }
  }
}

TEST_F(HostileFiles, EveryTruncationAndFlippedSignatureByteOfAnIndex) {
  const std::map<std::string, Bytes> songs = {{"A.FIL", demoSong("WALTZ.FIL")},
                                              {"B.FIL", demoSong("ETUDE.FIL")},
                                              {"C.FIL", demoSong("WALTZ.FIL")}};
  const Bytes index = indexOver({{"A.FIL", songs.at("A.FIL")}, {"B.FIL", songs.at("B.FIL")}});
  check(cli::testing::hostileIndexes(index), {"PIANODIR.FIL"}, songs, kIndexRuns);
}

// An image on the disk: D.IMG holding A.FIL and B.FIL (A indexed) and a
// C.FIL beside it to put in.
std::map<std::string, Bytes> imageDisk() {
  const Bytes index = indexOver({{"A.FIL", demoSong("WALTZ.FIL")}});
  return {{"C.FIL", demoSong("ETUDE.FIL")},
          {"D.IMG", cli::testing::smallImage({{"A.FIL", demoSong("WALTZ.FIL")},
                                              {"B.FIL", demoSong("ETUDE.FIL")},
                                              {"PIANODIR.FIL", index}})}};
}

// Every command that reaches into an image.
const std::vector<Job> kImageRuns = {
    {"image list", cli::runImage, {"list", "@D.IMG"}},
    {"image get", cli::runImage, {"get", "@D.IMG", "A.FIL", "B.FIL", "-o", "@"}},
    {"image put", cli::runImage, {"put", "@D.IMG", "@C.FIL"}},
    {"image rm", cli::runImage, {"rm", "@D.IMG", "B.FIL"}},
    {"index listing", cli::runIndex, {"@D.IMG"}},
    {"index add", cli::runIndex, {"@D.IMG", "add", "B.FIL"}},
    {"index rebuild", cli::runIndex, {"@D.IMG", "rebuild"}},
    {"song", cli::runSong, {"@D.IMG::A.FIL"}},
    {"song edit", cli::runSong, {"@D.IMG::A.FIL", "--title1", "NEW"}},
    {"velocity edit", cli::runVelocity, {"@D.IMG::B.FIL", "--min", "20"}},
    {"rename", cli::runRename, {"@D.IMG::A.FIL", "Y.FIL"}},
    {"touch", cli::runTouch, {"@D.IMG::B.FIL", "--time", "2001-02-03 04:05:06"}},
    {"decode", cli::runDecode, {"@D.IMG::A.FIL"}},
};

TEST_F(HostileFiles, EveryDamageOfAnImageIsRefusedForChanges) {
  std::map<std::string, Bytes> disk = imageDisk();
  const Bytes image = disk.at("D.IMG");
  disk.erase("D.IMG");
  // The sound image first: every run succeeds there.
  for (const Job& r : kImageRuns) {
    files::MemoryFiles m = HostileFiles::disk(imageDisk());
    std::string err;
    EXPECT_EQ(run(m, r, &err), 0) << r.what << "\n" << err;
  }
  const auto damaged = cli::testing::damagedImages(image);
  check(damaged, {"D.IMG"}, disk, kImageRuns);
  // A damaged image is never written, whatever the run read from it.
  for (const auto& h : damaged)
    for (const Job& r : kImageRuns) {
      if (std::string(r.what) == "image get") continue;  // writes beside the image only
      std::map<std::string, Bytes> in = disk;
      in["D.IMG"] = h.bytes;
      files::MemoryFiles m = HostileFiles::disk(in);
      std::string err;
      const int rc = run(m, r, &err);
      EXPECT_EQ(*m.bytes("d/D.IMG"), h.bytes) << h.what << " through " << r.what;
      const bool readsOnly =
          r.what == std::string("song") || r.what == std::string("index listing");
      if (!readsOnly) {
        EXPECT_EQ(rc, 1) << h.what << " through " << r.what;
      }
      EXPECT_NE(err.find("D.IMG"), std::string::npos) << h.what << " through " << r.what;
    }
}

TEST_F(HostileFiles, EveryCutOfAnImage) {
  std::map<std::string, Bytes> disk = imageDisk();
  const Bytes image = disk.at("D.IMG");
  disk.erase("D.IMG");
  const std::vector<Job> runs = {kImageRuns[0], kImageRuns[2], kImageRuns[4], kImageRuns[8]};
  check(cli::testing::truncations("image", image), {"D.IMG"}, disk, runs);
}

// eseq index over 60 and 61 songs: the songs past the 60 slots are named.
TEST_F(HostileFiles, AFullIndexNamesTheSongsLeftOut) {
  for (const char* command : {"create", "rebuild", "add"}) {
    for (int count : {60, 61}) {
      SCOPED_TRACE(std::string(command) + " over " + std::to_string(count) + " songs");
      std::map<std::string, Bytes> songs;
      std::vector<std::string> args = {"@", command};
      for (int i = 0; i < count; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "S%02d.FIL", i);
        songs[name] = demoSong("WALTZ.FIL");
        args.push_back(name);
      }
      if (std::string(command) != "add") args.resize(2);
      files::MemoryFiles m = disk(songs);
      std::string err;
      const int rc = run(m, {command, cli::runIndex, args}, &err);
      ASSERT_NE(m.bytes("d/PIANODIR.FIL"), nullptr);
      if (count == 60) {
        EXPECT_EQ(rc, 0);
        EXPECT_EQ(err, "");
      } else {
        EXPECT_EQ(rc, 1);
        EXPECT_EQ(err, "eseq: The Index is full\n\n1 song left out: S60.FIL\n");
      }
    }
  }
}

}  // namespace
