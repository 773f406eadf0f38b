// The eseq program's answers to its arguments: usage errors (exit 2 with
// what was wrong and the subcommand's usage line), help, failures named with their file (exit 1),
// and the arguments that are taken, in any order.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "convert.h"
#include "demo_songs.h"
#include "run_eseq.h"

namespace {

using cli::testing::runEseq;

constexpr char kDecodeUsage[] = "usage: eseq decode SONG [-o OUT] [-f]\n";
constexpr char kEncodeUsage[] =
    "usage: eseq encode [-f | --keep-both] [-o DIR|IMAGE] [--index] MIDI...\n";
constexpr char kVelocityUsage[] =
    "usage: eseq velocity FILE [--min V] [--max V]   (V from 1 to 127)\n";
constexpr char kSongUsage[] =
    "usage: eseq song FILE [--title1 T] [--title2 T] [--comment C] [--type solo|lr|ensemble] "
    "[--protect on|off] [--before MS] [--after MS]\n";
constexpr char kRenameUsage[] = "usage: eseq rename OLD NEW\n";
constexpr char kTouchUsage[] = "usage: eseq touch NAME... --time \"YYYY-MM-DD HH:MM:SS\"\n";
constexpr char kIndexUsage[] =
    "usage: eseq index DIR [create | rebuild | delete | add NAME... | remove NAME... | title "
    "TEXT |\n                move NAME... (--after NAME | --first)]\n";
constexpr char kToolUsage[] =
    "usage: eseq COMMAND [ARGS]\n"
    "  eseq decode SONG [-o OUT] [-f]   E-SEQ song to MIDI file\n"
    "  eseq encode [-f] [-o DIR|IMAGE] MIDI...  MIDI files to E-SEQ songs\n"
    "  eseq index DIR [COMMAND ...]     show or change a disk's PIANODIR.FIL\n"
    "  eseq song FILE [OPTIONS]         show or edit a song's header\n"
    "  eseq rename OLD NEW              rename a song file\n"
    "  eseq touch NAME... --time T      set files' last-modified time\n"
    "  eseq velocity FILE [--min V] [--max V]  show or remap velocities\n"
    "  eseq image new|list|put|get|rm DISK.IMG ...  make, list and fill floppy images\n"
    "  eseq play SONG [--device N]      play a song on a MIDI output (Windows)\n"
    "  eseq render SONG -o OUT.wav [--soundfont FILE.sf2] [-f]  a song to a WAV file\n"
    "  eseq pack [OPTIONS] INPUT...     MIDI files and songs onto disk images\n"
    "  eseq unpack IMAGE|DIR... [-o DIR]  a disk's songs back as MIDI files\n"
    "  eseq check IMAGE|DIR [--fix] [-f]  find (and repair) what is wrong on a song disk\n";
constexpr char kCheckUsage[] = "usage: eseq check IMAGE|DIR [--fix] [-f]\n";
constexpr char kImageUsage[] =
    "usage: eseq image new DISK.IMG [--size 720K|1.44M] [--label NAME] [-f]\n"
    "       eseq image list DISK.IMG\n"
    "       eseq image put DISK.IMG FILE... [-f]\n"
    "       eseq image get DISK.IMG NAME... [-o DIR] [-f]\n"
    "       eseq image rm DISK.IMG NAME...\n";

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
  const char* why;    // what was wrong, the first line
  const char* usage;  // the rest of the output
};

TEST_F(EseqArguments, UsageErrorsSayWhatIsWrongAndExitWith2) {
  const UsageCase cases[] = {
      {"", "a COMMAND is needed", kToolUsage},
      {"frobnicate song.fil", "unknown command: frobnicate", kToolUsage},
      {"DECODE song.fil", "unknown command: DECODE", kToolUsage},
      {"-- decode song.fil", "unknown command: --", kToolUsage},
      {"decode", "too few arguments", kDecodeUsage},
      {"play", "too few arguments", "usage: eseq play SONG [--device N] | eseq play --list\n"},
      {"render song.fil", "-o is needed",
       "usage: eseq render SONG -o OUT.wav [--soundfont FILE.sf2] [-f]\n"},
      {"decode song.fil other.fil", "too many arguments: other.fil is one too many", kDecodeUsage},
      {"decode song.fil -o", "-o needs a value", kDecodeUsage},
      {"decode song.fil -o a.mid -o b.mid", "-o is given more than once", kDecodeUsage},
      {"decode -x song.fil", "unknown option -x", kDecodeUsage},
      {"decode --output a.mid song.fil", "unknown option --output", kDecodeUsage},
      {"decode -o a.mid", "too few arguments", kDecodeUsage},
      {"decode ''", "the song's name is empty", kDecodeUsage},
      {"decode '' song.fil", "too many arguments: song.fil is one too many", kDecodeUsage},
      {"decode song.fil -- -o a.mid", "too many arguments: -o is one too many", kDecodeUsage},
      {"encode", "too few arguments", kEncodeUsage},
      {"encode --force", "too few arguments", kEncodeUsage},
      {"encode tune.mid -o", "-o needs a value", kEncodeUsage},
      {"encode -o a -o b tune.mid", "-o is given more than once", kEncodeUsage},
      {"encode -o '' tune.mid", "-o names no place", kEncodeUsage},
      {"encode --index tune.mid",
       "--index goes with -o DIR|IMAGE, the place whose PIANODIR.FIL lists the songs",
       kEncodeUsage},
      {"velocity", "too few arguments", kVelocityUsage},
      {"velocity --min 40", "too few arguments", kVelocityUsage},
      {"velocity tune.mid other.mid", "too many arguments: other.mid is one too many",
       kVelocityUsage},
      {"velocity tune.mid --min", "--min needs a value", kVelocityUsage},
      {"velocity tune.mid --max", "--max needs a value", kVelocityUsage},
      {"velocity tune.mid --min 0", "--min 0: a velocity from 1 to 127", kVelocityUsage},
      {"velocity tune.mid --min 128", "--min 128: a velocity from 1 to 127", kVelocityUsage},
      {"velocity tune.mid --max 1000", "--max 1000: a velocity from 1 to 127", kVelocityUsage},
      {"velocity tune.mid --max ''", "--max '': a velocity from 1 to 127", kVelocityUsage},
      {"velocity tune.mid --max 6x", "--max 6x: a velocity from 1 to 127", kVelocityUsage},
      {"velocity tune.mid --max -5", "--max -5: a velocity from 1 to 127", kVelocityUsage},
      {"velocity tune.mid --mid 60", "unknown option --mid", kVelocityUsage},
      {"velocity tune.mid --min 0 --min 60", "--min 0: a velocity from 1 to 127", kVelocityUsage},
      {"song song.fil --type piano", "--type piano: the type is one of solo, lr, ensemble",
       kSongUsage},
      {"song song.fil --protect yes", "--protect yes: write protection is on or off", kSongUsage},
      {"song song.fil --before 1.5", "--before 1.5: a delay is a whole number of milliseconds",
       kSongUsage},
      {"song song.fil --after 4294967296",
       "--after 4294967296: a delay is a whole number of milliseconds", kSongUsage},
      {"rename song.fil", "too few arguments", kRenameUsage},
      {"touch song.fil", "--time is needed", kTouchUsage},
      {"touch song.fil --time 2026-01-02",
       "--time 2026-01-02: the time is written YYYY-MM-DD HH:MM:SS", kTouchUsage},
      {"index . frob", "unknown index command: frob", kIndexUsage},
      {"index . create x", "create takes no names", kIndexUsage},
      {"index . add", "add needs at least one NAME", kIndexUsage},
      {"index . title a b", "title takes one TEXT (in quotes when it has spaces)", kIndexUsage},
      {"index . move song.fil", "move needs either --after NAME or --first", kIndexUsage},
      {"index . move song.fil --first --after x", "move needs either --after NAME or --first",
       kIndexUsage},
      {"index . remove song.fil --first", "--after and --first go with move only", kIndexUsage},
      {"image", "too few arguments", kImageUsage},
      {"image new", "too few arguments", kImageUsage},
      {"image format D.IMG", "unknown image command: format", kImageUsage},
      {"image new D.IMG --size 2.88M", "--size 2.88M: the size is 720K or 1.44M", kImageUsage},
      {"image new D.IMG --size 720k", "--size 720k: the size is 720K or 1.44M", kImageUsage},
      {"image new D.IMG A.FIL", "new takes no names", kImageUsage},
      {"image list D.IMG A.FIL", "list takes no names", kImageUsage},
      {"image list D.IMG -f", "-f goes with new, put and get only", kImageUsage},
      {"image put D.IMG", "put needs at least one FILE", kImageUsage},
      {"image put D.IMG --label X song.fil", "--size and --label go with new only", kImageUsage},
      {"image get D.IMG", "get needs at least one NAME", kImageUsage},
      {"image put D.IMG song.fil -o sub", "-o goes with get only", kImageUsage},
      {"image rm D.IMG", "rm needs at least one NAME", kImageUsage},
      {"image rm D.IMG A.FIL -f", "-f goes with new, put and get only", kImageUsage},
      {"check", "too few arguments", kCheckUsage},
      {"check . -f", "-f goes with --fix only", kCheckUsage},
      {"check a b --fix", "too many arguments: b is one too many", kCheckUsage},
  };
  for (const auto& c : cases) {
    std::string out;
    EXPECT_EQ(run(c.args, out), 2) << c.args;
    EXPECT_EQ(out, std::string("eseq: ") + c.why + "\n" + c.usage) << c.args;
  }
  EXPECT_FALSE(exists("SONG.MID"));
  EXPECT_FALSE(exists("a.mid"));
}

// --help and --version answer on stdout with exit 0, before any "--"; a
// command's help names each of its options.
TEST_F(EseqArguments, HelpNamesEveryOptionOnStdout) {
  struct HelpCase {
    const char* args;
    std::vector<const char*> names;  // each must be in the help
  };
  const HelpCase cases[] = {
      {"--help",
       {"eseq decode", "eseq encode", "eseq index", "eseq song", "eseq rename", "eseq touch",
        "eseq velocity", "eseq check", "eseq --version", "--help"}},
      {"decode --help", {"usage: eseq decode", "-o OUT", "-f, --force", "--help", "--  "}},
      {"decode song.fil -o x.mid --help", {"usage: eseq decode"}},
      {"encode --help", {"usage: eseq encode", "-f, --force", "-o DIR|IMAGE", "--index", "--  "}},
      {"index --help",
       {"--after NAME", "--first", "create", "rebuild", "delete", "add NAME", "remove NAME",
        "title TEXT", "move NAME"}},
      {"song --help",
       {"--title1 T", "--title2 T", "--comment C", "--type solo|lr|ensemble", "--protect on|off",
        "--before MS", "--after MS"}},
      {"rename --help", {"usage: eseq rename OLD NEW", "--  "}},
      {"touch --help", {"--time \"YYYY-MM-DD HH:MM:SS\""}},
      {"velocity --help", {"--min V", "--max V"}},
      {"play --help", {"usage: eseq play SONG [--device N]", "--device N", "--list", "--  "}},
      {"render --help",
       {"usage: eseq render", "-o OUT.wav", "--soundfont FILE.sf2", "-f, --force"}},
      {"check --help", {"usage: eseq check IMAGE|DIR [--fix] [-f]", "--fix", "-f, --force"}},
  };
  for (const auto& c : cases) {
    // Nothing on stderr: with stdout thrown away nothing is left.
    std::string out;
    EXPECT_EQ(run(std::string(c.args) + " >/dev/null", out), 0) << c.args;
    EXPECT_EQ(out, "") << c.args;
    EXPECT_EQ(run(c.args, out), 0) << c.args;
    for (const char* name : c.names)
      EXPECT_NE(out.find(name), std::string::npos) << c.args << ": " << name << " in\n" << out;
  }
  std::string out;
  EXPECT_EQ(run("--version >/dev/null", out), 0);
  EXPECT_EQ(out, "");
  EXPECT_EQ(run("--version", out), 0);
  EXPECT_EQ(out, "eseq (E-SEQ disk suite) " ESEQ_SUITE_VERSION "\n");
  // After "--", --help is a name.
  EXPECT_EQ(run("decode -- --help", out), 1);
  EXPECT_EQ(out, "eseq: File load error: --help: No such file or directory\n");
}

struct FailureCase {
  const char* args;
  const char* output;  // the whole output
};

TEST_F(EseqArguments, FailuresNameTheFileAndExitWith1) {
  const FailureCase cases[] = {
      {"decode missing.fil", "eseq: File load error: missing.fil: No such file or directory\n"},
      {"decode sub", "eseq: File load error: sub: Is a folder, not a file\n"},
      {"decode song.fil -o sub", "eseq: Error writing file: sub: Is a folder, not a file\n"},
      {"decode tune.mid", "eseq: tune.mid: Not a recognized ESEQ file format\n"},
      {"encode missing.mid", "eseq: missing.mid: No such file or directory\n"},
      {"encode sub", "eseq: sub: Is a folder, not a file\n"},
      // Only the options named are options: every other argument names a file.
      {"encode -- -o", "eseq: -o: No such file or directory\n"},
      {"encode --force -x", "eseq: -x: No such file or directory\n"},
      {"encode -o missing tune.mid", "eseq: missing: No such file or directory\n"},
      {"encode -o tune.mid tune.mid", "eseq: tune.mid: not a folder, nor a disk image\n"},
      {"velocity missing.mid", "eseq: missing.mid: No such file or directory\n"},
      {"velocity -x", "eseq: -x: No such file or directory\n"},
      {"image list missing.img", "eseq: missing.img: No such file or directory\n"},
      {"image list sub", "eseq: sub: Is a folder, not a file\n"},
      {"image put song.fil tune.mid",
       "eseq: song.fil is damaged: the boot sector says 21317 bytes per sector\n"},
      {"image new D.IMG --label 'TWELVE CHARS'",
       "eseq: TWELVE CHARS: a volume label has at most 11 characters\n"},
      {"image new D.IMG --label A.B", "eseq: A.B: a volume label cannot hold '.'\n"},
      {"index song.fil", "eseq: song.fil: not a folder, nor a disk image\n"},
      {"song missing.img::A.FIL", "eseq: missing.img: No such file or directory\n"},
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

std::vector<uint8_t> bytesOf(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// A song of 1 MB or more is mapped rather than read (files::kMapAtLeast).
// Songs one byte under, at and over that size, each ending in its end mark
// at its last byte and padded before it with waits of 0 ticks, decode to
// the same MIDI file: nothing of the file is lost to the mapping.
TEST_F(EseqArguments, SongsAtTheMappingSizeDecodeAlike) {
  constexpr size_t kMapAtLeast = size_t(1) << 20;
  const std::vector<uint8_t> base = demo::largeEseqSong(kMapAtLeast - 4096);
  ASSERT_EQ(base.back(), 0xF2);
  std::vector<uint8_t> first;
  for (size_t size : {kMapAtLeast - 1, kMapAtLeast, kMapAtLeast + 1}) {
    std::vector<uint8_t> song(base.begin(), base.end() - 1);
    ASSERT_GT(size - song.size(), 5u);
    if ((size - 1 - song.size()) % 2) song.insert(song.end(), {0xF4, 0x00, 0x00});
    while (song.size() < size - 1) song.insert(song.end(), {0xF3, 0x00});
    song.push_back(0xF2);
    ASSERT_EQ(song.size(), size);
    write("big.fil", song);
    std::string out;
    ASSERT_EQ(run("decode -f -o big.mid big.fil", out), 0) << size << ": " << out;
    const std::vector<uint8_t> midi = bytesOf(dir_ + "/big.mid");
    if (first.empty()) {
      ASSERT_GT(midi.size(), size_t(1000));
      first = midi;
    }
    EXPECT_EQ(midi, first) << size;
  }
  remove("big.fil");
  remove("big.mid");
}

// A song whose MIDI file is exactly `midiSize` bytes: a long song with
// program changes put before its end mark, each 2 bytes of MIDI under
// running status, and a note for an odd remainder.
std::vector<uint8_t> songGivingMidiOf(size_t midiSize) {
  const std::vector<uint8_t> base = demo::largeEseqSong(midiSize - 60000);
  auto withPadding = [&](size_t changes, bool note) {
    std::vector<uint8_t> song(base.begin(), base.end() - 1);
    if (note) song.insert(song.end(), {0x90, 0x3C, 0x40});
    for (size_t i = 0; i < changes; ++i) song.insert(song.end(), {0xC0, 0x05});
    song.push_back(0xF2);
    return song;
  };
  auto midiOf = [](const std::vector<uint8_t>& song) {
    std::vector<uint8_t> midi;
    return decodora::convertToVector(song, midi).ok() ? midi.size() : 0;
  };
  for (bool note : {false, true}) {
    const size_t one = midiOf(withPadding(1, note));
    if (one < midiSize && (midiSize - one) % 2 == 0) {
      std::vector<uint8_t> song = withPadding(1 + (midiSize - one) / 2, note);
      if (midiOf(song) == midiSize) return song;
    }
  }
  return {};
}

// The MIDI file goes out from a 1 MB buffer while the song converts, its
// track length written last: files one byte under, at and over the
// buffer's size, and one that fills it twice over, are the bytes the
// conversion gives in one block.
TEST_F(EseqArguments, MidiFilesAroundTheWriteBufferAreWhole) {
  constexpr size_t kBuffer = size_t(1) << 20;
  for (size_t midiSize : {kBuffer - 1, kBuffer, kBuffer + 1, 2 * kBuffer + 12345}) {
    const std::vector<uint8_t> song = songGivingMidiOf(midiSize);
    ASSERT_FALSE(song.empty()) << midiSize;
    std::vector<uint8_t> expected;
    ASSERT_TRUE(decodora::convertToVector(song, expected).ok());
    write("long.fil", song);
    std::string out;
    ASSERT_EQ(run("decode -f -o long.mid long.fil", out), 0) << midiSize << ": " << out;
    EXPECT_EQ(bytesOf(dir_ + "/long.mid"), expected) << midiSize;
  }
  remove("long.fil");
  remove("long.mid");
}

// An output that stands already is replaced only with -f or --force;
// without, nothing is written and the run fails naming the file. A
// read-only output is refused even then, even to root.
TEST_F(EseqArguments, ExistingOutputsNeedForce) {
  const std::vector<uint8_t> old = {'o', 'l', 'd'};
  struct Case {
    const char* args;
    const char* output;  // the file that stands already
    int exit;
    const char* message;  // on stderr, or "" for a success
  };
  const Case cases[] = {
      {"decode song.fil", "SONG.MID", 1,
       "eseq: SONG.MID already exists (use --force to replace it)\n"},
      {"decode song.fil -o out.mid", "out.mid", 1,
       "eseq: out.mid already exists (use --force to replace it)\n"},
      {"decode song.fil -f", "SONG.MID", 0, ""},
      {"decode --force -o out.mid song.fil", "out.mid", 0, ""},
      {"encode tune.mid", "TUNE.FIL", 1,
       "eseq: TUNE.FIL already exists (use --force to replace it)\n"},
      {"encode -f tune.mid", "TUNE.FIL", 0, ""},
      {"encode tune.mid --force", "TUNE.FIL", 0, ""},
  };
  for (const auto& c : cases) {
    write(c.output, old);
    std::string out;
    EXPECT_EQ(run(c.args, out), c.exit) << c.args;
    if (c.exit) {
      EXPECT_EQ(out, c.message) << c.args;
      EXPECT_EQ(bytesOf(dir_ + "/" + c.output), old) << c.args;
    } else {
      EXPECT_NE(bytesOf(dir_ + "/" + c.output), old) << c.args;
      EXPECT_GT(bytesOf(dir_ + "/" + c.output).size(), 100u) << c.args;
    }
    remove(c.output);
  }
}

TEST_F(EseqArguments, ReadOnlyOutputsAreRefusedEvenWithForce) {
  const std::vector<uint8_t> old = {'o', 'l', 'd'};
  const struct {
    const char* args;
    const char* output;
  } cases[] = {{"decode -f song.fil", "SONG.MID"}, {"encode -f tune.mid", "TUNE.FIL"}};
  for (const auto& c : cases) {
    write(c.output, old);
    ASSERT_EQ(chmod((dir_ + "/" + c.output).c_str(), 0444), 0);
    std::string out;
    EXPECT_EQ(run(c.args, out), 1) << c.args;
    // The system's access-denied text, for the output file (root too).
    EXPECT_EQ(out, "eseq: Error writing file: " + std::string(c.output) + ": Permission denied\n");
    EXPECT_EQ(bytesOf(dir_ + "/" + c.output), old);
    remove(c.output);
  }
}

// An output that is the input under another name (a link, on a
// case-blind disk another case) is refused before anything is written,
// with or without --force.
TEST_F(EseqArguments, AnOutputThatIsTheInputIsRefused) {
  struct Case {
    const char* args;
    const char* link;  // made a link to the input first, or null
    const char* input;
    const char* message;
  };
  const Case cases[] = {
      {"decode -f song.fil -o song.fil", nullptr, "song.fil", "song.fil"},
      {"decode -f SAME.MID", nullptr, "SAME.MID", "SAME.MID"},  // a song named .MID
      {"decode -f song.fil -o L.MID", "L.MID", "song.fil", "L.MID"},
      {"decode song.fil", "SONG.MID", "song.fil", "SONG.MID"},
      {"decode -f song.fil", "SONG.MID", "song.fil", "SONG.MID"},
      {"encode -f tune.mid", "TUNE.FIL", "tune.mid", "TUNE.FIL"},
  };
  write("SAME.MID", demo::eseqSongs()[0].bytes);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    const std::vector<uint8_t> before = bytesOf(dir_ + "/" + c.input);
    if (c.link) {
      ASSERT_EQ(symlink(c.input, (dir_ + "/" + c.link).c_str()), 0);
    }
    std::string out;
    EXPECT_EQ(run(c.args, out), 1);
    EXPECT_EQ(out, "eseq: " + std::string(c.message) + ": Output file selected as input\n");
    EXPECT_EQ(bytesOf(dir_ + "/" + c.input), before);
    if (c.link) remove(c.link);
  }
  remove("SAME.MID");
}

// Inputs of one call that would get the same output name: the later ones
// get ~1, ~2, ... by the order of the call alone, each told on stderr,
// each song's header naming its own file; so a rerun meets its own
// outputs, and replaces them with -f, keeps both with --keep-both, or
// stops without either.
TEST_F(EseqArguments, OneCallGivesDistinctNames) {
  const std::string sub = dir_ + "/names";
  std::system(("rm -rf '" + sub + "' && mkdir '" + sub + "'").c_str());
  for (const char* n : {"names/Symphony No 5.mid", "names/Symphony No 9.mid", "names/symphony.mid"})
    write(n, demo::midiFiles()[0].bytes);
  const std::string inputs =
      " 'names/Symphony No 5.mid' 'names/Symphony No 9.mid' names/symphony.mid";
  struct Run {
    const char* flags;
    int exit;
    std::vector<const char*> lines;
  } runs[] = {
      {"",
       0,
       {"names/Symphony No 5.mid -> names/SYMPHONY.FIL\n",
        "names/Symphony No 9.mid -> names/SYMPHO~1.FIL\n",
        "names/symphony.mid -> names/SYMPHO~2.FIL\n",
        "eseq: names/Symphony No 9.mid: named SYMPHO~1.FIL (SYMPHONY.FIL is the output of an "
        "earlier file)\n",
        "eseq: names/symphony.mid: named SYMPHO~2.FIL (SYMPHONY.FIL is the output of an earlier "
        "file)\n"}},
      {"",
       1,
       {"eseq: names/SYMPHONY.FIL already exists (use --force to replace it)\n",
        "eseq: not converted: names/Symphony No 9.mid names/symphony.mid\n"}},
      {" -f",
       0,
       {"names/Symphony No 5.mid -> names/SYMPHONY.FIL\n",
        "names/Symphony No 9.mid -> names/SYMPHO~1.FIL\n",
        "names/symphony.mid -> names/SYMPHO~2.FIL\n",
        "eseq: names/Symphony No 9.mid: named SYMPHO~1.FIL (SYMPHONY.FIL is the output of an "
        "earlier file)\n",
        "eseq: names/symphony.mid: named SYMPHO~2.FIL (SYMPHONY.FIL is the output of an earlier "
        "file)\n"}},
      {" --keep-both",
       0,
       {"names/Symphony No 5.mid -> names/SYMPHO~3.FIL\n",
        "names/Symphony No 9.mid -> names/SYMPHO~4.FIL\n",
        "names/symphony.mid -> names/SYMPHO~5.FIL\n",
        "eseq: names/Symphony No 5.mid: named SYMPHO~3.FIL (SYMPHONY.FIL stands on disk and is "
        "kept)\n",
        "eseq: names/Symphony No 9.mid: named SYMPHO~4.FIL (SYMPHONY.FIL is the output of an "
        "earlier file; SYMPHO~1.FIL stands on disk and is kept)\n",
        "eseq: names/symphony.mid: named SYMPHO~5.FIL (SYMPHONY.FIL is the output of an earlier "
        "file; SYMPHO~2.FIL stands on disk and is kept)\n"}},
  };
  for (const Run& r : runs) {
    SCOPED_TRACE(r.flags);
    std::string out;
    ASSERT_EQ(run((std::string("encode") + r.flags + inputs).c_str(), out), r.exit) << out;
    size_t length = 0;
    for (const char* line : r.lines) {
      EXPECT_NE(out.find(line), std::string::npos) << line << "in:\n" << out;
      length += std::strlen(line);
    }
    EXPECT_EQ(out.size(), length) << out;
  }
  for (const char* n : {"SYMPHONY", "SYMPHO~1", "SYMPHO~2", "SYMPHO~3", "SYMPHO~4", "SYMPHO~5"}) {
    const std::vector<uint8_t> song = bytesOf(sub + "/" + n + ".FIL");
    ASSERT_GT(song.size(), 0x2Fu) << n;
    EXPECT_EQ(std::string(song.begin() + 0x27, song.begin() + 0x2F), n);
  }
}

// A stop names the files not converted; those before it stay converted.
TEST_F(EseqArguments, AStoppedCallNamesTheRest) {
  write("a first.mid", demo::midiFiles()[0].bytes);
  std::string out;
  EXPECT_EQ(run("encode 'a first.mid' missing.mid 'x y.mid' z.mid", out), 1);
  EXPECT_EQ(out,
            "eseq: missing.mid: No such file or directory\n"
            "eseq: not converted: x y.mid z.mid\n"
            "a first.mid -> AFIRST.FIL\n");
  EXPECT_TRUE(exists("AFIRST.FIL"));
  remove("AFIRST.FIL");
}

// Names outside ASCII (UTF-8 here) fold to plain letters before the cut.
TEST_F(EseqArguments, EncodeFoldsAccentedNames) {
  write("a\u00e9\u00e9\u00e9\u00e9.mid", demo::midiFiles()[0].bytes);
  std::string out;
  ASSERT_EQ(run("encode 'a\u00e9\u00e9\u00e9\u00e9.mid'", out), 0) << out;
  EXPECT_EQ(out, "a\u00e9\u00e9\u00e9\u00e9.mid -> AEEEE.FIL\n");
  EXPECT_TRUE(exists("AEEEE.FIL"));
  remove("AEEEE.FIL");
}

// A call on an image that cannot be done whole is refused before the image
// is written: a file past the last cluster, a name that is no 8.3 name, a
// file that is missing among those named; the image stays byte for byte.
TEST_F(EseqArguments, ImageChangesThatCannotBeDoneWriteNothing) {
  std::string out;
  ASSERT_EQ(run("image new D.IMG --size 720K -f", out), 0) << out;
  write("FITS.BIN", std::vector<uint8_t>(730112, 0x11));  // every cluster
  write("MORE.BIN", std::vector<uint8_t>(730113, 0x22));  // one byte more
  write("my song.fil", {1, 2, 3});
  const std::vector<uint8_t> blank = bytesOf(dir_ + "/D.IMG");
  ASSERT_EQ(blank.size(), 737280u);
  const FailureCase cases[] = {
      {"image put D.IMG MORE.BIN",
       "eseq: D.IMG is full: MORE.BIN needs 731136 bytes, 730112 are free\n"},
      // The song goes first and takes a cluster; then nothing goes.
      {"image put D.IMG song.fil MORE.BIN",
       "eseq: D.IMG is full: MORE.BIN needs 731136 bytes, 729088 are free\n"},
      {"image put D.IMG 'my song.fil'",
       "eseq: my song.fil is not an 8.3 name: an 8.3 name holds no spaces\n"},
      {"image put D.IMG song.fil missing.fil", "eseq: missing.fil: No such file or directory\n"},
      {"image rm D.IMG SONG.FIL", "eseq: D.IMG::SONG.FIL: No such file or directory (in D.IMG)\n"},
      {"song D.IMG::SONG.FIL", "eseq: SONG.FIL: No such file or directory (in D.IMG)\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(run(c.args, out), 1) << c.args;
    EXPECT_EQ(out, c.output) << c.args;
    EXPECT_TRUE(bytesOf(dir_ + "/D.IMG") == blank) << c.args;
  }
  ASSERT_EQ(run("image put D.IMG FITS.BIN", out), 0) << out;
  ASSERT_EQ(run("image list D.IMG", out), 0) << out;
  EXPECT_NE(out.find("\nFITS.BIN\t730112\t"), std::string::npos) << out;
  EXPECT_NE(out.find("\n0 bytes free\n"), std::string::npos) << out;
  for (const char* name : {"D.IMG", "FITS.BIN", "MORE.BIN", "my song.fil"}) remove(name);
}

}  // namespace
