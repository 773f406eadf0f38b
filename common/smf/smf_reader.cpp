#include "smf_reader.h"

#include <cstring>

#include "bytes.h"

namespace smf {

const char* messageFor(ReadResult r) {
  switch (r) {
    case ReadResult::NotMidi:
      return "Not a recognized MIDI file format";
    case ReadResult::NotFormat01:
      return "Not MIDI Format 0 or 1";
    case ReadResult::TooManyTracks:
      return "Too many tracks";
    case ReadResult::Smpte:
      return "SMPTE time format not supported";
    case ReadResult::Unrecognized:
      return "Unrecognized statement in MIDI file";
    case ReadResult::Corrupt:
      return "MIDI file is corrupt";
    case ReadResult::Event:
    case ReadResult::End:
      break;
  }
  return nullptr;
}

namespace {

constexpr uint64_t kDoneBit = uint64_t(1) << 40;
constexpr uint64_t kNoTrack = ~uint64_t(0);

uint64_t keyOf(const TrackCursor& t, uint16_t index) {
  return (t.done ? kDoneBit : 0) | uint64_t(t.nextTime) << 8 | index;
}

void buildTree(TrackTable& t) {
  t.leaves = 1;
  while (t.leaves < t.count) t.leaves = uint16_t(t.leaves * 2);
  // Winners of each subtree, bottom up; the loser of each match stays in its node.
  std::array<uint64_t, 2 * kMaxTracks> win;
  for (uint16_t i = 0; i < t.leaves; ++i)
    win[t.leaves + i] = i < t.count ? keyOf(t.tracks[i], i) : kNoTrack;
  for (size_t n = t.leaves - 1; n >= 1; --n) {
    const uint64_t a = win[2 * n], b = win[2 * n + 1];
    win[n] = a < b ? a : b;
    t.loser[n] = a < b ? b : a;
  }
  t.winner = win[1];
}

// The winner's track has moved on: replays the matches on its path.
void replay(TrackTable& t, uint16_t index) {
  uint64_t k = keyOf(t.tracks[index], index);
  for (size_t n = (size_t(t.leaves) + index) / 2; n >= 1; n /= 2) {
    const uint64_t other = t.loser[n];
    t.loser[n] = k < other ? other : k;
    k = k < other ? k : other;
  }
  t.winner = k;
}

// ---- One event, step by step ----

// The status at the track's position, or the running status when a data
// byte stands there (left for the data to read).
ReadResult readStatus(bytes::ByteReader& in, TrackCursor& t, uint8_t& status) {
  status = in.peek();
  if (in.failed()) return ReadResult::Corrupt;
  if (status & 0x80) {
    in.skip(1);
    t.lastStatus = status;
  } else {
    status = t.lastStatus;
    if (status == 0) return ReadResult::Unrecognized;
  }
  return ReadResult::Event;
}

// One or two data bytes, each below 0x80. The two counts take separate
// paths: a count computed from the status would hold up every read after
// it until the status is known.
bool readChannelData(bytes::ByteReader& in, uint8_t status, MidiEvent& ev) {
  const uint8_t hi = status & 0xF0;
  if (hi == 0xC0 || hi == 0xD0) {
    ev.dataCount = 1;
    ev.data[0] = in.u8();
    ev.data[1] = 0;
  } else {
    ev.dataCount = 2;
    ev.data[0] = in.u8();
    ev.data[1] = in.u8();
  }
  return !in.failed() && ((ev.data[0] | ev.data[1]) & 0x80) == 0;
}

// F0 and F7: a count and that many bytes.
bool readSysEx(bytes::ByteReader& in, TrackCursor& t, MidiEvent& ev) {
  t.lastStatus = 0;
  const uint32_t length = readVarLen(in);
  ev.bytes = in.bytes(length);
  return !in.failed();
}

// FF: a type, a count and that many bytes. Set Tempo has a one-byte count
// and the tempo in its first three bytes. One of fewer bytes sets no tempo
// (hasTempo stays false, the tempo in force goes on): its three bytes
// would be the next event's, and no reader may take bytes past an event.
bool readMeta(bytes::ByteReader& in, TrackCursor& t, MidiEvent& ev, bool& endOfTrack) {
  t.lastStatus = 0;
  const uint8_t type = in.u8();
  ev.metaType = type;
  endOfTrack = type == 0x2F;
  uint32_t length;
  if (type == 0x51) {
    length = in.u8();
    if (length >= 3) {
      bytes::ByteReader tempo = in;
      ev.tempo = tempo.u24BE();
      ev.hasTempo = !tempo.failed();
    }
  } else {
    length = readVarLen(in);
  }
  ev.bytes = in.bytes(length);
  return !in.failed();
}

// After the event: End of Track finishes the track; anything else is
// followed by the next delta-time.
bool advanceTrack(bytes::ByteReader& in, TrackCursor& t, bool endOfTrack) {
  if (endOfTrack) {
    t.done = true;
    t.nextTime = kTrackDone;
  } else {
    // A track that stops without End of Track is cut short.
    t.nextTime += readVarLen(in);
    if (in.failed()) return false;
  }
  t.position = uint32_t(in.position());
  return true;
}

}  // namespace

uint32_t readVarLen(bytes::ByteReader& in) {
  uint32_t v = 0;
  for (;;) {
    const uint8_t b = in.u8();
    if (in.failed()) return 0;
    v = (v << 7) | (b & 0x7F);
    if (!(b & 0x80)) return v;
  }
}

ReadResult readMidiHeader(bytes::ByteReader& in, size_t maxTracks, MidiHeader& header) {
  const std::span<const uint8_t> magic = in.bytes(4);
  const uint32_t length = in.u32BE();
  if (in.failed() || std::memcmp(magic.data(), "MThd", 4) != 0) return ReadResult::NotMidi;
  const size_t fields = in.position();
  // The three fields must be there even when the stated length is shorter.
  header.format = in.u16BE();
  header.trackCount = in.u16BE();
  header.division = in.u16BE();
  if (in.failed()) return ReadResult::Corrupt;
  if (header.format > 1) return ReadResult::NotFormat01;
  if (header.trackCount > maxTracks) return ReadResult::TooManyTracks;
  if (header.division & 0x8000) return ReadResult::Smpte;
  in.seek(fields, length);
  return ReadResult::Ok;
}

ReadResult readTrackChunk(bytes::ByteReader& in, uint32_t& length) {
  const std::span<const uint8_t> type = in.bytes(4);
  length = in.u32BE();
  if (in.failed()) return ReadResult::Corrupt;
  return std::memcmp(type.data(), "MTrk", 4) == 0 ? ReadResult::Ok : ReadResult::NotMidi;
}

ReadResult openMidi(std::span<const uint8_t> image, MidiFile& file) {
  bytes::ByteReader in(image);
  MidiHeader header;
  const ReadResult r = readMidiHeader(in, kMaxTracks, header);
  if (r != ReadResult::Ok) return r;
  // A file without tracks holds no song.
  if (header.trackCount == 0) return ReadResult::Corrupt;
  // Positions are 32-bit; images beyond 4 GiB cannot come from the file cycle.
  if (image.size() > 0xFFFFFFFFu) return ReadResult::Corrupt;

  file.image = image;
  file.format = header.format;
  file.division = header.division;
  TrackTable& table = file.table;
  table.count = header.trackCount;
  for (uint16_t i = 0; i < header.trackCount; ++i) {
    uint32_t length;
    const ReadResult chunk = readTrackChunk(in, length);
    if (chunk != ReadResult::Ok) return chunk;
    const size_t start = in.position();
    if (length > in.remaining()) return ReadResult::Corrupt;
    TrackCursor& t = table.tracks[i];
    t.end = uint32_t(start + length);
    t.lastStatus = 0;
    t.done = false;
    bytes::ByteReader track(image.first(t.end), start);
    t.nextTime = readVarLen(track);
    if (track.failed()) return ReadResult::Corrupt;
    t.position = uint32_t(track.position());
    in.seek(start, length);
  }
  buildTree(table);
  return ReadResult::Ok;
}

ReadResult nextEvent(MidiFile& file, MidiEvent& ev) {
  TrackTable& table = file.table;
  if (table.winner & kDoneBit) return ReadResult::End;
  const uint16_t index = uint16_t(table.winner & 0xFF);
  TrackCursor& t = table.tracks[index];
  bytes::ByteReader in(file.image.first(t.end), t.position);

  ev.time = t.nextTime;
  ev.track = index;
  ev.statusOffset = t.position;
  ev.metaType = 0;
  ev.dataCount = 0;
  ev.bytes = {};
  ev.tempo = 0;
  ev.hasTempo = false;

  uint8_t status;
  const ReadResult r = readStatus(in, t, status);
  if (r != ReadResult::Event) return r;
  ev.status = status;
  bool ok;
  bool endOfTrack = false;
  if (status < 0xF0)
    ok = readChannelData(in, status, ev);
  else if (status == 0xF0 || status == 0xF7)
    ok = readSysEx(in, t, ev);
  else if (status == 0xFF)
    ok = readMeta(in, t, ev, endOfTrack);
  else
    return ReadResult::Unrecognized;
  if (!ok || !advanceTrack(in, t, endOfTrack)) return ReadResult::Corrupt;
  replay(table, index);
  return ReadResult::Event;
}

}  // namespace smf
