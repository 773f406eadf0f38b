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
};

// The same call reads N in runPlay, so any device that passes here yields a number there.
bool isDevice(std::string_view v) { return decimalValue(v, 4, 0, 9999).has_value(); }

// --list gives takesValue no value, so it is a bare flag. Its clashes with a song or --device are
// checked in runPlay, not here.
constexpr Option<PlayArguments> kOptions[] = {
    {.name = "--device",
     .takesValue = true,
     .field = &PlayArguments::device,
     .accepts = isDevice,
     .once = true,
     .value = "N",
     .help = "the output numbered N by --list (default: the MIDI mapper)",
     .allowed = "a device number from 0 to 9999"},
    {.name = "--list",
     .field = &PlayArguments::list,
     .help = "the MIDI output devices, one a line: number, then name"},
};

// With optionPrefix "-", a word starting with '-' is taken for an option, unlike eseq index, where
// file names may begin with '-'.
constexpr Syntax<PlayArguments> kSyntax{
    .usage = "eseq play SONG [--device N] | eseq play --list",
    .options = kOptions,
    .operands = &PlayArguments::songs,
    .minOperands = 0,
    .optionPrefix = "-",
    .about =
        "Plays an E-SEQ song (or a MIDI file) on a MIDI output of Windows: a player piano\n"
        "connected by a MIDI cable, or the system's synthesizer. Ctrl+C stops it, with\n"
        "every note released. Windows only; on Linux, eseq render makes a WAV file."};

}  // namespace

int runPlay(Args args, const files::FileOps& ops) {
  PlayArguments a;
  if (const auto rc = readArguments(args, kSyntax, a)) return *rc;
  if (a.list && !a.songs.empty()) return usageError("--list takes no song", kSyntax.usage);
  if (a.list && a.device) return usageError("--list takes no --device", kSyntax.usage);
  // minOperands is 0 so that --list alone passes readArguments; the need for a song is checked
  // here instead.
  if (!a.list && a.songs.empty()) return usageError("too few arguments", kSyntax.usage);
  if (!a.list && a.songs[0].empty()) return usageError("the song's name is empty", kSyntax.usage);
#ifndef _WIN32
  (void)ops;
  return fail("play works on Windows only; on Linux, render the song to a WAV file: eseq render " +
              (a.list ? std::string("SONG") : std::string(a.songs[0])) + " -o OUT.wav");
#else
  if (a.list) {
    const auto names = winmidi::deviceNames();
    if (names.empty()) return fail(winmidi::kNoDevice);
    // The number printed before each name is the N that --device takes.
    for (size_t i = 0; i < names.size(); ++i) std::printf("%zu\t%s\n", i, names[i].c_str());
    return 0;
  }
  const std::string in(a.songs[0]);
  files::Block song;
  if (const files::Status s = files::readWholeFile(ops, in, song); !s.ok())
    return fail(ops, s, "File load error");
  decodora::PlaySchedule schedule;
  // The schedule is built before any device is opened, so a song that cannot be read fails without
  // touching MIDI output.
  if (const char* m = decodora::buildSchedule(song.bytes(), schedule)) return fail(in + ": " + m);
  const unsigned device = a.device ? *decimalValue(*a.device, 4, 0, 9999) : winmidi::kMidiMapper;
  std::string message;
  if (!winmidi::playToEnd(schedule, device, message)) return fail(message);
  return 0;
#endif
}

}  // namespace cli
