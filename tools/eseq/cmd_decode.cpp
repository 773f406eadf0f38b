// eseq decode SONG [-o OUT]: one E-SEQ song to a MIDI file.
#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "commands.h"
#include "convert.h"
#include "fileio.h"

namespace cli {

namespace {

constexpr std::string_view kUsage = "eseq decode SONG [-o OUT]";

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
  std::string in, out;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "-o") {
      if (i + 1 >= args.size() || !out.empty()) return usage(kUsage);
      out = args[++i];
    } else if (in.empty() && !args[i].empty() && args[i][0] != '-') {
      in = args[i];
    } else {
      return usage(kUsage);
    }
  }
  if (in.empty()) return usage(kUsage);
  if (out.empty()) out = decodora::makeOutputName(in, kSeparators, upperFileName);

  std::vector<uint8_t> song;
  std::string reason;
  if (!readWholeFile(in, song, reason)) return fail("File load error: " + in + ": " + reason);

  std::vector<uint8_t> midi;
  auto result = decodora::convertToVector(song, midi);
  if (!result.ok()) return fail(result.message() ? result.message() : decodora::kCorrupt);

  if (!writeWholeFile(out, midi, reason)) return fail("Error writing file: " + out + ": " + reason);
  std::printf("%s\n", out.c_str());
  return 0;
}

}  // namespace cli
