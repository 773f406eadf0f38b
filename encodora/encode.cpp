#include "encode.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

#include "bytes.h"
#include "eseq.h"
#include "smf_reader.h"

namespace encodora {

namespace {

// One file's conversion: the state of the clock, the title and the song
// type, and the E-SEQ file being written.
class Encoder {
 public:
  Encoder(std::span<uint8_t> output, uint16_t division) : out_(output), division_(division) {}

  // The header template and the StartMark.
  void start() {
    out_.put(eseq::newSongHeader());
    out_.put({eseq::kStartMark, 0x00});
    title_.fill(' ');
  }
  // One merged event; a message when the file stops here.
  const char* take(const smf::MidiEvent& ev);
  // The tail, the EndMark and the computed header fields.
  ConvertResult finish(std::string_view outputName);

 private:
  void advanceClock(uint32_t time);
  void noteSound(const smf::MidiEvent& ev);
  bool timeStep();
  const char* putChannel(const smf::MidiEvent& ev);
  const char* putSysEx(const smf::MidiEvent& ev);
  const char* takeMeta(const smf::MidiEvent& ev);
  void takeTitle(std::span<const uint8_t> text);
  void closeSysEx();

  bytes::ByteWriter out_;
  uint16_t division_;
  uint32_t tempo_ = smf::kDefaultTempo;  // microseconds per quarter note
  uint32_t lastTime_ = 0;                // MIDI tick of the previous event
  uint64_t elapsed_ = 0;                 // ticks x tempo since the first written record
  uint32_t writtenTicks_ = 0;            // E-SEQ ticks written as waits
  uint32_t pileCount_ = 0;               // records piled on writtenTicks since the last wait
  bool clockStarted_ = false;
  bool awaitingSound_ = true;
  bool soundPending_ = false;
  bool sysExOpen_ = false;  // an F0 written whose F7 has not come yet
  uint8_t titleCount_ = 0;
  uint8_t highestChannel_ = 0;
  std::array<uint8_t, 32> title_{};
};

const char* Encoder::take(const smf::MidiEvent& ev) {
  advanceClock(ev.time);
  if (ev.status < 0xF0) return putChannel(ev);
  if (ev.status == 0xF0 || ev.status == 0xF7) return putSysEx(ev);
  return takeMeta(ev);
}

// The tempo in force before the event times the interval that leads up to
// it: a Set Tempo acts only on the intervals after it.
void Encoder::advanceClock(uint32_t time) {
  const uint32_t delta = time - lastTime_;
  lastTime_ = time;
  // Saturates rather than wraps, so a run of huge gaps between unwritten
  // events cannot bring a song back under the limit.
  const uint64_t add = uint64_t(delta) * tempo_;
  elapsed_ = add > ~uint64_t(0) - elapsed_ ? ~uint64_t(0) : elapsed_ + add;
}

// The first note, or the first press of the sustain or soft pedal, starts
// the music: the lead-in goes before it.
void Encoder::noteSound(const smf::MidiEvent& ev) {
  const uint8_t kind = ev.status & 0xF0;
  if (kind == 0x90 && ev.data[1] > 0) {
    if (awaitingSound_) {
      awaitingSound_ = false;
      soundPending_ = true;
    }
    highestChannel_ = std::max<uint8_t>(highestChannel_, ev.status & 0x0F);
  } else if (kind == 0xB0 && awaitingSound_ && (ev.data[0] == 64 || ev.data[0] == 67) &&
             ev.data[1] != 0) {
    awaitingSound_ = false;
    soundPending_ = true;
  }
}

// Before every written record: moves the written time on to the record's
// clock time, or piles the record on the last written time. False when the
// record lies beyond what 32 bits of microseconds hold.
bool Encoder::timeStep() {
  if (!clockStarted_) {
    clockStarted_ = true;
    elapsed_ = 0;
  }
  if (soundPending_) {
    soundPending_ = false;
    elapsed_ = std::max<uint64_t>(elapsed_, uint64_t(1000000) * division_);
  }
  // Also stops a division of 0 before it is divided by.
  if (elapsed_ >= uint64_t(division_) << 32) return false;
  const uint32_t target = uint32_t((elapsed_ / division_) * kTicksPerMinute / 60000000);
  uint32_t gap;
  if (target > writtenTicks_) {
    gap = target - writtenTicks_;
  } else {
    pileCount_ += 1;
    gap = pileCount_;
  }
  if (gap < 3) return true;
  pileCount_ = 0;
  writtenTicks_ += gap;
  eseq::encodeWait(gap, out_);
  return true;
}

// Every channel message with its status: E-SEQ has no running status.
const char* Encoder::putChannel(const smf::MidiEvent& ev) {
  noteSound(ev);
  closeSysEx();
  if (!timeStep()) return kSongTooLong;
  out_.put(ev.status);
  out_.put(std::span<const uint8_t>(ev.data.data(), ev.dataCount));
  return nullptr;
}

// A system exclusive message as every song reader walks it alike: F0, its
// bytes below 0x80, the waits the clock puts between its packets, and one
// F7 that ends it. The readers find the end differently (at the first F7,
// or past the waits), so no other byte of 0x80 or more goes inside, and a
// message is always closed: by its own F7, or by an F7 written before the
// next record that is not one of its packets, or before the tail. A packet's
// bytes after its F7 are dropped. An F7 event with no message open is an
// escape (real-time or other raw bytes), which a song cannot hold: dropped.
const char* Encoder::putSysEx(const smf::MidiEvent& ev) {
  if (ev.status == 0xF7 && !sysExOpen_) return nullptr;
  if (ev.status == 0xF0) closeSysEx();
  if (!timeStep()) return kSongTooLong;
  if (ev.status == 0xF0) {
    out_.put(eseq::kSysEx);
    sysExOpen_ = true;
  }
  for (uint8_t b : ev.bytes) {
    if (b == eseq::kSysExEnd) {
      closeSysEx();
      break;
    }
    if (b < 0x80) out_.put(b);
  }
  return nullptr;
}

void Encoder::closeSysEx() {
  if (!sysExOpen_) return;
  out_.put(eseq::kSysExEnd);
  sysExOpen_ = false;
}

const char* Encoder::takeMeta(const smf::MidiEvent& ev) {
  switch (ev.metaType) {
    case 0x20:  // channel prefix
      // Without a data byte there is nothing to carry.
      if (ev.bytes.empty()) break;
      closeSysEx();
      if (!timeStep()) return kSongTooLong;
      // A PrefixRecord's byte must stay below 0x80, or song readers
      // would take it for a status.
      if (ev.bytes[0] & 0x80) return kMidiCorrupt;
      out_.put({eseq::kPrefixRecord, ev.bytes[0]});
      break;
    case 0x03:  // track name: the title, from the first track only
      if (ev.track == 0) takeTitle(ev.bytes);
      break;
    case 0x51:
      if (ev.hasTempo) tempo_ = ev.tempo;
      break;
    default:
      break;
  }
  return nullptr;
}

// The first name fills the whole 32-byte title, the second the second line;
// later ones are ignored.
void Encoder::takeTitle(std::span<const uint8_t> text) {
  if (titleCount_ >= 2) return;
  const auto line =
      titleCount_ == 0 ? std::span<uint8_t>(title_) : std::span<uint8_t>(title_).subspan(16);
  std::fill(line.begin(), line.end(), ' ');
  std::copy_n(text.begin(), std::min(line.size(), text.size()), line.begin());
  ++titleCount_;
}

ConvertResult Encoder::finish(std::string_view outputName) {
  closeSysEx();
  writtenTicks_ += kTailTicks;
  eseq::encodeWait(kTailTicks, out_);
  out_.put(eseq::kEndMark);
  if (out_.overflowed()) return {ConvertStatus::OutputFull, 0, nullptr};

  const uint32_t fileLength = uint32_t(out_.size());
  eseq::EseqHeader h(out_.written().data());
  h.setFileLength(fileLength);
  h.setEventLength(fileLength - uint32_t(eseq::kHeaderSize));
  h.setSongTicks(writtenTicks_);
  h.setTailOffset(eseq::tailOffsetFor(fileLength));
  h.setSongType(std::min<uint8_t>(highestChannel_, eseq::Ensemble));
  std::copy(title_.begin(), title_.end(), h.title().begin());
  const std::string_view base = outputName.substr(0, outputName.find('.'));
  std::copy_n(base.begin(), std::min<size_t>(8, base.size()), h.fileName().begin());
  return {ConvertStatus::Ok, fileLength, nullptr};
}

ConvertResult failure(const char* message) { return {ConvertStatus::Failed, 0, message}; }

}  // namespace

ConvertResult convertMidiToEseq(std::span<const uint8_t> midi, std::span<uint8_t> output,
                                std::string_view outputName) {
  smf::MidiFile file;
  smf::ReadResult r = smf::openMidi(midi, file);
  if (smf::failed(r)) return failure(smf::messageFor(r));
  Encoder encoder(output, file.division);
  encoder.start();
  smf::MidiEvent ev;
  while ((r = smf::nextEvent(file, ev)) == smf::ReadResult::Event) {
    if (const char* message = encoder.take(ev)) return failure(message);
  }
  if (smf::failed(r)) return failure(smf::messageFor(r));
  return encoder.finish(outputName);
}

ConvertResult convertToVector(std::span<const uint8_t> midi, std::string_view outputName,
                              std::vector<uint8_t>& out) {
  out.resize(firstOutputSize(midi.size()));
  ConvertResult r = convertMidiToEseq(midi, out, outputName);
  if (r.status == ConvertStatus::OutputFull) {
    out.resize(worstCaseOutputSize(midi.size()));
    r = convertMidiToEseq(midi, out, outputName);
  }
  out.resize(r.ok() ? r.size : 0);
  return r;
}

// ---- Output name ----

void asciiUpperCase(char* text, size_t length) {
  for (size_t i = 0; i < length; ++i)
    if (text[i] >= 'a' && text[i] <= 'z') text[i] = char(text[i] - 'a' + 'A');
}

std::u32string decodeUtf8(std::string_view name) {
  std::u32string out;
  size_t i = 0;
  while (i < name.size()) {
    const auto b = uint8_t(name[i]);
    // Lead byte: how many continuation bytes, the bits it gives, and the
    // smallest code point its length may state (no overlong forms).
    size_t more = 0;
    char32_t c = b;
    char32_t least = 0;
    if (b >= 0xC2 && b <= 0xDF) {
      more = 1, c = b & 0x1F, least = 0x80;
    } else if (b >= 0xE0 && b <= 0xEF) {
      more = 2, c = b & 0x0F, least = 0x800;
    } else if (b >= 0xF0 && b <= 0xF4) {
      more = 3, c = b & 0x07, least = 0x10000;
    } else if (b >= 0x80) {
      out.push_back(U'\uFFFD');
      ++i;
      continue;
    }
    size_t n = 1;
    for (; n <= more && i + n < name.size() && (uint8_t(name[i + n]) & 0xC0) == 0x80; ++n)
      c = (c << 6) | (uint8_t(name[i + n]) & 0x3F);
    if (n <= more || c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
      out.push_back(U'\uFFFD');
      i += n;
      continue;
    }
    out.push_back(c);
    i += n;
  }
  return out;
}

namespace {

// U+00C0 to U+00FF: the base letter; '?' a ligature or a letter of its
// own (see asciiFold), '*' no letter (the signs of multiplication and
// division).
constexpr char kLatin1[] = "AAAAAA?CEEEEIIIIDNOOOOO*OUUUUY??aaaaaa?ceeeeiiiidnooooo*ouuuuy?y";
static_assert(sizeof kLatin1 == 0x40 + 1);
// U+0100 to U+017F, Latin Extended-A, which holds the rest of the accented
// letters of the Windows code pages for Latin scripts; '?' a ligature.
constexpr char kLatinExtendedA[] =
    "AaAaAaCcCcCcCcDdDdEeEeEeEeEeGgGgGgGgHhHhIiIiIiIiIi??JjKkkLlLlLlLlLlNnNnNnnNnOoOoOo??RrRrRrSs"
    "SsSsSsTtTtTtUuUuUuUuUuUuWwYyYZzZzZzs";
static_assert(sizeof kLatinExtendedA == 0x80 + 1);

}  // namespace

std::string_view asciiFold(char32_t c) {
  static constexpr char kAscii[128] = {
#define ROW(n) \
  char(n), char(n + 1), char(n + 2), char(n + 3), char(n + 4), char(n + 5), char(n + 6), char(n + 7)
      ROW(0),  ROW(8),  ROW(16), ROW(24), ROW(32), ROW(40),  ROW(48),  ROW(56),
      ROW(64), ROW(72), ROW(80), ROW(88), ROW(96), ROW(104), ROW(112), ROW(120),
#undef ROW
  };
  if (c < 0x80) return {&kAscii[c], 1};
  switch (c) {
    case 0xC6:
      return "AE";
    case 0xE6:
      return "ae";
    case 0xDE:
      return "TH";
    case 0xFE:
      return "th";
    case 0xDF:
      return "ss";
    case 0x132:
      return "IJ";
    case 0x133:
      return "ij";
    case 0x152:
      return "OE";
    case 0x153:
      return "oe";
    default:
      break;
  }
  const char* letter = c >= 0xC0 && c <= 0xFF     ? &kLatin1[c - 0xC0]
                       : c >= 0x100 && c <= 0x17F ? &kLatinExtendedA[c - 0x100]
                                                  : nullptr;
  if (!letter || *letter == '*') return {};
  return {letter, 1};
}

const char* makeOutputName(std::string_view input, std::string_view extension,
                           std::string_view separators, UpperCaseFn upper, DecodeFn decode,
                           OutputName& out) {
  const size_t cut = input.find_last_of(separators);
  const size_t namePos = cut == std::string_view::npos ? 0 : cut + 1;
  const std::string_view folder = input.substr(0, namePos);

  std::string name;
  for (char c : input.substr(namePos))
    if (c != ' ') name.push_back(c);
  // Folded before the cut to 8, which then falls between two characters.
  std::string plain;
  for (char32_t c : decode(name)) plain.append(asciiFold(c));
  std::string result = plain.substr(0, std::min<size_t>(8, plain.find('.')));
  // ".FIL" would be a hidden file without a name.
  out.fallback = result.empty();
  if (out.fallback) result = "SONG";
  result.append(extension);
  upper(result.data(), result.size());

  std::string inputName = name;
  upper(inputName.data(), inputName.size());
  if (inputName == result) return kSameAsInput;

  if (folder.size() + result.size() >= kOutputPathSize) return kPathTooLong;
  std::memcpy(out.path, folder.data(), folder.size());
  std::memcpy(out.path + folder.size(), result.c_str(), result.size() + 1);
  out.namePos = folder.size();
  return nullptr;
}

const char* claimOutputName(OutputName& name, std::vector<std::string>& given,
                            const ExistsFn& exists) {
  auto isGiven = [&](const std::string& path) {
    return std::find(given.begin(), given.end(), path) != given.end();
  };
  if (!isGiven(name.path)) {
    given.emplace_back(name.path);
    return nullptr;
  }
  const std::string folder(name.path, name.namePos);
  const std::string_view full = name.name();
  const size_t dot = full.find('.');
  const std::string_view base = full.substr(0, dot);
  const std::string_view extension = dot == std::string_view::npos ? "" : full.substr(dot);
  for (uint32_t n = 1;; ++n) {
    char suffix[16];
    const size_t suffixSize = size_t(std::snprintf(suffix, sizeof suffix, "~%u", unsigned(n)));
    if (suffixSize >= 8) return kNoFreeName;  // one letter of the base at least
    std::string candidate = folder;
    candidate.append(base.substr(0, std::min(base.size(), 8 - suffixSize)));
    candidate.append(suffix, suffixSize);
    candidate.append(extension);
    if (isGiven(candidate) || exists(candidate.c_str())) continue;
    if (candidate.size() >= kOutputPathSize) return kPathTooLong;
    std::memcpy(name.path, candidate.c_str(), candidate.size() + 1);
    given.push_back(candidate);
    return nullptr;
  }
}

}  // namespace encodora
