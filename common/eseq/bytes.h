// Byte order helpers, and a bounded reader and writer, shared by every
// format module.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <span>
#include <string_view>

namespace bytes {

inline uint16_t readU16LE(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
inline uint32_t readU32LE(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline uint16_t readU16BE(const uint8_t* p) { return uint16_t((p[0] << 8) | p[1]); }
inline uint32_t readU24BE(const uint8_t* p) {
  return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | uint32_t(p[2]);
}
inline uint32_t readU32BE(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

inline void writeU16LE(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
inline void writeU32LE(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
inline void writeU16BE(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v >> 8);
  p[1] = uint8_t(v);
}
inline void writeU24BE(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v >> 16);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v);
}
inline void writeU32BE(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (24 - 8 * i));
}

// Reads from a span and never past it. A read that does not fit returns 0
// (or an empty span), moves nothing and sets a sticky error: every later
// read fails as well, so a caller reads a whole record and tests failed()
// once. Bounds are tested as n <= size - pos, which cannot overflow.
class ByteReader {
 public:
  ByteReader() = default;
  // Starts at pos; a start past the end is a failed reader.
  explicit ByteReader(std::span<const uint8_t> data, size_t pos = 0) : data_(data), pos_(pos) {
    if (pos > data.size()) {
      pos_ = data.size();
      failed_ = true;
    }
  }

  bool failed() const { return failed_; }
  size_t position() const { return pos_; }
  size_t remaining() const { return data_.size() - pos_; }
  std::span<const uint8_t> data() const { return data_; }
  // n more bytes can be read (never after a failure).
  bool has(size_t n) const { return !failed_ && n <= data_.size() - pos_; }

  // The next byte, left where it is; at the end this fails like a read.
  uint8_t peek() { return need(1) ? data_[pos_] : 0; }
  uint8_t u8() { return need(1) ? data_[pos_++] : 0; }
  uint16_t u16BE() { return need(2) ? readU16BE(take(2)) : 0; }
  uint32_t u24BE() { return need(3) ? readU24BE(take(3)) : 0; }
  uint32_t u32BE() { return need(4) ? readU32BE(take(4)) : 0; }
  uint16_t u16LE() { return need(2) ? readU16LE(take(2)) : 0; }
  uint32_t u32LE() { return need(4) ? readU32LE(take(4)) : 0; }
  std::span<const uint8_t> bytes(size_t n) {
    if (!need(n)) return {};
    std::span<const uint8_t> s = data_.subspan(pos_, n);
    pos_ += n;
    return s;
  }
  void skip(size_t n) {
    if (need(n)) pos_ += n;
  }
  // The bytes up to and including the next b; fails when no b follows.
  std::span<const uint8_t> through(uint8_t b) {
    if (failed_ || pos_ == data_.size()) {
      failed_ = true;
      return {};
    }
    const void* at = std::memchr(data_.data() + pos_, b, data_.size() - pos_);
    if (!at) {
      failed_ = true;
      return {};
    }
    return bytes(size_t(static_cast<const uint8_t*>(at) - (data_.data() + pos_)) + 1);
  }
  // Moves to offset bytes after base; fails when that lies past the end.
  void seek(size_t base, size_t offset = 0) {
    if (failed_ || base > data_.size() || offset > data_.size() - base) {
      failed_ = true;
      return;
    }
    pos_ = base + offset;
  }
  // For a caller that finds the bytes wrong: later reads fail too.
  void fail() { failed_ = true; }

 private:
  bool need(size_t n) {
    if (!failed_ && n <= data_.size() - pos_) return true;
    failed_ = true;
    return false;
  }
  const uint8_t* take(size_t n) {
    const uint8_t* p = data_.data() + pos_;
    pos_ += n;
    return p;
  }

  std::span<const uint8_t> data_;
  size_t pos_ = 0;
  bool failed_ = false;
};

// Where a ByteWriter with a sink sends its bytes: an output too large to
// hold, such as a file written while it is made.
class ByteSink {
 public:
  // The next bytes of the output; false stops the writer.
  virtual bool write(std::span<const uint8_t> bytes) = 0;
  // Bytes already sent, written over at `pos` from the output's start.
  virtual bool writeAt(size_t pos, std::span<const uint8_t> bytes) = 0;

 protected:
  ~ByteSink() = default;
};

// Writes into a fixed block and never past it: a write that does not fit
// sets a sticky overflow flag and writes nothing, so callers test once at
// the end instead of after every byte.
//
// With a sink, the block is a buffer instead: when a write does not fit,
// what the buffer holds goes to the sink and the buffer starts again (a
// write larger than the whole buffer goes to the sink directly). The flag
// then means that the sink refused, and finish() sends what is left.
class ByteWriter {
 public:
  explicit ByteWriter(std::span<uint8_t> block, ByteSink* sink = nullptr)
      : block_(block), sink_(sink), limit_(block.size()) {}

  void put(uint8_t b) {
    if (!room(1)) return;
    block_[pos_++] = b;
  }
  void put(std::span<const uint8_t> src) {
    if (sink_ && src.size() > block_.size()) {
      putPast(src);
      return;
    }
    if (!room(src.size())) return;
    uint8_t* to = block_.data() + pos_;
    // Most records are a few bytes: copied in place, not through a call.
    if (src.size() <= 3)
      for (size_t i = 0; i < src.size(); ++i) to[i] = src[i];
    else
      std::memcpy(to, src.data(), src.size());
    pos_ += src.size();
  }
  void put(std::string_view s) {
    put(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(s.data()), s.size()));
  }
  void put(std::initializer_list<uint8_t> list) {
    put(std::span<const uint8_t>(list.begin(), list.size()));
  }

  // n bytes (at most 8) held in a word, the first in its low byte. With 8
  // bytes of room they go in one store; the bytes past n are written over
  // by the next record or lie past size(). So it is not for a writer that
  // writes over bytes still to be read (a compaction in place).
  void putWord(uint64_t word, size_t n) {
    if (std::endian::native == std::endian::little && limit_ - pos_ >= 8) {
      std::memcpy(block_.data() + pos_, &word, 8);
      pos_ += n;
      return;
    }
    if (!room(n)) return;
    for (size_t i = 0; i < n; ++i) block_[pos_++] = uint8_t(word >> (8 * i));
  }

  // Writes over bytes already written, at `pos` from the start (lengths
  // filled in at the end): in the block, or through the sink once they
  // have gone there. False, and overflowed, when they were never written.
  bool patch(size_t pos, std::span<const uint8_t> src) {
    if (overflow_ || pos > size() || src.size() > size() - pos) return fail();
    if (pos >= sent_) {
      std::memcpy(block_.data() + (pos - sent_), src.data(), src.size());
      return true;
    }
    // Straddling what was sent and what is still here: send the rest first.
    if (pos + src.size() > sent_ && !send()) return false;
    return sink_->writeAt(pos, src) || fail();
  }

  // Sends what the buffer holds to the sink; true without a sink. False
  // when anything was refused, now or before.
  bool finish() { return !overflow_ && (!sink_ || send()); }

  // Every byte written, the ones sent to a sink included.
  size_t size() const { return sent_ + pos_; }
  bool overflowed() const { return overflow_; }
  // The bytes still in the block.
  std::span<uint8_t> written() { return block_.first(pos_); }

 private:
  bool room(size_t n) {
    if (n <= limit_ - pos_) [[likely]]
      return true;
    // Only a buffer that can hold n once emptied is emptied for it.
    if (!overflow_ && sink_ && n <= block_.size()) return send();
    return fail();
  }
  bool fail() {
    overflow_ = true;
    limit_ = pos_;  // no room from now on: the fast paths need not test the flag
    return false;
  }
  bool send() {
    if (pos_ > 0 && !sink_->write(block_.first(pos_))) return fail();
    sent_ += pos_;
    pos_ = 0;
    return true;
  }
  // A write larger than the whole buffer, past it to the sink.
  void putPast(std::span<const uint8_t> src) {
    if (overflow_ || !send()) return;
    if (!sink_->write(src)) {
      fail();
      return;
    }
    sent_ += src.size();
  }

  std::span<uint8_t> block_;
  ByteSink* sink_ = nullptr;
  size_t pos_ = 0;
  size_t sent_ = 0;  // bytes already sent to the sink
  size_t limit_;     // the block's size; pos_ once the writer has failed
  bool overflow_ = false;
};

}  // namespace bytes
