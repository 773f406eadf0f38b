// The E-SEQ song file: the 119-byte header, its 80-byte song entry, the
// records of the event stream and the wait encoding. Pure functions over
// bytes; nothing here touches a file.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <type_traits>
#include <vector>

#include "bytes.h"

namespace eseq {

inline constexpr size_t kHeaderSize = 0x77;  // 119
inline constexpr size_t kSongEntryOffset = 0x27;
inline constexpr size_t kSongEntrySize = 80;
inline constexpr size_t kStreamOffset = kHeaderSize;
inline constexpr size_t kDelayBeforeOffset = 0x79;  // right after F1 nn
inline constexpr uint8_t kFileMark = 0xFE;
inline constexpr uint8_t kWriteProtectBit = 0x80;
inline constexpr uint16_t kMaxLongWait = 16383;

// Record status bytes.
inline constexpr uint8_t kSysEx = 0xF0;
inline constexpr uint8_t kStartMark = 0xF1;
inline constexpr uint8_t kEndMark = 0xF2;
inline constexpr uint8_t kShortWait = 0xF3;
inline constexpr uint8_t kLongWait = 0xF4;
inline constexpr uint8_t kSysExEnd = 0xF7;
inline constexpr uint8_t kTempoRatio = 0xFB;
inline constexpr uint8_t kPrefixRecord = 0xFF;

// Song types as stored in songType.
enum SongType : uint8_t { Solo = 0, LRSplit = 1, Ensemble = 2 };

enum class FileKind { Song, PlayList, NotEseq };

// Song when the signature reads "COM-ESEQ", play-list index for "PIANODIR";
// a file too short to hold the signature is neither.
FileKind classify(std::span<const uint8_t> file);

// The first byte marks a file of the family. Readers that want more than
// the signature test it as well.
inline bool hasFileMark(std::span<const uint8_t> file) {
  return !file.empty() && file[0] == kFileMark;
}

// Field access over the 80-byte song entry (fileName .. titleLine2). B is
// uint8_t for read-write access or const uint8_t for read-only access.
template <class B>
class SongEntryAccess {
 public:
  static constexpr bool kWritable = !std::is_const_v<B>;

  explicit SongEntryAccess(B* entry) : e_(entry) {}

  std::span<B, 8> fileName() const { return std::span<B, 8>(e_ + 0x00, 8); }
  std::span<B, 3> fileExt() const { return std::span<B, 3>(e_ + 0x08, 3); }
  uint8_t tempoCode() const { return e_[0x0C]; }
  uint32_t songTicks() const { return bytes::readU32LE(e_ + 0x10); }
  uint16_t tailOffset() const { return bytes::readU16BE(e_ + 0x1A); }
  uint8_t songFlags() const { return e_[0x28]; }
  bool writeProtected() const { return (e_[0x28] & kWriteProtectBit) != 0; }
  uint8_t songType() const { return e_[0x29]; }
  std::span<B, 16> titleLine1() const { return std::span<B, 16>(e_ + 0x30, 16); }
  std::span<B, 16> titleLine2() const { return std::span<B, 16>(e_ + 0x40, 16); }
  // Both title lines as one 32-byte title.
  std::span<B, 32> title() const { return std::span<B, 32>(e_ + 0x30, 32); }
  std::span<B, kSongEntrySize> raw() const {
    return std::span<B, kSongEntrySize>(e_, kSongEntrySize);
  }

  void setTempoCode(uint8_t v) const requires kWritable { e_[0x0C] = v; }
  void setSongTicks(uint32_t v) const requires kWritable { bytes::writeU32LE(e_ + 0x10, v); }
  void setTailOffset(uint16_t v) const requires kWritable { bytes::writeU16BE(e_ + 0x1A, v); }
  void setSongFlags(uint8_t v) const requires kWritable { e_[0x28] = v; }
  void setWriteProtected(bool on) const requires kWritable {
    e_[0x28] = on ? uint8_t(e_[0x28] | kWriteProtectBit) : uint8_t(e_[0x28] & ~kWriteProtectBit);
  }
  void setSongType(uint8_t v) const requires kWritable { e_[0x29] = v; }

 protected:
  B* e_;
};

// Field access over the whole 119-byte header; the song-entry fields come
// from the entry that starts at 0x27.
template <class B>
class HeaderAccess : public SongEntryAccess<B> {
 public:
  using SongEntryAccess<B>::kWritable;

  explicit HeaderAccess(B* header) : SongEntryAccess<B>(header + kSongEntryOffset), h_(header) {}

  uint8_t fileMark() const { return h_[0x00]; }
  uint32_t fileLength() const { return bytes::readU32LE(h_ + 0x03); }
  std::span<B, 8> signature() const { return std::span<B, 8>(h_ + 0x07, 8); }
  std::span<B, 8> comment() const { return std::span<B, 8>(h_ + 0x0F, 8); }
  uint32_t eventLength() const { return bytes::readU32LE(h_ + 0x1F); }
  SongEntryAccess<B> songEntry() const { return SongEntryAccess<B>(h_ + kSongEntryOffset); }
  std::span<B, kHeaderSize> raw() const { return std::span<B, kHeaderSize>(h_, kHeaderSize); }

  void setFileMark(uint8_t v) const requires kWritable { h_[0x00] = v; }
  void setFileLength(uint32_t v) const requires kWritable { bytes::writeU32LE(h_ + 0x03, v); }
  void setEventLength(uint32_t v) const requires kWritable { bytes::writeU32LE(h_ + 0x1F, v); }

 private:
  B* h_;
};

// EseqHeader edits a header in place; ConstEseqHeader only reads it. Both
// need at least kHeaderSize bytes behind the pointer.
using EseqHeader = HeaderAccess<uint8_t>;
using ConstEseqHeader = HeaderAccess<const uint8_t>;
using SongEntry = SongEntryAccess<uint8_t>;
using ConstSongEntry = SongEntryAccess<const uint8_t>;

// (fileLength - 1) AND 0x7FF.
inline uint16_t tailOffsetFor(uint32_t fileLength) { return uint16_t((fileLength - 1) & 0x7FF); }

// The header every new song starts from: the fixed values, fileName and
// both title lines as spaces, computed fields 0.
std::array<uint8_t, kHeaderSize> newSongHeader();

// True when the 32 title bytes hold anything other than 0x00 and 0x20.
bool hasTitle(std::span<const uint8_t, 32> title);

// ---- Waits ----

// The records for a wait of n ticks: nothing for 0, F3 n up to 127,
// F4 lo hi up to 16383, and runs of F4 7F 7F for the rest.
void encodeWait(uint32_t ticks, bytes::ByteWriter& out);
std::vector<uint8_t> encodeWait(uint32_t ticks);

// Tick count of a ShortWait (F3 n) or LongWait (F4 lo hi) record from its
// data bytes. The LongWait's high byte is taken whole.
inline uint32_t decodeWait(uint8_t status, const uint8_t* data) {
  if (status == kShortWait) return data[0];
  return uint32_t(data[0] & 0x7F) + 128u * data[1];
}

// ---- Record walker ----

// True when a byte of 0x80 or more, a status, stands among data bytes.
// Records carry at most two: those are tested without a loop, whose
// varying count the walks would pay for on every record.
inline bool hasStatusByte(std::span<const uint8_t> data) {
  const size_t n = data.size();
  if (n == 0) return false;
  if (data[0] & 0x80) return true;
  if (n == 1) return false;
  if (n == 2) return (data[1] & 0x80) != 0;
  for (uint8_t b : data)
    if (b & 0x80) return true;
  return false;
}

// Number of data bytes that follow a channel status (8n..En).
inline size_t channelDataBytes(uint8_t status) {
  // Cn and Dn (program change, channel pressure) are the one-byte kinds.
  return (status & 0xE0) == 0xC0 ? 1 : 2;
}

enum class RecordKind {
  Channel,     // 8n..En: data holds 1 or 2 bytes
  SysEx,       // F0 .. F7; see SysExPackets for the waits inside
  StartMark,   // F1
  EndMark,     // F2
  ShortWait,   // F3 n
  LongWait,    // F4 lo hi
  TempoRatio,  // FB
  Prefix,      // FF
  Undefined,   // F5..FA, FC..FE
  Stray,       // a byte below 0x80 where a status was expected
};

// The readers of songs part ways on a few points of the stream, so every
// walk names its rules; the presets below are the ones the programs use.
enum class StrayBytes : uint8_t {
  Yielded,    // a byte below 0x80 where a status belongs is a Stray record, passed over
  Malformed,  // such a byte ends the walk as Malformed
};

enum class SysExEnd : uint8_t {
  // At the first F7 outside the waits that cut the message: a wait is
  // stepped over whole, since its data bytes may read F7.
  PastWaits,
  // At the first F7 byte after the F0, whatever stands before it.
  FirstF7,
};

// Records whose data bytes must lie below 0x80; a walk ends as BadData at
// the first such record that breaks it.
enum CheckedData : uint8_t {
  kCheckNone = 0,
  kCheckChannel = 1 << 0,
  kCheckPrefix = 1 << 1,  // FF
  kCheckWaits = 1 << 2,   // F3, F4
  kCheckStartMark = 1 << 3,
};

struct WalkRules {
  StrayBytes strays;
  SysExEnd sysExEnd;
  // Data bytes taken with these statuses. 0 leaves the status alone: the
  // bytes below 0x80 behind it come out as strays, and a byte of 0x80 or
  // more behind it is the next status.
  uint8_t startMarkData;   // F1
  uint8_t tempoRatioData;  // FB
  uint8_t prefixData;      // FF
  uint8_t undefinedData;   // F5..FA, FC..FE
  uint8_t checked;         // CheckedData bits
};

// The records as the format lays them out: F1 and FF with one data byte,
// FB with two, the undefined statuses alone, and the waits inside a system
// exclusive message belonging to it.
inline constexpr WalkRules kFormatWalk{
    .strays = StrayBytes::Yielded,
    .sysExEnd = SysExEnd::PastWaits,
    .startMarkData = 1,
    .tempoRatioData = 2,
    .prefixData = 1,
    .undefinedData = 0,
    .checked = kCheckNone,
};

// Conversion to MIDI (Decodora). The waits inside a system exclusive
// message cut it into packets, so they are stepped over whole. F1 and the
// undefined statuses stand alone. A channel message or a PrefixRecord with
// a data byte of 0x80 or more makes the song corrupt.
inline constexpr WalkRules kConvertWalk{
    .strays = StrayBytes::Yielded,
    .sysExEnd = SysExEnd::PastWaits,
    .startMarkData = 0,
    .tempoRatioData = 2,
    .prefixData = 1,
    .undefinedData = 0,
    .checked = kCheckChannel | kCheckPrefix,
};

// The scan and compaction of a song's stream (Flopdex). Strict about where
// records start, so that the rewritten stream holds only whole records:
// every status takes a fixed count of data bytes, and a system exclusive
// message is copied up to its first F7 byte. The data bytes that
// conversion refuses (channel messages, PrefixRecord) are refused here
// too, so that no song edit saves a song that cannot be decoded. So is a
// status as F1's data byte: conversion reads it as a record of its own,
// and once the compaction has moved what follows, the two walks would part.
inline constexpr WalkRules kScanWalk{
    .strays = StrayBytes::Malformed,
    .sysExEnd = SysExEnd::FirstF7,
    .startMarkData = 1,
    .tempoRatioData = 2,
    .prefixData = 1,
    .undefinedData = 2,
    .checked = kCheckChannel | kCheckPrefix | kCheckStartMark,
};

// The velocity walk (Dynatune), which reads songs as it reads MIDI files:
// only channel messages and waits carry data bytes, each below 0x80; every
// other system status stands alone, and a system exclusive message ends at
// its first F7 byte.
inline constexpr WalkRules kVelocityWalk{
    .strays = StrayBytes::Yielded,
    .sysExEnd = SysExEnd::FirstF7,
    .startMarkData = 0,
    .tempoRatioData = 0,
    .prefixData = 0,
    .undefinedData = 0,
    .checked = kCheckChannel | kCheckWaits,
};

struct Record {
  size_t offset = 0;  // of the status (or stray) byte
  uint8_t status = 0;
  RecordKind kind = RecordKind::Stray;
  std::span<const uint8_t> data;  // the bytes after the status (for SysEx up to and including F7)
  uint32_t ticks = 0;             // waits only
};

enum class WalkResult {
  Record,     // the next record
  End,        // after the EndMark has been yielded
  Truncated,  // the data ends inside a record or before any EndMark
  Malformed,  // a stray byte under StrayBytes::Malformed; the record names it
  BadData,    // a checked data byte of 0x80 or more; the record holds it
};

// Walks the stream from a start offset by a set of rules. next() yields
// each record in turn; once it has returned anything but Record it keeps
// returning that. It never reads past the span.
class RecordWalker {
 public:
  explicit RecordWalker(std::span<const uint8_t> file, const WalkRules& rules = kFormatWalk,
                        size_t start = kStreamOffset)
      : in_(file, start), rules_(rules) {}

  inline WalkResult next(Record& rec);
  size_t position() const { return in_.position(); }

 private:
  // Every walk ends here: the reader is failed, so that the next read
  // comes back to result_.
  WalkResult stop(WalkResult r) {
    in_.fail();
    result_ = r;
    return r;
  }
  // From just after F0: the message's bytes through its F7.
  std::span<const uint8_t> sysExData() {
    if (rules_.sysExEnd == SysExEnd::FirstF7) return in_.through(kSysExEnd);
    const size_t start = in_.position();
    for (;;) {
      const uint8_t b = in_.u8();
      if (in_.failed()) return {};
      if (b == kSysExEnd) break;
      if (b == kShortWait) in_.skip(1);
      if (b == kLongWait) in_.skip(2);
    }
    return in_.data().subspan(start, in_.position() - start);
  }

  bytes::ByteReader in_;
  WalkRules rules_;
  WalkResult result_ = WalkResult::Truncated;
};

// Defined here, with everything it calls, so that a walk inlines it whole
// and its rules become constants there.
inline WalkResult RecordWalker::next(Record& rec) {
  rec.offset = in_.position();
  const uint8_t s = in_.u8();
  if (in_.failed()) return result_;  // the end of the data, or a walk that has stopped
  rec.status = s;
  rec.ticks = 0;
  size_t n = 0;
  uint8_t check = kCheckNone;
  if (s < 0x80) {
    rec.kind = RecordKind::Stray;
    rec.data = {};
    return rules_.strays == StrayBytes::Yielded ? WalkResult::Record : stop(WalkResult::Malformed);
  } else if (s < 0xF0) {
    // Most records of a song: taken here, apart from the rarer kinds.
    rec.kind = RecordKind::Channel;
    n = channelDataBytes(s);
    rec.data = in_.bytes(n);
    if (in_.failed()) return stop(WalkResult::Truncated);
    if ((rules_.checked & kCheckChannel) && ((rec.data[0] | rec.data[n - 1]) & 0x80))
      return stop(WalkResult::BadData);
    return WalkResult::Record;
  } else {
    switch (s) {
      case kSysEx:
        rec.kind = RecordKind::SysEx;
        rec.data = sysExData();
        return in_.failed() ? stop(WalkResult::Truncated) : WalkResult::Record;
      case kEndMark:
        rec.kind = RecordKind::EndMark;
        rec.data = {};
        stop(WalkResult::End);
        return WalkResult::Record;
      case kStartMark:
        rec.kind = RecordKind::StartMark;
        n = rules_.startMarkData;
        check = rules_.checked & kCheckStartMark;
        break;
      // The two waits take separate cases: a count computed from the
      // status would hold up the reads after it until the status is known.
      case kShortWait:
        rec.kind = RecordKind::ShortWait;
        n = 1;
        check = rules_.checked & kCheckWaits;
        break;
      case kLongWait:
        rec.kind = RecordKind::LongWait;
        n = 2;
        check = rules_.checked & kCheckWaits;
        break;
      case kTempoRatio:
        rec.kind = RecordKind::TempoRatio;
        n = rules_.tempoRatioData;
        break;
      case kPrefixRecord:
        rec.kind = RecordKind::Prefix;
        n = rules_.prefixData;
        check = rules_.checked & kCheckPrefix;
        break;
      default:
        rec.kind = RecordKind::Undefined;
        n = rules_.undefinedData;
        break;
    }
  }
  rec.data = in_.bytes(n);
  if (in_.failed()) return stop(WalkResult::Truncated);
  if (check && hasStatusByte(rec.data)) return stop(WalkResult::BadData);
  if (s == kShortWait || s == kLongWait) rec.ticks = decodeWait(s, rec.data.data());
  return WalkResult::Record;
}

// Splits the data of a SysEx record (bytes after F0, through F7) into the
// runs of message bytes and the waits that cut them. Each packet is the
// bytes before the next wait or F7 (F7 included in the last packet); the
// wait that ends a packet is given in ticks (0 for the last).
struct SysExPacket {
  std::span<const uint8_t> bytes;
  bool endsWithWait = false;
  uint32_t waitTicks = 0;
};

class SysExPackets {
 public:
  explicit SysExPackets(std::span<const uint8_t> data) : in_(data) {}
  // False after the packet that ends with F7 has been given.
  bool next(SysExPacket& packet);

 private:
  bytes::ByteReader in_;
  bool done_ = false;
};

}  // namespace eseq
