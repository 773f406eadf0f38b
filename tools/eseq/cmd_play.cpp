// eseq play SONG [--device N] | eseq play --list: a song on a MIDI output
// (Windows only; elsewhere it points to render).
#include <cstdio>
#include <string>
#include <vector>

#include "commands.h"
#include "files.h"
#include "options.h"
#include "player.h"
#ifdef _WIN32
#include "midiplayback.h"
#endif

namespace cli {

namespace {

struct PlayArguments {
  std::vector<std::string_view> songs;
  OptionValue device;
  OptionValue list;
  OptionValue help;
};

bool isDevice(std::string_view v) { return decimalValue(v, 4, 0, 9999).has_value(); }

constexpr Option<PlayArguments> kOptions[] = {
    {"--device", "", true, &PlayArguments::device, isDevice, true},
    {"--list", "", false, &PlayArguments::list},
    {"--help", "-h", false, &PlayArguments::help},
};

constexpr Syntax<PlayArguments> kSyntax{.usage = "eseq play SONG [--device N] | eseq play --list",
                                        .options = kOptions,
                                        .operands = &PlayArguments::songs,
                                        .minOperands = 0,
                                        .optionPrefix = "-"};

constexpr const char* kHelp =
    "usage: eseq play SONG [--device N]\n"
    "       eseq play --list\n"
    "\n"
    "Plays an E-SEQ song (or a MIDI file) on a MIDI output of Windows: a player\n"
    "piano connected by a MIDI cable, or the system's synthesizer. Ctrl+C stops\n"
    "it, with every note released.\n"
    "\n"
    "  --device N    the output numbered N by --list (default: the MIDI mapper)\n"
    "  --list        the MIDI output devices, one a line: number, then name\n"
    "\n"
    "Windows only; on Linux, eseq render SONG -o OUT.wav makes a WAV file.\n";

}  // namespace

int runPlay(Args args, const files::FileOps& ops) {
  PlayArguments a;
  const bool parsed = parseArguments(args, kSyntax, a);
  if (a.help) return help(kHelp);
  if (!parsed || (a.list ? !a.songs.empty() || a.device : a.songs.size() != 1) ||
      (!a.songs.empty() && a.songs[0].empty()))
    return usage(kSyntax.usage);
#ifndef _WIN32
  (void)ops;
  return fail("play works on Windows only; on Linux, render the song to a WAV file: eseq render " +
              (a.songs.empty() ? std::string("SONG") : std::string(a.songs[0])) + " -o OUT.wav");
#else
  if (a.list) {
    const auto names = winmidi::deviceNames();
    if (names.empty()) return fail(winmidi::kNoDevice);
    for (size_t i = 0; i < names.size(); ++i) std::printf("%zu\t%s\n", i, names[i].c_str());
    return 0;
  }
  const std::string in(a.songs[0]);
  files::Block song;
  if (const files::Status s = files::readWholeFile(ops, in, song); !s.ok())
    return fail(ops, s, "File load error");
  decodora::PlaySchedule schedule;
  if (const char* m = decodora::buildSchedule(song.bytes(), schedule)) return fail(in + ": " + m);
  const unsigned device = a.device ? *decimalValue(*a.device, 4, 0, 9999) : winmidi::kMidiMapper;
  std::string message;
  if (!winmidi::playToEnd(schedule, device, message)) return fail(message);
  return 0;
#endif
}

}  // namespace cli
