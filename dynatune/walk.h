// The walk over a MIDI file or an E-SEQ song that serves both loading
// (counting note-on velocities, gathering the first track's text) and
// saving (rewriting note-on velocities through the velocity map), in place.
// It never reads or writes outside the song bytes and allocates nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "velocity.h"

namespace dynatune {

inline constexpr size_t kMessageSize = 256;
inline constexpr size_t kSongTextSize = 1024;

// Texts of the walk. The 0xB1 byte is the plus-minus sign of the Windows
// ANSI code page, in which all of the program's text is shown.
inline constexpr char kPlayListText[] = "File is a directory of ESEQ files (the play list)";
inline constexpr char kNotMidiText[] = "Not a recognized MIDI file format";
inline constexpr char kNotFormat01Text[] = "Not MIDI Format 0 or 1";
inline constexpr char kSmpteText[] = "SMPTE time format not supported";
inline constexpr char kUnrecognizedText[] =
    "Unrecognized statement in MIDI file at offset %#x (\xB1"
    "1)";
inline constexpr char kCorruptText[] =
    "MIDI file is corrupt, data byte at offset %#x (\xB1"
    "1) exceeds 127";
inline constexpr char kNotRightText[] = "Something is not quite right";
// The bytes end inside an event, a track without End of Track or a song
// without its end mark; the offset is the size of the file.
inline constexpr char kTruncatedText[] = "File ends unexpectedly at offset %#x";

// Load: counts the sounding note-on velocities into `histogram` and, when
// `text` has room, gathers the song's text there (cut to fit, always
// ending in a zero). The song is not changed. On failure the message
// holds the reason, the histogram is all zero and the text gathered so
// far stays.
bool walkSongLoad(std::span<const uint8_t> song, std::span<char> message,
                  VelocityHistogram& histogram, std::span<char> text = {});

// Save: rewrites every sounding note-on velocity of the song in place,
// mapped from the loaded range onto the target range. A velocity outside
// the loaded range means these are not the bytes that were loaded: the
// walk fails with "Something is not quite right". A target whose lowest is
// 0 rewrites nothing.
bool walkSongRemap(std::span<uint8_t> song, std::span<char> message, VelocityRange loaded,
                   VelocityRange target);

}  // namespace dynatune
