// eseq velocity: the note-on velocities of a MIDI or E-SEQ song, and the
// two moves of Dynatune's bars. The song is rewritten whole and atomically
// (the files module's replaceFile), so a failure or a kill leaves the old
// song or the new one.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "commands.h"
#include "console_host.h"
#include "files.h"
#include "options.h"
#include "velocity.h"
#include "walk.h"

namespace cli {

namespace {

std::optional<uint32_t> velocityValue(std::string_view text) {
  return decimalValue(text, 3, 1, 127);
}
bool isVelocity(std::string_view text) { return velocityValue(text).has_value(); }

struct VelocityArguments {
  std::vector<std::string_view> files;
  OptionValue min, max;
};

constexpr Option<VelocityArguments> kOptions[] = {
    {.name = "--min",
     .takesValue = true,
     .field = &VelocityArguments::min,
     .accepts = isVelocity,
     .value = "V",
     .help = "move the whole range so that its lowest velocity is V",
     .allowed = "a velocity from 1 to 127"},
    {.name = "--max",
     .takesValue = true,
     .field = &VelocityArguments::max,
     .accepts = isVelocity,
     .value = "V",
     .help = "stretch or squeeze the range above its lowest velocity up to V",
     .allowed = "a velocity from 1 to 127"},
};

// Only "--" starts an option, so a file may be named "-song.mid".
constexpr Syntax<VelocityArguments> kSyntax{
    .usage = "eseq velocity FILE [--min V] [--max V]   (V from 1 to 127)",
    .options = kOptions,
    .operands = &VelocityArguments::files,
    .optionPrefix = "--",
    .about = "Shows a MIDI or E-SEQ song's note-on velocities, or remaps them."};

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

void printSummary(const dynatune::VelocityHistogram& h, bool counts) {
  std::printf("lowest velocity: %u\nhighest velocity: %u\nnotes: %u\n", h.lowest, h.highest,
              h.total);
  if (!counts || h.total == 0) return;
  std::printf("velocity  count\n");
  for (uint32_t v = 1; v <= dynatune::kVelocities; ++v)
    if (h.counts[v - 1]) std::printf("%8u  %u\n", v, h.counts[v - 1]);
}

int velocityIn(const VelocityArguments& a, const files::FileOps& ops, const std::string& path) {
  // A remap holds the song's folder from the song's reading on.
  ConsoleHost folder(ops, std::filesystem::path(path).parent_path());
  files::FolderLock lock;
  if (!(a.min || a.max))
    folder.beginLook();
  else if (!folder.beginChange(lock))
    return 1;
  files::Block song;
  files::Status st = files::readWholeFile(ops, path, song);
  if (!st.ok()) return fail(ops, st);
  char message[dynatune::kMessageSize];
  dynatune::VelocityEditor editor;
  if (!dynatune::walkSongLoad(song.bytes(), message, editor.loadedHistogram))
    return fail(path + ": " + forTerminal(message));
  dynatune::songLoaded(editor);
  if (!a.min && !a.max) {
    printSummary(editor.loadedHistogram, true);
    return 0;
  }

  if (editor.loadedHistogram.total == 0)
    return fail(path + ": the song has no sounding notes to change");
  // The min bar first, so that --min and --max together give that range.
  if (a.min) dynatune::shiftRange(editor, dynatune::barPosition(*velocityValue(*a.min)));
  if (a.max) dynatune::setHighest(editor, dynatune::barPosition(*velocityValue(*a.max)));
  // The bars keep the range within 1..127 and its top above its bottom.
  const struct {
    const OptionValue& asked;
    uint32_t got;
    const char *option, *end;
  } moves[] = {{a.min, editor.currentHistogram.lowest, "--min", "lowest"},
               {a.max, editor.currentHistogram.highest, "--max", "highest"}};
  for (const auto& m : moves)
    if (m.asked && *velocityValue(*m.asked) != m.got)
      std::fprintf(stderr, "eseq: %s: %s %u: %s velocity %u, the nearest the range allows\n",
                   path.c_str(), m.option, *velocityValue(*m.asked), m.end, m.got);
  if (!dynatune::saveEnabled(editor)) {
    std::printf("velocities unchanged, nothing written\n");
    printSummary(editor.currentHistogram, false);
    return 0;
  }
  const auto& loaded = editor.loadedHistogram;
  const auto& current = editor.currentHistogram;
  // Remapped where it was read: nothing else needs the old bytes.
  std::span<uint8_t> remapped(song.data.get(), song.size);
  if (!dynatune::walkSongRemap(remapped, message, {loaded.lowest, loaded.highest},
                               {current.lowest, current.highest}))
    return fail(path + ": " + forTerminal(message));
  st = files::replaceFile(ops, path, remapped);
  if (!st.ok()) return fail(ops, st, "Error writing file");
  std::printf("saved %s\n", path.c_str());
  printSummary(current, false);
  return 0;
}

}  // namespace

int runVelocity(Args args, const files::FileOps& host) {
  VelocityArguments a;
  if (const auto rc = readArguments(args, kSyntax, a)) return *rc;
  return inPlace(host, a.files[0], false, [&](const files::FileOps& ops, const std::string& path) {
    return velocityIn(a, ops, path);
  });
}

}  // namespace cli
