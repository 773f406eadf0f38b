#include "walk.h"

#include <cstring>

#include "bytes.h"

namespace dynatune {

namespace {

constexpr uint8_t kFileMark = 0xFE;
constexpr size_t kSignatureOffset = 0x07;
constexpr size_t kTitleOffset = 0x57;
constexpr size_t kTitleSize = 32;
constexpr size_t kEventsOffset = 0x77;

constexpr const char* kTextLabels[8] = {
    nullptr,         "Notes\t: ", "Copyright\t: ", "Title\t: ",
    "Instrument : ", "Lyric\t: ", "Marker\t: ",    "Cue Point\t: ",
};

// Fills out with tmpl, its one "%#x" replaced as printf would print it.
// (A fixed template keeps user bytes out of any format string.)
void formatMessage(std::span<char> out, const char* tmpl, size_t offset) {
  if (out.empty()) return;
  char hex[2 + 16 + 1];
  size_t n = 0;
  if (offset == 0) {
    hex[n++] = '0';
  } else {
    char digits[16];
    size_t d = 0;
    for (size_t v = offset; v != 0; v >>= 4) digits[d++] = "0123456789abcdef"[v & 0xF];
    hex[n++] = '0';
    hex[n++] = 'x';
    while (d > 0) hex[n++] = digits[--d];
  }
  hex[n] = '\0';
  size_t o = 0;
  const size_t last = out.size() - 1;
  for (const char* p = tmpl; *p && o < last; ++p) {
    if (p[0] == '%' && p[1] == '#' && p[2] == 'x') {
      for (size_t i = 0; i < n && o < last; ++i) out[o++] = hex[i];
      p += 2;
    } else {
      out[o++] = *p;
    }
  }
  out[o] = '\0';
}

class Walker {
 public:
  Walker(std::span<uint8_t> song, std::span<char> message, VelocityHistogram* histogram, char* text,
         size_t textCapacity, uint32_t oldLowest, uint32_t oldHighest, uint32_t newLowest,
         uint32_t newHighest)
      : s_(song.data()),
        size_(song.size()),
        message_(message),
        histogram_(histogram),
        text_(textCapacity > 0 ? text : nullptr),
        textRoom_(textCapacity > 0 ? textCapacity - 1 : 0),
        oldLowest_(oldLowest),
        oldHighest_(oldHighest),
        newLowest_(newLowest),
        newHighest_(newHighest) {}

  bool run() {
    if (size_ >= kSignatureOffset + 8 && s_[0] == kFileMark) {
      if (std::memcmp(s_ + kSignatureOffset, "COM-ESEQ", 8) == 0) return walkEseq();
      if (std::memcmp(s_ + kSignatureOffset, "PIANODIR", 8) == 0) return fail(kPlayListText);
    }
    return walkMidi();
  }

 private:
  bool fail(const char* tmpl, size_t offset = 0) {
    formatMessage(message_, tmpl, offset);
    return false;
  }
  bool truncated() { return fail(kTruncatedText, size_); }
  bool has(size_t pos, size_t n) const { return pos <= size_ && n <= size_ - pos; }

  // ---- Text ----

  // A piece goes in whole or not at all, so a later, shorter one may still fit.
  void append(const uint8_t* p, size_t n, bool songText) {
    if (!text_ || n > textRoom_ - textUsed_) return;
    for (size_t i = 0; i < n; ++i)
      text_[textUsed_ + i] = char(songText && p[i] < 0x20 ? ' ' : p[i]);
    textUsed_ += n;
    text_[textUsed_] = '\0';
  }
  void appendLabel(const char* label) {
    append(reinterpret_cast<const uint8_t*>(label), std::strlen(label), false);
  }

  // ---- Data bytes and note-ons ----

  bool dataBytes(size_t& pos, size_t n) {
    if (!has(pos, n)) return truncated();
    for (size_t i = 0; i < n; ++i)
      if (s_[pos + i] >= 0x80) return fail(kCorruptText, pos);
    pos += n;
    return true;
  }

  bool noteOn(size_t& pos) {
    if (!has(pos, 2)) return truncated();
    if (s_[pos] >= 0x80) return fail(kCorruptText, pos);
    const size_t at = pos + 1;
    if (s_[at] >= 0x80) return fail(kCorruptText, at);
    pos += 2;
    uint32_t velocity = s_[at];
    if (velocity == 0) return true;  // a release
    if (newLowest_ != 0) {
      // Above the old highest the map would leave the new range, even 0..127.
      if (velocity < oldLowest_ || velocity > oldHighest_) return fail(kNotRightText);
      velocity = mapVelocity(velocity, oldLowest_, oldHighest_, newLowest_, newHighest_);
      s_[at] = uint8_t(velocity);
    }
    if (histogram_) countNote(*histogram_, velocity);
    return true;
  }

  // The data bytes of a channel message (status 0x80-0xEF), the same in
  // both formats; a note-on is walked as a note.
  bool channelData(uint8_t status, size_t& pos) {
    switch (status & 0xF0) {
      case 0x90:
        return noteOn(pos);
      case 0xC0:
      case 0xD0:
        return dataBytes(pos, 1);
      default:
        return dataBytes(pos, 2);
    }
  }

  // ---- E-SEQ ----

  bool walkEseq() {
    if (size_ < kEventsOffset) return truncated();
    appendLabel("Title\t: ");
    append(s_ + kTitleOffset, kTitleSize, true);
    size_t pos = kEventsOffset;
    for (;;) {
      if (pos >= size_) return truncated();
      const uint8_t b = s_[pos++];
      bool ok = true;
      if (b >= 0x80 && b < 0xF0) {
        ok = channelData(b, pos);
      } else if (b == 0xF4) {
        ok = dataBytes(pos, 2);
      } else if (b == 0xF3) {
        ok = dataBytes(pos, 1);
      } else if (b == 0xF0) {
        const void* end = std::memchr(s_ + pos, 0xF7, size_ - pos);
        if (!end) return truncated();
        pos = size_t(static_cast<const uint8_t*>(end) - s_) + 1;
      } else if (b == 0xF2) {
        return true;
      } else {
        while (pos < size_ && s_[pos] < 0x80) ++pos;
      }
      if (!ok) return false;
    }
  }

  // ---- Standard MIDI File ----

  // A variable-length quantity; bits above 32 fall away.
  bool varLen(size_t& pos, uint32_t& value) {
    value = 0;
    for (;;) {
      if (pos >= size_) return truncated();
      const uint8_t b = s_[pos++];
      value = (value << 7) | (b & 0x7F);
      if (!(b & 0x80)) return true;
    }
  }

  bool skip(size_t& pos, uint32_t count) {
    if (!has(pos, count)) return truncated();
    pos += count;
    return true;
  }

  bool walkMidi() {
    if (size_ < 14 || std::memcmp(s_, "MThd", 4) != 0) return fail(kNotMidiText);
    const uint32_t headerLength = bytes::readU32BE(s_ + 4);
    const uint16_t format = bytes::readU16BE(s_ + 8);
    const uint16_t tracks = bytes::readU16BE(s_ + 10);
    const uint16_t division = bytes::readU16BE(s_ + 12);
    if (format > 1) return fail(kNotFormat01Text);
    if (division & 0x8000) return fail(kSmpteText);
    uint64_t chunk = 8 + uint64_t(headerLength);
    for (uint32_t t = 0; t < tracks; ++t) {
      if (chunk > size_ || size_ - chunk < 8) return fail(kNotMidiText);
      const size_t at = size_t(chunk);
      if (std::memcmp(s_ + at, "MTrk", 4) != 0) return fail(kNotMidiText);
      const uint32_t length = bytes::readU32BE(s_ + at + 4);
      size_t end = at + 8;
      if (!walkTrack(end, t == 0)) return false;
      // The next chunk follows the declared length, wherever End of Track
      // stood; but a chunk that starts inside the events just walked would
      // have its notes counted and rewritten twice.
      chunk = uint64_t(at) + 8 + length;
      if (t + 1 < tracks && chunk < end) return fail(kNotMidiText);
    }
    return true;
  }

  bool walkTrack(size_t& pos, bool firstTrack) {
    uint8_t running = 0;
    for (;;) {
      uint32_t delta;
      if (!varLen(pos, delta)) return false;
      if (pos >= size_) return truncated();
      uint8_t status = s_[pos];
      if (status & 0x80) {
        ++pos;
        running = status;
      } else {
        status = running;
      }
      bool ok = true;
      if (status >= 0x80 && status < 0xF0) {
        ok = channelData(status, pos);
      } else if (status == 0xF0 || status == 0xF7) {
        running = 0;
        uint32_t count;
        ok = varLen(pos, count) && skip(pos, count);
      } else if (status == 0xFF) {
        running = 0;
        if (pos >= size_) return truncated();
        const uint8_t type = s_[pos++];
        if (type == 0x2F) return true;
        uint32_t count;
        if (!varLen(pos, count)) return false;
        if (!has(pos, count)) return truncated();
        if (firstTrack && type >= 1 && type <= 7 && text_) gatherText(type, pos, count);
        pos += count;
      } else {
        // Another system status, or running status 0: a data byte with nothing to run on.
        return fail(kUnrecognizedText, pos - 1);
      }
      if (!ok) return false;
    }
  }

  void gatherText(uint8_t type, size_t pos, uint32_t count) {
    static const uint8_t kLineBreak[] = {'\r', '\n'};
    if (anyText_) append(kLineBreak, 2, false);
    anyText_ = true;
    appendLabel(kTextLabels[type]);
    append(s_ + pos, count, true);
  }

  uint8_t* s_;
  size_t size_;
  std::span<char> message_;
  VelocityHistogram* histogram_;
  char* text_;
  size_t textRoom_;
  size_t textUsed_ = 0;
  bool anyText_ = false;
  uint32_t oldLowest_, oldHighest_, newLowest_, newHighest_;
};

}  // namespace

bool walkSong(std::span<uint8_t> song, std::span<char> message, VelocityHistogram* histogram,
              char* text, size_t textCapacity, uint32_t oldLowest, uint32_t oldHighest,
              uint32_t newLowest, uint32_t newHighest) {
  if (text && textCapacity > 0) text[0] = '\0';
  if (histogram) *histogram = VelocityHistogram{};
  if (!message.empty()) message[0] = '\0';
  Walker walker(song, message, histogram, text, textCapacity, oldLowest, oldHighest, newLowest,
                newHighest);
  if (!walker.run()) {
    if (histogram) *histogram = VelocityHistogram{};
    return false;
  }
  if (histogram) updateTotals(*histogram);
  return true;
}

}  // namespace dynatune
