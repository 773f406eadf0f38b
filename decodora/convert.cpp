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
  Converter(std::span<const uint8_t> in, std::span<uint8_t> out, bytes::ByteSink* sink)
      : in_(in), out_(out, sink) {}

  ConvertResult run();

 private:
  // Delta-time of the event about to be written. The first stream event
  // gets 0, which drops the song's lead-in: until then the waits move the
  // last written time along (convertStream), so that no test is made here.
  uint32_t takeDelta() {
    const uint32_t delta = currentTime_ - lastWrittenTime_;
    firstEventDone_ = true;
    lastWrittenTime_ = currentTime_;
    return delta;
  }
  void putDelta() { smf::writeVarLen(out_, takeDelta()); }
  void putTempo(uint32_t tempo) {
    out_.put({0xFF, 0x51, 0x03, uint8_t(tempo >> 16), uint8_t(tempo >> 8), uint8_t(tempo)});
  }
  void putTrackName();
  // The stream, one step per kind of record.
  bool convertStream();
  void putChannel(const eseq::Record& rec);
  void putSysEx(const eseq::Record& rec);
  void putTempoRatio(const eseq::Record& rec);
  void putPrefix(const eseq::Record& rec);
  void putEnd();

  std::span<const uint8_t> in_;
  bytes::ByteWriter out_;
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

// The song's records from 0x77 to the EndMark. A stream that ends before
// it, or a channel message or PrefixRecord with a data byte of 0x80 or
// more, makes the song corrupt (the walk's rules check the data bytes).
bool Converter::convertStream() {
  eseq::RecordWalker walker(in_, eseq::kConvertWalk);
  eseq::Record rec;
  while (walker.next(rec) == eseq::WalkResult::Record) {
    // Most records are channel messages: they skip the table below.
    if (rec.kind == eseq::RecordKind::Channel) {
      putChannel(rec);
      continue;
    }
    switch (rec.kind) {
      case eseq::RecordKind::SysEx:
        putSysEx(rec);
        break;
      case eseq::RecordKind::ShortWait:
      case eseq::RecordKind::LongWait:
        currentTime_ += rec.ticks;
        if (!firstEventDone_) lastWrittenTime_ = currentTime_;
        break;
      case eseq::RecordKind::TempoRatio:
        putTempoRatio(rec);
        break;
      case eseq::RecordKind::Prefix:
        putPrefix(rec);
        break;
      case eseq::RecordKind::EndMark:
        putEnd();
        return true;
      default:
        // StartMark, the undefined statuses and the bytes below 0x80 after
        // them leave no trace.
        break;
    }
  }
  return false;
}

// The most frequent record, built whole in a word (delta, status, data:
// 8 bytes at most) and written in one store. The message comes first, with
// its data bytes in one load where there are two, then the delta before it.
void Converter::putChannel(const eseq::Record& rec) {
  uint64_t message = rec.data[0];
  size_t length = rec.data.size();
  if (length > 1) message |= uint64_t(rec.data[1]) << 8;
  if (rec.status != runningStatus_) {
    message = message << 8 | rec.status;
    ++length;
    runningStatus_ = rec.status;
  }
  size_t n = 0;
  const uint64_t delta = smf::varLenWord(takeDelta(), n);
  out_.putWord(delta | message << (8 * n), n + length);
}

// Packets cut by the waits inside, each written with its byte count; the
// packets after the first are continuation packets (F7).
void Converter::putSysEx(const eseq::Record& rec) {
  putDelta();
  out_.put(eseq::kSysEx);
  runningStatus_ = 0;
  eseq::SysExPackets packets(rec.data);
  eseq::SysExPacket packet;
  while (packets.next(packet)) {
    smf::writeVarLen(out_, uint32_t(packet.bytes.size()));
    out_.put(packet.bytes);
    if (!packet.endsWithWait) return;
    currentTime_ += packet.waitTicks;
    putDelta();
    out_.put(eseq::kSysExEnd);
  }
}

void Converter::putTempoRatio(const eseq::Record& rec) {
  // The ratio's two bytes read like a LongWait's.
  const uint32_t v = eseq::decodeWait(eseq::kLongWait, rec.data.data());
  putDelta();
  putTempo(ratioTempo(v, tempoCode_));
  runningStatus_ = 0;
}

void Converter::putPrefix(const eseq::Record& rec) {
  putDelta();
  out_.put({0xFF, 0x20, 0x01, rec.data[0]});
  runningStatus_ = 0;
}

void Converter::putEnd() {
  putDelta();
  out_.put({0xFF, 0x2F, 0x00});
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
  uint8_t length[4];
  bytes::writeU32BE(length, uint32_t(trackLength));
  if (!out_.patch(lengthAt, length) || !out_.finish()) return {ConvertStatus::OutputFull, 0};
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

ConvertResult convertEseqToMidi(std::span<const uint8_t> input, std::span<uint8_t> output,
                                bytes::ByteSink* sink) {
  return Converter(input, output, sink).run();
}

ConvertResult convertToVector(std::span<const uint8_t> input, std::vector<uint8_t>& out) {
  out.resize(firstOutputSize(input.size()));
  ConvertResult r = convertEseqToMidi(input, out);
  if (r.status == ConvertStatus::OutputFull) {
    out.resize(worstCaseOutputSize(input.size()));
    r = convertEseqToMidi(input, out);
  }
  out.resize(r.ok() ? r.size : 0);
  return r;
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
