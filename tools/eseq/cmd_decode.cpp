// eseq decode SONG [-o OUT]: one E-SEQ song to a MIDI file.
#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "commands.h"
#include "convert.h"
#include "fileio.h"
#include "options.h"

namespace cli {

namespace {

struct DecodeArguments {
  std::vector<std::string_view> songs;
  OptionValue out;
};

constexpr Option<DecodeArguments> kOptions[] = {
    {"-o", "", true, &DecodeArguments::out, nullptr, true},
};

constexpr Syntax<DecodeArguments> kSyntax{.usage = "eseq decode SONG [-o OUT]",
                                          .options = kOptions,
                                          .operands = &DecodeArguments::songs,
                                          .optionPrefix = "-"};

#ifdef _WIN32
constexpr std::string_view kSeparators = "\\/:";
#else
constexpr std::string_view kSeparators = "/";
#endif

// The file name upper case as Decodora names it (WALTZ.MID); the folders
// stay as typed, since on Linux their case matters.
void upperFileName(std::string& path) {
  const size_t sep = path.find_last_of(kSeparators);
  for (size_t i = sep == std::string::npos ? 0 : sep + 1; i < path.size(); ++i)
    path[i] = char(std::toupper(static_cast<unsigned char>(path[i])));
}

}  // namespace

int runDecode(Args args) {
  DecodeArguments a;
  if (!parseArguments(args, kSyntax, a) || a.songs[0].empty()) return usage(kSyntax.usage);
  const std::string in(a.songs[0]);
  std::string out(a.out.value_or(""));
  if (out.empty()) out = decodora::makeOutputName(in, kSeparators, upperFileName);

  Block song;
  std::string reason;
  if (!readWholeFile(in, song, reason)) return fail("File load error: " + in + ": " + reason);

  // A block that holds any stream, so that one conversion suffices; the
  // pages past what the conversion writes are never touched.
  Block midi(decodora::worstCaseOutputSize(song.size()));
  const auto result = decodora::convertEseqToMidi(song, midi);
  if (!result.ok()) return fail(result.message() ? result.message() : decodora::kCorrupt);

  if (!writeWholeFile(out, midi.bytes().first(result.size), reason))
    return fail("Error writing file: " + out + ": " + reason);
  std::printf("%s\n", out.c_str());
  return 0;
}

}  // namespace cli
