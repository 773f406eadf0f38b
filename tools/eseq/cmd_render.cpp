// eseq render SONG -o OUT.wav [--soundfont FILE.sf2] [-f]: a song as sound,
// through FluidSynth (native build only).
#include <cstdio>
#include <string>
#include <vector>

#include "commands.h"
#include "files.h"
#include "options.h"
#include "player.h"
#ifndef _WIN32
#include "render.h"
#endif

namespace cli {

namespace {

// Filled in by readArguments from kSyntax. songs holds the operands, and each OptionValue stays
// empty when its option is absent; for force, only whether it is present is used.
struct RenderArguments {
  std::vector<std::string_view> songs;
  OptionValue out;
  OptionValue soundFont;
  OptionValue force;
};

// -o and --soundfont each take a value and may appear once. -f, also spelled --force, takes no
// value.
constexpr Option<RenderArguments> kOptions[] = {
    {.name = "-o",
     .takesValue = true,
     .field = &RenderArguments::out,
     .once = true,
     .value = "OUT.wav",
     .help = "the WAV file to write"},
    {.name = "--soundfont",
     .takesValue = true,
     .field = &RenderArguments::soundFont,
     .once = true,
     .value = "FILE.sf2",
     .help = "the General MIDI sound font (default: /usr/share/sounds/sf2/default-GM.sf2, "
             "else TimGM6mb.sf2 of the package timgm6mb-soundfont)"},
    {.name = "-f",
     .alias = "--force",
     .field = &RenderArguments::force,
     .help = "replace OUT.wav when it exists"},
};

constexpr Syntax<RenderArguments> kSyntax{
    .usage = "eseq render SONG -o OUT.wav [--soundfont FILE.sf2] [-f]",
    .options = kOptions,
    .operands = &RenderArguments::songs,
    .optionPrefix = "-",
    .about =
        "Renders an E-SEQ song (or a MIDI file) to a WAV file (16-bit stereo, 44.1 kHz)\n"
        "through FluidSynth: the whole song and two seconds after its end, without\n"
        "waiting for real time. Linux build only."};

}  // namespace

int runRender(Args args, const files::FileOps& ops) {
  RenderArguments a;
  if (const auto rc = readArguments(args, kSyntax, a)) return *rc;
  if (a.songs[0].empty()) return usageError("the song's name is empty", kSyntax.usage);
  // The parser does not require -o, so its absence is checked here, and an empty value is refused
  // separately.
  if (!a.out) return usageError("-o is needed", kSyntax.usage);
  if (a.out->empty()) return usageError("the WAV file's name is empty", kSyntax.usage);
#ifdef _WIN32
  (void)ops;
  // The arguments are still checked before this refusal, so a wrong command line gets the same
  // usage error on every platform.
  return fail("render works in the Linux build of eseq only; on Windows, use eseq play");
#else
  const std::string in(a.songs[0]);
  const std::string out(*a.out);
  std::string soundFont(a.soundFont.value_or(""));
  // An empty --soundfont value counts as no value, so the default lookup is used.
  if (soundFont.empty()) {
    soundFont = render::defaultSoundFont();
    if (soundFont.empty()) return fail(render::kNoSoundFont);
  } else {
    // Named but not there, or not readable: the system's reason.
    uint8_t start[12];
    size_t got = 0;
    // Only the first 12 bytes are read, and they are not examined. The read makes a missing or
    // unreadable font fail now, with the system's reason, before any rendering.
    if (const files::Status s = files::readFileStart(ops, soundFont, start, sizeof start, got);
        !s.ok())
      return fail(ops, s, "Sound font");
  }

  files::Block song;
  if (const files::Status s = files::readWholeFile(ops, in, song); !s.ok())
    return fail(ops, s, "File load error");
  decodora::PlaySchedule schedule;
  // buildSchedule returns null on success and an error text otherwise; the text is shown after the
  // song's path.
  if (const char* m = decodora::buildSchedule(song.bytes(), schedule)) return fail(in + ": " + m);

  // The force flag decides whether OutputFile may replace an existing file; without it an existing
  // file comes back as kExists.
  files::OutputFile file(ops, out, a.force.has_value());
  const render::Result r = render::renderWav(schedule, soundFont, file);
  // The renderer's own message comes first, then the existing-file case with its --force hint,
  // then any other write status.
  if (!r.message.empty()) return fail(r.message);
  if (r.status.error == files::kExists)
    return fail(out + " already exists (use --force to replace it)");
  if (!r.status.ok()) return fail(ops, r.status, "Error writing file");
  std::printf("%s\n", out.c_str());
  return 0;
#endif
}

}  // namespace cli
