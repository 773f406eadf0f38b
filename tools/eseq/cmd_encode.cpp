// eseq encode MIDI...: each MIDI file to an E-SEQ song beside it, in turn,
// stopping at the first failure.
#include <cstdio>
#include <string>
#include <vector>

#include "commands.h"
#include "encode.h"
#include "fileio.h"
#include "options.h"

namespace cli {

namespace {

struct EncodeArguments {
  std::vector<std::string_view> files;
};

// No options: every argument names a file.
constexpr Syntax<EncodeArguments> kSyntax{
    .usage = "eseq encode MIDI...", .operands = &EncodeArguments::files, .maxOperands = kAnyNumber};

}  // namespace

int runEncode(Args args) {
  EncodeArguments a;
  if (!parseArguments(args, kSyntax, a)) return usage(kSyntax.usage);
  for (std::string_view arg : a.files) {
    const std::string path(arg);
    auto failed = [&](std::string_view why) { return fail(path + ": " + std::string(why)); };
    Block midi;
    std::string error;
    if (!readWholeFile(path, midi, error)) return failed(error);
    encodora::OutputName name;
    // Folders end at '/' here as well as at ':' and '\'.
    if (const char* m =
            encodora::makeOutputName(path, ".FIL", ":\\/", encodora::asciiUpperCase, name))
      return failed(m);
    // A block that holds any song: one conversion suffices.
    Block song(encodora::worstCaseOutputSize(midi.size()));
    const auto r = encodora::convertMidiToEseq(midi, song, name.name());
    if (!r.ok()) return failed(r.message() ? r.message() : encodora::kNoMemory);
    if (!writeWholeFile(name.path, song.bytes().first(r.size), error))
      return failed(std::string(name.path) + ": " + error);
    std::printf("%s -> %s\n", path.c_str(), name.path);
  }
  return 0;
}

}  // namespace cli
