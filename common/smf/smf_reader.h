// Standard MIDI File reader: checks the header of a file image held in
// memory, then hands out the events of all tracks merged by time. It never
// reads past the image or past a track's chunk.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "bytes.h"

namespace smf {

enum class ReadResult : uint8_t {
  Event,          // nextEvent filled in an event
  End,            // every track has ended
  Ok = End,       // openMidi: the header and the track chunks are sound
  NotMidi,        // "Not a recognized MIDI file format"
  NotFormat01,    // "Not MIDI Format 0 or 1"
  TooManyTracks,  // "Too many tracks"
  Smpte,          // "SMPTE time format not supported"
  Unrecognized,   // "Unrecognized statement in MIDI file"
  Corrupt,        // "MIDI file is corrupt"
};

// The user's text for a failure; nullptr for Event and End.
const char* messageFor(ReadResult r);
inline bool failed(ReadResult r) { return r != ReadResult::Event && r != ReadResult::End; }

inline constexpr size_t kMaxTracks = 256;
inline constexpr uint32_t kTrackDone = 0xFFFFFFFF;
inline constexpr uint32_t kDefaultTempo = 500000;

struct TrackCursor {
  uint32_t position = 0;           // next byte of this track's events, as an offset into the image
  uint32_t end = 0;                // first byte after the track's chunk
  uint32_t nextTime = kTrackDone;  // absolute tick of the next event; kTrackDone once ended
  uint8_t lastStatus = 0;          // running status, 0 for none
  bool done = true;
};

// Room for 256 tracks and the tournament (loser) tree that keeps the merge
// at O(log tracks) per event. Tracks are ordered by the key (finished,
// nextTime, track index), so equal times go to the track that stands first
// in the file. Each inner node holds the key that lost the match there;
// after the winner's track moves on, only the matches on its path to the
// root are replayed, one comparison per level.
struct TrackTable {
  std::array<TrackCursor, kMaxTracks> tracks;
  uint16_t count = 0;
  uint16_t leaves = 1;                       // power of two >= count
  uint64_t winner = 0;                       // key of the track to read next
  std::array<uint64_t, kMaxTracks> loser{};  // inner nodes 1 .. leaves-1
};

struct MidiEvent {
  uint32_t time = 0;               // absolute tick in the file's time base
  uint16_t track = 0;              // index in file order
  uint8_t status = 0;              // 8n..En, F0, F7 or FF
  uint8_t metaType = 0;            // FF events only
  std::array<uint8_t, 2> data{};   // channel messages: 1 or 2 data bytes
  uint8_t dataCount = 0;           // channel messages: 1 or 2
  std::span<const uint8_t> bytes;  // F0, F7, FF: the bytes after the length
  uint32_t tempo = 0;              // FF 51: microseconds per quarter note
  bool hasTempo = false;           // FF 51 holding the three bytes of a tempo
  uint32_t statusOffset = 0;       // where the status (or first running data byte) stands
};

struct MidiFile {
  std::span<const uint8_t> image;
  uint16_t format = 0;
  uint16_t division = 0;  // ticks per quarter note, 0..32767
  TrackTable table;
};

// ---- Pieces for any reader of MIDI files ----

// A variable-length quantity: 7 bits a byte while bit 7 is set, the byte
// with bit 7 clear ending it, with no limit on the count; bits above 32
// fall away. The reader fails when the data ends inside it.
uint32_t readVarLen(bytes::ByteReader& in);

struct MidiHeader {
  uint16_t format = 0;
  uint16_t trackCount = 0;
  uint16_t division = 0;
};

// The header chunk at the reader's position, checked in this order:
// "MThd" (else NotMidi), the three fields there (else Corrupt), format 0
// or 1 (NotFormat01), at most maxTracks tracks (TooManyTracks), the
// division's bit 15 clear (Smpte). On Ok the reader stands after the
// header's declared length, where the first track chunk begins (failed
// when that lies past the end).
ReadResult readMidiHeader(bytes::ByteReader& in, size_t maxTracks, MidiHeader& header);

// The start of a track chunk at the reader's position: "MTrk" (NotMidi for
// any other chunk type) and the declared length; Corrupt when fewer than
// the 8 bytes are there. On Ok the reader stands at the chunk's first
// data byte, and `length` may reach past the end of the data.
ReadResult readTrackChunk(bytes::ByteReader& in, uint32_t& length);

// ---- The merging reader ----

// Checks the header and every track chunk and reads each track's first
// delta-time. Ok, or the failure.
ReadResult openMidi(std::span<const uint8_t> image, MidiFile& file);

// The next event by time (ties to the earlier track), End, or a failure.
// After a failure the file must not be read on.
ReadResult nextEvent(MidiFile& file, MidiEvent& event);

}  // namespace smf
