// A song as the messages a MIDI output is sent, each at its time in
// microseconds from the start, and the player that sends them on a clock.
// An E-SEQ song goes through the conversion to MIDI first, so that every
// message comes at the time of the same message in the decoded MIDI file.
// Portable: the clock and the output are seams (the Win32 MIDI output, a
// synthesizer rendering to a file, or a test's virtual clock and recorder).
#pragma once

#include <array>
#include <atomic>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace decodora {

struct PlayEvent {
  uint64_t timeUs = 0;
  uint32_t offset = 0;  // of the message's bytes in PlaySchedule::bytes
  uint32_t length = 0;
};

// The messages in the order they are sent. A channel message is whole
// (status, then its data bytes); a system exclusive message that waits cut
// into packets is sent as those packets, the first from F0, the others
// without the F7 that marks them in the file, the last ending with F7.
struct PlaySchedule {
  std::vector<PlayEvent> events;
  std::vector<uint8_t> bytes;
  uint64_t lengthUs = 0;  // the end of the song (its last End of Track)

  std::span<const uint8_t> message(const PlayEvent& e) const {
    return std::span<const uint8_t>(bytes).subspan(e.offset, e.length);
  }
};

// The schedule of an E-SEQ song, decoded as Decodora decodes it, or of a
// MIDI file (format 0 or 1). Null on success, or the reason the file
// cannot be played (the converter's or the MIDI reader's message).
const char* buildSchedule(std::span<const uint8_t> file, PlaySchedule& out);

// The schedule of a MIDI file alone.
const char* scheduleFromMidi(std::span<const uint8_t> midi, PlaySchedule& out);

// The notes sounding and the channels used, from the messages sent, and
// the messages that silence them: a note-off for every sounding note, the
// sustain pedal released on every channel used.
class SoundingNotes {
 public:
  void track(std::span<const uint8_t> message);
  // The silencing messages, three bytes each, in channel then key order.
  std::vector<std::array<uint8_t, 3>> silence() const;
  bool anySounding() const;
  void clear();

 private:
  std::array<std::bitset<128>, 16> notes_;
  std::bitset<16> channels_;
};

class PlayClock {
 public:
  virtual ~PlayClock() = default;
  // Microseconds from an origin of the clock's own.
  virtual uint64_t nowUs() = 0;
  // Returns once nowUs() has reached deadlineUs, or early when the player
  // is stopped (the clock is told by wake()).
  virtual void waitUntil(uint64_t deadlineUs) = 0;
  // Ends a wait at once; may be called from any thread.
  virtual void wake() {}
};

class PlayOutput {
 public:
  virtual ~PlayOutput() = default;
  virtual void send(std::span<const uint8_t> message) = 0;
};

class Player {
 public:
  Player(const PlaySchedule& schedule, PlayClock& clock, PlayOutput& output)
      : schedule_(schedule), clock_(clock), output_(output) {}

  // Sends the messages from startUs on, each at its time, then waits for
  // the end of the song; stop() ends it early. The state that the messages
  // before startUs set (programs, controllers, system exclusive) is sent
  // first, their notes are not. Either way it ends with the silencing
  // messages. True when the song played to its end.
  bool run(uint64_t startUs = 0);
  // From any thread.
  void stop() {
    stopped_ = true;
    clock_.wake();
  }
  bool stopped() const { return stopped_; }
  // The song time now while run() plays; before, its start, and after,
  // where it ended.
  uint64_t positionUs() const;
  // The clock's time of song time 0 once run() has started: a message of
  // song time t is due at originUs() + t (modulo 2^64).
  uint64_t originUs() const { return originUs_; }

 private:
  void send(std::span<const uint8_t> message);

  const PlaySchedule& schedule_;
  PlayClock& clock_;
  PlayOutput& output_;
  SoundingNotes sounding_;
  std::atomic<bool> stopped_{false};
  std::atomic<uint64_t> originUs_{0};  // clock time of song time 0
  std::atomic<uint64_t> startUs_{0};   // while it plays; after, where it ended
  std::atomic<bool> running_{false};
};

// m:ss of a song time (minutes not limited to two digits).
std::array<char, 16> formatPosition(uint64_t timeUs);

}  // namespace decodora
