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

uint32_t waitValue(uint8_t status, const uint8_t* data) {
  return status == eseq::kShortWait ? data[0] : uint32_t(data[0] & 0x7F) + 128u * data[1];
}

// Data bytes that follow a status other than F0 and F2.
size_t dataBytes(uint8_t status) {
  if (status < 0xF0) return eseq::channelDataBytes(status);
  switch (status) {
    case eseq::kStartMark:
    case eseq::kShortWait:
    case eseq::kPrefixRecord:
      return 1;
    default:
      return 2;  // F4, FB and the undefined F5..FE
  }
}

// One record of the stream as the scan sees it.
struct Rec {
  size_t at = 0;    // offset of the status byte
  size_t size = 0;  // status and data bytes
  uint8_t status = 0;
};

enum class Step { Record, End, Bad };

// Reads the record at pos within [0, limit); never looks at limit or beyond.
Step readRecord(std::span<const uint8_t> song, size_t pos, size_t limit, Rec& rec) {
  if (pos >= limit) return Step::Bad;
  uint8_t status = song[pos];
  if (status < 0x80) return Step::Bad;
  rec.at = pos;
  rec.status = status;
  if (status == eseq::kEndMark) {
    rec.size = 1;
    return Step::End;
  }
  if (status == eseq::kSysEx) {
    const uint8_t* begin = song.data() + pos + 1;
    const uint8_t* stop = song.data() + limit;
    const uint8_t* f7 = std::find(begin, stop, eseq::kSysExEnd);
    if (f7 == stop) return Step::Bad;
    rec.size = size_t(f7 - song.data()) + 1 - pos;
    return Step::Record;
  }
  size_t n = dataBytes(status);
  if (n > limit - pos - 1) return Step::Bad;
  rec.size = 1 + n;
  return Step::Record;
}

// Counts of the records that can make the compacted stream longer.
struct GrowthCounts {
  size_t shortWaits = 0;
  size_t bigLongWaits = 0;  // a LongWait above 16383 ticks (second byte 0x80 or more)
  size_t startMarks = 0;
};

std::optional<ScanResult> walk(std::span<const uint8_t> song, GrowthCounts* counts) {
  size_t limit = songLimit(song);
  if (limit < eseq::kHeaderSize) return std::nullopt;
  ScanResult result;
  size_t pos = eseq::kStreamOffset;
  Rec rec;
  for (;;) {
    Step step = readRecord(song, pos, limit, rec);
    if (step == Step::Bad) return std::nullopt;
    if (step == Step::End) {
      result.end = pos + 1;
      return result;
    }
    const uint8_t* data = song.data() + pos + 1;
    if (rec.status == eseq::kShortWait || rec.status == eseq::kLongWait)
      result.ticks += waitValue(rec.status, data);
    if (counts) {
      if (rec.status == eseq::kShortWait) ++counts->shortWaits;
      if (rec.status == eseq::kLongWait && data[1] >= 0x80) ++counts->bigLongWaits;
      if (rec.status == eseq::kStartMark) ++counts->startMarks;
    }
    pos += rec.size;
  }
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
  void startMark(const uint8_t* rec) {
    out_.put(std::span<const uint8_t>(rec, 2));
    afterStart_ = true;
  }
  void endMark() {
    atEnd_ = true;
    flush();
    out_.put(eseq::kEndMark);
  }
  void other(const uint8_t* rec, size_t size) {
    flush();
    out_.put(std::span<const uint8_t>(rec, size));
  }

 private:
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
  size_t limit = songLimit(song);
  if (at < eseq::kStreamOffset || at >= limit || limit - at < 3) return std::nullopt;
  if (song[at] != eseq::kLongWait) return std::nullopt;
  return waitValue(eseq::kLongWait, song.data() + at + 1);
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
  size_t pos = eseq::kStreamOffset;
  Rec rec;
  for (;;) {
    Step step = readRecord(song, pos, limit, rec);
    if (step == Step::Bad) return std::nullopt;  // not after a good scan
    const uint8_t* at = song.data() + pos;
    if (step == Step::End) {
      compactor.endMark();
      break;
    }
    switch (rec.status) {
      case eseq::kShortWait:
      case eseq::kLongWait:
        compactor.addWait(waitValue(rec.status, at + 1));
        break;
      case eseq::kStartMark:
        compactor.startMark(at);
        break;
      default:
        compactor.other(at, rec.size);
        break;
    }
    pos += rec.size;
  }
  if (out.overflowed()) return std::nullopt;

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
