// A song rendered to a WAV file through the FluidSynth synthesizer and a
// General MIDI sound font: the player's messages, each at its time, with
// the sound between them made as fast as the synthesizer goes. Native
// build only.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "files.h"
#include "player.h"

namespace render {

inline constexpr uint32_t kSampleRate = 44100;
inline constexpr uint32_t kChannels = 2;
inline constexpr uint32_t kFrameBytes = 2 * kChannels;  // 16-bit stereo
inline constexpr uint32_t kWavHeaderSize = 44;
// Sound after the song's end, so that the last notes and the reverb ring out.
inline constexpr uint64_t kReleaseUs = 2000000;

// Where Debian installs General MIDI sound fonts: the system's choice
// first, then the small one of timgm6mb-soundfont.
inline constexpr const char* kSoundFonts[] = {
    "/usr/share/sounds/sf2/default-GM.sf2",
    "/usr/share/sounds/sf2/TimGM6mb.sf2",
};
inline constexpr const char* kNoSoundFont =
    "No General MIDI sound font is installed: install the Debian package "
    "timgm6mb-soundfont, or name a .sf2 file with --soundfont";

// The first of `candidates` that is a regular file; empty when none is.
std::string firstSoundFont(std::span<const char* const> candidates);
inline std::string defaultSoundFont() { return firstSoundFont(kSoundFonts); }

// The frame at a song time (rounded down), and the frames of a song of
// lengthUs with its release.
inline uint64_t frameAt(uint64_t timeUs) { return timeUs * kSampleRate / 1000000; }
inline uint64_t songFrames(uint64_t lengthUs) { return frameAt(lengthUs + kReleaseUs); }

// True when a song of lengthUs, with its release, fits the 4 GB that a
// WAV file's sizes can state.
bool fitsWav(uint64_t lengthUs);

struct Result {
  std::string message;   // empty on success; otherwise names the sound font or says what failed
  files::Status status;  // a failure of the output file
  bool ok() const { return message.empty() && status.ok(); }
};

// Renders the schedule into `out` as a WAV file (PCM, 16-bit stereo,
// 44.1 kHz) and commits it. soundFont must name a SoundFont 2 file.
Result renderWav(const decodora::PlaySchedule& schedule, const std::string& soundFont,
                 files::OutputFile& out);

}  // namespace render
