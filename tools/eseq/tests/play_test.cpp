// eseq play and eseq render in-process, in both builds: help, usage
// errors, and what each build says where it cannot do the job. Under Wine
// there is no MIDI output device, which play says.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands.h"
#include "demo_songs.h"
#include "memory_files.h"

namespace {

// The exit code returned by a command, together with everything it wrote to stdout and to stderr
// while it ran.
struct Outcome {
  int code;
  std::string out, err;
};

// Each call builds a fresh in-memory disk, so no case sees files left by another. The command
// reaches files only through disk.ops(), and both streams are captured around that one call.
Outcome runCommand(int (*command)(cli::Args, const files::FileOps&),
                   std::vector<std::string_view> args) {
  files::MemoryFiles disk;
  // The one readable song sits at d/WALTZ.FIL. Other names used by the cases, such as "a", are
  // absent from the disk.
  disk.put("d/WALTZ.FIL", demo::eseqSongs()[0].bytes);
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  const int code = command(args, disk.ops());
  // Both captures are collected here, which ends them before the next call starts new ones.
  Outcome r{code, testing::internal::GetCapturedStdout(), testing::internal::GetCapturedStderr()};
  return r;
}

}  // namespace

TEST(PlayCommand, HelpAndUsageErrorsTable) {
  const struct {
    const char* what;
    int (*command)(cli::Args, const files::FileOps&);
    std::vector<std::string_view> args;
    // The expected exit code: 0 for help and 2 for a usage error.
    int code;
  } cases[] = {
      {"play --help", cli::runPlay, {"--help"}, 0},
      {"play --help after a song", cli::runPlay, {"d/WALTZ.FIL", "--help"}, 0},
      {"render --help", cli::runRender, {"--help"}, 0},
      {"play with nothing", cli::runPlay, {}, 2},
      {"play two songs", cli::runPlay, {"a", "b"}, 2},
      {"play --list with a song", cli::runPlay, {"--list", "d/WALTZ.FIL"}, 2},
      {"play --list with a device", cli::runPlay, {"--list", "--device", "0"}, 2},
      {"play --device past 9999", cli::runPlay, {"d/WALTZ.FIL", "--device", "10000"}, 2},
      {"play --device not a number", cli::runPlay, {"d/WALTZ.FIL", "--device", "x"}, 2},
      {"play --device twice", cli::runPlay, {"d/WALTZ.FIL", "--device", "1", "--device", "1"}, 2},
      {"play an unknown option", cli::runPlay, {"d/WALTZ.FIL", "--loud"}, 2},
      {"render without -o", cli::runRender, {"d/WALTZ.FIL"}, 2},
      {"render with an empty -o", cli::runRender, {"d/WALTZ.FIL", "-o", ""}, 2},
      {"render two songs", cli::runRender, {"a", "b", "-o", "c.wav"}, 2},
  };
  for (const auto& c : cases) {
    const Outcome r = runCommand(c.command, c.args);
    EXPECT_EQ(r.code, c.code) << c.what << ": " << r.err;
    // Help goes to stdout with stderr left empty. A usage error goes to stderr as an "eseq: "
    // line, followed by a usage text on a later line.
    if (c.code == 0) {
      // rfind(prefix, 0) returns 0 only when the string begins with prefix, so this checks for a
      // prefix.
      EXPECT_EQ(r.out.rfind("usage: eseq ", 0), 0u) << c.what;
      EXPECT_EQ(r.err, "") << c.what;
    } else {
      EXPECT_EQ(r.err.rfind("eseq: ", 0), 0u) << c.what << ": " << r.err;
      EXPECT_NE(r.err.find("\nusage: eseq "), std::string::npos) << c.what << ": " << r.err;
    }
  }
}

#ifdef _WIN32
TEST(PlayCommand, WithoutADeviceSaysSoOnWindows) {
  // Wine here has no MIDI output device, nor has a Windows machine without a sound card.
  const Outcome list = runCommand(cli::runPlay, {"--list"});
  // If --list succeeds, the machine has MIDI output devices and none of the checks below can hold,
  // so the test is skipped and shows the device list.
  if (list.code == 0) GTEST_SKIP() << "this system has MIDI output devices:\n" << list.out;
  EXPECT_EQ(list.err, "eseq: No MIDI output device is installed\n");
  // With the default device and with device 9999 alike, play fails with code 1 and the same
  // message as --list.
  for (auto args : {std::vector<std::string_view>{"d/WALTZ.FIL"},
                    std::vector<std::string_view>{"d/WALTZ.FIL", "--device", "9999"}}) {
    const Outcome r = runCommand(cli::runPlay, args);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "eseq: No MIDI output device is installed\n");
  }
  // A song that cannot be read is told first, by name.
  const Outcome missing = runCommand(cli::runPlay, {"d/NONE.FIL"});
  // Code 1 marks a failure that is not a usage error.
  EXPECT_EQ(missing.code, 1);
  EXPECT_NE(missing.err.find("d/NONE.FIL"), std::string::npos) << missing.err;
  const Outcome render = runCommand(cli::runRender, {"d/WALTZ.FIL", "-o", "d/W.WAV"});
  EXPECT_EQ(render.code, 1);
  // On this build, render fails with code 1 and its message points to eseq play.
  EXPECT_NE(render.err.find("eseq play"), std::string::npos) << render.err;
}
#else
TEST(PlayCommand, PointsToRenderOnLinux) {
  // Every form of play, --list included, fails with code 1 and names both the platform limit and
  // eseq render as the way out.
  for (auto args : {std::vector<std::string_view>{"d/WALTZ.FIL"},
                    std::vector<std::string_view>{"d/WALTZ.FIL", "--device", "9999"},
                    std::vector<std::string_view>{"--list"}}) {
    const Outcome r = runCommand(cli::runPlay, args);
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("Windows only"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("eseq render"), std::string::npos) << r.err;
  }
}
#endif
