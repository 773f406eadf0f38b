// Play Song on the real window: what it sends (into a recording output,
// as Wine has no MIDI device here), and the ways it stops.
#include <gtest/gtest.h>

#include "filecmds.h"
#include "mainwin_fixture.h"
#include "midirecorder.h"

namespace flopdex::testing {
namespace {

// The pedal down, then `notes` notes of 96 ticks (128 ms), each on key
// `firstKey` + i, with the song's header as a new song has it.
Bytes playableSong(unsigned notes, uint8_t firstKey) {
  auto h = eseq::newSongHeader();
  Bytes f(h.begin(), h.end());
  for (uint8_t b : {0xF1, 0x00, 0xB0, 0x40, 0x7F}) f.push_back(b);
  for (unsigned i = 0; i < notes; ++i)
    for (uint8_t b : {0x90, int(firstKey + i), 0x50, 0xF3, 0x60, 0x80, int(firstKey + i), 0x00})
      f.push_back(uint8_t(b));
  f.push_back(0xF2);
  eseq::EseqHeader(f.data()).setFileLength(uint32_t(f.size()));
  return f;
}

class PlaySong : public MainWindowTest {
 protected:
  // LONG.FIL (40 notes, about 5 s) and SHORT.FIL (2 notes) in the index,
  // and a file that is no song.
  void SetUp() override {
    MainWindowTest::SetUp();
    DiskIndex index;
    newIndex(index);
    writeBytes(path("LONG.FIL"), playableSong(40, 40));
    writeBytes(path("SHORT.FIL"), playableSong(2, 90));
    fillSlot(index, 0, "LONG.FIL", {"Long", "", 750});
    fillSlot(index, 1, "SHORT.FIL", {"Short", "", 750});
    index.setSongCounter(3);
    writeIndex(index);
    writeBytes(path("NOTES.TXT"), {'x'});
    openWindow();
  }
  bool playing() { return state().playback.active(); }
};

TEST_F(PlaySong, SendsTheSongAndEndsByItself) {
  wintest::MidiRecorder out(true);
  selectNames({"SHORT.FIL"});
  command(IDM_PLAYSONG);
  EXPECT_TRUE(playing());
  ASSERT_TRUE(wintest::pumpUntil([&] { return !playing(); }));
  const std::vector<Bytes> expected = {{0xB0, 0x40, 0x7F}, {0x90, 90, 0x50}, {0x80, 90, 0x00},
                                       {0x90, 91, 0x50},   {0x80, 91, 0x00}, {0xB0, 0x40, 0x00}};
  EXPECT_EQ(out.messages(), expected);
}

TEST_F(PlaySong, SpaceEscapeStopAnotherSongAndCloseLeaveNoNoteSounding) {
  enum class How { Escape, StopCommand, AnotherSong, Close };
  for (How how : {How::Escape, How::StopCommand, How::AnotherSong, How::Close}) {
    wintest::MidiRecorder out(true);
    selectNames({"LONG.FIL"});
    pressKey(VK_SPACE);
    EXPECT_TRUE(playing()) << int(how);
    ASSERT_TRUE(wintest::pumpUntil([&] { return out.count() >= 6; })) << int(how);
    switch (how) {
      case How::Escape:
        pressKey(VK_ESCAPE);
        break;
      case How::StopCommand:
        command(IDM_STOPSONG);
        break;
      case How::AnotherSong:
        selectNames({"SHORT.FIL"});
        pressKey(VK_SPACE);
        ASSERT_TRUE(wintest::pumpUntil([&] { return !playing(); })) << int(how);
        break;
      case How::Close:
        DestroyWindow(main_);
        break;
    }
    if (how != How::Close) {
      EXPECT_FALSE(playing()) << int(how);
    }
    EXPECT_FALSE(out.anySounding()) << int(how);
    EXPECT_EQ(out.messages().back(), (Bytes{0xB0, 0x40, 0x00})) << int(how);
    // Only the short song's 6 messages after the long one's first 40 or so.
    EXPECT_LT(out.count(), 60u) << int(how);
  }
}

TEST_F(PlaySong, OnlyOneSongRowPlays) {
  wintest::MidiRecorder out(true);
  for (auto names :
       {std::vector<const char*>{"NOTES.TXT"}, std::vector<const char*>{"LONG.FIL", "SHORT.FIL"},
        std::vector<const char*>{kIndexFileName}}) {
    if (names.size() == 1)
      selectNames({names[0]});
    else
      selectNames({names[0], names[1]});
    command(IDM_PLAYSONG);
    EXPECT_FALSE(playing()) << names[0];
  }
  EXPECT_EQ(out.count(), 0u);
}

TEST_F(PlaySong, NoMidiDeviceIsToldAndNothingElseChanges) {
  if (!winmidi::deviceNames().empty()) GTEST_SKIP() << "this system has a MIDI output device";
  const std::string before = rowsText() + statusText();
  std::string text;
  okBox(driver_, text);
  selectNames({"LONG.FIL"});
  command(IDM_PLAYSONG);
  wintest::pump();
  EXPECT_EQ(text, "No MIDI output device is installed");
  EXPECT_FALSE(playing());
  EXPECT_EQ(rowsText() + statusText(), before);
}

}  // namespace
}  // namespace flopdex::testing
