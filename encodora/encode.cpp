#include "encode.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "bytes.h"
#include "eseq.h"
#include "smf_reader.h"

namespace encodora {

namespace {

// The conversion state, reset for each file.
struct State {
  uint32_t tempo = smf::kDefaultTempo;  // microseconds per quarter note
  uint32_t lastTime = 0;                // MIDI tick of the previous event
  uint64_t elapsed = 0;                 // ticks x tempo since the first written record
  uint32_t writtenTicks = 0;            // E-SEQ ticks written as waits
  uint32_t pileCount = 0;               // records piled on writtenTicks since the last wait
  bool clockStarted = false;
  bool awaitingSound = true;
  bool soundPending = false;
  uint8_t titleCount = 0;
  uint8_t highestChannel = 0;
};

// Before every written record: moves the written time on to the record's
// clock time, or piles the record on the last written time. False when the
// record lies beyond what 32 bits of microseconds hold.
bool timeStep(State& s, uint16_t division, bytes::ByteWriter& out) {
  if (!s.clockStarted) {
    s.clockStarted = true;
    s.elapsed = 0;
  }
  if (s.soundPending) {
    s.soundPending = false;
    s.elapsed = std::max<uint64_t>(s.elapsed, uint64_t(1000000) * division);
  }
  // Also stops a division of 0 before it is divided by.
  if (s.elapsed >= uint64_t(division) << 32) return false;
  const uint32_t target = uint32_t((s.elapsed / division) * kTicksPerMinute / 60000000);
  uint32_t gap;
  if (target > s.writtenTicks) {
    gap = target - s.writtenTicks;
  } else {
    s.pileCount += 1;
    gap = s.pileCount;
  }
  if (gap < 3) return true;
  s.pileCount = 0;
  s.writtenTicks += gap;
  eseq::encodeWait(gap, out);
  return true;
}

ConvertResult failure(const char* message) { return {ConvertStatus::Failed, 0, message}; }

}  // namespace

ConvertResult convertMidiToEseq(std::span<const uint8_t> midi, std::span<uint8_t> output,
                                std::string_view outputName) {
  smf::MidiFile file;
  smf::ReadResult r = smf::openMidi(midi, file);
  if (smf::failed(r)) return failure(smf::messageFor(r));
  const uint16_t division = file.division;

  bytes::ByteWriter out(output);
  out.put(eseq::newSongHeader());
  out.put({eseq::kStartMark, 0x00});

  State s;
  std::array<uint8_t, 32> title;
  title.fill(' ');
  smf::MidiEvent ev;
  for (;;) {
    r = smf::nextEvent(file, ev);
    if (r == smf::ReadResult::End) break;
    if (smf::failed(r)) return failure(smf::messageFor(r));

    const uint32_t delta = ev.time - s.lastTime;
    s.lastTime = ev.time;
    // Saturates rather than wraps, so a run of huge gaps between unwritten
    // events cannot bring a song back under the limit.
    const uint64_t add = uint64_t(delta) * s.tempo;
    s.elapsed = add > ~uint64_t(0) - s.elapsed ? ~uint64_t(0) : s.elapsed + add;

    const uint8_t status = ev.status;
    if (status < 0xF0) {
      const uint8_t kind = status & 0xF0;
      if (kind == 0x90 && ev.data[1] > 0) {
        if (s.awaitingSound) {
          s.awaitingSound = false;
          s.soundPending = true;
        }
        s.highestChannel = std::max<uint8_t>(s.highestChannel, status & 0x0F);
      } else if (kind == 0xB0 && s.awaitingSound && (ev.data[0] == 64 || ev.data[0] == 67) &&
                 ev.data[1] != 0) {
        s.awaitingSound = false;
        s.soundPending = true;
      }
      if (!timeStep(s, division, out)) return failure(kSongTooLong);
      out.put(status);
      out.put(std::span<const uint8_t>(ev.data.data(), ev.dataCount));
    } else if (status == 0xF0) {
      if (!timeStep(s, division, out)) return failure(kSongTooLong);
      out.put(eseq::kSysEx);
      out.put(ev.bytes);
    } else if (status == 0xF7) {
      if (!timeStep(s, division, out)) return failure(kSongTooLong);
      out.put(ev.bytes);
    } else {  // meta event
      switch (ev.metaType) {
        case 0x20:  // channel prefix
          // Without a data byte there is nothing to carry.
          if (ev.bytes.empty()) break;
          if (!timeStep(s, division, out)) return failure(kSongTooLong);
          // A PrefixRecord's byte must stay below 0x80, or song readers
          // would take it for a status.
          if (ev.bytes[0] & 0x80) return failure(kMidiCorrupt);
          out.put({eseq::kPrefixRecord, ev.bytes[0]});
          break;
        case 0x03:  // track name: the title, from the first track only
          if (ev.track != 0 || s.titleCount >= 2) break;
          if (s.titleCount == 0) {
            title.fill(' ');
            std::copy_n(ev.bytes.begin(), std::min<size_t>(32, ev.bytes.size()), title.begin());
          } else {
            std::fill(title.begin() + 16, title.end(), ' ');
            std::copy_n(ev.bytes.begin(), std::min<size_t>(16, ev.bytes.size()),
                        title.begin() + 16);
          }
          ++s.titleCount;
          break;
        case 0x51:
          s.tempo = ev.tempo;
          break;
        default:
          break;
      }
    }
  }

  s.writtenTicks += kTailTicks;
  eseq::encodeWait(kTailTicks, out);
  out.put(eseq::kEndMark);
  if (out.overflowed()) return {ConvertStatus::OutputFull, 0, nullptr};

  const uint32_t fileLength = uint32_t(out.size());
  eseq::EseqHeader h(out.at(0));
  h.setFileLength(fileLength);
  h.setEventLength(fileLength - uint32_t(eseq::kHeaderSize));
  h.setSongTicks(s.writtenTicks);
  h.setTailOffset(eseq::tailOffsetFor(fileLength));
  h.setSongType(std::min<uint8_t>(s.highestChannel, eseq::Ensemble));
  std::copy(title.begin(), title.end(), h.title().begin());
  const std::string_view base = outputName.substr(0, outputName.find('.'));
  std::copy_n(base.begin(), std::min<size_t>(8, base.size()), h.fileName().begin());
  return {ConvertStatus::Ok, fileLength, nullptr};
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

const char* makeOutputName(std::string_view input, std::string_view extension,
                           std::string_view separators, UpperCaseFn upper, OutputName& out) {
  const size_t cut = input.find_last_of(separators);
  const size_t namePos = cut == std::string_view::npos ? 0 : cut + 1;
  const std::string_view folder = input.substr(0, namePos);

  std::string name;
  for (char c : input.substr(namePos))
    if (c != ' ') name.push_back(c);
  std::string result = name.substr(0, std::min<size_t>(8, name.find('.')));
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

}  // namespace encodora
