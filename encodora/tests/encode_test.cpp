#include "encode.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "demo_songs.h"
#include "eseq.h"
#include "smf_chunks.h"

using encodora::ConvertStatus;

namespace {

using Bytes = std::vector<uint8_t>;

const Bytes kEot = {0x00, 0xFF, 0x2F, 0x00};

Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// The whole E-SEQ file, or empty with the message in `failure`.
Bytes convert(const Bytes& midi, std::string* failure = nullptr, const char* name = "SONG.FIL") {
  Bytes out;
  auto r = encodora::convertToVector(midi, name, out);
  if (failure)
    *failure = r.ok() ? "" : r.message();
  else
    EXPECT_TRUE(r.ok()) << r.message();
  return out;
}

// The event stream of a converted file, from the StartMark on.
Bytes stream(const Bytes& file) {
  if (file.size() < eseq::kHeaderSize) return {};
  return Bytes(file.begin() + eseq::kHeaderSize, file.end());
}

// Format 0, division 96, one track.
Bytes song96(const Bytes& body) { return smf::midiFile(0, 96, {cat({body, kEot})}); }

std::string text(std::span<const uint8_t> s) { return std::string(s.begin(), s.end()); }

}  // namespace

TEST(Convert, SingleNoteFileByteForByte) {
  // Division 96, tempo never set: note-on at 0, note-off at 96.
  Bytes midi = song96({0x00, 0x90, 0x3C, 0x64,    // 0: note-on C4
                       0x60, 0x80, 0x3C, 0x40});  // 96: note-off
  Bytes file = convert(midi, nullptr, "MYSONG.FIL");
  const auto header = eseq::newSongHeader();
  Bytes want(header.begin(), header.end());
  // clang-format off
  want.insert(want.end(), {
      0xF1, 0x00,        // StartMark
      0xF4, 0x6C, 0x05,  // lead-in, 748 ticks
      0x90, 0x3C, 0x64,
      0xF4, 0x77, 0x02,  // 375 ticks: half a second
      0x80, 0x3C, 0x40,
      0xF4, 0x5A, 0x0B,  // tail, 1498 ticks
      0xF2});
  // clang-format on
  // Computed header fields.
  bytes::writeU32LE(&want[0x03], 137);  // fileLength
  bytes::writeU32LE(&want[0x1F], 18);   // eventLength
  std::memcpy(&want[0x27], "MYSONG", 6);
  bytes::writeU32LE(&want[0x37], 2621);  // songTicks
  want[0x41] = 0x00;                     // tailOffset 136, high byte first
  want[0x42] = 0x88;
  want[0x50] = 0;  // songType Solo
  EXPECT_EQ(file, want);
}

// Streams of small files, byte for byte.
TEST(Convert, StreamTable) {
  struct Case {
    const char* what;
    Bytes midi;
    Bytes stream;
  };
  // clang-format off
  const Case cases[] = {
      {"four note-ons on the first sound: three share the lead-in, the fourth 3 ticks on",
       song96({0x00, 0x90, 0x3C, 0x64, 0x00, 0x40, 0x64, 0x00, 0x43, 0x64, 0x00, 0x48, 0x64}),
       {0xF1, 0x00, 0xF4, 0x6C, 0x05, 0x90, 0x3C, 0x64, 0x90, 0x40, 0x64, 0x90, 0x43, 0x64,
        0xF3, 0x03, 0x90, 0x48, 0x64, 0xF4, 0x5A, 0x0B, 0xF2}},
      {"five seconds of silence before the first note: lead-in of exactly 748",
       song96({0x87, 0x40, 0x90, 0x3C, 0x64}),  // 960 ticks = 5 s
       {0xF1, 0x00, 0xF4, 0x6C, 0x05, 0x90, 0x3C, 0x64, 0xF4, 0x5A, 0x0B, 0xF2}},
      {"program change at 0, first note at 2.5 s: the 2.5 s stay",
       song96({0x00, 0xC0, 0x05, 0x83, 0x60, 0x90, 0x3C, 0x64}),  // 480 ticks
       {0xF1, 0x00, 0xC0, 0x05, 0xF4, 0x50, 0x0E,  // 1872 ticks
        0x90, 0x3C, 0x64, 0xF4, 0x5A, 0x0B, 0xF2}},
      {"sustain press before the first note is the first sound",
       song96({0x00, 0xB0, 0x40, 0x7F, 0x00, 0x90, 0x3C, 0x64}),
       {0xF1, 0x00, 0xF4, 0x6C, 0x05, 0xB0, 0x40, 0x7F, 0x90, 0x3C, 0x64, 0xF4, 0x5A, 0x0B, 0xF2}},
      {"soft pedal press counts too",
       song96({0x00, 0xB3, 0x43, 0x01}),
       {0xF1, 0x00, 0xF4, 0x6C, 0x05, 0xB3, 0x43, 0x01, 0xF4, 0x5A, 0x0B, 0xF2}},
      {"a pedal release is not a sound; the note after it is",
       song96({0x00, 0xB0, 0x40, 0x00, 0x00, 0x90, 0x3C, 0x64}),
       {0xF1, 0x00, 0xB0, 0x40, 0x00, 0xF4, 0x6C, 0x05, 0x90, 0x3C, 0x64, 0xF4, 0x5A, 0x0B, 0xF2}},
      {"a note-on of velocity 0 is not a sound",
       song96({0x00, 0x90, 0x3C, 0x00, 0x00, 0x90, 0x3E, 0x10}),
       {0xF1, 0x00, 0x90, 0x3C, 0x00, 0xF4, 0x6C, 0x05, 0x90, 0x3E, 0x10, 0xF4, 0x5A, 0x0B, 0xF2}},
      {"every channel message keeps its status (no running status)",
       song96({0x00, 0xE0, 0x00, 0x40, 0x00, 0x00, 0x40, 0x00, 0xD0, 0x20, 0x00, 0x21, 0x00, 0xA0, 0x3C, 0x10}),
       // The first record piles on time 0 too, so the third moves on by 3.
       {0xF1, 0x00, 0xE0, 0x00, 0x40, 0xE0, 0x00, 0x40, 0xF3, 0x03, 0xD0, 0x20,
        0xD0, 0x21, 0xA0, 0x3C, 0x10, 0xF4, 0x5A, 0x0B, 0xF2}},
      {"sysex split into packets: the wait stands inside the message",
       song96({0x00, 0xF0, 0x03, 0x43, 0x10, 0x4C,   // F0 43 10 4C, no F7 yet
               0x60, 0xF7, 0x03, 0x00, 0x7E, 0xF7}), // half a second later: 00 7E F7
       {0xF1, 0x00, 0xF0, 0x43, 0x10, 0x4C, 0xF4, 0x76, 0x02, 0x00, 0x7E, 0xF7,
        0xF4, 0x5A, 0x0B, 0xF2}},
      {"escape with no message open: dropped; channel prefix: FF and its byte; other metas: nothing",
       song96({0x00, 0xF7, 0x01, 0xFA, 0x00, 0xFF, 0x20, 0x01, 0x09, 0x00, 0xFF, 0x01, 0x02, 'h', 'i',
               0x00, 0xFF, 0x03, 0x02, 'n', 'm', 0x00, 0xFF, 0x20, 0x00}),
       {0xF1, 0x00, 0xFF, 0x09, 0xF4, 0x5A, 0x0B, 0xF2}},
      {"Set Tempo acts on the intervals after it",
       // 96 ticks at 500,000, then tempo 1,000,000, then 96 ticks: 0.5 s + 1 s.
       song96({0x00, 0xC0, 0x01, 0x60, 0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40,
               0x00, 0xC0, 0x02, 0x60, 0xC0, 0x03}),
       {0xF1, 0x00, 0xC0, 0x01, 0xF4, 0x76, 0x02, 0xC0, 0x02,   // 374.4 -> 374 ticks
        0xF4, 0x6D, 0x05, 0xC0, 0x03, 0xF4, 0x5A, 0x0B, 0xF2}},  // 1123.2 -> 1123: +749
      {"division 768: notes 1 and 2 ticks late share the first note's time; a chord is spread",
       smf::midiFile(0, 768, {cat({{0x00, 0x90, 0x30, 0x40,   // 0
                                    0x02, 0x90, 0x31, 0x40,   // 2
                                    0x02, 0x90, 0x32, 0x40,   // 4
                                    0x02, 0x90, 0x33, 0x40,   // 6, four times
                                    0x00, 0x90, 0x34, 0x40, 0x00, 0x90, 0x35, 0x40, 0x00, 0x90, 0x36, 0x40},
                                   kEot})}),
       {0xF1, 0x00, 0xF4, 0x6C, 0x05, 0x90, 0x30, 0x40, 0x90, 0x31, 0x40, 0x90, 0x32, 0x40,
        0xF3, 0x03, 0x90, 0x33, 0x40, 0x90, 0x34, 0x40, 0x90, 0x35, 0x40, 0xF3, 0x03,
        0x90, 0x36, 0x40, 0xF4, 0x5A, 0x0B, 0xF2}},
      {"two tracks merge, ties to the first",
       smf::midiFile(1, 96, {{0x00, 0x91, 0x3C, 0x64, 0x00, 0xFF, 0x2F, 0x00},
                             {0x00, 0xC1, 0x05, 0x00, 0xFF, 0x2F, 0x00}}),
       {0xF1, 0x00, 0xF4, 0x6C, 0x05, 0x91, 0x3C, 0x64, 0xC1, 0x05, 0xF4, 0x5A, 0x0B, 0xF2}},
      {"an empty track: StartMark and tail only", song96({}), {0xF1, 0x00, 0xF4, 0x5A, 0x0B, 0xF2}},
  };
  // clang-format on
  for (const auto& c : cases) {
    Bytes file = convert(c.midi);
    EXPECT_EQ(stream(file), c.stream) << c.what;
    // The header always adds up.
    if (file.size() < eseq::kHeaderSize) continue;
    eseq::ConstEseqHeader h(file.data());
    EXPECT_EQ(h.fileLength(), file.size()) << c.what;
    EXPECT_EQ(h.eventLength(), file.size() - 119) << c.what;
    EXPECT_EQ(h.tailOffset(), (file.size() - 1) & 0x7FF) << c.what;
    uint32_t ticks = 0;
    eseq::RecordWalker w(file);
    eseq::Record rec;
    while (w.next(rec) == eseq::WalkResult::Record) ticks += rec.ticks;
    // Waits inside the sysex count as well.
    if (std::string(c.what).starts_with("sysex")) ticks += 374;
    EXPECT_EQ(h.songTicks(), ticks) << c.what;
  }
}

TEST(Convert, Failures) {
  struct Case {
    const char* what;
    Bytes midi;
    const char* message;
  };
  // clang-format off
  const Case cases[] = {
      {"not MIDI", {'R', 'I', 'F', 'F', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, "Not a recognized MIDI file format"},
      {"format 2", cat({smf::headerChunk(2, 1, 96), smf::trackChunk(kEot)}), "Not MIDI Format 0 or 1"},
      {"SMPTE", cat({smf::headerChunk(0, 1, 0xE728), smf::trackChunk(kEot)}), "SMPTE time format not supported"},
      {"bad data byte", song96({0x00, 0x90, 0x3C, 0xE4}), "MIDI file is corrupt"},
      {"stray status", song96({0x00, 0xF4}), "Unrecognized statement in MIDI file"},
      {"channel prefix of 0x80", song96({0x00, 0xFF, 0x20, 0x01, 0x80}), "MIDI file is corrupt"},
      {"division 0 stops at the first written record", smf::midiFile(0, 0, {cat({{0x00, 0xC0, 0x01}, kEot})}),
       "Song too long (71 minute limit)"},
      // Nothing written, so nothing is too long.
      {"no track", smf::headerChunk(0, 0, 96), "MIDI file is corrupt"},
  };
  // clang-format on
  for (const auto& c : cases) {
    std::string failure;
    Bytes file = convert(c.midi, &failure);
    EXPECT_EQ(failure, c.message) << c.what;
    EXPECT_TRUE(file.empty()) << c.what;
  }
  // Division 0 with nothing written converts to an empty song.
  std::string failure;
  convert(smf::midiFile(0, 0, {cat({{0x00, 0xFF, 0x01, 0x00}, kEot})}), &failure);
  EXPECT_EQ(failure, "");
}

TEST(Convert, SeventyOneMinuteLimit) {
  // Division 96, first note at 0 (one second in), a program change later.
  auto song = [](uint32_t later) {
    Bytes delta;
    uint8_t groups[5];
    int n = 0;
    do groups[n++] = uint8_t(later & 0x7F);
    while ((later >>= 7) != 0);
    while (n > 1) delta.push_back(uint8_t(groups[--n] | 0x80));
    delta.push_back(groups[0]);
    return song96(cat({{0x00, 0x90, 0x3C, 0x64}, delta, {0xC0, 0x01}}));
  };
  Bytes file = convert(song(824441));
  Bytes s = stream(file);
  // F1 00, lead-in, note, then 196 x F4 7F 7F and F4 1C 21 (4252 ticks), C0 01, tail.
  Bytes want = {0xF1, 0x00, 0xF4, 0x6C, 0x05, 0x90, 0x3C, 0x64};
  for (int i = 0; i < 196; ++i) want.insert(want.end(), {0xF4, 0x7F, 0x7F});
  want.insert(want.end(), {0xF4, 0x1C, 0x21, 0xC0, 0x01, 0xF4, 0x5A, 0x0B, 0xF2});
  EXPECT_EQ(s, want);
  EXPECT_EQ(eseq::ConstEseqHeader(file.data()).songTicks(), 3216068u + 1498u);

  std::string failure;
  EXPECT_TRUE(convert(song(824442), &failure).empty());
  EXPECT_EQ(failure, "Song too long (71 minute limit)");
}

TEST(Convert, GapsBetweenUnwrittenEventsDoNotWrapTheClock) {
  // 300 text events, each 0xFFFFFFFF ticks on at the slowest tempo: far
  // past 2^64 in ticks x tempo, then a note.
  Bytes body = {0x00, 0xC0, 0x01, 0x00, 0xFF, 0x51, 0x03, 0xFF, 0xFF, 0xFF};
  // clang-format off
  for (int i = 0; i < 300; ++i) body.insert(body.end(), {0x8F, 0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0x01, 0x00});
  // clang-format on
  body.insert(body.end(), {0x00, 0x90, 0x3C, 0x40});
  std::string failure;
  convert(song96(body), &failure);
  EXPECT_EQ(failure, "Song too long (71 minute limit)");
}

TEST(Convert, SongType) {
  struct Case {
    Bytes notes;
    uint8_t type;
  };
  // clang-format off
  const Case cases[] = {
      {{0x00, 0x90, 0x3C, 0x40}, 0},
      {{0x00, 0x90, 0x3C, 0x40, 0x00, 0x91, 0x3C, 0x40}, 1},
      {{0x00, 0x99, 0x24, 0x40}, 2},  // channel 10
      {{0x00, 0x92, 0x24, 0x40}, 2},
      {{0x00, 0x90, 0x3C, 0x40, 0x00, 0x9F, 0x24, 0x00, 0x00, 0xCF, 0x01}, 0},  // velocity 0 and programs do not count
  };
  // clang-format on
  for (const auto& c : cases) {
    Bytes file = convert(song96(c.notes));
    EXPECT_EQ(eseq::ConstEseqHeader(file.data()).songType(), c.type);
  }
}

TEST(Convert, TitleFromTrackNames) {
  Bytes first = {0x00, 0xFF, 0x03, 31};
  const char* moonlight = "Moonlight Sonata First Movement";
  first.insert(first.end(), moonlight, moonlight + 31);
  Bytes second = {0x00, 0xFF, 0x03, 6, 'A', 'd', 'a', 'g', 'i', 'o'};
  Bytes third = {0x00, 0xFF, 0x03, 5, 'L', 'a', 't', 'e', 'r'};
  Bytes other = {0x00, 0xFF, 0x03, 5, 'O', 't', 'h', 'e', 'r', 0x00, 0xFF, 0x2F, 0x00};

  struct Case {
    const char* what;
    Bytes midi;
    std::string line1;
    std::string line2;
  };
  // clang-format off
  const Case cases[] = {
      {"two names", smf::midiFile(1, 96, {cat({first, second, third, kEot}), other}),
       "Moonlight Sonata", "Adagio          "},
      {"one long name fills both lines", smf::midiFile(1, 96, {cat({first, kEot})}),
       "Moonlight Sonata", " First Movement "},
      {"a name longer than 32 is cut", song96({0x00, 0xFF, 0x03, 34, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k', 'l', 'm', 'n', 'o', 'p',
                                              'q', 'r', 's', 't', 'u', 'v', 'w', 'x', 'y', 'z', '0', '1', '2', '3', '4', '5', '6', '7'}),
       "abcdefghijklmnop", "qrstuvwxyz012345"},
      {"names in other tracks are not titles", smf::midiFile(1, 96, {kEot, other}),
       "                ", "                "},
      {"bytes copied unchanged", song96({0x00, 0xFF, 0x03, 3, 0x00, 0x8E, 0xFF}),
       std::string("\0\x8E\xFF             ", 16), "                "},
  };
  // clang-format on
  for (const auto& c : cases) {
    Bytes file = convert(c.midi);
    eseq::ConstEseqHeader h(file.data());
    EXPECT_EQ(text(h.titleLine1()), c.line1) << c.what;
    EXPECT_EQ(text(h.titleLine2()), c.line2) << c.what;
  }
}

TEST(Convert, FileNameFromTheOutputName) {
  struct Case {
    const char* name;
    const char* field;
  };
  const Case cases[] = {{"MYSONG.FIL", "MYSONG  "},
                        {"SYMPHONY.FIL", "SYMPHONY"},
                        {"A.FIL", "A       "},
                        {"NOEXT", "NOEXT   "},
                        {"LONGERTHANEIGHT", "LONGERTH"}};
  for (const auto& c : cases) {
    Bytes file = convert(song96({}), nullptr, c.name);
    eseq::ConstEseqHeader h(file.data());
    EXPECT_EQ(text(h.fileName()), c.field);
    EXPECT_EQ(text(h.fileExt()), "FIL");
  }
}

TEST(Convert, NeverWritesPastTheBlock) {
  // Running-status program changes half a second apart: 2 input bytes
  // become 5 (C0 nn F4 76 02).
  Bytes body = {0x00, 0xC0, 0x00};
  for (int i = 0; i < 8000; ++i) body.insert(body.end(), {0x60, uint8_t(i & 0x7F)});
  Bytes midi = song96(body);
  // Every output size from 0 up to a little past what is needed: never a
  // byte past the block, and OutputFull until the block is big enough.
  Bytes full = convert(midi);
  ASSERT_GT(full.size(), encodora::firstOutputSize(midi.size()));  // the first block is too small
  ASSERT_LE(full.size(), encodora::worstCaseOutputSize(midi.size()));
  for (size_t size : {size_t(0), size_t(1), size_t(118), size_t(119), size_t(120), full.size() / 2,
                      full.size() - 1, full.size()}) {
    Bytes block(size + 16, 0xCC);
    auto r = encodora::convertMidiToEseq(midi, std::span<uint8_t>(block.data(), size), "SONG.FIL");
    EXPECT_EQ(r.status, size < full.size() ? ConvertStatus::OutputFull : ConvertStatus::Ok) << size;
    for (size_t i = size; i < block.size(); ++i) ASSERT_EQ(block[i], 0xCC) << size;
  }
}

// The repository's demo songs and the benchmark's many-track files convert,
// and the first track's names become the title.
TEST(Convert, DemoSongs) {
  struct Case {
    const char* name;
    const char* title;
  };
  const Case cases[] = {{"nocturne.mid", "Nocturne, E flatAndante         "},
                        {"valse.mid", "Little Valse                    "},
                        {"toccata.mid", "Toccata for Piano and Drums     "}};
  const auto files = demo::midiFiles();
  ASSERT_EQ(files.size(), std::size(cases));
  for (size_t i = 0; i < files.size(); ++i) {
    EXPECT_EQ(files[i].name, cases[i].name);
    Bytes song = convert(files[i].bytes);
    ASSERT_FALSE(song.empty()) << files[i].name;
    eseq::ConstEseqHeader h(song.data());
    EXPECT_EQ(text(h.title()), cases[i].title);
  }
  for (unsigned tracks : {1u, 16u, 256u}) {
    Bytes song = convert(demo::manyTrackMidi(tracks, 2000));
    EXPECT_GT(song.size(), 2000u * 3) << tracks;
  }
}

// Every cut-short copy of a real song fails with one of the reader's
// messages and writes nothing past its block (the sanitizers watch the reads).
TEST(Convert, EveryTruncationFailsCleanly) {
  const Bytes midi = demo::midiFiles()[2].bytes;  // four tracks, sysex, prefix
  for (size_t n = 0; n < midi.size(); ++n) {
    const Bytes cut(midi.begin(), midi.begin() + std::ptrdiff_t(n));
    std::string failure;
    convert(cut, &failure);
    EXPECT_TRUE(failure == "MIDI file is corrupt" || failure == "Not a recognized MIDI file format")
        << n << ": " << failure;
  }
}
