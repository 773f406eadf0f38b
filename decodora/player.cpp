/*
 * Turns a MIDI file, or an E-SEQ song converted to MIDI first, into one byte vector of messages
 * plus events that give each message's time, offset and length, and plays that schedule on a
 * clock. buildSchedule picks the path by signature, and scheduleFromMidi does the reading.
 * Player::run sends every message through send, so SoundingNotes learns what sounds and the
 * silencing messages can turn it off at the end. positionUs reads atomics that run updates, so
 * another thread can poll it during playback.
 */
#include "player.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "convert.h"
#include "eseq.h"
#include "smf_reader.h"

namespace decodora {

namespace {

constexpr const char* kNotSong = "Not an E-SEQ song or a MIDI file";

bool isNoteOn(std::span<const uint8_t> m) {
  return m.size() == 3 && (m[0] & 0xF0) == 0x90 && m[2] != 0;
}
bool isNoteOff(std::span<const uint8_t> m) {
  return m.size() == 3 && ((m[0] & 0xF0) == 0x80 || ((m[0] & 0xF0) == 0x90 && m[2] == 0));
}
// What a start past the beginning sends at once from the part skipped:
// every message but the notes and their pressure.
bool setsState(std::span<const uint8_t> m) {
  const uint8_t kind = m[0] & 0xF0;
  return kind != 0x80 && kind != 0x90 && kind != 0xA0;
}

}  // namespace

const char* scheduleFromMidi(std::span<const uint8_t> midi, PlaySchedule& out) {
  out = PlaySchedule{};
  // Large enough for 256 tracks' cursors: kept off the stack of a playback thread.
  auto file = std::make_unique<smf::MidiFile>();
  if (const smf::ReadResult r = smf::openMidi(midi, *file); smf::failed(r))
    return smf::messageFor(r);
  // A division of 0 has no time base; its events all come at the start.
  const uint64_t division = file->division;
  // Song time as microseconds times the division: exact through any number
  // of tempo changes, and a tick times the largest tempo fits with room.
  uint64_t scaled = 0;
  uint32_t lastTick = 0;
  uint32_t tempo = smf::kDefaultTempo;
  // The tempo in force since the previous event covers the whole gap, so a tempo change takes
  // effect from its own tick. For example, 384 ticks at 500,000 with a division of 384 gives
  // 192,000,000 / 384 = 500,000 µs.
  auto timeAt = [&](uint32_t tick) {
    scaled += uint64_t(tick - lastTick) * tempo;
    lastTick = tick;
    return division == 0 ? 0 : scaled / division;
  };
  auto add = [&](uint64_t timeUs, std::initializer_list<uint8_t> head,
                 std::span<const uint8_t> tail) {
    PlayEvent e{timeUs, uint32_t(out.bytes.size()), uint32_t(head.size() + tail.size())};
    out.bytes.insert(out.bytes.end(), head);
    out.bytes.insert(out.bytes.end(), tail.begin(), tail.end());
    out.events.push_back(e);
  };

  smf::MidiEvent ev;
  smf::ReadResult r;
  while ((r = smf::nextEvent(*file, ev)) == smf::ReadResult::Event) {
    const uint64_t timeUs = timeAt(ev.time);
    if (ev.status < 0xF0) {
      add(timeUs, {ev.status}, std::span<const uint8_t>(ev.data.data(), ev.dataCount));
    } else if (ev.status == 0xF0) {
      add(timeUs, {0xF0}, ev.bytes);
    } else if (ev.status == 0xF7) {
      // Continuation packets are sent without their F7. An empty packet makes no event, so no
      // event has length 0.
      if (!ev.bytes.empty()) add(timeUs, {}, ev.bytes);
    } else if (ev.hasTempo) {
      tempo = ev.tempo;
    } else if (ev.metaType == 0x2F) {
      // In format 1 each track ends with its own End of Track, and the song ends at the latest of
      // them.
      out.lengthUs = std::max(out.lengthUs, timeUs);
    }
  }
  // A partial schedule is dropped, so a failure always leaves the schedule empty.
  if (smf::failed(r)) {
    out = PlaySchedule{};
    return smf::messageFor(r);
  }
  return nullptr;
}

const char* buildSchedule(std::span<const uint8_t> file, PlaySchedule& out) {
  out = PlaySchedule{};
  switch (eseq::classify(file)) {
    case eseq::FileKind::Song: {
      std::vector<uint8_t> midi;
      const ConvertResult r = convertToVector(file, midi);
      // A status with no message of its own, such as OutputFull, is reported as corrupt.
      if (!r.ok()) return r.message() ? r.message() : kCorrupt;
      return scheduleFromMidi(midi, out);
    }
    case eseq::FileKind::PlayList:
      return kNotSong;
    default:
      break;
  }
  if (file.size() < 4 || file[0] != 'M' || file[1] != 'T' || file[2] != 'h' || file[3] != 'd')
    return kNotSong;
  return scheduleFromMidi(file, out);
}

// ---- SoundingNotes ----

void SoundingNotes::track(std::span<const uint8_t> m) {
  // The channel is marked even when the message is no note, so that silence() releases its sustain
  // pedal.
  if (m.empty() || m[0] >= 0xF0 || m[0] < 0x80) return;
  const unsigned channel = m[0] & 0x0F;
  channels_.set(channel);
  if (isNoteOn(m))
    notes_[channel].set(m[1] & 0x7F);
  else if (isNoteOff(m))
    notes_[channel].reset(m[1] & 0x7F);
}

std::vector<std::array<uint8_t, 3>> SoundingNotes::silence() const {
  std::vector<std::array<uint8_t, 3>> out;
  for (unsigned channel = 0; channel < 16; ++channel) {
    if (!channels_.test(channel)) continue;
    for (unsigned key = 0; key < 128; ++key)
      if (notes_[channel].test(key)) out.push_back({uint8_t(0x80 | channel), uint8_t(key), 0});
    out.push_back({uint8_t(0xB0 | channel), 64, 0});
  }
  return out;
}

bool SoundingNotes::anySounding() const {
  for (const auto& n : notes_)
    if (n.any()) return true;
  return false;
}

void SoundingNotes::clear() {
  for (auto& n : notes_) n.reset();
  channels_.reset();
}

// ---- Player ----

void Player::send(std::span<const uint8_t> message) {
  output_.send(message);
  sounding_.track(message);
}

bool Player::run(uint64_t startUs) {
  const auto& events = schedule_.events;
  startUs_ = startUs;
  size_t i = 0;
  // Messages before the start are sent at once, without waiting, and only those that set state.
  for (; i < events.size() && events[i].timeUs < startUs; ++i) {
    if (stopped_) break;
    const auto m = schedule_.message(events[i]);
    if (setsState(m)) send(m);
  }
  // The message at startUs is due now. For example, clock 10,000,000 and start 3,000,000 give
  // origin 7,000,000, so the event at 3,500,000 is due at 10,500,000.
  originUs_ = clock_.nowUs() - startUs;
  running_ = true;
  for (; i < events.size() && !stopped_; ++i) {
    clock_.waitUntil(originUs_ + events[i].timeUs);
    // A stop during the wait ends the loop before the due message is sent.
    if (stopped_) break;
    send(schedule_.message(events[i]));
  }
  // A start at or past the end does not wait.
  if (!stopped_ && schedule_.lengthUs > startUs) clock_.waitUntil(originUs_ + schedule_.lengthUs);
  const bool ended = !stopped_;
  // These go straight to the output, past send, so the tracking is not changed while it is read.
  for (const auto& m : sounding_.silence()) output_.send(m);
  sounding_.clear();
  // This is set before running_ goes false, so positionUs keeps giving where playback ended.
  startUs_ = positionUs();
  running_ = false;
  return ended;
}

uint64_t Player::positionUs() const {
  if (!running_) return startUs_;
  // Modulo 2^64: the origin lies before the clock's zero when the clock
  // started less than startUs ago.
  const uint64_t position = clock_.nowUs() - originUs_;
  // The position never passes the song's end, or the start when that lies beyond it.
  return std::min(position, std::max<uint64_t>(schedule_.lengthUs, startUs_));
}

std::array<char, 16> formatPosition(uint64_t timeUs) {
  std::array<char, 16> text{};
  const uint64_t seconds = timeUs / 1000000;
  // For example, 125,000,000 µs is 125 s, which prints as "2:05".
  std::snprintf(text.data(), text.size(), "%llu:%02u",
                static_cast<unsigned long long>(seconds / 60), unsigned(seconds % 60));
  return text;
}

}  // namespace decodora
