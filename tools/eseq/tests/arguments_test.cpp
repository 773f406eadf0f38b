// The eseq program's answers to its arguments: usage errors (exit 2 with
// the subcommand's usage line), failures named with their file (exit 1),
// and the arguments that are taken, in any order.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "demo_songs.h"
#include "run_eseq.h"

namespace {

using cli::testing::runEseq;

constexpr char kDecodeUsage[] = "usage: eseq decode SONG [-o OUT]\n";
constexpr char kEncodeUsage[] = "usage: eseq encode MIDI...\n";
constexpr char kVelocityUsage[] =
    "usage: eseq velocity FILE [--min V] [--max V]   (V from 1 to 127)\n";
constexpr char kToolUsage[] =
    "usage: eseq COMMAND [ARGS]\n"
    "  eseq decode SONG [-o OUT]        E-SEQ song to MIDI file\n"
    "  eseq encode MIDI...              MIDI files to E-SEQ songs\n"
    "  eseq index DIR [COMMAND ...]     show or change a disk's PIANODIR.FIL\n"
    "  eseq song FILE [OPTIONS]         show or edit a song's header\n"
    "  eseq rename OLD NEW              rename a song file\n"
    "  eseq touch NAME... --time T      set files' last-modified time\n"
    "  eseq velocity FILE [--min V] [--max V]  show or remap velocities\n";

// A folder of its own with a demo song and a demo MIDI file in it; the
// commands run inside it, so that the cases can name files plainly.
class EseqArguments : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = ::testing::TempDir() + "eseq-arguments-" + std::to_string(getpid());
    std::system(("rm -rf '" + dir_ + "' && mkdir -p '" + dir_ + "/sub'").c_str());
    write("song.fil", demo::eseqSongs()[0].bytes);
    write("tune.mid", demo::midiFiles()[0].bytes);
  }
  static void TearDownTestSuite() { std::system(("rm -rf '" + dir_ + "'").c_str()); }

  static void write(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::ofstream(dir_ + "/" + name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  static bool exists(const std::string& name) {
    return access((dir_ + "/" + name).c_str(), F_OK) == 0;
  }
  static void remove(const std::string& name) { std::remove((dir_ + "/" + name).c_str()); }

  int run(const std::string& args, std::string& out) {
    return runEseq(args, out, "cd '" + dir_ + "' &&");
  }

  static std::string dir_;
};

std::string EseqArguments::dir_;

struct UsageCase {
  const char* args;
  const char* usage;  // the whole output
};

TEST_F(EseqArguments, UsageErrorsPrintTheUsageLineAndExitWith2) {
  const UsageCase cases[] = {
      {"", kToolUsage},
      {"frobnicate song.fil", kToolUsage},
      {"DECODE song.fil", kToolUsage},
      {"decode", kDecodeUsage},
      {"decode song.fil other.fil", kDecodeUsage},
      {"decode song.fil -o", kDecodeUsage},
      {"decode song.fil -o a.mid -o b.mid", kDecodeUsage},
      {"decode -x song.fil", kDecodeUsage},
      {"decode --output a.mid song.fil", kDecodeUsage},
      {"decode -o a.mid", kDecodeUsage},
      {"decode ''", kDecodeUsage},
      {"decode '' song.fil", kDecodeUsage},
      {"encode", kEncodeUsage},
      {"velocity", kVelocityUsage},
      {"velocity --min 40", kVelocityUsage},
      {"velocity tune.mid other.mid", kVelocityUsage},
      {"velocity tune.mid --min", kVelocityUsage},
      {"velocity tune.mid --max", kVelocityUsage},
      {"velocity tune.mid --min 0", kVelocityUsage},
      {"velocity tune.mid --min 128", kVelocityUsage},
      {"velocity tune.mid --max 1000", kVelocityUsage},
      {"velocity tune.mid --max ''", kVelocityUsage},
      {"velocity tune.mid --max 6x", kVelocityUsage},
      {"velocity tune.mid --max -5", kVelocityUsage},
      {"velocity tune.mid --mid 60", kVelocityUsage},
      {"velocity tune.mid --min 0 --min 60", kVelocityUsage},
  };
  for (const auto& c : cases) {
    std::string out;
    EXPECT_EQ(run(c.args, out), 2) << c.args;
    EXPECT_EQ(out, c.usage) << c.args;
  }
  EXPECT_FALSE(exists("SONG.MID"));
  EXPECT_FALSE(exists("a.mid"));
}

struct FailureCase {
  const char* args;
  const char* output;  // the whole output
};

TEST_F(EseqArguments, FailuresNameTheFileAndExitWith1) {
  const FailureCase cases[] = {
      {"decode missing.fil", "eseq: File load error: missing.fil: No such file or directory\n"},
      {"decode sub", "eseq: File load error: sub: Is a directory\n"},
      {"decode song.fil -o sub", "eseq: Error writing file: sub: Is a directory\n"},
      {"decode tune.mid", "eseq: Not a recognized ESEQ file format\n"},
      {"encode missing.mid", "eseq: missing.mid: No such file or directory\n"},
      {"encode sub", "eseq: sub: Is a directory\n"},
      // Options are not read: every argument names a file.
      {"encode -o", "eseq: -o: No such file or directory\n"},
      {"velocity missing.mid", "eseq: missing.mid: No such file or directory\n"},
      {"velocity -x", "eseq: -x: No such file or directory\n"},
  };
  for (const auto& c : cases) {
    std::string out;
    EXPECT_EQ(run(c.args, out), 1) << c.args;
    EXPECT_EQ(out, c.output) << c.args;
  }
}

// Options before or after the file, the value of -o taken as it stands.
TEST_F(EseqArguments, OptionsInAnyOrder) {
  struct Case {
    const char* args;
    const char* output;  // the whole output
    const char* written;
  } cases[] = {
      {"decode song.fil", "SONG.MID\n", "SONG.MID"},
      {"decode -o -dash.mid song.fil", "-dash.mid\n", "-dash.mid"},
      {"decode song.fil -o out.mid", "out.mid\n", "out.mid"},
  };
  for (const auto& c : cases) {
    std::string out;
    EXPECT_EQ(run(c.args, out), 0) << c.args << ": " << out;
    EXPECT_EQ(out, c.output) << c.args;
    EXPECT_TRUE(exists(c.written)) << c.args;
    remove(c.written);
  }

  std::string out;
  ASSERT_EQ(run("velocity --max 90 tune.mid --min 50", out), 0) << out;
  EXPECT_NE(out.find("saved tune.mid\nlowest velocity: 50\nhighest velocity: 90\n"),
            std::string::npos)
      << out;
  // Given twice, the last value counts.
  ASSERT_EQ(run("velocity tune.mid --min 20 --min 30", out), 0) << out;
  EXPECT_NE(out.find("lowest velocity: 30\nhighest velocity: 70\n"), std::string::npos) << out;
}

}  // namespace
