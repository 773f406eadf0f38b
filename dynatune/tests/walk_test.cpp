#include "walk.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "songs.h"

using namespace dynatune;
using songs::Bytes;

namespace {

struct Loaded {
  bool ok;
  std::string message;
  VelocityHistogram histogram;
  std::string text;
};

Loaded load(Bytes song, size_t textCapacity = kSongTextSize) {
  Loaded r{};
  char message[kMessageSize];
  std::vector<char> text(textCapacity + 1, '#');
  r.histogram.total = 12345;  // must be cleared by the walk
  r.ok = walkSongLoad(song, message, r.histogram, std::span<char>(text.data(), textCapacity));
  r.message = message;
  r.text = text.data();
  return r;
}

struct Saved {
  bool ok;
  std::string message;
  Bytes bytes;
};

Saved save(Bytes song, uint32_t oldLo, uint32_t oldHi, uint32_t newLo, uint32_t newHi) {
  char message[kMessageSize];
  bool ok = walkSongRemap(song, message, {oldLo, oldHi}, {newLo, newHi});
  return {ok, message, song};
}

std::vector<size_t> differingOffsets(const Bytes& a, const Bytes& b) {
  std::vector<size_t> out;
  for (size_t i = 0; i < a.size() && i < b.size(); ++i)
    if (a[i] != b[i]) out.push_back(i);
  return out;
}

// The header is 14 bytes and the first MTrk header 8, so the first
// track's events begin at 0x16.
Bytes format0(const Bytes& events) { return songs::midiFile(0, {events}); }

Bytes eseqStream(const Bytes& stream) { return songs::eseqSong("Title", stream); }

}  // namespace

TEST(WalkMidi, CountsSoundingNoteOnsOfAllTracksAndGathersFirstTrackText) {
  Bytes first = {
      0x00, 0xFF, 0x03, 0x05, 'W', 'a', 'l', 't', 'z',  // title
      0x00, 0xFF, 0x02, 0x03, '(', 'c', ')',            // copyright
      0x00, 0x91, 0x3C, 0x50,                           // note-on ch 2, velocity 80
      0x00, 0xFF, 0x2F, 0x00,                           // end of track
  };
  Bytes second = {
      0x00, 0xFF, 0x05, 0x02, 'l', 'a',  // lyric: second track, not shown
      0x00, 0x90, 0x40, 0x28,            // note-on velocity 40
      0x10, 0x40, 0x00,                  // running status: velocity 0 is a release
      0x00, 0x80, 0x40, 0x7F,            // note-off keeps its velocity, not counted
      0x00, 0x9F, 0x41, 0x28,            // channel 16, velocity 40
      0x00, 0xFF, 0x2F, 0x00,
  };
  Loaded r = load(songs::midiFile(1, {first, second}));
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_EQ(r.text, "Title\t: Waltz\r\nCopyright\t: (c)");
  EXPECT_EQ(r.histogram.total, 3u);
  EXPECT_EQ(r.histogram.counts[40 - 1], 2u);
  EXPECT_EQ(r.histogram.counts[80 - 1], 1u);
  EXPECT_EQ(r.histogram.lowest, 40u);
  EXPECT_EQ(r.histogram.highest, 80u);
  EXPECT_EQ(r.histogram.peak, 2u);
}

TEST(WalkMidi, TextLabelsControlBytesAndEmptyEvents) {
  Bytes events = {0x00, 0xFF, 0x01, 0x03, 'a', 0x09, 'b'};  // notes with a tab: shown as a space
  for (uint8_t type = 2; type <= 7; ++type) events.insert(events.end(), {0x00, 0xFF, type, 0x00});
  // clang-format off
  events.insert(events.end(), {0x00, 0xFF, 0x03, 0x01, 0xE9});  // a byte of the ANSI page, kept
  events.insert(events.end(), {0x00, 0xFF, 0x08, 0x01, 'x'});   // program name: not a text type here
  events.insert(events.end(), {0x00, 0xFF, 0x2F, 0x00});
  // clang-format on
  Loaded r = load(format0(events));
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_EQ(r.text,
            "Notes\t: a b\r\nCopyright\t: \r\nTitle\t: \r\nInstrument : \r\nLyric\t: "
            "\r\nMarker\t: \r\nCue Point\t: \r\nTitle\t: \xE9");
}

TEST(WalkMidi, TextLongerThanTheRoomLeftIsSkippedWhole) {
  Bytes events = {0x00, 0xFF, 0x03, 0x05, 'W', 'a', 'l', 't', 'z'};
  Bytes longText(1001, 'n');  // one more than the 1,000 left after the separator and label
  events.insert(events.end(), {0x00, 0xFF, 0x01, 0x87, 0x69});  // 1001 bytes of notes
  events.insert(events.end(), longText.begin(), longText.end());
  events.insert(events.end(), {0x00, 0xFF, 0x06, 0x03, 'e', 'n', 'd'});
  events.insert(events.end(), {0x00, 0xFF, 0x2F, 0x00});
  Loaded r = load(format0(events));
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_EQ(r.text, "Title\t: Waltz\r\nNotes\t: \r\nMarker\t: end");

  // A text that fills the 1,023 characters exactly still goes in.
  Bytes exact = {0x00, 0xFF, 0x01, 0x87, 0x77};  // 1015 bytes + "Notes\t: " = 1023
  exact.insert(exact.end(), 1015, 'x');
  exact.insert(exact.end(), {0x00, 0xFF, 0x2F, 0x00});
  r = load(format0(exact));
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.text.size(), 1023u);
}

TEST(WalkMidi, HeaderLengthAndTrackCountEdges) {
  Bytes note = {0x00, 0x90, 0x3C, 0x40, 0x00, 0xFF, 0x2F, 0x00};
  // A header of length 8 is passed over by its length.
  Bytes longHeader = songs::midiHeader(0, 1, 96, 8);
  Bytes chunk = songs::trackChunk(note);
  longHeader.insert(longHeader.end(), chunk.begin(), chunk.end());
  Loaded r = load(longHeader);
  EXPECT_TRUE(r.ok) << r.message;
  EXPECT_EQ(r.histogram.total, 1u);

  // A track count of 0: nothing walked, an empty song.
  Bytes none = songs::midiHeader(1, 0);
  none.insert(none.end(), chunk.begin(), chunk.end());
  r = load(none);
  EXPECT_TRUE(r.ok) << r.message;
  EXPECT_EQ(r.histogram.total, 0u);

  // The next track starts after the declared length, wherever End of Track stood.
  Bytes padded = {0x00, 0x90, 0x3C, 0x40, 0x00, 0xFF, 0x2F, 0x00, 0x99, 0x99};
  Bytes two = songs::midiFile(1, {padded, note});
  r = load(two);
  EXPECT_TRUE(r.ok) << r.message;
  EXPECT_EQ(r.histogram.total, 2u);

  // A first chunk that ends right after FF 2F, its length byte left out:
  // End of Track is seen there and the second track is walked as well.
  Bytes cut = {0x00, 0x90, 0x3C, 0x40, 0x00, 0xFF, 0x2F};
  r = load(songs::midiFile(1, {cut, note}));
  EXPECT_TRUE(r.ok) << r.message;
  EXPECT_EQ(r.histogram.total, 2u);
}

TEST(WalkMidi, Failures) {
  const std::string pm = "\xB1";
  Bytes goodTrack = {0x00, 0xFF, 0x2F, 0x00};
  auto withTrack = [](Bytes events) { return format0(events); };
  struct Case {
    const char* what;
    Bytes song;
    std::string message;
  } cases[] = {
      {"not MThd", {'R', 'I', 'F', 'F', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96}, kNotMidiText},
      {"too short for a header", {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0}, kNotMidiText},
      {"empty", {}, kNotMidiText},
      {"format 2", songs::midiFile(2, {goodTrack}), kNotFormat01Text},
      {"SMPTE division", songs::midiHeader(0, 1, 0xE728), kSmpteText},
      {"chunk not MTrk",
       [&] {
         Bytes b = songs::midiFile(0, {goodTrack});
         b[14 + 3] = 'x';
         return b;
       }(),
       kNotMidiText},
      {"track chunk missing", songs::midiHeader(0, 2), kNotMidiText},
      {"header length past the end",
       [&] {
         Bytes b = songs::midiFile(0, {goodTrack});
         b[4] = 0xFF;  // header length 0xFF000006
         return b;
         // clang-format off
       }(), kNotMidiText},
      // 0x16: delta 00, then 40 with no running status: the delta's offset.
      {"data byte without running status", withTrack({0x00, 0x40, 0x40}),
       "Unrecognized statement in MIDI file at offset 0x16 (" + pm + "1)"},
      {"long delta then data byte", withTrack({0x81, 0x80, 0x00, 0x40}),
       "Unrecognized statement in MIDI file at offset 0x18 (" + pm + "1)"},
      {"status F1", withTrack({0x00, 0xF1, 0x00}),
       "Unrecognized statement in MIDI file at offset 0x17 (" + pm + "1)"},
      {"data byte after a meta event", withTrack({0x00, 0x90, 0x3C, 0x40, 0x00, 0xFF, 0x06, 0x00, 0x00, 0x3C}),
       "Unrecognized statement in MIDI file at offset 0x1e (" + pm + "1)"},
      {"note-on velocity 0x90", withTrack({0x00, 0x90, 0x3C, 0x90}),
       "MIDI file is corrupt, data byte at offset 0x19 (" + pm + "1) exceeds 127"},
      {"note-on key 0x80", withTrack({0x00, 0x90, 0x80, 0x40}),
       "MIDI file is corrupt, data byte at offset 0x18 (" + pm + "1) exceeds 127"},
      {"control change second byte 0x80", withTrack({0x00, 0xB0, 0x07, 0x80}),
       "MIDI file is corrupt, data byte at offset 0x18 (" + pm + "1) exceeds 127"},
      {"program change 0xC5", withTrack({0x00, 0xC0, 0xC5}),
       "MIDI file is corrupt, data byte at offset 0x18 (" + pm + "1) exceeds 127"},
      // Running past the loaded bytes: never read, always refused.
      {"track without End of Track", withTrack({0x00, 0x90, 0x3C, 0x40}), "File ends unexpectedly at offset 0x1a"},
      {"delta cut", withTrack({0x00, 0x90, 0x3C, 0x40, 0x81}), "File ends unexpectedly at offset 0x1b"},
      {"note-on cut", withTrack({0x00, 0x90, 0x3C}), "File ends unexpectedly at offset 0x19"},
      {"meta count past the end", withTrack({0x00, 0xFF, 0x01, 0x8F, 0xFF, 0xFF, 0x7F, 'a'}),
       "File ends unexpectedly at offset 0x1e"},
      {"sysex count past the end", withTrack({0x00, 0xF0, 0x05, 0x01, 0xF7}), "File ends unexpectedly at offset 0x1b"},
      {"meta type cut", withTrack({0x00, 0xFF}), "File ends unexpectedly at offset 0x18"},
      // The first chunk claims 4 bytes, so the second "starts" inside the
      // first track's events, on a text that reads like a chunk: refused
      // rather than walking (and rewriting) the same note twice.
      {"overlapping chunks", [&] {
         Bytes b = songs::midiHeader(1, 2);
         Bytes t = {'M', 'T', 'r', 'k', 0, 0, 0, 2,                 // length 2: too short
                    0x00, 0xFF, 0x01, 0x08, 'M', 'T', 'r', 'k', 0, 0, 0, 8,  // text
                    0x00, 0x90, 0x3C, 0x40, 0x00, 0xFF, 0x2F, 0x00};
         // clang-format on
         t[7] = 4;  // the second chunk begins at the text's "MTrk"
         b.insert(b.end(), t.begin(), t.end());
         return b;
       }(),
       kNotMidiText},
      {"chunk length past the end",
       [&] {
         Bytes b = songs::midiFile(1, {goodTrack, goodTrack});
         b[18] = 0x7F;  // the first chunk's length
         return b;
       }(),
       kNotMidiText},
  };
  for (const auto& c : cases) {
    Loaded r = load(c.song);
    EXPECT_FALSE(r.ok) << c.what;
    EXPECT_EQ(r.message, c.message) << c.what;
    EXPECT_EQ(r.histogram.total + r.histogram.lowest + r.histogram.highest + r.histogram.peak, 0u)
        << c.what;
  }
}

TEST(WalkMidi, TextGatheredBeforeAFailureStaysAndCountsAreCleared) {
  Loaded r = load(format0({
      0x00, 0xFF, 0x03, 0x02, 'H', 'i',  // title
      0x00, 0x90, 0x3C, 0x40,            // a note, counted then cleared
      0x00, 0xF4,                        // not a MIDI file status
  }));
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.text, "Title\t: Hi");
  EXPECT_EQ(r.histogram.counts[0x40 - 1], 0u);
}

TEST(WalkMidi, SaveRewritesOnlyNoteOnVelocities) {
  Bytes events = {
      0x00, 0xFF, 0x03, 0x01, 0x50,  // title "P": a byte like a velocity, untouched
      0x00, 0x90, 0x3C, 0x28,        // velocity 40 at 0x1E
      0x00, 0x3E, 0x64,              // running status, velocity 100 at 0x21
      0x00, 0x90, 0x3C, 0x00,        // release, stays 0
      0x00, 0x80, 0x3E, 0x40,        // note-off velocity stays
      0x00, 0xB0, 0x07, 0x50,        // controller stays
      0x00, 0xF0, 0x02, 0x28, 0xF7,  // sysex stays
      0x00, 0xFF, 0x2F, 0x00,
  };
  Bytes song = format0(events);
  Saved s = save(song, 40, 100, 60, 70);
  ASSERT_TRUE(s.ok) << s.message;
  EXPECT_EQ(s.bytes.size(), song.size());
  EXPECT_EQ(differingOffsets(song, s.bytes), (std::vector<size_t>{0x1E, 0x21}));
  EXPECT_EQ(s.bytes[0x1E], 60);
  EXPECT_EQ(s.bytes[0x21], 70);

  // Loading the saved bytes counts the velocities as they now stand.
  Loaded r = load(s.bytes);
  EXPECT_EQ(r.histogram.lowest, 60u);
  EXPECT_EQ(r.histogram.highest, 70u);

  // A velocity outside the loaded range means the bytes are not the ones
  // loaded: nothing may be written.
  Saved below = save(song, 50, 100, 60, 70);
  EXPECT_FALSE(below.ok);
  EXPECT_EQ(below.message, kNotRightText);
  Saved above = save(song, 40, 90, 100, 127);
  EXPECT_FALSE(above.ok);
  EXPECT_EQ(above.message, kNotRightText);
}

TEST(WalkEseq, CountsVelocitiesAndShowsTheTitle) {
  // clang-format off
  Bytes stream = {
      0xF1, 0x00,                    // start mark
      0xF4, 0x6E, 0x05,              // lead-in
      0x90, 0x3C, 0x30,              // velocity 48
      0xF3, 0x10,                    // short wait
      0x90, 0x3C, 0x00,              // release
      0xF0, 0x43, 0xF3, 0x05, 0x90, 0x3C, 0x7F, 0xF7,  // sysex with a wait and note-like bytes inside
      0xFB, 0x68, 0x07,              // tempo ratio: skipped with its data bytes
      0x12, 0x34,                    // stray bytes: skipped
      0xFF, 0x01,                    // prefix record
      0xC0, 0x05,                    // program change
      0x95, 0x40, 0x50,              // channel 6, velocity 80
      0xF4, 0x5A, 0x0B,              // tail
      0xF2,                          // end mark
      0x90, 0x3C, 0x01,              // after the end mark: not walked
  };
  // clang-format on
  Bytes song = songs::eseqSong("", stream);
  song[0x57] = 'A';
  song[0x58] = 0x00;  // zero bytes show as spaces
  song[0x67] = 'B';
  Loaded r = load(song);
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_EQ(r.text, "Title\t: A B");
  EXPECT_EQ(r.histogram.total, 2u);
  EXPECT_EQ(r.histogram.lowest, 48u);
  EXPECT_EQ(r.histogram.highest, 80u);
}

// The two title lines with one space between them, whatever their padding.
TEST(WalkEseq, TitleLinesAreSeparated) {
  const struct {
    const char* line1;  // 16 bytes each
    const char* line2;
    const char* shown;
  } cases[] = {
      {"Nocturne, E flat", "Andante         ", "Nocturne, E flat Andante"},
      {"Nocturne        ", "    Andante     ", "Nocturne Andante"},
      {"   Waltz        ", "                ", "Waltz"},
      {"                ", "Andante         ", "Andante"},
      {"                ", "                ", ""},
  };
  for (const auto& c : cases) {
    Bytes song = songs::eseqSong("", {0xF1, 0x00, 0xF2});
    std::memcpy(&song[0x57], c.line1, 16);
    std::memcpy(&song[0x67], c.line2, 16);
    Loaded r = load(song);
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(r.text, std::string("Title\t: ") + c.shown) << c.line1 << "|" << c.line2;
  }
}

TEST(WalkEseq, RecognitionAndFailures) {
  const std::string pm = "\xB1";
  Bytes playList(200, 0);
  playList[0] = 0xFE;
  std::memcpy(&playList[7], "PIANODIR", 8);
  Bytes notMarked = eseqStream({0xF2});
  notMarked[0] = 0x00;  // COM-ESEQ without the file mark is not taken as a song
  Bytes shortSong = eseqStream({0xF2});
  shortSong.resize(0x60);

  struct Case {
    const char* what;
    Bytes song;
    std::string message;
    // clang-format off
  } cases[] = {
      {"play list", playList, kPlayListText},
      {"no file mark", notMarked, kNotMidiText},
      {"shorter than the header", shortSong, "File ends unexpectedly at offset 0x60"},
      {"no end mark", eseqStream({0xF1, 0x00, 0x90, 0x3C, 0x40}), "File ends unexpectedly at offset 0x7c"},
      {"sysex without F7", eseqStream({0xF0, 0x01, 0x02}), "File ends unexpectedly at offset 0x7a"},
      {"stray bytes to the end", eseqStream({0xF1, 0x00, 0x01}), "File ends unexpectedly at offset 0x7a"},
      {"short wait 0x80", eseqStream({0xF3, 0x80, 0xF2}),
       "MIDI file is corrupt, data byte at offset 0x78 (" + pm + "1) exceeds 127"},
      {"long wait high byte 0x80", eseqStream({0xF4, 0x10, 0x80, 0xF2}),
       "MIDI file is corrupt, data byte at offset 0x78 (" + pm + "1) exceeds 127"},
      {"velocity 0xA0", eseqStream({0x90, 0x3C, 0xA0, 0xF2}),
       "MIDI file is corrupt, data byte at offset 0x79 (" + pm + "1) exceeds 127"},
  };
  // clang-format on
  for (const auto& c : cases) {
    Loaded r = load(c.song);
    EXPECT_FALSE(r.ok) << c.what;
    EXPECT_EQ(r.message, c.message) << c.what;
  }
}

TEST(WalkEseq, SaveLeavesEveryHeaderFieldAndOtherByte) {
  Bytes song = songs::demoEseq();
  Loaded before = load(song);
  ASSERT_TRUE(before.ok) << before.message;
  ASSERT_EQ(before.histogram.lowest, 30u);
  ASSERT_EQ(before.histogram.highest, 90u);
  Saved s = save(song, 30, 90, 50, 70);
  ASSERT_TRUE(s.ok) << s.message;
  std::vector<size_t> changed = differingOffsets(song, s.bytes);
  ASSERT_FALSE(changed.empty());
  for (size_t at : changed) {
    EXPECT_GE(at, eseq::kStreamOffset);
    EXPECT_EQ(song[at - 2], 0x90) << "offset " << at;  // each one a note-on velocity
    EXPECT_NE(song[at], 0) << "releases stay 0";
  }
  Loaded after = load(s.bytes);
  EXPECT_EQ(after.histogram.lowest, 50u);
  EXPECT_EQ(after.histogram.highest, 70u);
  EXPECT_EQ(after.histogram.total, before.histogram.total);

  // Mapping back onto the loaded range from the loaded bytes gives them back.
  Saved back = save(song, 30, 90, 30, 90);
  EXPECT_EQ(back.bytes, song);
}
