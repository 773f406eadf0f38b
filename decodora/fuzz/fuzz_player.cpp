// Plays arbitrary bytes, as an E-SEQ song or a MIDI file, on a virtual
// clock: the schedule must come in time order with every message inside
// its bytes, the player must send it all, and at the end no note may sound.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "player.h"

namespace {

struct Clock final : decodora::PlayClock {
  uint64_t now = 0;
  uint64_t nowUs() override { return now; }
  void waitUntil(uint64_t deadline) override {
    if (deadline < now) __builtin_trap();  // the player never waits backwards
    now = deadline;
  }
};

struct Output final : decodora::PlayOutput {
  decodora::SoundingNotes notes;
  size_t sent = 0;
  void send(std::span<const uint8_t> m) override {
    notes.track(m);
    ++sent;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;
  // Most inputs are made one kind or the other: mutations rarely find the signatures.
  std::vector<uint8_t> file(data, data + size);
  if (size >= 15 && (data[0] & 3) == 1) std::memcpy(&file[7], "COM-ESEQ", 8);
  if (size >= 14 && (data[0] & 3) == 2) std::memcpy(&file[0], "MThd", 4);

  decodora::PlaySchedule s;
  if (decodora::buildSchedule(file, s)) {
    if (!s.events.empty() || !s.bytes.empty()) __builtin_trap();
    return 0;
  }
  uint64_t last = 0;
  for (const auto& e : s.events) {
    if (e.timeUs < last || e.length == 0 || e.offset > s.bytes.size() ||
        e.length > s.bytes.size() - e.offset)
      __builtin_trap();
    last = e.timeUs;
  }
  Clock clock;
  Output out;
  decodora::Player player(s, clock, out);
  // Started somewhere inside the song now and then.
  const uint64_t start =
      (size & 4) && !s.events.empty() ? s.events[size % s.events.size()].timeUs : 0;
  if (!player.run(start) || out.notes.anySounding()) __builtin_trap();
  if (start == 0 && out.sent < s.events.size()) __builtin_trap();
  return 0;
}
