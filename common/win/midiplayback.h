// Songs played on the Win32 MIDI output (the MIDI mapper or a chosen
// device): the player on a thread of its own, with a one-millisecond timer
// period and the performance counter as its clock. Stop, and the end of
// the song, leave no note sounding. The header needs no <windows.h>, so
// that the command-line tool can use it as it is.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "player.h"

namespace winmidi {

inline constexpr const char* kNoDevice = "No MIDI output device is installed";
inline constexpr unsigned kMidiMapper = 0xFFFFFFFFu;

// The output devices' names, by number.
std::vector<std::string> deviceNames();

// The performance counter in microseconds: the playback clock's time.
uint64_t clockNowUs();

// For window tests, where Wine has no MIDI device: while set, every
// playback sends to this output instead of opening a device. Null ends it.
void useOutputForTests(decodora::PlayOutput* output);

class Playback {
 public:
  Playback();
  ~Playback();
  Playback(const Playback&) = delete;
  Playback& operator=(const Playback&) = delete;

  // Stops what plays, opens the device (kMidiMapper for the mapper) and
  // plays the schedule from startUs on. When the song ends by itself,
  // `message` is posted to `window` (an HWND, or null for no notice); the
  // owner then calls stop(). False, with the reason in `error`, when no
  // device can be opened; then nothing plays.
  bool start(decodora::PlaySchedule schedule, unsigned device, std::string& error,
             uint64_t startUs = 0, void* window = nullptr, unsigned message = 0);
  // The same into any output, which must outlive the playback.
  void start(decodora::PlaySchedule schedule, decodora::PlayOutput& output, uint64_t startUs = 0,
             void* window = nullptr, unsigned message = 0);
  // Ends the playback, silences the output and closes the device; returns
  // once the thread has ended. Nothing when nothing plays.
  void stop();

  bool active() const { return thread_.joinable(); }
  // True once the song has played to its end (the notice is on its way).
  bool ended() const { return ended_; }
  uint64_t positionUs() const;
  // Clock time of song time 0 (clockNowUs); for measuring lateness.
  uint64_t originUs() const;

 private:
  void launch(decodora::PlaySchedule schedule, decodora::PlayOutput& output, uint64_t startUs,
              void* window, unsigned message);

  struct Run;
  std::unique_ptr<Run> run_;
  std::unique_ptr<decodora::PlayOutput> device_;
  std::thread thread_;
  std::atomic<bool> ended_{false};
};

// eseq play: plays the schedule on the device to its end, or until Ctrl+C;
// false with the reason when no device opens.
bool playToEnd(const decodora::PlaySchedule& schedule, unsigned device, std::string& error);

}  // namespace winmidi
