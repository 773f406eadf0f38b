// `eseq velocity` run as a program on songs written here.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "run_eseq.h"
#include "songs.h"

namespace {

using cli::testing::ScratchFolder;

// The temporary stream is closed at the end of the statement, so the whole file is on disk before
// eseq is run on it.
void write(const std::string& path, const songs::Bytes& b) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

songs::Bytes read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // istreambuf_iterator reads raw bytes without skipping whitespace; the empty braces give the end
  // iterator.
  return songs::Bytes(std::istreambuf_iterator<char>(in), {});
}

using cli::testing::runEseq;

}  // namespace

TEST(EseqVelocity, ShowsTheRangeAndTheCounts) {
  ScratchFolder folder("dynatune-cli");
  std::string path = folder.path + "show.mid";
  write(path, songs::demoMidi());
  std::string out;
  ASSERT_EQ(runEseq("velocity '" + path + "'", out), 0) << out;
  // The demo has velocities 40 to 100 in steps of 2 (31 notes), one more each for 60..80 (11) and
  // two more each for 66..74 (10): 52 in all. The three lines take 20 + 22 + 10 = 52 characters.
  EXPECT_EQ(out.substr(0, 52), "lowest velocity: 40\nhighest velocity: 100\nnotes: 52\n");
  // Velocity 70 lies in both middle ranges, so it is written 1 + 1 + 2 = 4 times.
  EXPECT_NE(out.find("\n      70  4\n"), std::string::npos) << out;
}

TEST(EseqVelocity, MovesTheRangeAndSavesOnlyVelocities) {
  ScratchFolder folder("dynatune-cli");
  std::string path = folder.path + "DEMO.FIL";
  songs::Bytes song = songs::demoEseq();  // 30..90
  write(path, song);
  std::string out;
  ASSERT_EQ(runEseq("velocity '" + path + "' --min 50 --max 70", out), 0) << out;
  // No "nearest" note means both asked values were reached as given.
  EXPECT_EQ(out.find("nearest"), std::string::npos) << out;
  songs::Bytes saved = read(path);
  ASSERT_EQ(saved.size(), song.size());
  for (size_t i = 0; i < song.size(); ++i)
    if (saved[i] != song[i]) {
      // In the E-SEQ stream a note is 0x90, key, velocity, so every changed byte must sit two past
      // a 0x90.
      EXPECT_EQ(song[i - 2], 0x90) << "offset " << i;
    }
  ASSERT_EQ(runEseq("velocity '" + path + "'", out), 0);
  EXPECT_EQ(out.substr(0, 43), "lowest velocity: 50\nhighest velocity: 70\nno");

  // The min bar's rule: the span is kept and the top stops at 127.
  // A value the bars cannot give is told with the one they gave.
  ASSERT_EQ(runEseq("velocity '" + path + "' --min 120", out), 0) << out;
  // The span 50..70 is 20; 120 + 20 would pass 127, so the top stops at 127 and the lowest becomes
  // 127 − 20 = 107.
  EXPECT_NE(out.find("eseq: " + path + ": --min 120: lowest velocity 107, the nearest"),
            std::string::npos)
      << out;
  ASSERT_EQ(runEseq("velocity '" + path + "'", out), 0);
  EXPECT_EQ(out.substr(0, 44), "lowest velocity: 107\nhighest velocity: 127\nn");
  // The top bar stops at the lowest velocity.
  ASSERT_EQ(runEseq("velocity '" + path + "' --max 100", out), 0) << out;
  // The highest cannot go below the lowest, 107.
  EXPECT_NE(out.find("eseq: " + path + ": --max 100: highest velocity 107, the nearest"),
            std::string::npos)
      << out;
}

TEST(EseqVelocity, Failures) {
  ScratchFolder folder("dynatune-cli");
  const std::string& dir = folder.path;
  songs::Bytes index(0x77, 0);
  index[0] = 0xFE;
  std::memcpy(&index[7], "PIANODIR", 8);
  write(dir + "PIANODIR.FIL", index);
  write(dir + "bad.mid", songs::midiFile(0, {{0x00, 0x90, 0x3C, 0x90}}));
  write(dir + "quiet.mid", songs::midiFile(0, {{0x00, 0xFF, 0x2F, 0x00}}));
  // The message literal is split right after the escape so that the following 1 is not read as
  // another hex digit of it.
  struct Case {
    std::string args;
    int code;
    std::string message;
  } cases[] = {
      {"velocity '" + dir + "PIANODIR.FIL'", 1,
       "File is a directory of ESEQ files (the play list)"},
      {"velocity '" + dir + "bad.mid'", 1,
       "data byte at offset 0x19 (\xC2\xB1"
       "1) exceeds 127"},
      {"velocity '" + dir + "quiet.mid' --max 90", 1, "no sounding notes"},
      {"velocity '" + dir + "missing.mid'", 1, "missing.mid"},
      {"velocity '" + dir + "bad.mid' --min 0", 2, "usage"},
      {"velocity '" + dir + "bad.mid' --max 128", 2, "usage"},
      {"velocity", 2, "usage"},
  };
  for (const auto& c : cases) {
    std::string out;
    EXPECT_EQ(runEseq(c.args, out), c.code) << c.args;
    EXPECT_NE(out.find(c.message), std::string::npos) << c.args << ": " << out;
  }
  // The failed run on the play list must leave its bytes as they were.
  EXPECT_EQ(read(dir + "PIANODIR.FIL"), index);
}
