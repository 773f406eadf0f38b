// walkSong: one in-place walk over a MIDI file or an E-SEQ song that both
// loads (counts velocities, gathers the first track's text) and saves
// (rewrites note-on velocities through the velocity map). It never reads
// or writes outside the song bytes and allocates nothing.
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

// Load: (song, message, &histogram, text, kSongTextSize, 0, 0, 0, 0).
// Save: (copy, message, nullptr, nullptr, 0, loaded pair, current pair).
// Rewriting is on when newLowest is nonzero. On failure the message holds
// the reason, the histogram is all zero and the text gathered so far stays.
bool walkSong(std::span<uint8_t> song, std::span<char> message, VelocityHistogram* histogram,
              char* text, size_t textCapacity, uint32_t oldLowest, uint32_t oldHighest,
              uint32_t newLowest, uint32_t newHighest);

}  // namespace dynatune
