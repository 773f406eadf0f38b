/*
 * Tests the ESEQ-to-MIDI conversion from the bytes it writes rather than from its internals. Songs
 * are built by putting a record stream behind the header from eseq::newSongHeader, with a chosen
 * tempo code and title. They are then converted into a block, a growing vector or a caller's sink.
 * The output is compared byte for byte against hand-made MIDI, or between the three ways of
 * converting. Further tables cover refused files, tempo clamping, track names, output sizes that
 * never overflow, and the name given to the output file.
 */
#include "convert.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "collecting_sink.h"
#include "demo_songs.h"
#include "eseq.h"

using Bytes = std::vector<uint8_t>;
using decodora::ConvertStatus;

namespace {

// Appends with push_back: GCC 12 at -O3 warns falsely on vector::insert.
void append(Bytes& to, const Bytes& more) {
  // Copies byte by byte, so `to` may grow several times on a long append.
  for (uint8_t b : more) to.push_back(b);
}

// The title is copied from offset 0x57 of the header and may be shorter than the title field. An
// empty stream gives a header-only file, which the converter refuses as corrupt.
Bytes song(const Bytes& stream, uint8_t tempoCode = 0x58, const Bytes& title = {}) {
  auto h = eseq::newSongHeader();
  eseq::EseqHeader(h.data()).setTempoCode(tempoCode);
  std::copy(title.begin(), title.end(), h.begin() + 0x57);
  Bytes f(h.begin(), h.end());
  append(f, stream);
  return f;
}

// The block is zero-filled to exactly blockSize so the converter sees that many bytes and no more.
// On any status but Ok the output is emptied, so callers can compare a failed result with an empty
// vector.
decodora::ConvertResult convert(const Bytes& file, Bytes& out, size_t blockSize) {
  out.assign(blockSize, 0);
  auto r = decodora::convertEseqToMidi(file, out);
  out.resize(r.ok() ? r.size : 0);
  return r;
}

// Twice the input is the block size that demo songs are shown to fit. Streams that grow faster
// fail this check with OutputFull.
Bytes convertOk(const Bytes& file) {
  Bytes out;
  auto r = convert(file, out, 2 * file.size());
  EXPECT_EQ(r.status, ConvertStatus::Ok);
  return out;
}

// The track events after the opening tempo (and the name, when the song
// has a title) of a song at tempoCode 0x58 without a title.
Bytes streamEvents(const Bytes& midi) {
  // 14 bytes of MThd chunk plus 4 of "MTrk" reach the track length at offset 18. Its 4 bytes end
  // at 22, and the 7-byte opening tempo event (delta 0, FF 51 03, three tempo bytes) ends at 29.
  constexpr size_t kAfterTempo = 18 + 4 + 7;
  return midi.size() < kAfterTempo ? Bytes{} : Bytes(midi.begin() + kAfterTempo, midi.end());
}

}  // namespace

TEST(Convert, WholeOutputLayout) {
  // A 32-byte title of spaces with "WALTZ" at its start, so the trailing spaces must be trimmed
  // from the track name.
  Bytes title(32, ' ');
  std::memcpy(title.data(), "WALTZ", 5);
  const Bytes midi = convertOk(
      song({0xF1, 0x00, 0x90, 0x3C, 0x40, 0xF3, 0x60, 0x80, 0x3C, 0x40, 0xF2}, 0x58, title));
  // The 0x1C track length counts the tempo event (7), the name (9), both notes (4 + 4) and end of
  // track (4). The F1 00 lead-in and the F3 60 wait leave only the 0x60 delta.
  const Bytes expected = {
      'M',  'T',  'h',  'd',  0x00, 0x00, 0x00, 0x06,       // header chunk, length 6
      0x00, 0x00, 0x00, 0x01, 0x01, 0x80,                   // format 0, one track, 384 per quarter
      'M',  'T',  'r',  'k',  0x00, 0x00, 0x00, 0x1C,       // track chunk, 28 bytes
      0x00, 0xFF, 0x51, 0x03, 0x07, 0xD3, 0x34,             // opening tempo 512,820 (117 BPM)
      0x00, 0xFF, 0x03, 0x05, 'W',  'A',  'L',  'T',  'Z',  // track name
      0x00, 0x90, 0x3C, 0x40,                               // note on
      0x60, 0x80, 0x3C, 0x40,                               // note off 96 ticks later
      0x00, 0xFF, 0x2F, 0x00,                               // end of track
  };
  EXPECT_EQ(midi, expected);
}

// Every stream uses tempo code 0x58 and no title. The first 29 output bytes are therefore the same
// in each case, and streamEvents can cut them off at a fixed offset.
TEST(Convert, StreamRecordsTable) {
  struct Case {
    const char* what;
    Bytes stream;
    Bytes events;  // after the opening tempo
  };
  // The wait sums come from two 7-bit bytes, low then high. F4 7F 7F is 127 + 128 * 127 = 16,383;
  // two of them plus F3 FF (255) make 33,021, written as the variable-length 82 81 7D (2 * 16384 +
  // 128 + 125). In the masked case F4 FF 80 keeps only 0x7F of the low byte: 127 + 128 * 128 =
  // 16,511 = 81 80 7F.
  const Case cases[] = {
      {"lead-in dropped, running status",
       {0xF1, 0x00, 0xF4, 0x6C, 0x05, 0x90, 0x3C, 0x40, 0xF3, 0x60, 0x90, 0x3C, 0x00, 0xF2},
       {0x00, 0x90, 0x3C, 0x40, 0x60, 0x3C, 0x00, 0x00, 0xFF, 0x2F, 0x00}},
      {"prefix breaks running status",
       {0x90, 0x3C, 0x40, 0xFF, 0x03, 0x90, 0x3E, 0x40, 0xF2},
       {0x00, 0x90, 0x3C, 0x40, 0x00, 0xFF, 0x20, 0x01, 0x03, 0x00, 0x90, 0x3E, 0x40, 0x00, 0xFF,
        0x2F, 0x00}},
      {"tempo ratio 1000 restores the header tempo",
       {0xFB, 0x68, 0x07, 0xF2},  // 0x68 + 128 * 7 = 1000
       {0x00, 0xFF, 0x51, 0x03, 0x07, 0xD3, 0x34, 0x00, 0xFF, 0x2F, 0x00}},
      {"tempo ratio 500 breaks running status",
       {0x90, 0x3C, 0x40, 0xFB, 0x74, 0x03, 0x90, 0x3C, 0x00, 0xF2},  // 0x74 + 384 = 500
       {0x00, 0x90, 0x3C, 0x40, 0x00, 0xFF, 0x51, 0x03, 0x0F, 0xA6, 0x69, 0x00, 0x90, 0x3C, 0x00,
        0x00, 0xFF, 0x2F, 0x00}},
      {"sysex cut by a wait",
       {0xF0, 0x41, 0x10, 0xF3, 0x05, 0x42, 0xF7, 0xF2},
       {0x00, 0xF0, 0x02, 0x41, 0x10, 0x05, 0xF7, 0x02, 0x42, 0xF7, 0x00, 0xFF, 0x2F, 0x00}},
      {"waits right after F0 and after a wait",
       {0xF0, 0xF3, 0x05, 0xF3, 0x05, 0x42, 0xF7, 0xF2},
       {0x00, 0xF0, 0x00, 0x05, 0xF7, 0x00, 0x05, 0xF7, 0x02, 0x42, 0xF7, 0x00, 0xFF, 0x2F, 0x00}},
      {"sysex with a LongWait whose data looks like F7",
       {0xF0, 0x41, 0xF4, 0xF7, 0x00, 0xF7, 0xF2},  // 0x77 ticks; then a packet of F7 alone
       {0x00, 0xF0, 0x01, 0x41, 0x77, 0xF7, 0x01, 0xF7, 0x00, 0xFF, 0x2F, 0x00}},
      {"sysex whole, then running status starts again",
       {0x90, 0x3C, 0x40, 0xF0, 0x7E, 0x7F, 0xF7, 0x90, 0x3C, 0x00, 0xF2},
       {0x00, 0x90, 0x3C, 0x40, 0x00, 0xF0, 0x03, 0x7E, 0x7F, 0xF7, 0x00, 0x90, 0x3C, 0x00, 0x00,
        0xFF, 0x2F, 0x00}},
      {"two LongWaits and a ShortWait give 33,021",
       {0x90, 0x3C, 0x40, 0xF4, 0x7F, 0x7F, 0xF4, 0x7F, 0x7F, 0xF3, 0xFF, 0x80, 0x3C, 0x40, 0xF2},
       {0x00, 0x90, 0x3C, 0x40, 0x82, 0x81, 0x7D, 0x80, 0x3C, 0x40, 0x00, 0xFF, 0x2F, 0x00}},
      {"LongWait low byte masked, high byte whole",
       {0x90, 0x3C, 0x40, 0xF4, 0xFF, 0x80, 0x80, 0x3C, 0x40, 0xF2},  // 127 + 128 * 128
       {0x00, 0x90, 0x3C, 0x40, 0x81, 0x80, 0x7F, 0x80, 0x3C, 0x40, 0x00, 0xFF, 0x2F, 0x00}},
      {"stray bytes, F5 and FC leave no trace",
       {0x90, 0x3C, 0x40, 0x12, 0x34, 0xF5, 0x01, 0x02, 0xFC, 0x05, 0xF3, 0x10, 0x90, 0x3C, 0x00,
        0xF2},
       {0x00, 0x90, 0x3C, 0x40, 0x10, 0x3C, 0x00, 0x00, 0xFF, 0x2F, 0x00}},
      {"every channel message kind copied",
       {0xB0, 0x40, 0x7F, 0xC0, 0x05, 0xD0, 0x10, 0xE0, 0x00, 0x40, 0xA1, 0x3C, 0x10, 0xA1, 0x3D,
        0x11, 0xF2},
       {0x00, 0xB0, 0x40, 0x7F, 0x00, 0xC0, 0x05, 0x00, 0xD0, 0x10, 0x00, 0xE0, 0x00,
        0x40, 0x00, 0xA1, 0x3C, 0x10, 0x00, 0x3D, 0x11, 0x00, 0xFF, 0x2F, 0x00}},
      {"only a start and an end mark", {0xF1, 0x00, 0xF2}, {0x00, 0xFF, 0x2F, 0x00}},
      {"tail before the end mark is kept",
       {0x90, 0x3C, 0x40, 0xF4, 0x5A, 0x0B, 0xF2},  // 1,498 ticks = 8B 5A
       {0x00, 0x90, 0x3C, 0x40, 0x8B, 0x5A, 0xFF, 0x2F, 0x00}},
      {"bytes after the end mark are not read", {0xF2, 0x90, 0x3C}, {0x00, 0xFF, 0x2F, 0x00}},
  };
  // Each case also checks the MTrk length, so events that were written but not counted, or counted
  // but not written, show here.
  for (const auto& c : cases) {
    const Bytes midi = convertOk(song(c.stream));
    EXPECT_EQ(streamEvents(midi), c.events) << c.what;
    // The track length covers everything after its own field.
    ASSERT_GE(midi.size(), 22u);
    // The big-endian length at offset 18 must equal everything from offset 22 to the end.
    EXPECT_EQ(bytes::readU32BE(&midi[18]), midi.size() - 22) << c.what;
  }
}

// The stream is only the end mark. The tempo event therefore sits alone at offsets 22 to 29, and
// only its three bytes vary with the code.
TEST(Convert, OpeningTempoTable) {
  struct Case {
    uint8_t tempoCode;
    Bytes tempo;
  };
  const Case cases[] = {
      {0x00, {0x1F, 0x91, 0xE5}},  // 29 BPM: 2,068,965
      {0x58, {0x07, 0xD3, 0x34}},  // 117 BPM: 512,820
      {0xFF, {0x03, 0x39, 0x43}},  // 284 BPM: 211,267
  };
  for (const auto& c : cases) {
    const Bytes midi = convertOk(song({0xF2}, c.tempoCode));
    EXPECT_EQ(Bytes(midi.begin() + 22, midi.begin() + 29),
              (Bytes{0x00, 0xFF, 0x51, 0x03, c.tempo[0], c.tempo[1], c.tempo[2]}))
        << int(c.tempoCode);
  }
}

// A ratio of 0, or one that would need more than 24 bits, gives the slowest
// tempo MIDI can hold instead of a wrapped, much faster one.
TEST(Convert, TempoRatioClampedToSlowestTempo) {
  struct Case {
    uint32_t v;
    uint8_t tempoCode;
    uint32_t tempo;
  };
  // A ratio of 1000 keeps the header tempo (512,820 at 0x58). 500 about doubles it. At code 0x58,
  // 31 still fits in 24 bits while 30 would need 512,820 * 1000 / 30 = 17,094,000 > 0xFFFFFF and
  // is clamped, as are 1 and 0.
  const Case cases[] = {
      {1000, 0x58, 512820}, {500, 0x58, 1025641},  {31, 0x58, 16542597},
      {30, 0x58, 0xFFFFFF}, {124, 0x00, 16685205}, {123, 0x00, 0xFFFFFF},
      {1, 0x00, 0xFFFFFF},  {0, 0x58, 0xFFFFFF},   {32767, 0xFF, 6447},
  };
  // The ratio is checked both through ratioTempo directly and as an FB record in a stream. The
  // record's two bytes are v's low 7 bits, then v >> 7.
  for (const auto& c : cases) {
    EXPECT_EQ(decodora::ratioTempo(c.v, c.tempoCode), c.tempo) << c.v;
    // With no title, the record's tempo event follows the opening one, at offsets 29 to 36.
    const Bytes midi =
        convertOk(song({0xFB, uint8_t(c.v & 0x7F), uint8_t(c.v >> 7), 0xF2}, c.tempoCode));
    EXPECT_EQ(Bytes(midi.begin() + 29, midi.begin() + 36),
              (Bytes{0x00, 0xFF, 0x51, 0x03, uint8_t(c.tempo >> 16), uint8_t(c.tempo >> 8),
                     uint8_t(c.tempo)}))
        << c.v;
  }
}

TEST(Convert, TrackNameFromTitle) {
  auto text = [](const char* s, size_t n) { return Bytes(s, s + n); };
  // Pads with the given byte up to the 32-byte title size. Strings already 32 long are left as
  // they are.
  auto padded = [](std::string s, uint8_t pad) {
    Bytes b(s.begin(), s.end());
    while (b.size() < 32) b.push_back(pad);
    return b;
  };
  struct Case {
    const char* what;
    Bytes title;
    Bytes nameEvent;  // empty: no FF 03 event
  };
  // A title of only spaces or zeros gives no name event at all. The second-line case keeps its 16
  // leading spaces, so only trailing padding is cut: 17 bytes.
  const Case cases[] = {
      {"all spaces", Bytes(32, 0x20), {}},
      {"all zero bytes", Bytes(32, 0x00), {}},
      {"WALTZ and 27 spaces",
       padded("WALTZ", ' '),
       {0x00, 0xFF, 0x03, 0x05, 'W', 'A', 'L', 'T', 'Z'}},
      {"zero bytes inside become spaces, trailing ones go",
       text("AB\0CD\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 32),
       {0x00, 0xFF, 0x03, 0x05, 'A', 'B', ' ', 'C', 'D'}},
      {"text on the second line only",
       text("                X\0              ", 32),
       {0x00, 0xFF, 0x03, 17,  ' ', ' ', ' ', ' ', ' ', ' ', ' ',
        ' ',  ' ',  ' ',  ' ', ' ', ' ', ' ', ' ', ' ', 'X'}},
  };
  for (const auto& c : cases) {
    // Guards the table: song() copies the title into the header whole, so a wrong length would
    // shift or overrun it.
    ASSERT_EQ(c.title.size(), 32u);
    const Bytes midi = convertOk(song({0xF2}, 0x58, c.title));
    Bytes expected = c.nameEvent;
    append(expected, {0x00, 0xFF, 0x2F, 0x00});
    // Only the name (if any) and the end of track may follow the opening tempo, since the stream
    // holds just F2.
    EXPECT_EQ(Bytes(midi.begin() + 29, midi.end()), expected) << c.what;
  }
  // A full 32-byte title is written whole.
  const Bytes full = padded("ABCDEFGHIJKLMNOPQRSTUVWXYZ012345", ' ');
  const Bytes midi = convertOk(song({0xF2}, 0x58, full));
  // Offset 32 is the name length, after delta 0 at 29 and FF 03 at 30 and 31. A length of 32 shows
  // that nothing was trimmed from a title with no trailing padding.
  EXPECT_EQ(midi[32], 32);
  EXPECT_EQ(Bytes(midi.begin() + 33, midi.begin() + 65), full);
}

TEST(Convert, RefusedFilesTable) {
  // Cutting a header-only song to 118 bytes tests a header cut short. A header-only song of full
  // length tests a missing stream. Both are expected as Corrupt, not NotEseq.
  Bytes shortSong = song({});
  shortSong.resize(118);
  Bytes playList = song({0xF2});
  // "PIANODIR" at offset 7 marks a play-list index; the converter refuses it as NotEseq even
  // though the rest is a valid song.
  std::memcpy(&playList[7], "PIANODIR", 8);
  struct Case {
    const char* what;
    Bytes file;
    ConvertStatus status;
  };
  // Each stream case stops or breaks a record partway through: the end of the file inside a
  // record, or a status byte where a data byte must be.
  const Case cases[] = {
      {"empty file", {}, ConvertStatus::NotEseq},
      {"play-list index", playList, ConvertStatus::NotEseq},
      {"118 bytes of header", shortSong, ConvertStatus::Corrupt},
      {"header only", song({}), ConvertStatus::Corrupt},
      {"no end mark", song({0xF1, 0x00, 0x90, 0x3C, 0x40}), ConvertStatus::Corrupt},
      {"channel message cut by the end", song({0x90, 0x3C}), ConvertStatus::Corrupt},
      {"note data byte 0x80", song({0x90, 0x3C, 0x80, 0xF2}), ConvertStatus::Corrupt},
      {"program change data is a status", song({0xC0, 0xF2}), ConvertStatus::Corrupt},
      {"prefix data byte 0x80", song({0xFF, 0x80, 0xF2}), ConvertStatus::Corrupt},
      {"prefix at the end", song({0xFF}), ConvertStatus::Corrupt},
      {"sysex without F7", song({0xF0, 0x41, 0xF2}), ConvertStatus::Corrupt},
      {"wait inside sysex cut by the end", song({0xF0, 0x41, 0xF4, 0x01}), ConvertStatus::Corrupt},
      {"LongWait cut by the end", song({0xF4, 0x01}), ConvertStatus::Corrupt},
      {"TempoRatio cut by the end", song({0xFB, 0x68}), ConvertStatus::Corrupt},
  };
  for (const auto& c : cases) {
    Bytes out;
    // Exact-size vectors: a read past the end shows under AddressSanitizer.
    auto r = convert(c.file, out, 4096);
    EXPECT_EQ(r.status, c.status) << c.what;
  }
  // The messages are checked here because the command line and the player both print them.
  EXPECT_STREQ((decodora::ConvertResult{ConvertStatus::NotEseq, 0}).message(),
               "Not a recognized ESEQ file format");
  EXPECT_STREQ((decodora::ConvertResult{ConvertStatus::Corrupt, 0}).message(),
               "ESEQ file is corrupt");
}

TEST(Convert, FirstByteOfFileIsNotTested) {
  // Zeroing byte 0 still converts as normal, so byte 0 is not part of the format check.
  Bytes f = song({0xF2});
  f[0] = 0x00;
  EXPECT_EQ(streamEvents(convertOk(f)), (Bytes{0x00, 0xFF, 0x2F, 0x00}));
}

// Every block one byte too small for the result is reported full, and the
// bytes behind the block stay untouched.
TEST(Convert, NeverWritesPastTheBlock) {
  Bytes title(32, ' ');
  title[0] = 'T';
  // The stream mixes every record kind that writes output: notes, a sysex cut by a wait, a tempo
  // ratio, a prefix and a long wait. A too-small block can therefore run out inside any of them.
  const Bytes file = song({0xF1, 0x00, 0x90, 0x3C, 0x40, 0xF0, 0x41, 0xF3, 0x05, 0x42, 0xF7, 0xFB,
                           0x68, 0x07, 0xFF, 0x01, 0xF4, 0x7F, 0x7F, 0x80, 0x3C, 0x40, 0xF2},
                          0x58, title);
  const Bytes full = convertOk(file);
  // Each size from 0 up to one byte short must fail. The 16 guard bytes of 0xAA behind the visible
  // span must survive, showing that no write reaches past the span.
  for (size_t size = 0; size < full.size(); ++size) {
    Bytes block(size + 16, 0xAA);
    auto r = decodora::convertEseqToMidi(file, std::span<uint8_t>(block.data(), size));
    EXPECT_EQ(r.status, ConvertStatus::OutputFull) << size;
    EXPECT_TRUE(std::all_of(block.begin() + size, block.end(), [](uint8_t b) { return b == 0xAA; }))
        << size;
  }
  // A block of exactly the needed size succeeds and gives the same bytes as the larger block used
  // by convertOk.
  Bytes exact(full.size());
  auto r = decodora::convertEseqToMidi(file, exact);
  EXPECT_EQ(r.status, ConvertStatus::Ok);
  EXPECT_EQ(exact, full);
}

// Streams of PrefixRecords grow by 5/2, past a block of twice the input;
// the worst-case block holds them.
TEST(Convert, PathologicalGrowthFitsTheWorstCaseBlock) {
  struct Case {
    const char* what;
    Bytes unit;
  };
  // The units are the records whose output outgrows their input. A prefix FF 00 becomes the five
  // bytes 00 FF 20 01 00, for a growth of 5/2.
  const Case cases[] = {
      {"prefix records", {0xFF, 0x00}},
      {"tempo ratios", {0xFB, 0x68, 0x07}},
      {"empty sysex", {0xF0, 0xF7}},
      {"prefix and long wait", {0xFF, 0x00, 0xF4, 0x7F, 0x7F}},
  };
  for (const auto& c : cases) {
    Bytes stream;
    // 4,000 repeats make the growth far larger than any fixed slack in the header.
    for (int i = 0; i < 4000; ++i) append(stream, c.unit);
    stream.push_back(0xF2);
    const Bytes file = song(stream);
    Bytes out;
    auto r = convert(file, out, decodora::worstCaseOutputSize(file.size()));
    EXPECT_EQ(r.status, ConvertStatus::Ok) << c.what;
    // The prefix case alone shows that twice the input is not enough, which is why a worst-case
    // size exists.
    if (std::string(c.what) == "prefix records") {
      EXPECT_EQ(convert(file, out, 2 * file.size()).status, ConvertStatus::OutputFull);
    }
  }
}

// The vector form tries twice the input first and grows once when that is
// too small; the result is the same as in a block of the worst-case size.
TEST(Convert, IntoVector) {
  Bytes prefixes;
  // 400 prefixes are enough to overflow the first block (the check after the loop makes sure of
  // this). The vector must therefore take its second, larger attempt.
  for (int i = 0; i < 400; ++i) append(prefixes, {0xFF, 0x00});
  prefixes.push_back(0xF2);
  struct Case {
    const char* what;
    Bytes file;
    ConvertStatus status;
  };
  const Case cases[] = {
      {"fits the first block", song({0xF1, 0x00, 0x90, 0x3C, 0x40, 0xF3, 0x60, 0xF2}),
       ConvertStatus::Ok},
      {"needs the second block", song(prefixes), ConvertStatus::Ok},
      {"corrupt", song({0x90, 0x3C, 0x80, 0xF2}), ConvertStatus::Corrupt},
      {"not a song", {}, ConvertStatus::NotEseq},
  };
  for (const auto& c : cases) {
    // The vector starts with junk that must be replaced, or emptied on failure. convert() yields
    // an empty expected vector for Corrupt and NotEseq.
    Bytes out = {1, 2, 3};
    auto r = decodora::convertToVector(c.file, out);
    EXPECT_EQ(r.status, c.status) << c.what;
    Bytes expected;
    convert(c.file, expected, decodora::worstCaseOutputSize(c.file.size()));
    EXPECT_EQ(out, expected) << c.what;
    EXPECT_EQ(out.size(), r.size) << c.what;
  }
  Bytes small;
  // Confirms that the "needs the second block" case truly overflows firstOutputSize, so the table
  // does test the growth path.
  ASSERT_EQ(convert(song(prefixes), small, decodora::firstOutputSize(song(prefixes).size())).status,
            ConvertStatus::OutputFull);
}

TEST(Convert, DemoSongsFitTwiceTheirSize) {
  const auto songs = demo::eseqSongs();
  ASSERT_FALSE(songs.empty());
  for (const auto& s : songs) {
    Bytes out;
    EXPECT_EQ(convert(s.bytes, out, 2 * s.bytes.size()).status, ConvertStatus::Ok) << s.name;
  }
  // A generated song of at least 1 MiB, to show the factor of two holds on a large, varied stream
  // as well as on the small demos.
  const Bytes big = demo::largeEseqSong(1 << 20);
  Bytes out;
  EXPECT_EQ(convert(big, out, 2 * big.size()).status, ConvertStatus::Ok);
}

// Converted through a sink, in buffers from the smallest allowed up, a
// song gives the bytes it gives in one block: with the track length
// written in the buffer (a short song), through the sink, or across both,
// and a system exclusive message larger than the buffer.
TEST(Convert, ThroughASinkInAnyBuffer) {
  Bytes longSysEx = {0xF0};
  // 300 data bytes, more than the largest 64- to 100-byte buffers, so the sysex must be passed to
  // the sink across several flushes.
  for (int i = 0; i < 300; ++i) longSysEx.push_back(uint8_t(i & 0x7F));
  append(longSysEx, {0xF3, 0x10, 0x01, 0xF7, 0x90, 0x3C, 0x40, 0xF2});
  std::vector<Bytes> files = {song({0x90, 0x3C, 0x40, 0xF2}), song(longSysEx),
                              demo::largeEseqSong(20000)};
  for (const auto& s : demo::eseqSongs()) files.push_back(s.bytes);
  for (const Bytes& file : files) {
    const Bytes whole = convertOk(file);
    // 64 is the smallest buffer the sink form accepts. 65 and 100 put flush points at odd offsets,
    // and 4096 holds a short song whole, track length included.
    for (size_t size : {64, 65, 100, 4096}) {
      bytes::CollectingSink sink;
      Bytes buffer(size);
      const auto r = decodora::convertEseqToMidi(file, buffer, &sink);
      ASSERT_EQ(r.status, ConvertStatus::Ok) << size;
      EXPECT_EQ(r.size, whole.size()) << size;
      // The sink must end up with the whole file, including a track length that may have been
      // written before its value was known.
      EXPECT_EQ(sink.got, whole) << file.size() << " bytes in a buffer of " << size;
    }
  }
}

// A refusal anywhere, the last write included, fails the conversion; a
// corrupt song is still told as corrupt.
TEST(Convert, ASinkThatRefusesFailsTheConversion) {
  const Bytes file = demo::largeEseqSong(2000);
  // refuseFrom rises until it exceeds the number of writes a full conversion needs. Every lower
  // value must end in OutputFull, including one that refuses only the final write.
  for (size_t refuseFrom = 1;; ++refuseFrom) {
    bytes::CollectingSink sink;
    sink.refuseFrom = refuseFrom;
    Bytes buffer(256);
    const auto r = decodora::convertEseqToMidi(file, buffer, &sink);
    // The sink recorded fewer writes than the index to refuse, so nothing was refused and the
    // conversion must succeed. More than two writes must have happened, otherwise the loop tested
    // too few refusal points.
    if (sink.writes < refuseFrom) {
      EXPECT_EQ(r.status, ConvertStatus::Ok);
      EXPECT_GT(refuseFrom, 2u);
      break;
    }
    EXPECT_EQ(r.status, ConvertStatus::OutputFull) << refuseFrom;
  }
  bytes::CollectingSink sink;
  Bytes buffer(64);
  // A bad data byte with a sink attached is still reported as Corrupt, not as a sink failure.
  EXPECT_EQ(decodora::convertEseqToMidi(song({0x90, 0x3C, 0x80, 0xF2}), buffer, &sink).status,
            ConvertStatus::Corrupt);
}

TEST(OutputName, Table) {
  // Uppercases ASCII letters only. Its unary plus turns the captureless lambda into a function
  // pointer, so it and nullptr share a type in the conditional.
  auto ascii = [](std::string& s) {
    for (char& c : s)
      if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  };
  struct Case {
    const char* path;
    const char* separators;
    bool upper;
    const char* out;
  };
  // The extension is cut only at a dot inside the last path part, found by the separator set.
  // ".MID" is added uppercase even when no case function is given. A trailing dot or a name with
  // no dot still gets ".MID".
  const Case cases[] = {
      {"C:\\Songs\\waltz.fil", "\\/:", true, "C:\\SONGS\\WALTZ.MID"},
      {"C:\\Songs\\waltz", "\\/:", true, "C:\\SONGS\\WALTZ.MID"},
      {"C:\\Songs\\waltz.", "\\/:", true, "C:\\SONGS\\WALTZ.MID"},
      {"C:\\My.Songs\\waltz", "\\/:", true, "C:\\MY.SONGS\\WALTZ.MID"},
      {"C:\\Songs\\waltz.old.esq", "\\/:", true, "C:\\SONGS\\WALTZ.OLD.MID"},
      {"A:waltz.fil", "\\/:", true, "A:WALTZ.MID"},
      {"waltz.fil", "\\/:", true, "WALTZ.MID"},
      {"/home/ann/my.songs/waltz.fil", "/", false, "/home/ann/my.songs/waltz.MID"},
      {"/home/ann/my.songs/waltz", "/", false, "/home/ann/my.songs/waltz.MID"},
      // A name that is all extension keeps its empty base.
      {"songs/.fil", "/", false, "songs/.MID"},
      {".fil", "/", true, ".MID"},
      {"C:\\Songs\\.fil", "\\/:", true, "C:\\SONGS\\.MID"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(decodora::makeOutputName(c.path, c.separators, c.upper ? +ascii : nullptr), c.out)
        << c.path;
}
