// The MIDI output of the playback tests: keeps each message with the
// playback clock's time it came at, from whatever thread sends it. Made
// with `everyPlayback`, it stands in for the MIDI device of every playback
// the program starts (Wine has no MIDI device here) while it lives.
#pragma once

#include <cstdint>
#include <mutex>
#include <span>
#include <vector>

#include "midiplayback.h"
#include "player.h"

namespace wintest {

class MidiRecorder final : public decodora::PlayOutput {
 public:
  struct Sent {
    uint64_t atUs;
    std::vector<uint8_t> message;
  };

  explicit MidiRecorder(bool everyPlayback = false) : everyPlayback_(everyPlayback) {
    if (everyPlayback_) winmidi::useOutputForTests(this);
  }
  ~MidiRecorder() override {
    if (everyPlayback_) winmidi::useOutputForTests(nullptr);
  }
  MidiRecorder(const MidiRecorder&) = delete;
  MidiRecorder& operator=(const MidiRecorder&) = delete;

  void send(std::span<const uint8_t> m) override {
    const uint64_t now = winmidi::clockNowUs();
    std::lock_guard<std::mutex> g(lock_);
    sent_.push_back({now, std::vector<uint8_t>(m.begin(), m.end())});
  }

  size_t count() {
    std::lock_guard<std::mutex> g(lock_);
    return sent_.size();
  }
  std::vector<Sent> sent() {
    std::lock_guard<std::mutex> g(lock_);
    return sent_;
  }
  std::vector<std::vector<uint8_t>> messages() {
    std::vector<std::vector<uint8_t>> out;
    for (const Sent& s : sent()) out.push_back(s.message);
    return out;
  }
  // The velocities of the notes struck, in order.
  std::vector<uint8_t> noteOnVelocities() {
    std::vector<uint8_t> v;
    for (const Sent& s : sent())
      if (s.message.size() == 3 && (s.message[0] & 0xF0) == 0x90 && s.message[2] > 0)
        v.push_back(s.message[2]);
    return v;
  }
  // True when a note struck has not been released by what came after it.
  bool anySounding() { return anySounding(sent()); }
  static bool anySounding(const std::vector<Sent>& sent) {
    decodora::SoundingNotes notes;
    for (const Sent& s : sent) notes.track(s.message);
    return notes.anySounding();
  }

 private:
  bool everyPlayback_;
  std::mutex lock_;
  std::vector<Sent> sent_;
};

}  // namespace wintest
