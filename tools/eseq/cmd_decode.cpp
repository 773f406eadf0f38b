// eseq decode SONG [-o OUT] [-f]: one E-SEQ song to a MIDI file.
#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "commands.h"
#include "convert.h"
#include "decodefile.h"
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
    {.name = "-o",
     .takesValue = true,
     .field = &DecodeArguments::out,
     .once = true,
     .value = "OUT",
     .help = "the MIDI file to write (default: SONG with extension MID)"},
    {.name = "-f",
     .alias = "--force",
     .takesValue = false,
     .field = &DecodeArguments::force,
     .help = "replace OUT when it exists"},
};

constexpr Syntax<DecodeArguments> kSyntax{
    .usage = "eseq decode SONG [-o OUT] [-f]",
    .options = kOptions,
    .operands = &DecodeArguments::songs,
    .optionPrefix = "-",
    .about = "Converts an E-SEQ song (.FIL, .ESQ) into a Standard MIDI File."};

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

int decodeIn(const DecodeArguments& a, const files::FileOps& inOps, const std::string& in,
             const files::FileOps& ops, const std::string& out) {
  decodora::AskReplace replace;
  if (a.force) replace = [](const std::string&, const files::FileInfo&, uint64_t) { return true; };
  const decodora::DecodeOutcome o = decodora::decodeFile(inOps, in, ops, out, replace);
  switch (o.end) {
    case decodora::DecodeEnd::Done:
      break;
    case decodora::DecodeEnd::LoadFailed:
      return fail(files::failureText(inOps, "File load error", o.status, files::Medium::Console));
    case decodora::DecodeEnd::BadSong:
      return fail(in + ": " + o.badSong);
    case decodora::DecodeEnd::Exists:
    case decodora::DecodeEnd::Declined:
      return fail(out + " already exists (use --force to replace it)");
    case decodora::DecodeEnd::WriteFailed:
      // An output that is the input is no failure of writing: nothing was.
      return fail(
          files::failureText(ops, o.status.error == files::kSameAsInput ? "" : "Error writing file",
                             o.status, files::Medium::Console));
  }
  std::printf("%s\n", out.c_str());
  return 0;
}

}  // namespace

// The MIDI file goes beside the song by default, in an image too.
int runDecode(Args args, const files::FileOps& host) {
  DecodeArguments a;
  if (const auto rc = readArguments(args, kSyntax, a)) return *rc;
  if (a.songs[0].empty()) return usageError("the song's name is empty", kSyntax.usage);
  files::Places places(host);
  files::Place in, out;
  if (!openFile(places, a.songs[0], in)) return 1;
  if (a.out.value_or("").empty())
    out = {in.ops, decodora::makeOutputName(in.path, kSeparators, upperFileName), in.image};
  else if (!openFile(places, *a.out, out))
    return 1;
  return commitPlaces(places, decodeIn(a, *in.ops, in.path, *out.ops, out.path));
}

}  // namespace cli
