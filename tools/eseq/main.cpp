// eseq: the suite's conversions and disk jobs from the command line.
#include <cstdio>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "commands.h"
#include "files.h"

namespace {

// The subcommands take the files to work on.
template <int (*run)(cli::Args, const files::FileOps&)>
int onSystemFiles(cli::Args args) {
  // Binds each subcommand to the host's files, so the table holds one-argument run functions.
  return run(args, files::systemFiles());
}

// name is matched exactly against the first argument; summary is the usage text printed after
// "eseq ".
struct Subcommand {
  std::string_view name;
  int (*run)(cli::Args);
  std::string_view summary;
};

constexpr Subcommand kSubcommands[] = {
    {"decode", onSystemFiles<cli::runDecode>,
     "decode SONG [-o OUT] [-f]   E-SEQ song to MIDI file"},
    {"encode", onSystemFiles<cli::runEncode>,
     "encode [-f] [-o DIR|IMAGE] MIDI...  MIDI files to E-SEQ songs"},
    {"index", onSystemFiles<cli::runIndex>,
     "index DIR [COMMAND ...]     show or change a disk's PIANODIR.FIL"},
    {"song", onSystemFiles<cli::runSong>,
     "song FILE [OPTIONS]         show or edit a song's header"},
    {"rename", onSystemFiles<cli::runRename>, "rename OLD NEW              rename a song file"},
    {"touch", onSystemFiles<cli::runTouch>,
     "touch NAME... --time T      set files' last-modified time"},
    {"velocity", onSystemFiles<cli::runVelocity>,
     "velocity FILE [--min V] [--max V]  show or remap velocities"},
    {"image", onSystemFiles<cli::runImage>,
     "image new|list|put|get|rm DISK.IMG ...  make, list and fill floppy images"},
    {"play", onSystemFiles<cli::runPlay>,
     "play SONG [--device N]      play a song on a MIDI output (Windows)"},
    {"render", onSystemFiles<cli::runRender>,
     "render SONG -o OUT.wav [--soundfont FILE.sf2] [-f]  a song to a WAV file"},
    {"pack", onSystemFiles<cli::runPack>,
     "pack [OPTIONS] INPUT...     MIDI files and songs onto disk images"},
    {"unpack", onSystemFiles<cli::runUnpack>,
     "unpack IMAGE|DIR... [-o DIR]  a disk's songs back as MIDI files"},
    {"check", onSystemFiles<cli::runCheck>,
     "check IMAGE|DIR [--fix] [-f]  find (and repair) what is wrong on a song disk"},
};

// Goes to stdout for --help and to stderr for a usage error.
void printUsage(FILE* to) {
  std::fprintf(to, "usage: eseq COMMAND [ARGS]\n");
  for (const auto& s : kSubcommands)
    std::fprintf(to, "  eseq %.*s\n", int(s.summary.size()), s.summary.data());
}

int printHelp() {
  printUsage(stdout);
  std::printf(
      "  eseq --version                   the suite's name and version\n"
      "'eseq COMMAND --help' tells a command's options. Exit codes: 0 success, 1 failure,\n"
      "2 usage error.\n");
  return 0;
}

int usageError(std::string_view why) {
  std::fprintf(stderr, "eseq: %.*s\n", int(why.size()), why.data());
  printUsage(stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  // Only the first argument is checked for --help and --version; "eseq decode --help" reaches the
  // subcommand, which prints its own help.
  if (argc < 2) return usageError("a COMMAND is needed");
  std::string_view name = argv[1];
  if (name == cli::kHelpOption) return printHelp();
  if (name == "--version") {
    std::printf("eseq (%s) %s\n", ESEQ_SUITE_NAME, ESEQ_SUITE_VERSION);
    return 0;
  }
  // The views point into argv, which lives as long as the program. For "eseq decode A.FIL -o
  // B.MID", name is "decode" and args are A.FIL, -o and B.MID.
  std::vector<std::string_view> args(argv + 2, argv + argc);
  for (const auto& s : kSubcommands) {
    if (s.name != name) continue;
    // An allocation failure anywhere in a subcommand ends it as an ordinary failure, exit code 1,
    // with one message.
    try {
      return s.run(args);
    } catch (const std::bad_alloc&) {
      return cli::fail("out of memory");
    }
  }
  // A name matching no entry is a usage error, exit code 2, followed by the whole command list.
  return usageError("unknown command: " + std::string(name));
}
