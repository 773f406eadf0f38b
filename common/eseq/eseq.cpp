/*
 * Identifies song and play-list files by an 8-byte signature at offset 0x07, builds the fixed
 * header a new song starts from and tests a title for content. It also turns tick counts into wait
 * records. SysExPackets::next cuts a SysEx record's data into packets at each embedded wait and at
 * F7.
 */
#include "eseq.h"

#include <algorithm>
#include <cstring>

namespace eseq {

namespace {

constexpr size_t kSignatureOffset = 0x07;

// Only the first 8 characters of sig are compared; its ninth is the string's terminator.
bool signatureIs(std::span<const uint8_t> file, const char (&sig)[9]) {
  return file.size() >= kSignatureOffset + 8 &&
         std::memcmp(file.data() + kSignatureOffset, sig, 8) == 0;
}

}  // namespace

FileKind classify(std::span<const uint8_t> file) {
  if (signatureIs(file, "COM-ESEQ")) return FileKind::Song;
  if (signatureIs(file, "PIANODIR")) return FileKind::PlayList;
  return FileKind::NotEseq;
}

std::array<uint8_t, kHeaderSize> newSongHeader() {
  std::array<uint8_t, kHeaderSize> h{};
  h[0x00] = kFileMark;
  std::memcpy(&h[0x07], "COM-ESEQ", 8);
  const uint8_t fixed17[] = {0x80, 0x00, 0x40, 0x00, 0x50, 0x00};
  std::memcpy(&h[0x17], fixed17, sizeof fixed17);
  const uint8_t fixed23[] = {0x01, 0x58, 0x00, 0x00};
  std::memcpy(&h[0x23], fixed23, sizeof fixed23);
  std::memset(&h[0x27], ' ', 8);
  std::memcpy(&h[0x2F], "FIL", 3);
  h[0x33] = 0x58;
  h[0x34] = 0x04;
  h[0x35] = 0x04;
  // clang-format off
  const uint8_t fixed43[] = {0x00, 0x77, 0x00, 0x00, 0x10, 0x7F, 0x00, 0x00, 0x41, 0x01, 0x00, 0x00};
  // clang-format on
  std::memcpy(&h[0x43], fixed43, sizeof fixed43);
  h[0x4F] = 0x80;
  std::memset(&h[0x57], ' ', 32);
  return h;
}

bool hasTitle(std::span<const uint8_t, 32> title) {
  return std::any_of(title.begin(), title.end(), [](uint8_t b) { return b != 0x00 && b != 0x20; });
}

void encodeWait(uint32_t ticks, bytes::ByteWriter& out) {
  // Peels off full LongWaits first: 20000 ticks gives F4 7F 7F, then 3617 left gives F4 21 1C (33
  // + 28*128).
  while (ticks > kMaxLongWait) {
    out.put({kLongWait, 0x7F, 0x7F});
    ticks -= kMaxLongWait;
  }
  // An exact multiple of 16383 ends after the last full record, with no trailing record.
  if (ticks == 0) return;
  if (ticks <= 127)
    out.put({kShortWait, uint8_t(ticks)});
  else
    out.put({kLongWait, uint8_t(ticks & 0x7F), uint8_t(ticks >> 7)});
}

std::vector<uint8_t> encodeWait(uint32_t ticks) {
  // 3 bytes per 16383 ticks, plus a final record.
  std::vector<uint8_t> buf(3 * (ticks / kMaxLongWait) + 3);
  bytes::ByteWriter w(buf);
  encodeWait(ticks, w);
  buf.resize(w.size());
  return buf;
}

bool SysExPackets::next(SysExPacket& packet) {
  if (done_) return false;
  // The walker has checked the layout; still, stay inside the span.
  const size_t start = in_.position();
  for (;;) {
    const size_t at = in_.position();
    const uint8_t b = in_.u8();
    if (in_.failed()) break;
    if (b == kSysExEnd) {
      packet = SysExPacket{in_.data().subspan(start, at + 1 - start), false, 0};
      done_ = true;
      return true;
    }
    if (b == kShortWait || b == kLongWait) {
      const std::span<const uint8_t> wait = in_.bytes(b == kShortWait ? 1 : 2);
      if (in_.failed()) break;
      // The packet stops before the wait's status byte; the wait's data bytes belong to no packet.
      packet = SysExPacket{in_.data().subspan(start, at - start), true, decodeWait(b, wait.data())};
      return true;
    }
  }
  // Data that ends with no F7 yields no packet for its last run.
  done_ = true;
  return false;
}

}  // namespace eseq
