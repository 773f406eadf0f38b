// Playback on its real thread and timer, into a recording output: order,
// lateness (printed, not asserted: Wine's timers vary with the machine),
// Stop, the end's notice and the missing device.
#include "midiplayback.h"

#include <windows.h>
#include <gtest/gtest.h>
#include <mmsystem.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "midirecorder.h"

using Bytes = std::vector<uint8_t>;

namespace {

// A format 0 file at 96 ticks a quarter and 500,000 us a quarter: a
// program, the pedal down, then `notes` notes on channel 0, one every
// `step` ticks, each held for `hold` ticks.
Bytes midiSong(unsigned notes, unsigned step, unsigned hold) {
  Bytes t = {0x00, 0xC0, 0x00, 0x00, 0xB0, 0x40, 0x7F};
  auto varLen = [&](uint32_t v) {
    Bytes b = {uint8_t(v & 0x7F)};
    while (v >>= 7) b.insert(b.begin(), uint8_t(0x80 | (v & 0x7F)));
    t.insert(t.end(), b.begin(), b.end());
  };
  // Events at absolute ticks: each note's on and off, in time order.
  struct Ev {
    uint32_t tick;
    Bytes m;
  };
  std::vector<Ev> evs;
  for (unsigned i = 0; i < notes; ++i) {
    const uint8_t key = uint8_t(48 + i % 24);
    evs.push_back({i * step, {0x90, key, uint8_t(40 + i % 80)}});
    evs.push_back({i * step + hold, {0x80, key, 0x40}});
  }
  std::stable_sort(evs.begin(), evs.end(),
                   [](const Ev& a, const Ev& b) { return a.tick < b.tick; });
  uint32_t last = 0;
  for (const auto& e : evs) {
    varLen(e.tick - last);
    last = e.tick;
    t.insert(t.end(), e.m.begin(), e.m.end());
  }
  t.insert(t.end(), {0x00, 0xFF, 0x2F, 0x00});
  Bytes f = {'M',
             'T',
             'h',
             'd',
             0,
             0,
             0,
             6,
             0,
             0,
             0,
             1,
             0,
             96,
             'M',
             'T',
             'r',
             'k',
             0,
             uint8_t(t.size() >> 16),
             uint8_t(t.size() >> 8),
             uint8_t(t.size())};
  f.insert(f.end(), t.begin(), t.end());
  return f;
}

decodora::PlaySchedule schedule(const Bytes& file) {
  decodora::PlaySchedule s;
  EXPECT_EQ(decodora::buildSchedule(file, s), nullptr);
  return s;
}

// Waits, with a bound, for a condition.
template <class F>
bool waitFor(F done, DWORD boundMs = 20000) {
  const DWORD start = GetTickCount();
  while (!done()) {
    if (GetTickCount() - start > boundMs) return false;
    Sleep(2);
  }
  return true;
}

}  // namespace

TEST(Playback, SendsInOrderAtItsTimesAndEndsSilent) {
  // 150 notes, one every 12 ticks (62.5 ms), each held 30 ticks: about 9.4 s.
  const decodora::PlaySchedule s = schedule(midiSong(150, 12, 30));
  wintest::MidiRecorder out;
  winmidi::Playback playback;
  playback.start(s, out);
  ASSERT_TRUE(waitFor([&] { return playback.ended(); }, 30000));
  const uint64_t origin = playback.originUs();
  playback.stop();
  const std::vector<wintest::MidiRecorder::Sent> sent = out.sent();
  EXPECT_FALSE(playback.active());

  ASSERT_GE(sent.size(), s.events.size());
  std::vector<int64_t> lateness;
  for (size_t i = 0; i < s.events.size(); ++i) {
    const auto m = s.message(s.events[i]);
    ASSERT_EQ(sent[i].message, Bytes(m.begin(), m.end())) << "message " << i;
    lateness.push_back(int64_t(sent[i].atUs) - int64_t(origin + s.events[i].timeUs));
  }
  // Nothing is sent before its time.
  EXPECT_GE(*std::min_element(lateness.begin(), lateness.end()), 0);
  std::sort(lateness.begin(), lateness.end());
  auto at = [&](size_t percent) {
    return static_cast<long long>(lateness[lateness.size() * percent / 100]);
  };
  std::printf(
      "lateness over %zu messages: median %lld us, 90th percentile %lld us, 99th percentile %lld "
      "us, worst %lld us\n",
      lateness.size(), at(50), at(90), at(99), static_cast<long long>(lateness.back()));
  // After the song: only the pedal released.
  const std::vector<Bytes> tail = {{0xB0, 0x40, 0x00}};
  std::vector<Bytes> got;
  for (size_t i = s.events.size(); i < sent.size(); ++i) got.push_back(sent[i].message);
  EXPECT_EQ(got, tail);
  EXPECT_FALSE(wintest::MidiRecorder::anySounding(sent));
}

TEST(Playback, StopInTheMiddleLeavesNoNoteSounding) {
  // Long notes that overlap: several sound at any time.
  const decodora::PlaySchedule s = schedule(midiSong(200, 24, 200));
  for (const size_t stopAfter : {size_t(3), size_t(40)}) {
    wintest::MidiRecorder out;
    winmidi::Playback playback;
    playback.start(s, out);
    ASSERT_TRUE(waitFor([&] { return out.count() >= stopAfter; }));
    playback.stop();
    const std::vector<wintest::MidiRecorder::Sent> sent = out.sent();
    EXPECT_FALSE(playback.active());
    EXPECT_FALSE(playback.ended());
    ASSERT_LT(sent.size(), s.events.size()) << stopAfter;
    EXPECT_FALSE(wintest::MidiRecorder::anySounding(sent)) << stopAfter;
    EXPECT_EQ(sent.back().message, (Bytes{0xB0, 0x40, 0x00})) << stopAfter;
    // Nothing more comes once stop() has returned.
    const size_t n = out.count();
    Sleep(100);
    EXPECT_EQ(out.count(), n) << stopAfter;
  }
}

TEST(Playback, AnotherSongStopsTheFirstSilently) {
  const decodora::PlaySchedule first = schedule(midiSong(200, 24, 200));
  const decodora::PlaySchedule second = schedule(midiSong(2, 12, 12));
  wintest::MidiRecorder out;
  winmidi::Playback playback;
  playback.start(first, out);
  ASSERT_TRUE(waitFor([&] { return out.count() >= 10; }));
  playback.start(second, out);
  ASSERT_TRUE(waitFor([&] { return playback.ended(); }));
  playback.stop();
  const std::vector<wintest::MidiRecorder::Sent> sent = out.sent();
  // The first song's notes were all released before the second's program.
  size_t secondStart = 0;
  for (size_t i = 3; i < sent.size(); ++i)
    if (sent[i].message == Bytes{0xC0, 0x00}) secondStart = i;
  ASSERT_GT(secondStart, 0u);
  EXPECT_FALSE(wintest::MidiRecorder::anySounding(
      std::vector<wintest::MidiRecorder::Sent>(sent.begin(), sent.begin() + long(secondStart))));
  EXPECT_FALSE(wintest::MidiRecorder::anySounding(sent));
}

TEST(Playback, TheEndIsPostedToTheWindow) {
  HWND window =
      CreateWindowW(L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  const UINT kEnded = WM_APP + 7;
  wintest::MidiRecorder out;
  winmidi::Playback playback;
  playback.start(schedule(midiSong(3, 12, 12)), out, 0, window, kEnded);
  MSG m{};
  EXPECT_TRUE(waitFor([&] { return PeekMessageW(&m, window, kEnded, kEnded, PM_REMOVE) != 0; }));
  EXPECT_TRUE(playback.ended());
  // A playback stopped early posts nothing.
  playback.start(schedule(midiSong(100, 24, 24)), out, 0, window, kEnded);
  playback.stop();
  Sleep(50);
  EXPECT_FALSE(PeekMessageW(&m, window, kEnded, kEnded, PM_REMOVE));
  DestroyWindow(window);
}

TEST(Playback, StartsAtAPosition) {
  const decodora::PlaySchedule s = schedule(midiSong(40, 12, 12));  // 62.5 ms apart
  wintest::MidiRecorder out;
  winmidi::Playback playback;
  playback.start(s, out, 2000000);
  ASSERT_TRUE(waitFor([&] { return playback.ended(); }));
  playback.stop();
  const std::vector<wintest::MidiRecorder::Sent> sent = out.sent();
  // The program and the pedal, then the messages from 2 s (tick 384) on:
  // note 31's off and note 32's on.
  ASSERT_GE(sent.size(), 4u);
  EXPECT_EQ(sent[0].message, (Bytes{0xC0, 0x00}));
  EXPECT_EQ(sent[1].message, (Bytes{0xB0, 0x40, 0x7F}));
  EXPECT_EQ(sent[2].message, (Bytes{0x80, 48 + 31 % 24, 0x40}));
  EXPECT_EQ(sent[3].message, (Bytes{0x90, 48 + 32 % 24, 40 + 32}));
}

TEST(Playback, NoDeviceIsToldAndNothingPlays) {
  const decodora::PlaySchedule s = schedule(midiSong(3, 12, 12));
  const UINT devices = midiOutGetNumDevs();
  std::printf("MIDI output devices: %u\n", devices);
  EXPECT_EQ(winmidi::deviceNames().size(), devices);
  winmidi::Playback playback;
  std::string error;
  if (devices == 0) {
    EXPECT_FALSE(playback.start(s, winmidi::kMidiMapper, error));
    EXPECT_EQ(error, "No MIDI output device is installed");
    EXPECT_FALSE(playback.active());
  }
  // A device number past the last is refused by name, device or not.
  error.clear();
  EXPECT_FALSE(playback.start(s, devices, error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(playback.active());
}
