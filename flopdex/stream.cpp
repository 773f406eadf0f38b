#include "stream.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "eseq.h"

namespace flopdex {

namespace {

// The bytes of the song that belong to the file: the header's fileLength,
// cut to the block.
size_t songLimit(std::span<const uint8_t> song) {
  if (song.size() < eseq::kHeaderSize) return 0;
  size_t length = eseq::ConstEseqHeader(song.data()).fileLength();
  return std::min(length, song.size());
}

// Counts of the records that can make the compacted stream longer.
struct GrowthCounts {
  size_t shortWaits = 0;
  size_t bigLongWaits = 0;  // a LongWait above 16383 ticks (second byte 0x80 or more)
  size_t startMarks = 0;
};

// True when conversion walks the stream to its EndMark. The two readers
// part ways on a few records (a system exclusive message whose wait holds
// an F7 byte, the data bytes that F1 and the undefined statuses take here
// and conversion reads as statuses), so a stream this scan accepts may
// still be one that Decodora refuses; no song edit may save such a song.
bool converts(std::span<const uint8_t> file, size_t start = eseq::kStreamOffset) {
  eseq::RecordWalker walker(file, eseq::kConvertWalk, start);
  eseq::Record rec;
  while (walker.next(rec) == eseq::WalkResult::Record)
    if (rec.kind == eseq::RecordKind::EndMark) return true;
  return false;
}

// The waits that cut a system exclusive message into packets: they take
// time when the song plays, as conversion and the encoder count them.
uint32_t sysExTicks(const eseq::Record& rec) {
  uint32_t ticks = 0;
  eseq::SysExPackets packets(rec.data);
  eseq::SysExPacket packet;
  while (packets.next(packet)) ticks += packet.waitTicks;
  return ticks;
}

std::optional<ScanResult> walk(std::span<const uint8_t> song, GrowthCounts* counts) {
  const size_t limit = songLimit(song);
  if (limit < eseq::kHeaderSize || !converts(song.first(limit))) return std::nullopt;
  ScanResult result;
  eseq::RecordWalker walker(song.first(limit), eseq::kScanWalk);
  eseq::Record rec;
  while (walker.next(rec) == eseq::WalkResult::Record) {
    switch (rec.kind) {
      case eseq::RecordKind::EndMark:
        result.end = walker.position();
        return result;
      case eseq::RecordKind::ShortWait:
        result.ticks += rec.ticks;
        if (counts) ++counts->shortWaits;
        break;
      case eseq::RecordKind::LongWait:
        result.ticks += rec.ticks;
        if (counts && rec.data[1] >= 0x80) ++counts->bigLongWaits;
        break;
      case eseq::RecordKind::StartMark:
        if (counts) ++counts->startMarks;
        break;
      case eseq::RecordKind::SysEx:
        result.ticks += sysExTicks(rec);
        break;
      default:
        break;
    }
  }
  return std::nullopt;
}

// The compacted stream is written here first, so that the old stream stays
// readable until the end and a failure leaves the song as it was.
class Compactor {
 public:
  Compactor(std::span<const uint8_t> song, size_t limit, bytes::ByteWriter& out)
      : song_(song), limit_(limit), out_(out) {}

  void addWait(uint32_t ticks) {
    pending_ += ticks;
    // A single foreign LongWait can hold up to 32767 ticks, so this may
    // take more than one round; every written wait stays within 16383.
    while (pending_ > kMaxDelayTicks) {
      pending_ -= kMaxDelayTicks;
      flushValue(kMaxDelayTicks);
    }
  }
  void startMark(const eseq::Record& rec) {
    put(rec);
    afterStart_ = true;
  }
  void endMark() {
    atEnd_ = true;
    flush();
    out_.put(eseq::kEndMark);
  }
  void other(const eseq::Record& rec) {
    flush();
    put(rec);
  }

 private:
  void put(const eseq::Record& rec) {
    out_.put(rec.status);
    out_.put(rec.data);
  }
  void flush() {
    uint32_t w = pending_;
    pending_ = 0;
    flushValue(w);
  }
  void putLong(uint32_t w) { out_.put({eseq::kLongWait, uint8_t(w & 0x7F), uint8_t(w >> 7)}); }
  // The byte of the old stream at the place the next byte would be written.
  uint8_t oldByteAtWrite() const {
    size_t at = eseq::kStreamOffset + out_.size();
    return at < limit_ ? song_[at] : 0;
  }
  void flushValue(uint32_t w) {
    if (atEnd_) {
      putLong(w);
    } else if (afterStart_) {
      // A lead-in LongWait keeps its place (and so the delay before the
      // music); any other wait right after the start mark is dropped.
      if (oldByteAtWrite() == eseq::kLongWait) putLong(w);
    } else if (w >= 128) {
      putLong(w);
    } else if (w > 0) {
      out_.put({eseq::kShortWait, uint8_t(w)});
    }
    afterStart_ = false;
    atEnd_ = false;
  }

  std::span<const uint8_t> song_;
  size_t limit_;
  bytes::ByteWriter& out_;
  uint32_t pending_ = 0;
  bool afterStart_ = false;
  bool atEnd_ = false;
};

std::optional<uint32_t> readDelayAt(std::span<const uint8_t> song, size_t at) {
  if (at < eseq::kStreamOffset) return std::nullopt;
  bytes::ByteReader in(song.first(songLimit(song)), at);
  const std::span<const uint8_t> rec = in.bytes(3);
  if (in.failed() || rec[0] != eseq::kLongWait) return std::nullopt;
  return eseq::decodeWait(eseq::kLongWait, rec.data() + 1);
}

bool writeDelayAt(std::span<uint8_t> song, size_t at, uint32_t ticks) {
  if (!readDelayAt(song, at)) return false;
  ticks = std::min<uint32_t>(ticks, kMaxDelayTicks);
  song[at + 1] = uint8_t(ticks & 0x7F);
  song[at + 2] = uint8_t(ticks >> 7);
  return true;
}

// 0x73 + eventLength, where the LongWait before the EndMark stands.
size_t delayAfterOffset(std::span<const uint8_t> song) {
  if (song.size() < eseq::kHeaderSize) return 0;
  return eseq::kHeaderSize - 4 + size_t(eseq::ConstEseqHeader(song.data()).eventLength());
}

}  // namespace

std::optional<ScanResult> scanEvents(std::span<const uint8_t> song) { return walk(song, nullptr); }

size_t compactCapacity(std::span<const uint8_t> song) {
  GrowthCounts counts;
  auto scan = walk(song, &counts);
  if (!scan) return 0;
  // A ShortWait may become a LongWait (+1). A foreign LongWait of up to
  // 32767 ticks may come out as three (+6). Each StartMark may bring back
  // one LongWait from nothing (+3), and the end mark gets a wait (+3).
  return scan->end + counts.shortWaits + 6 * counts.bigLongWaits + 3 * counts.startMarks + 3;
}

std::optional<size_t> compactEvents(std::span<uint8_t> song) {
  auto scan = scanEvents(song);
  if (!scan) return std::nullopt;
  size_t limit = songLimit(song);

  std::vector<uint8_t> scratch(song.size() - eseq::kStreamOffset);
  bytes::ByteWriter out(scratch);
  Compactor compactor(song, limit, out);
  eseq::RecordWalker walker(song.first(limit), eseq::kScanWalk);
  eseq::Record rec;
  for (bool ended = false; !ended;) {
    if (walker.next(rec) != eseq::WalkResult::Record) return std::nullopt;  // not after a good scan
    switch (rec.kind) {
      case eseq::RecordKind::EndMark:
        compactor.endMark();
        ended = true;
        break;
      case eseq::RecordKind::ShortWait:
      case eseq::RecordKind::LongWait:
        compactor.addWait(rec.ticks);
        break;
      case eseq::RecordKind::StartMark:
        compactor.startMark(rec);
        break;
      default:
        compactor.other(rec);
        break;
    }
  }
  // The scan's rules keep the two walks together; this is the last word,
  // since a song edit must never save what conversion refuses.
  if (out.overflowed() || !converts(out.written(), 0)) return std::nullopt;

  size_t end = eseq::kStreamOffset + out.size();
  std::memcpy(song.data() + eseq::kStreamOffset, scratch.data(), out.size());
  if (limit > end) std::memset(song.data() + end, 0, limit - end);
  return end;
}

std::optional<uint32_t> delayBefore(std::span<const uint8_t> song) {
  return readDelayAt(song, eseq::kDelayBeforeOffset);
}

std::optional<uint32_t> delayAfter(std::span<const uint8_t> song) {
  return readDelayAt(song, delayAfterOffset(song));
}

bool setDelayBefore(std::span<uint8_t> song, uint32_t ticks) {
  return writeDelayAt(song, eseq::kDelayBeforeOffset, ticks);
}

bool setDelayAfter(std::span<uint8_t> song, uint32_t ticks) {
  return writeDelayAt(song, delayAfterOffset(song), ticks);
}

uint32_t msFromTicks(uint32_t ticks) {
  uint64_t ms = uint64_t(ticks) * 4 / 3;
  return ms > UINT32_MAX ? UINT32_MAX : uint32_t(ms);
}

uint32_t ticksFromMs(uint32_t ms) {
  uint64_t ticks = uint64_t(ms) * 3 / 4;
  return ticks > kMaxDelayTicks ? kMaxDelayTicks : uint32_t(ticks);
}

}  // namespace flopdex
