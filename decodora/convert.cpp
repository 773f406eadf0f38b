#include "convert.h"

#include "eseq.h"
#include "smf_writer.h"

namespace decodora {

namespace {

// "MThd", length 6, format 0, one track, division 384, "MTrk".
constexpr uint8_t kMidiHeader[] = {'M',  'T',  'h',  'd',  0x00, 0x00, 0x00, 0x06, 0x00,
                                   0x00, 0x00, 0x01, 0x01, 0x80, 'M',  'T',  'r',  'k'};
constexpr uint32_t kMaxTempo = 0xFFFFFF;

class Converter {
 public:
  Converter(std::span<const uint8_t> in, std::span<uint8_t> out) : in_(in), out_(out) {}

  ConvertResult run();

 private:
  // Delta-time of the event about to be written. The first stream event
  // gets 0, which drops the song's lead-in.
  void putDelta() {
    uint32_t delta = firstEventDone_ ? currentTime_ - lastWrittenTime_ : 0;
    firstEventDone_ = true;
    lastWrittenTime_ = currentTime_;
    smf::writeVarLen(out_, delta);
  }
  void putTempo(uint32_t tempo) {
    out_.put({0xFF, 0x51, 0x03, uint8_t(tempo >> 16), uint8_t(tempo >> 8), uint8_t(tempo)});
  }
  void putTrackName();
  bool convertStream();
  bool convertSysEx();
  bool has(size_t n) const { return n <= in_.size() - pos_; }

  std::span<const uint8_t> in_;
  bytes::ByteWriter out_;
  size_t pos_ = eseq::kStreamOffset;
  uint8_t tempoCode_ = 0;
  uint32_t currentTime_ = 0;
  uint32_t lastWrittenTime_ = 0;
  bool firstEventDone_ = false;
  uint8_t runningStatus_ = 0;
};

void Converter::putTrackName() {
  auto title = eseq::ConstEseqHeader(in_.data()).title();
  size_t n = title.size();
  while (n > 0 && (title[n - 1] == 0x00 || title[n - 1] == 0x20)) --n;
  if (n == 0) return;
  out_.put({0x00, 0xFF, 0x03, uint8_t(n)});
  for (size_t i = 0; i < n; ++i) out_.put(title[i] == 0x00 ? uint8_t(0x20) : title[i]);
}

// From just after F0: packets cut by the waits inside, each written with
// its byte count; the packets after the first are continuation packets (F7).
bool Converter::convertSysEx() {
  putDelta();
  out_.put(eseq::kSysEx);
  runningStatus_ = 0;
  const uint8_t* p = in_.data();
  for (;;) {
    size_t end = pos_;
    while (end < in_.size() && p[end] != eseq::kSysExEnd && p[end] != eseq::kShortWait &&
           p[end] != eseq::kLongWait)
      ++end;
    if (end >= in_.size()) return false;
    const bool last = p[end] == eseq::kSysExEnd;
    const size_t count = end - pos_ + (last ? 1 : 0);
    smf::writeVarLen(out_, uint32_t(count));
    out_.put(in_.subspan(pos_, count));
    if (last) {
      pos_ = end + 1;
      return true;
    }
    const size_t waitData = p[end] == eseq::kShortWait ? 1 : 2;
    pos_ = end + 1;
    if (!has(waitData)) return false;
    currentTime_ += eseq::decodeWait(p[end], p + pos_);
    pos_ += waitData;
    putDelta();
    out_.put(eseq::kSysExEnd);
  }
}

bool Converter::convertStream() {
  const uint8_t* p = in_.data();
  for (;;) {
    if (!has(1)) return false;  // the data ended before an EndMark
    const uint8_t s = p[pos_++];
    if (s < 0x80) continue;
    if (s < 0xF0) {
      const size_t n = eseq::channelDataBytes(s);
      if (!has(n)) return false;
      if (p[pos_] >= 0x80 || (n == 2 && p[pos_ + 1] >= 0x80)) return false;
      putDelta();
      if (s != runningStatus_) out_.put(s);
      out_.put(in_.subspan(pos_, n));
      runningStatus_ = s;
      pos_ += n;
      continue;
    }
    switch (s) {
      case eseq::kSysEx:
        if (!convertSysEx()) return false;
        break;
      case eseq::kEndMark:
        putDelta();
        out_.put({0xFF, 0x2F, 0x00});
        return true;
      case eseq::kShortWait:
      case eseq::kLongWait: {
        const size_t n = s == eseq::kShortWait ? 1 : 2;
        if (!has(n)) return false;
        currentTime_ += eseq::decodeWait(s, p + pos_);
        pos_ += n;
        break;
      }
      case eseq::kTempoRatio: {
        if (!has(2)) return false;
        const uint32_t v = uint32_t(p[pos_] & 0x7F) + 128u * p[pos_ + 1];
        pos_ += 2;
        putDelta();
        putTempo(ratioTempo(v, tempoCode_));
        runningStatus_ = 0;
        break;
      }
      case eseq::kPrefixRecord:
        if (!has(1) || p[pos_] >= 0x80) return false;
        putDelta();
        out_.put({0xFF, 0x20, 0x01, p[pos_]});
        ++pos_;
        runningStatus_ = 0;
        break;
      default:
        // StartMark and the undefined statuses: the status alone; the data
        // bytes after it are skipped as bytes below 0x80.
        break;
    }
  }
}

ConvertResult Converter::run() {
  if (eseq::classify(in_) != eseq::FileKind::Song) return {ConvertStatus::NotEseq, 0};
  if (in_.size() < eseq::kHeaderSize) return {ConvertStatus::Corrupt, 0};
  tempoCode_ = eseq::ConstEseqHeader(in_.data()).tempoCode();

  out_.put(kMidiHeader);
  const size_t lengthAt = out_.size();
  out_.put({0, 0, 0, 0});
  out_.put(0x00);
  putTempo(openingTempo(tempoCode_));
  putTrackName();
  if (!convertStream()) return {ConvertStatus::Corrupt, 0};
  if (out_.overflowed()) return {ConvertStatus::OutputFull, 0};

  const size_t trackLength = out_.size() - (lengthAt + 4);
  if (trackLength > 0xFFFFFFFFu) return {ConvertStatus::Corrupt, 0};
  bytes::writeU32BE(out_.at(lengthAt), uint32_t(trackLength));
  return {ConvertStatus::Ok, out_.size()};
}

}  // namespace

const char* ConvertResult::message() const {
  switch (status) {
    case ConvertStatus::NotEseq:
      return kNotEseq;
    case ConvertStatus::Corrupt:
      return kCorrupt;
    default:
      return nullptr;
  }
}

uint32_t ratioTempo(uint32_t v, uint8_t tempoCode) {
  if (v == 0) return kMaxTempo;
  const uint64_t tempo = 60000000000ull / (uint64_t(v) * (tempoCode + 29u));
  return tempo > kMaxTempo ? kMaxTempo : uint32_t(tempo);
}

ConvertResult convertEseqToMidi(std::span<const uint8_t> input, std::span<uint8_t> output) {
  return Converter(input, output).run();
}

std::string makeOutputName(std::string_view path, std::string_view separators, UpperCaseFn upper) {
  const size_t sep = path.find_last_of(separators);
  const size_t nameStart = sep == std::string_view::npos ? 0 : sep + 1;
  const size_t dot = path.find_last_of('.');
  std::string out(dot != std::string_view::npos && dot >= nameStart ? path.substr(0, dot + 1)
                                                                    : path);
  if (out.empty() || out.back() != '.') out += '.';
  out += "MID";
  if (upper) upper(out);
  return out;
}

}  // namespace decodora
