// Byte order helpers and a bounded writer shared by every format module.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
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

// Writes into a fixed block and never past it: a write that does not fit
// sets a sticky overflow flag and writes nothing, so callers test once at
// the end instead of after every byte.
class ByteWriter {
 public:
  explicit ByteWriter(std::span<uint8_t> block) : block_(block) {}

  void put(uint8_t b) {
    if (!room(1)) return;
    block_[pos_++] = b;
  }
  void put(std::span<const uint8_t> src) {
    if (!room(src.size())) return;
    if (!src.empty()) std::memcpy(block_.data() + pos_, src.data(), src.size());
    pos_ += src.size();
  }
  void put(std::string_view s) {
    put(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(s.data()), s.size()));
  }
  void put(std::initializer_list<uint8_t> list) {
    put(std::span<const uint8_t>(list.begin(), list.size()));
  }

  // Position-addressed patch of bytes already written (lengths filled in at the end).
  uint8_t* at(size_t pos) { return pos < pos_ ? block_.data() + pos : nullptr; }

  bool room(size_t n) {
    if (overflow_ || n > block_.size() - pos_) {
      overflow_ = true;
      return false;
    }
    return true;
  }
  size_t size() const { return pos_; }
  bool overflowed() const { return overflow_; }
  std::span<uint8_t> written() { return block_.first(pos_); }

 private:
  std::span<uint8_t> block_;
  size_t pos_ = 0;
  bool overflow_ = false;
};

}  // namespace bytes
