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

// A variable-length quantity inside [pos, end): 7 bits per byte while bit 7
// is set. Bits above 32 fall away. False when the data ends inside it.
bool readVarLen(const uint8_t* image, uint32_t& pos, uint32_t end, uint32_t& value) {
  uint32_t v = 0;
  while (pos < end) {
    uint8_t b = image[pos++];
    v = (v << 7) | (b & 0x7F);
    if (!(b & 0x80)) {
      value = v;
      return true;
    }
  }
  return false;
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

}  // namespace

ReadResult openMidi(std::span<const uint8_t> image, MidiFile& file) {
  const uint8_t* p = image.data();
  const size_t size = image.size();
  if (size < 8 || std::memcmp(p, "MThd", 4) != 0) return ReadResult::NotMidi;
  const uint64_t headerLength = bytes::readU32BE(p + 4);
  // The three header fields must be there even when the stated length is shorter.
  if (size < 14) return ReadResult::Corrupt;
  const uint16_t format = bytes::readU16BE(p + 8);
  if (format > 1) return ReadResult::NotFormat01;
  const uint16_t trackCount = bytes::readU16BE(p + 10);
  if (trackCount > kMaxTracks) return ReadResult::TooManyTracks;
  const uint16_t division = bytes::readU16BE(p + 12);
  if (division & 0x8000) return ReadResult::Smpte;
  // A file without tracks holds no song.
  if (trackCount == 0) return ReadResult::Corrupt;
  // Images beyond 4 GiB cannot come from the file cycle; positions are 32-bit.
  if (size > 0xFFFFFFFFu) return ReadResult::Corrupt;

  file.image = image;
  file.format = format;
  file.division = division;
  TrackTable& table = file.table;
  table.count = trackCount;
  uint64_t chunk = 8 + headerLength;
  for (uint16_t i = 0; i < trackCount; ++i) {
    if (chunk > size || size - chunk < 8) return ReadResult::Corrupt;
    if (std::memcmp(p + chunk, "MTrk", 4) != 0) return ReadResult::NotMidi;
    const uint64_t length = bytes::readU32BE(p + chunk + 4);
    const uint64_t start = chunk + 8;
    if (length > size - start) return ReadResult::Corrupt;
    TrackCursor& t = table.tracks[i];
    t.position = uint32_t(start);
    t.end = uint32_t(start + length);
    t.lastStatus = 0;
    t.done = false;
    if (!readVarLen(p, t.position, t.end, t.nextTime)) return ReadResult::Corrupt;
    chunk = start + length;
  }
  buildTree(table);
  return ReadResult::Ok;
}

ReadResult nextEvent(MidiFile& file, MidiEvent& ev) {
  TrackTable& table = file.table;
  if (table.winner & kDoneBit) return ReadResult::End;
  const uint16_t index = uint16_t(table.winner & 0xFF);
  TrackCursor& t = table.tracks[index];
  const uint8_t* p = file.image.data();
  uint32_t pos = t.position;
  const uint32_t end = t.end;
  if (pos >= end) return ReadResult::Corrupt;

  ev.time = t.nextTime;
  ev.track = index;
  ev.statusOffset = pos;
  ev.metaType = 0;
  ev.dataCount = 0;
  ev.bytes = {};
  ev.tempo = 0;

  uint8_t status = p[pos];
  if (status & 0x80) {
    ++pos;
    t.lastStatus = status;
  } else {
    status = t.lastStatus;
    if (status == 0) return ReadResult::Unrecognized;
  }
  ev.status = status;

  bool endOfTrack = false;
  if (status < 0xF0) {
    const uint8_t hi = status & 0xF0;
    const uint8_t count = (hi == 0xC0 || hi == 0xD0) ? 1 : 2;
    if (end - pos < count) return ReadResult::Corrupt;
    for (uint8_t k = 0; k < count; ++k) {
      uint8_t d = p[pos++];
      if (d & 0x80) return ReadResult::Corrupt;
      ev.data[k] = d;
    }
    ev.dataCount = count;
  } else if (status == 0xF0 || status == 0xF7) {
    t.lastStatus = 0;
    uint32_t length;
    if (!readVarLen(p, pos, end, length) || length > end - pos) return ReadResult::Corrupt;
    ev.bytes = file.image.subspan(pos, length);
    pos += length;
  } else if (status == 0xFF) {
    t.lastStatus = 0;
    if (pos >= end) return ReadResult::Corrupt;
    const uint8_t type = p[pos++];
    ev.metaType = type;
    uint32_t length;
    if (type == 0x51) {
      // Set Tempo: a one-byte count, the tempo in the three bytes after it.
      if (end - pos < 4) return ReadResult::Corrupt;
      length = p[pos++];
      ev.tempo = bytes::readU24BE(p + pos);
    } else if (!readVarLen(p, pos, end, length)) {
      return ReadResult::Corrupt;
    }
    if (length > end - pos) return ReadResult::Corrupt;
    ev.bytes = file.image.subspan(pos, length);
    pos += length;
    endOfTrack = type == 0x2F;
  } else {
    return ReadResult::Unrecognized;
  }

  if (endOfTrack) {
    t.done = true;
    t.nextTime = kTrackDone;
  } else {
    uint32_t delta;
    // A track that stops without End of Track is cut short.
    if (!readVarLen(p, pos, end, delta)) return ReadResult::Corrupt;
    t.nextTime += delta;
  }
  t.position = pos;
  replay(table, index);
  return ReadResult::Event;
}

}  // namespace smf
