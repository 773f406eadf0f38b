#include "walk.h"

#include <cstring>

#include "bytes.h"
#include "eseq.h"
#include "smf_reader.h"

namespace dynatune {

namespace {

// Any number of tracks: this walk has no table to fill.
constexpr size_t kAnyTrackCount = 0xFFFF;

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

// Where a data byte of 0x80 or more is reported: at a note-on's key or
// velocity itself, at the first data byte of any other message.
size_t badByteOffset(uint8_t status, size_t dataOffset, std::span<const uint8_t> data) {
  return (status & 0xF0) == 0x90 && data[0] < 0x80 ? dataOffset + 1 : dataOffset;
}

class Walker {
 public:
  // `writable` is the song itself when velocities are rewritten, else null.
  Walker(std::span<const uint8_t> song, uint8_t* writable, std::span<char> message,
         VelocityHistogram* histogram, std::span<char> text, VelocityRange from, VelocityRange to)
      : song_(song),
        writable_(to.lowest != 0 ? writable : nullptr),
        message_(message),
        histogram_(histogram),
        text_(text),
        textRoom_(text.empty() ? 0 : text.size() - 1),
        from_(from),
        to_(to) {}

  bool run() {
    const eseq::FileKind kind = eseq::classify(song_);
    if (kind != eseq::FileKind::NotEseq && eseq::hasFileMark(song_))
      return kind == eseq::FileKind::Song ? walkEseq() : fail(kPlayListText);
    return walkMidi();
  }

 private:
  bool fail(const char* tmpl, size_t offset = 0) {
    formatMessage(message_, tmpl, offset);
    return false;
  }
  bool truncated() { return fail(kTruncatedText, song_.size()); }

  // ---- Text ----

  // A piece goes in whole or not at all, so a later, shorter one may still fit.
  void append(std::span<const uint8_t> piece, bool songText) {
    if (text_.empty() || piece.size() > textRoom_ - textUsed_) return;
    for (uint8_t b : piece) text_[textUsed_++] = char(songText && b < 0x20 ? ' ' : b);
    text_[textUsed_] = '\0';
  }
  // The two 16-byte title lines, each without the blanks (or zeros) around
  // it, one space between them: a full first line must not run into the
  // second.
  void appendTitle(std::span<const uint8_t> title) {
    auto trimmed = [](std::span<const uint8_t> line) {
      auto blank = [](uint8_t b) { return b == ' ' || b == 0; };
      while (!line.empty() && blank(line.front())) line = line.subspan(1);
      while (!line.empty() && blank(line.back())) line = line.first(line.size() - 1);
      return line;
    };
    const size_t half = title.size() / 2;
    const auto first = trimmed(title.first(half)), second = trimmed(title.subspan(half));
    append(first, true);
    if (!first.empty() && !second.empty()) appendLabel(" ");
    append(second, true);
  }
  void appendLabel(const char* label) {
    append({reinterpret_cast<const uint8_t*>(label), std::strlen(label)}, false);
  }

  // ---- Channel messages, the same in both formats ----

  // A channel message whose data bytes start at `at`.
  bool channelMessage(uint8_t status, size_t at, std::span<const uint8_t> data) {
    if (eseq::hasStatusByte(data)) return fail(kCorruptText, badByteOffset(status, at, data));
    return (status & 0xF0) == 0x90 ? noteOn(at + 1) : true;
  }

  // The velocity of a note-on at `at`, its data bytes checked.
  bool noteOn(size_t at) {
    uint32_t velocity = song_[at];
    if (velocity == 0) return true;  // a release
    if (writable_) {
      // Above the old highest the map would leave the new range, even 0..127.
      if (velocity < from_.lowest || velocity > from_.highest) return fail(kNotRightText);
      velocity = mapVelocity(velocity, from_.lowest, from_.highest, to_.lowest, to_.highest);
      writable_[at] = uint8_t(velocity);
    }
    if (histogram_) countNote(*histogram_, velocity);
    return true;
  }

  // ---- E-SEQ ----

  bool walkEseq() {
    if (song_.size() < eseq::kHeaderSize) return truncated();
    appendLabel("Title\t: ");
    appendTitle(eseq::ConstEseqHeader(song_.data()).title());
    eseq::RecordWalker walker(song_, eseq::kVelocityWalk);
    eseq::Record rec;
    for (;;) {
      switch (walker.next(rec)) {
        case eseq::WalkResult::Record:
          if (rec.kind == eseq::RecordKind::Channel && (rec.status & 0xF0) == 0x90 &&
              !noteOn(rec.offset + 2))
            return false;
          break;
        case eseq::WalkResult::End:
          return true;
        case eseq::WalkResult::BadData:
          return fail(kCorruptText, badByteOffset(rec.status, rec.offset + 1, rec.data));
        case eseq::WalkResult::Truncated:
        case eseq::WalkResult::Malformed:  // not under these rules
          return truncated();
      }
    }
  }

  // ---- Standard MIDI File ----

  bool walkMidi() {
    bytes::ByteReader in(song_);
    smf::MidiHeader header;
    switch (smf::readMidiHeader(in, kAnyTrackCount, header)) {
      case smf::ReadResult::Ok:
        break;
      case smf::ReadResult::NotFormat01:
        return fail(kNotFormat01Text);
      case smf::ReadResult::Smpte:
        return fail(kSmpteText);
      default:  // not "MThd", or too short for its fields
        return fail(kNotMidiText);
    }
    for (uint32_t t = 0; t < header.trackCount; ++t) {
      uint32_t length;
      if (smf::readTrackChunk(in, length) != smf::ReadResult::Ok) return fail(kNotMidiText);
      const size_t start = in.position();
      if (!walkTrack(in, t == 0)) return false;
      // The next chunk follows the declared length, wherever End of Track
      // stood; but a chunk that starts inside the events just walked would
      // have its notes counted and rewritten twice.
      if (t + 1 < header.trackCount && start + length < in.position()) return fail(kNotMidiText);
      in.seek(start, length);  // past the end: the next chunk is not there
    }
    return true;
  }

  bool walkTrack(bytes::ByteReader& in, bool firstTrack) {
    uint8_t running = 0;
    for (;;) {
      smf::readVarLen(in);  // the delta time, not needed here
      uint8_t status = in.peek();
      if (in.failed()) return truncated();
      if (status & 0x80) {
        in.skip(1);
        running = status;
      } else {
        status = running;
      }
      if (status >= 0x80 && status < 0xF0) {
        const size_t at = in.position();
        const std::span<const uint8_t> data = in.bytes(eseq::channelDataBytes(status));
        if (in.failed()) return truncated();
        if (!channelMessage(status, at, data)) return false;
      } else if (status == 0xF0 || status == 0xF7) {
        running = 0;
        in.skip(smf::readVarLen(in));
        if (in.failed()) return truncated();
      } else if (status == 0xFF) {
        running = 0;
        const uint8_t type = in.u8();
        if (in.failed()) return truncated();
        if (type == 0x2F) return true;
        const uint32_t count = smf::readVarLen(in);
        const std::span<const uint8_t> bytes = in.bytes(count);
        if (in.failed()) return truncated();
        if (firstTrack && type >= 1 && type <= 7) gatherText(type, bytes);
      } else {
        // Another system status, or running status 0: a data byte with nothing to run on.
        return fail(kUnrecognizedText, in.position() - 1);
      }
    }
  }

  void gatherText(uint8_t type, std::span<const uint8_t> bytes) {
    static const uint8_t kLineBreak[] = {'\r', '\n'};
    if (anyText_) append(kLineBreak, false);
    anyText_ = true;
    appendLabel(kTextLabels[type]);
    append(bytes, true);
  }

  std::span<const uint8_t> song_;
  uint8_t* writable_;
  std::span<char> message_;
  VelocityHistogram* histogram_;
  std::span<char> text_;
  size_t textRoom_;
  size_t textUsed_ = 0;
  bool anyText_ = false;
  VelocityRange from_, to_;
};

// The one walk behind both entry points.
bool walkSong(std::span<const uint8_t> song, uint8_t* writable, std::span<char> message,
              VelocityHistogram* histogram, std::span<char> text, VelocityRange from,
              VelocityRange to) {
  if (!text.empty()) text[0] = '\0';
  if (histogram) *histogram = VelocityHistogram{};
  if (!message.empty()) message[0] = '\0';
  if (!Walker(song, writable, message, histogram, text, from, to).run()) {
    if (histogram) *histogram = VelocityHistogram{};
    return false;
  }
  if (histogram) updateTotals(*histogram);
  return true;
}

}  // namespace

bool walkSongLoad(std::span<const uint8_t> song, std::span<char> message,
                  VelocityHistogram& histogram, std::span<char> text) {
  return walkSong(song, nullptr, message, &histogram, text, {}, {});
}

bool walkSongRemap(std::span<uint8_t> song, std::span<char> message, VelocityRange loaded,
                   VelocityRange target) {
  return walkSong(song, song.data(), message, nullptr, {}, loaded, target);
}

}  // namespace dynatune
