// eseq decode SONG [-o OUT] [-f]: one E-SEQ song to a MIDI file.
#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "commands.h"
#include "convert.h"
#include "fileio.h"
#include "files.h"
#include "options.h"

namespace cli {

namespace {

struct DecodeArguments {
  std::vector<std::string_view> songs;
  OptionValue out;
  OptionValue force;
};

constexpr Option<DecodeArguments> kOptions[] = {
    {"-o", "", true, &DecodeArguments::out, nullptr, true},
    {"-f", "--force", false, &DecodeArguments::force},
};

constexpr Syntax<DecodeArguments> kSyntax{.usage = "eseq decode SONG [-o OUT] [-f]",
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

int runDecode(Args args, const files::FileOps& ops) {
  DecodeArguments a;
  if (!parseArguments(args, kSyntax, a) || a.songs[0].empty()) return usage(kSyntax.usage);
  const std::string in(a.songs[0]);
  std::string out(a.out.value_or(""));
  if (out.empty()) out = decodora::makeOutputName(in, kSeparators, upperFileName);

  files::Block song;
  if (const files::Status s = files::mapWholeFile(ops, in, song); !s.ok())
    return fail(files::failureText(ops, "File load error", s, files::Medium::Console));

  // A block that holds any stream, so that one conversion suffices; the
  // pages past what the conversion writes are never touched.
  Block midi(decodora::worstCaseOutputSize(song.size));
  const auto result = decodora::convertEseqToMidi(song.bytes(), midi);
  if (!result.ok())
    return fail(in + ": " + (result.message() ? result.message() : decodora::kCorrupt));

  const files::Status s =
      files::createFile(ops, out, midi.bytes().first(result.size), a.force.has_value());
  if (s.error == files::kExists) return fail(out + " already exists (use --force to replace it)");
  if (!s.ok())
    return fail(files::failureText(ops, "Error writing file", s, files::Medium::Console));
  std::printf("%s\n", out.c_str());
  return 0;
}

}  // namespace cli
