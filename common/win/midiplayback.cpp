/*
 * Plays a schedule on the Win32 MIDI output. start picks the output: the test output while one is
 * set, or else a freshly opened DeviceOutput. launch then builds a Run that holds the schedule, a
 * SystemClock and the Player, and runs the player on its own thread at the highest priority with a
 * one-millisecond timer period. When the song ends by itself, the thread sets ended_ and posts the
 * caller's message. stop makes the player stop, joins the thread and then closes the device.
 * playToEnd drives the same cycle for the console and also ends on Ctrl+C.
 */
#include "midiplayback.h"

#include <windows.h>
#include <mmsystem.h>

#include <cstdio>

namespace winmidi {

namespace {

// Read once on each start; while it is non-null, the device number is not used and no error can
// arise.
std::atomic<decodora::PlayOutput*> testOutput{nullptr};

// Waits on an event, so that stop() ends a wait at once. The last
// millisecond or so before a deadline is spun on the counter: a wait ends
// only on a tick of the timer, up to a period late.
class SystemClock final : public decodora::PlayClock {
 public:
  SystemClock() : event_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
  ~SystemClock() override {
    if (event_) CloseHandle(event_);
  }
  SystemClock(const SystemClock&) = delete;
  SystemClock& operator=(const SystemClock&) = delete;

  uint64_t nowUs() override { return clockNowUs(); }
  // Sleeps on the event until about 1.5 ms before the deadline, then yields in a loop. For
  // example, 10,000 µs left gives an 8 ms wait, and the rest is spun. woken_ is checked on every
  // turn, so after wake() each wait returns at once.
  void waitUntil(uint64_t deadline) override {
    for (;;) {
      if (woken_) return;
      const uint64_t now = clockNowUs();
      if (now >= deadline) return;
      const uint64_t left = deadline - now;
      if (left > 2000)
        WaitForSingleObject(event_, DWORD((left - 1500) / 1000));
      else
        SwitchToThread();
    }
  }
  // The flag is set before the event, so a wait that the event ends finds woken_ already true. The
  // event is never reset.
  void wake() override {
    woken_ = true;
    if (event_) SetEvent(event_);
  }

 private:
  HANDLE event_;
  std::atomic<bool> woken_{false};
};

// Falls back to the bare number when the system has no text for the code.
std::string errorText(MMRESULT r) {
  char text[MAXERRORLENGTH] = {};
  if (midiOutGetErrorTextA(r, text, sizeof text) != MMSYSERR_NOERROR)
    std::snprintf(text, sizeof text, "MIDI error %u", unsigned(r));
  return text;
}

class DeviceOutput final : public decodora::PlayOutput {
 public:
  // The reset comes before the close so that no note is left sounding.
  ~DeviceOutput() override {
    if (handle_) {
      midiOutReset(handle_);
      midiOutClose(handle_);
    }
  }

  // Fails with kNoDevice when no device exists. A number at or past the count is refused unless it
  // is kMidiMapper.
  bool open(unsigned device, std::string& error) {
    const UINT count = midiOutGetNumDevs();
    if (count == 0) {
      error = kNoDevice;
      return false;
    }
    if (device != kMidiMapper && device >= count) {
      error = "There is no MIDI output device " + std::to_string(device) + " (there are " +
              std::to_string(count) + ", from 0)";
      return false;
    }
    const MMRESULT r =
        midiOutOpen(&handle_, device == kMidiMapper ? MIDI_MAPPER : device, 0, 0, CALLBACK_NULL);
    if (r != MMSYSERR_NOERROR) {
      // Cleared on failure so that the destructor does not reset or close a handle that was never
      // opened.
      handle_ = nullptr;
      error = "The MIDI output could not be opened: " + errorText(r);
      return false;
    }
    return true;
  }

  // Channel messages (status 0x80 to 0xEF) of at most three bytes are packed low byte first. For
  // example, {0x90, 60, 100} becomes 0x00643C90. Everything else goes out as a long message.
  void send(std::span<const uint8_t> m) override {
    if (m.empty()) return;
    if (m[0] >= 0x80 && m[0] < 0xF0 && m.size() <= 3) {
      DWORD word = m[0];
      if (m.size() > 1) word |= DWORD(m[1]) << 8;
      if (m.size() > 2) word |= DWORD(m[2]) << 16;
      midiOutShortMsg(handle_, word);
      return;
    }
    // System exclusive bytes; the driver reads them from our buffer until
    // it marks the header done.
    buffer_.assign(m.begin(), m.end());
    MIDIHDR header{};
    header.lpData = reinterpret_cast<LPSTR>(buffer_.data());
    header.dwBufferLength = DWORD(buffer_.size());
    header.dwBytesRecorded = DWORD(buffer_.size());
    if (midiOutPrepareHeader(handle_, &header, sizeof header) != MMSYSERR_NOERROR) return;
    // Polls for up to about five seconds, in 1 ms sleeps, until the driver marks the header done.
    // Only then is the header unprepared and the buffer free for the next message.
    if (midiOutLongMsg(handle_, &header, sizeof header) == MMSYSERR_NOERROR)
      for (int i = 0; i < 5000 && !(header.dwFlags & MHDR_DONE); ++i) Sleep(1);
    midiOutUnprepareHeader(handle_, &header, sizeof header);
  }

 private:
  HMIDIOUT handle_ = nullptr;
  std::vector<uint8_t> buffer_;
};

}  // namespace

// The members are built in order, so schedule and clock exist before player is given references to
// them. Reordering them would hand the player unbuilt objects.
struct Playback::Run {
  decodora::PlaySchedule schedule;
  SystemClock clock;
  decodora::Player player;
  Run(decodora::PlaySchedule s, decodora::PlayOutput& output)
      : schedule(std::move(s)), player(schedule, clock, output) {}
};

std::vector<std::string> deviceNames() {
  std::vector<std::string> names;
  const UINT count = midiOutGetNumDevs();
  for (UINT i = 0; i < count; ++i) {
    MIDIOUTCAPSA caps{};
    names.push_back(midiOutGetDevCapsA(i, &caps, sizeof caps) == MMSYSERR_NOERROR
                        ? std::string(caps.szPname)
                        : "(device " + std::to_string(i) + ")");
  }
  return names;
}

// Splits the count into whole seconds and a remainder so that multiplying by a million cannot
// overflow. For example, a frequency of 10,000,000 and a count of 25,000,000 give 2,000,000 +
// 500,000 = 2,500,000 µs.
uint64_t clockNowUs() {
  static const uint64_t frequency = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return uint64_t(f.QuadPart);
  }();
  LARGE_INTEGER c;
  QueryPerformanceCounter(&c);
  const uint64_t count = uint64_t(c.QuadPart);
  return count / frequency * 1000000 + count % frequency * 1000000 / frequency;
}

void useOutputForTests(decodora::PlayOutput* output) { testOutput = output; }

Playback::Playback() = default;

Playback::~Playback() { stop(); }

bool Playback::start(decodora::PlaySchedule schedule, unsigned device, std::string& error,
                     uint64_t startUs, void* window, unsigned message) {
  // Joins any earlier thread and closes its device before a new one is opened.
  stop();
  if (decodora::PlayOutput* out = testOutput) {
    launch(std::move(schedule), *out, startUs, window, message);
    return true;
  }
  auto output = std::make_unique<DeviceOutput>();
  if (!output->open(device, error)) return false;
  // Kept only once it has opened. On failure it is destroyed with a null handle, and nothing
  // plays.
  device_ = std::move(output);
  launch(std::move(schedule), *device_, startUs, window, message);
  return true;
}

void Playback::start(decodora::PlaySchedule schedule, decodora::PlayOutput& output,
                     uint64_t startUs, void* window, unsigned message) {
  stop();
  launch(std::move(schedule), output, startUs, window, message);
}

void Playback::launch(decodora::PlaySchedule schedule, decodora::PlayOutput& output,
                      uint64_t startUs, void* window, unsigned message) {
  // Reset before the thread starts, so ended() cannot report the previous song.
  ended_ = false;
  run_ = std::make_unique<Run>(std::move(schedule), output);
  Run* run = run_.get();
  // Captures the raw Run rather than run_. run_ is replaced only by a later launch, which follows
  // a stop() that has joined this thread.
  thread_ = std::thread([this, run, startUs, window, message] {
    timeBeginPeriod(1);
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_HIGHEST);
    const bool toEnd = run->player.run(startUs);
    timeEndPeriod(1);
    // The notice is posted only when the player ran to the end, not when stop() cut it short.
    if (toEnd) {
      ended_ = true;
      if (window) PostMessageW(static_cast<HWND>(window), message, 0, 0);
    }
  });
}

// The device is released only after the join, once the thread can no longer send. run_ is kept, so
// positionUs and originUs still answer after a stop.
void Playback::stop() {
  if (thread_.joinable()) {
    run_->player.stop();
    thread_.join();
  }
  device_.reset();
}

// Zero before the first start.
uint64_t Playback::positionUs() const { return run_ ? run_->player.positionUs() : 0; }

uint64_t Playback::originUs() const { return run_ ? run_->player.originUs() : 0; }

namespace {

// Set by Ctrl+C (or Ctrl+Break) while eseq plays; the handler runs on a
// thread of its own, so it only tells the waiting one.
HANDLE consoleBreak = nullptr;

// Returning TRUE keeps the default handler from ending the process.
BOOL WINAPI onConsoleBreak(DWORD) {
  SetEvent(consoleBreak);
  return TRUE;
}

}  // namespace

bool playToEnd(const decodora::PlaySchedule& schedule, unsigned device, std::string& error) {
  Playback playback;
  if (!playback.start(schedule, device, error)) return false;
  // The event exists before the handler is installed, so the handler never sets a null handle.
  consoleBreak = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  SetConsoleCtrlHandler(onConsoleBreak, TRUE);
  // Checks every 50 ms whether the song has ended or Ctrl+C was pressed.
  while (!playback.ended() && WaitForSingleObject(consoleBreak, 50) == WAIT_TIMEOUT) {
  }
  playback.stop();
  // The handler is removed before the event it uses is closed.
  SetConsoleCtrlHandler(onConsoleBreak, FALSE);
  CloseHandle(consoleBreak);
  consoleBreak = nullptr;
  return true;
}

}  // namespace winmidi
