// eseq velocity: the note-on velocities of a MIDI or E-SEQ song, and the
// two moves of Dynatune's bars, saved the way Dynatune saves.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "commands.h"
#include "fileio.h"
#include "velocity.h"
#include "walk.h"

namespace cli {

namespace {

constexpr std::string_view kUsage = "eseq velocity FILE [--min V] [--max V]   (V from 1 to 127)";

// The walk's texts use the Windows ANSI plus-minus byte; a native terminal wants UTF-8.
std::string forTerminal(const char* text) {
  std::string out;
  for (const char* p = text; *p; ++p) {
#ifdef _WIN32
    out += *p;
#else
    if (static_cast<unsigned char>(*p) == 0xB1)
      out += "\xC2\xB1";
    else
      out += *p;
#endif
  }
  return out;
}

bool parseVelocity(std::string_view s, uint32_t& out) {
  if (s.empty() || s.size() > 3) return false;
  uint32_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + uint32_t(c - '0');
  }
  if (v < 1 || v > 127) return false;
  out = v;
  return true;
}

void printSummary(const dynatune::VelocityHistogram& h, bool counts) {
  std::printf("lowest velocity: %u\nhighest velocity: %u\nnotes: %u\n", h.lowest, h.highest,
              h.total);
  if (!counts || h.total == 0) return;
  std::printf("velocity  count\n");
  for (uint32_t v = 1; v <= dynatune::kVelocities; ++v)
    if (h.counts[v - 1]) std::printf("%8u  %u\n", v, h.counts[v - 1]);
}

}  // namespace

int runVelocity(Args args) {
  std::string path;
  bool haveMin = false, haveMax = false;
  uint32_t newMin = 0, newMax = 0;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--min" || args[i] == "--max") {
      bool isMin = args[i] == "--min";
      if (i + 1 >= args.size() || !parseVelocity(args[i + 1], isMin ? newMin : newMax))
        return usage(kUsage);
      (isMin ? haveMin : haveMax) = true;
      ++i;
    } else if (path.empty() && !args[i].starts_with("--")) {
      path = std::string(args[i]);
    } else {
      return usage(kUsage);
    }
  }
  if (path.empty()) return usage(kUsage);

  std::vector<uint8_t> song;
  std::string error;
  if (!readWholeFile(path, song, error)) return fail(path + ": " + error);
  char message[dynatune::kMessageSize];
  dynatune::VelocityEditor editor;
  if (!dynatune::walkSongLoad(song, message, editor.loadedHistogram))
    return fail(path + ": " + forTerminal(message));
  dynatune::songLoaded(editor);
  if (!haveMin && !haveMax) {
    printSummary(editor.loadedHistogram, true);
    return 0;
  }

  if (editor.loadedHistogram.total == 0)
    return fail(path + ": the song has no sounding notes to change");
  // The min bar first, so that --min and --max together give that range.
  if (haveMin) dynatune::shiftRange(editor, dynatune::barPosition(newMin));
  if (haveMax) dynatune::setHighest(editor, dynatune::barPosition(newMax));
  if (!dynatune::saveEnabled(editor)) {
    std::printf("velocities unchanged, nothing written\n");
    printSummary(editor.currentHistogram, false);
    return 0;
  }
  const auto& loaded = editor.loadedHistogram;
  const auto& current = editor.currentHistogram;
  std::vector<uint8_t> copy = song;
  if (!dynatune::walkSongRemap(copy, message, {loaded.lowest, loaded.highest},
                               {current.lowest, current.highest}))
    return fail(path + ": " + forTerminal(message));
  // Same length, only velocity bytes changed: rewriting the whole file equals writing them in
  // place.
  if (!writeWholeFile(path, copy, error)) return fail(path + ": " + error);
  std::printf("saved %s\n", path.c_str());
  printSummary(current, false);
  return 0;
}

}  // namespace cli
