// eseq decode SONG [-o OUT] [-f]: one E-SEQ song to a MIDI file.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "bytes.h"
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

// The MIDI file, written while the song converts, from a buffer of this
// size: a long song is on its way to the disk before its end is reached.
constexpr size_t kBufferSize = size_t(1) << 20;

// Opens the output on its first bytes. A failure is kept by the file, and
// the bytes after it are taken and dropped, so that the conversion still
// comes to its own verdict on the song, which is told first.
class FileSink final : public bytes::ByteSink {
 public:
  explicit FileSink(files::OutputFile& file) : file_(file) {}

  bool write(std::span<const uint8_t> bytes) override {
    file_.open();
    file_.append(bytes);
    return true;
  }
  bool writeAt(size_t pos, std::span<const uint8_t> bytes) override {
    file_.writeAt(pos, bytes);
    return true;
  }

 private:
  files::OutputFile& file_;
};

int decodeIn(const DecodeArguments& a, const files::FileOps& inOps, const std::string& in,
             const files::FileOps& ops, const std::string& out) {
  // An output that is the input is refused before anything is read or
  // written; in and out of different places are different files.
  const std::string input = &inOps == &ops ? in : std::string();
  if (const files::Status s = files::checkNotInput(ops, input, out); !s.ok())
    return fail(files::failureText(ops, "", s, files::Medium::Console));
  files::Block song;
  if (const files::Status s = files::mapWholeFile(inOps, in, song); !s.ok())
    return fail(files::failureText(inOps, "File load error", s, files::Medium::Console));

  files::OutputFile file(ops, out, a.force.has_value(), input);
  FileSink sink(file);
  Block buffer(std::min(decodora::worstCaseOutputSize(song.size), kBufferSize));
  const auto result = decodora::convertEseqToMidi(song.bytes(), buffer, &sink);
  if (!result.ok())
    return fail(in + ": " + (result.message() ? result.message() : decodora::kCorrupt));

  const files::Status s = file.commit();
  if (s.error == files::kExists) return fail(out + " already exists (use --force to replace it)");
  if (!s.ok())
    return fail(files::failureText(ops, "Error writing file", s, files::Medium::Console));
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
