/*
 * Tests the player in two stages: buildSchedule turns an ESEQ song or a MIDI file into timed
 * messages, and Player sends them through a PlayOutput against a PlayClock. Fake versions of both
 * let the tests control time: the clock moves only when the player waits, and the recorder logs
 * each message with the clock reading and the player's position. Tables check schedule times and
 * song lengths, refused files, the silencing messages produced by SoundingNotes, starting partway
 * into a song, stopping, and the position text.
 */
#include "player.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "demo_songs.h"
#include "eseq.h"

using Bytes = std::vector<uint8_t>;
using decodora::PlaySchedule;

namespace {

void append(Bytes& to, const Bytes& more) {
  for (uint8_t b : more) to.push_back(b);
}

// A song at tempoCode 0x58: 512,820 microseconds a quarter of 384 ticks.
Bytes song(const Bytes& stream) {
  auto h = eseq::newSongHeader();
  eseq::EseqHeader(h.data()).setTempoCode(0x58);
  Bytes f(h.begin(), h.end());
  append(f, stream);
  return f;
}

// A MIDI file of one track at the given division.
Bytes midi(const Bytes& track, uint16_t division = 96, const Bytes& secondTrack = {}) {
  // A second track switches the header to format 1 with two tracks; otherwise it is format 0 with
  // one.
  const bool two = !secondTrack.empty();
  Bytes f = {'M',
             'T',
             'h',
             'd',
             0,
             0,
             0,
             6,
             0,
             uint8_t(two ? 1 : 0),
             0,
             uint8_t(two ? 2 : 1),
             uint8_t(division >> 8),
             uint8_t(division)};
  for (const Bytes* t : {&track, &secondTrack}) {
    if (t->empty()) continue;
    const size_t n = t->size();
    // Only three length bytes are filled, so a test track must stay under 16 MiB.
    append(f, {'M', 'T', 'r', 'k', 0, uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)});
    append(f, *t);
  }
  return f;
}

struct Sent {
  uint64_t timeUs;
  Bytes message;
  bool operator==(const Sent&) const = default;
};

// Flattens the schedule into time and message pairs. Each event's bytes are read through
// s.message, since events hold no bytes of their own.
std::vector<Sent> scheduled(const PlaySchedule& s) {
  std::vector<Sent> out;
  for (const auto& e : s.events) {
    const auto m = s.message(e);
    out.push_back({e.timeUs, Bytes(m.begin(), m.end())});
  }
  return out;
}

// Compares as text so a failing test prints every time and message on its own line, not two opaque
// vectors.
std::string show(const std::vector<Sent>& sent) {
  std::string text;
  char buf[16];
  for (const auto& s : sent) {
    text += std::to_string(s.timeUs) + ":";
    for (uint8_t b : s.message) {
      std::snprintf(buf, sizeof buf, " %02X", b);
      text += buf;
    }
    text += "\n";
  }
  return text;
}

// Time moves only when the player waits; every message is recorded at the
// clock's time. A stop can be asked for when the Nth message has been sent.
struct VirtualClock final : decodora::PlayClock {
  // Starting at 1,000 shows whether the player adds its own start time to schedule times.
  uint64_t now = 1000;  // not zero, so that the player's origin shows
  uint64_t nowUs() override { return now; }
  void waitUntil(uint64_t deadline) override {
    if (deadline > now) now = deadline;
  }
};

struct Recorder final : decodora::PlayOutput {
  VirtualClock& clock;
  decodora::Player* player = nullptr;
  // SIZE_MAX means no stop. A stop also requires `player` to be set, since it is called without a
  // null check.
  size_t stopAfter = SIZE_MAX;
  std::vector<Sent> sent;
  explicit Recorder(VirtualClock& c) : clock(c) {}
  std::vector<uint64_t> positions;  // the player's song time at each message
  void send(std::span<const uint8_t> m) override {
    sent.push_back({clock.now, Bytes(m.begin(), m.end())});
    if (player) positions.push_back(player->positionUs());
    if (sent.size() == stopAfter) player->stop();
  }
};

}  // namespace

TEST(Schedule, MessagesAndTimesTable) {
  struct Case {
    const char* what;
    Bytes file;
    std::vector<Sent> expected;
    uint64_t lengthUs;
  };
  // The schedule times come from the tempo. At 512,820 us a quarter of 384 ticks, 96 ticks last
  // 128,205 us. A ratio of 900 makes a quarter 512,820 * 1000 / 900 = 569,800 us, so the closing
  // 96-tick wait is 142,450 us. MIDI files start at 500,000 us a quarter, so 96 ticks at division
  // 96 is 0.5 s.
  const Case cases[] = {
      {"E-SEQ: the lead-in dropped, a wait of 96 ticks is 96 * 512820 / 384 us",
       song({0xF3, 0x30, 0x90, 0x3C, 0x40, 0xF3, 0x60, 0x80, 0x3C, 0x40, 0xF2}),
       {{0, {0x90, 0x3C, 0x40}}, {128205, {0x80, 0x3C, 0x40}}},
       128205},
      {"E-SEQ: a tempo ratio of 900 slows the rest (569,800 us a quarter)",
       song({0x90, 0x3C, 0x40, 0xF4, 0x00, 0x03, 0xFB, 0x04, 0x07, 0x80, 0x3C, 0x00, 0xF3, 0x60,
             0xF2}),
       {{0, {0x90, 0x3C, 0x40}}, {512820, {0x80, 0x3C, 0x00}}},
       512820 + 142450},
      {"E-SEQ: a system exclusive message cut by a wait, sent as its two packets",
       song({0xF0, 0x43, 0x10, 0xF3, 0x30, 0x4C, 0xF7, 0xF2}),
       {{0, {0xF0, 0x43, 0x10}}, {64102, {0x4C, 0xF7}}},
       64102},
      {"MIDI: running status, a tempo change between the notes",
       midi({0x00, 0x90, 0x3C, 0x40, 0x60, 0x3C, 0x00,  // on, then off 96 ticks (0.5 s) later
             0x00, 0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40,  // 1,000,000 us a quarter
             0x60, 0xC0, 0x05,                          // 1 s later
             0x30, 0xFF, 0x2F, 0x00}),
       {{0, {0x90, 0x3C, 0x40}}, {500000, {0x90, 0x3C, 0x00}}, {1500000, {0xC0, 0x05}}},
       2000000},
      {"MIDI: two tracks merged by time, ties to the first track, length from the later end",
       midi({0x00, 0xB0, 0x40, 0x7F, 0x60, 0xB0, 0x40, 0x00, 0x00, 0xFF, 0x2F, 0x00}, 96,
            {0x60, 0x91, 0x30, 0x50, 0x81, 0x40, 0x81, 0x30, 0x00, 0x00, 0xFF, 0x2F, 0x00}),
       {{0, {0xB0, 0x40, 0x7F}},
        {500000, {0xB0, 0x40, 0x00}},
        {500000, {0x91, 0x30, 0x50}},
        {1500000, {0x81, 0x30, 0x00}}},
       1500000},
      {"MIDI: an F7 escape sends its bytes as they stand; meta events send nothing",
       midi({0x00, 0xF7, 0x02, 0xF8, 0xFA, 0x00, 0xFF, 0x01, 0x02, 'h', 'i', 0x00, 0xFF, 0x2F,
             0x00}),
       {{0, {0xF8, 0xFA}}},
       0},
      {"MIDI: a division of 0 puts every message at the start",
       midi({0x00, 0x90, 0x3C, 0x40, 0x7F, 0x80, 0x3C, 0x00, 0x00, 0xFF, 0x2F, 0x00}, 0),
       {{0, {0x90, 0x3C, 0x40}}, {0, {0x80, 0x3C, 0x00}}},
       0},
  };
  // The two tracks tie at 500,000 us and the first track's message comes first. The length is the
  // later track end, 1,500,000 us.
  for (const auto& c : cases) {
    PlaySchedule s;
    ASSERT_EQ(decodora::buildSchedule(c.file, s), nullptr) << c.what;
    EXPECT_EQ(show(scheduled(s)), show(c.expected)) << c.what;
    EXPECT_EQ(s.lengthUs, c.lengthUs) << c.what;
  }
}

TEST(Schedule, RefusedFilesTable) {
  Bytes playList(64, 0);
  const char sig[] = "PIANODIR";
  std::copy(sig, sig + 8, playList.begin() + 7);
  playList[0] = eseq::kFileMark;
  const struct {
    const char* what;
    Bytes file;
    std::string message;
  } cases[] = {
      {"empty", {}, "Not an E-SEQ song or a MIDI file"},
      {"text", {'h', 'e', 'l', 'l', 'o'}, "Not an E-SEQ song or a MIDI file"},
      {"the play list", playList, "Not an E-SEQ song or a MIDI file"},
      {"a song without its end mark", song({0x90, 0x3C, 0x40}), "ESEQ file is corrupt"},
      {"a song with a bad data byte", song({0x90, 0x3C, 0xC0, 0xF2}), "ESEQ file is corrupt"},
      {"a MIDI file cut inside its track",
       [] {
         Bytes f = midi({0x00, 0x90, 0x3C, 0x40, 0x00, 0xFF, 0x2F, 0x00});
         f.resize(f.size() - 5);
         return f;
       }(),
       "MIDI file is corrupt"},
      {"a MIDI file of format 2",
       [] {
         Bytes f = midi({0x00, 0xFF, 0x2F, 0x00});
         f[9] = 2;
         return f;
       }(),
       "Not MIDI Format 0 or 1"},
  };
  for (const auto& c : cases) {
    PlaySchedule s;
    // The schedule starts with a nonzero length, to show that a refusal resets it along with the
    // events and bytes.
    s.lengthUs = 7;
    const char* m = decodora::buildSchedule(c.file, s);
    ASSERT_NE(m, nullptr) << c.what;
    EXPECT_EQ(std::string(m), c.message) << c.what;
    EXPECT_TRUE(s.events.empty() && s.bytes.empty() && s.lengthUs == 0) << c.what;
  }
}

TEST(Schedule, DemoSongsAreInTimeOrderAndEndLast) {
  std::vector<demo::DemoFile> files = demo::eseqSongs();
  for (auto& f : demo::midiFiles()) files.push_back(std::move(f));
  files.push_back({"large", demo::largeEseqSong(200000)});
  for (const auto& f : files) {
    PlaySchedule s;
    ASSERT_EQ(decodora::buildSchedule(f.bytes, s), nullptr) << f.name;
    ASSERT_FALSE(s.events.empty()) << f.name;
    // Every demo, plus a large generated song, must give times that never go backwards and a
    // length no shorter than the last message.
    for (size_t i = 1; i < s.events.size(); ++i)
      ASSERT_LE(s.events[i - 1].timeUs, s.events[i].timeUs) << f.name << " message " << i;
    EXPECT_LE(s.events.back().timeUs, s.lengthUs) << f.name;
  }
}

TEST(SoundingNotes, SilenceTable) {
  const struct {
    const char* what;
    std::vector<Bytes> sent;
    bool sounding;
    std::vector<Bytes> silence;
  } cases[] = {
      {"nothing sent", {}, false, {}},
      {"a note held: its note-off and the pedal of its channel",
       {{0x93, 60, 100}},
       true,
       {{0x83, 60, 0}, {0xB3, 64, 0}}},
      {"released by note-off or by velocity 0: only the pedals",
       {{0x90, 60, 100}, {0x80, 60, 64}, {0x91, 62, 90}, {0x91, 62, 0}},
       false,
       {{0xB0, 64, 0}, {0xB1, 64, 0}}},
      {"a channel used by a controller alone still gets its pedal released",
       {{0xBF, 64, 127}, {0x9F, 127, 1}, {0x92, 0, 5}},
       true,
       {{0x82, 0, 0}, {0xB2, 64, 0}, {0x8F, 127, 0}, {0xBF, 64, 0}}},
      {"a key struck twice needs one note-off",
       {{0x90, 60, 1}, {0x90, 60, 2}},
       true,
       {{0x80, 60, 0}, {0xB0, 64, 0}}},
      {"system messages and strays leave no trace", {{0xF0, 0x43, 0xF7}, {0x3C}, {}}, false, {}},
  };
  for (const auto& c : cases) {
    decodora::SoundingNotes notes;
    for (const auto& m : c.sent) notes.track(m);
    std::vector<Bytes> got;
    for (const auto& m : notes.silence()) got.push_back(Bytes(m.begin(), m.end()));
    EXPECT_EQ(got, c.silence) << c.what;
    EXPECT_EQ(notes.anySounding(), c.sounding) << c.what;
    // After clear, silence returns nothing, even when notes were held.
    notes.clear();
    EXPECT_TRUE(notes.silence().empty()) << c.what;
  }
}

TEST(Player, SendsEveryMessageAtItsTimeThenSilences) {
  const Bytes file = song({0xC0, 0x00, 0xB0, 0x40, 0x7F, 0x90, 0x3C, 0x40, 0xF3, 0x60, 0x80, 0x3C,
                           0x40, 0xF3, 0x60, 0xF2});
  PlaySchedule s;
  ASSERT_EQ(decodora::buildSchedule(file, s), nullptr);
  VirtualClock clock;
  Recorder out(clock);
  decodora::Player player(s, clock, out);
  out.player = &player;
  EXPECT_EQ(player.positionUs(), 0u);
  EXPECT_TRUE(player.run());
  std::vector<Sent> expected;
  // Every message is offset by the clock's 1,000 start. The pedal-up comes at the song's end (192
  // ticks, 256,410 us), after the player has waited out the last wait.
  for (const auto& e : scheduled(s)) expected.push_back({1000 + e.timeUs, e.message});
  expected.push_back({1000 + 256410, {0xB0, 64, 0}});  // waited for the end, then the pedal
  EXPECT_EQ(show(out.sent), show(expected));
  EXPECT_EQ(clock.now, 1000 + s.lengthUs);
}

TEST(Player, StartsAtAPositionWithTheStateBeforeIt) {
  // Program and pedal at 0, a note at 0 released at 96 ticks (128,205 us)
  // where another starts, released at 192 ticks (256,410 us), the end.
  const Bytes file = song({0xC0, 0x05, 0xB0, 0x40, 0x7F, 0x90, 0x3C, 0x40, 0xF3, 0x60, 0x80,
                           0x3C, 0x00, 0x90, 0x3E, 0x40, 0xF3, 0x60, 0x80, 0x3E, 0x00, 0xF2});
  PlaySchedule s;
  ASSERT_EQ(decodora::buildSchedule(file, s), nullptr);
  // Around the limit of the messages at 128,205 us: due at the start from
  // that time on, and skipped (they are notes) after it. The clock reads
  // 1,000 when the player starts.
  const Bytes program = {0xC0, 0x05}, pedalDown = {0xB0, 0x40, 0x7F}, pedalUp = {0xB0, 0x40, 0x00};
  const Bytes off1 = {0x80, 0x3C, 0x00}, on2 = {0x90, 0x3E, 0x40}, off2 = {0x80, 0x3E, 0x00};
  const struct {
    uint64_t start;
    std::vector<Sent> sent;
  } cases[] = {
      {0,
       {{1000, program},
        {1000, pedalDown},
        {1000, {0x90, 0x3C, 0x40}},
        {129205, off1},
        {129205, on2},
        {257410, off2},
        {257410, pedalUp}}},
      {128204,
       {{1000, program},
        {1000, pedalDown},
        {1001, off1},
        {1001, on2},
        {129206, off2},
        {129206, pedalUp}}},
      {128205,
       {{1000, program},
        {1000, pedalDown},
        {1000, off1},
        {1000, on2},
        {129205, off2},
        {129205, pedalUp}}},
      {128206, {{1000, program}, {1000, pedalDown}, {129204, off2}, {129204, pedalUp}}},
      {256410, {{1000, program}, {1000, pedalDown}, {1000, off2}, {1000, pedalUp}}},
      {256411, {{1000, program}, {1000, pedalDown}, {1000, pedalUp}}},
  };
  for (const auto& c : cases) {
    VirtualClock clock;
    Recorder out(clock);
    decodora::Player player(s, clock, out);
    out.player = &player;
    EXPECT_TRUE(player.run(c.start)) << c.start;
    EXPECT_EQ(show(out.sent), show(c.sent)) << c.start;
    // The position is the song time: the start for what is sent at once.
    for (size_t i = 0; i < out.sent.size(); ++i)
      EXPECT_EQ(out.positions[i], out.sent[i].timeUs - 1000 + c.start) << c.start << " " << i;
    // After the run the position is the song end, or the start when the start lies past the end.
    EXPECT_EQ(player.positionUs(), std::max<uint64_t>(c.start, 256410)) << c.start;
  }
}

TEST(Player, StopInTheMiddleLeavesNoNoteSounding) {
  const Bytes file = demo::eseqSongs()[0].bytes;
  PlaySchedule s;
  ASSERT_EQ(decodora::buildSchedule(file, s), nullptr);
  ASSERT_GT(s.events.size(), 20u);
  // Stopping after the first message, after a middle one or after the last but one. Each must
  // still leave every note released by the messages the player sent.
  for (size_t stopAt : {size_t(1), size_t(10), s.events.size() / 2, s.events.size() - 1}) {
    VirtualClock clock;
    Recorder out(clock);
    decodora::Player player(s, clock, out);
    out.player = &player;
    out.stopAfter = stopAt;
    EXPECT_FALSE(player.run()) << stopAt;
    EXPECT_TRUE(player.stopped());
    decodora::SoundingNotes after;
    for (const auto& m : out.sent) after.track(m.message);
    EXPECT_FALSE(after.anySounding()) << stopAt;
    // Every channel used has its pedal up at the end.
    bool pedalUp = false;
    // Silencing messages come after the stop point, and at least one of them must be a pedal up.
    for (size_t i = stopAt; i < out.sent.size(); ++i)
      pedalUp |= (out.sent[i].message[0] & 0xF0) == 0xB0 && out.sent[i].message[1] == 64 &&
                 out.sent[i].message[2] == 0;
    EXPECT_TRUE(pedalUp) << stopAt;
    // A stop must end the run before the clock reaches the song's end.
    EXPECT_LT(clock.now, 1000 + s.lengthUs) << stopAt;
  }
}

TEST(Player, StoppedBeforeItStartsSendsNothing) {
  PlaySchedule s;
  ASSERT_EQ(decodora::buildSchedule(demo::eseqSongs()[0].bytes, s), nullptr);
  VirtualClock clock;
  Recorder out(clock);
  decodora::Player player(s, clock, out);
  player.stop();
  EXPECT_FALSE(player.run());
  EXPECT_TRUE(out.sent.empty());
  // The clock has not moved, so the player never waited.
  EXPECT_EQ(clock.now, 1000u);
}

TEST(Player, FormatPositionTable) {
  const struct {
    uint64_t us;
    const char* text;
  } cases[] = {
      {0, "0:00"},           {999999, "0:00"},      {1000000, "0:01"},
      {59999999, "0:59"},    {60000000, "1:00"},    {60000001, "1:00"},
      {3599999999, "59:59"}, {3600000000, "60:00"}, {4260000000, "71:00"},
  };
  for (const auto& c : cases) EXPECT_STREQ(decodora::formatPosition(c.us).data(), c.text) << c.us;
}
