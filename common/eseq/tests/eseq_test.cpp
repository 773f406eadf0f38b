/*
 * Tests for the song-file helpers. classify sorts a block by the eight signature bytes at offset
 * 7. The header views read and write named fields over a raw header, and the new-song template is
 * checked byte by byte. Waits are encoded into F3/F4 records and decoded back. The record walker
 * steps through the stream after the header and reports how it stopped, and a table shows how each
 * of four rule sets treats the same awkward streams. The helpers build a file from a fresh song
 * header plus a stream, and turn a walk into comparable values or text.
 */
#include "eseq.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

namespace {

// Builds a header-sized block of zeros with the mark at byte 0 and eight signature bytes copied to
// offset 7, so sig must have at least 8 readable bytes.
Bytes withSignature(const char* sig, uint8_t mark = 0xFE) {
  Bytes f(eseq::kHeaderSize, 0);
  f[0] = mark;
  std::memcpy(&f[7], sig, 8);
  return f;
}

}  // namespace

// The mark byte plays no part: 0x00 and 0xFE both give Song. Only the signature decides, and any
// other signature gives NotEseq.
TEST(Classify, BySignatureAlone) {
  EXPECT_EQ(eseq::classify(withSignature("COM-ESEQ")), eseq::FileKind::Song);
  EXPECT_EQ(eseq::classify(withSignature("COM-ESEQ", 0x00)), eseq::FileKind::Song);
  EXPECT_EQ(eseq::classify(withSignature("PIANODIR")), eseq::FileKind::PlayList);
  EXPECT_EQ(eseq::classify(withSignature("COM-ESEX")), eseq::FileKind::NotEseq);
  // These 14 bytes stop one byte before the signature's end at offset 15, so classify gives
  // NotEseq.
  Bytes shortFile = {0xFE, 0, 0, 0, 0, 0, 0, 'C', 'O', 'M', '-', 'E', 'S', 'E'};  // one byte short
  EXPECT_EQ(eseq::classify(shortFile), eseq::FileKind::NotEseq);
  EXPECT_EQ(eseq::classify({}), eseq::FileKind::NotEseq);
}

TEST(Header, FieldsByName) {
  auto h = eseq::newSongHeader();
  eseq::EseqHeader hdr(h.data());
  hdr.setFileLength(0x01020304);
  hdr.setEventLength(0x0A0B0C0D);
  hdr.setSongTicks(2621);
  hdr.setTailOffset(0x0088);
  hdr.setSongType(eseq::Ensemble);
  hdr.setWriteProtected(false);
  std::memcpy(hdr.fileName().data(), "WALTZ   ", 8);

  // Little-endian everywhere but tailOffset, which is big-endian.
  EXPECT_EQ(h[0x03], 0x04);
  // fileLength 0x01020304 sits at 0x03..0x06 with its low byte first: 0x04 at 0x03 and 0x01 at
  // 0x06.
  EXPECT_EQ(h[0x06], 0x01);
  // The low byte 0x0D of eventLength is at 0x1F.
  EXPECT_EQ(h[0x1F], 0x0D);
  // songTicks 2621 is 0x0A3D: 0x3D at 0x37, and 0x0A at 0x38.
  EXPECT_EQ(h[0x37], 0x3D);
  EXPECT_EQ(h[0x38], 0x0A);
  // tailOffset 0x0088 is stored high byte first: 0x00 at 0x41, 0x88 at 0x42.
  EXPECT_EQ(h[0x41], 0x00);
  EXPECT_EQ(h[0x42], 0x88);
  // Ensemble is stored as 2 at 0x50, and a false write-protect leaves 0x4F at zero.
  EXPECT_EQ(h[0x50], 2);
  EXPECT_EQ(h[0x4F], 0x00);
  // The name written through fileName() lands at 0x27, and the template's "FIL" stays right after
  // it.
  EXPECT_EQ(std::memcmp(&h[0x27], "WALTZ   FIL", 11), 0);

  eseq::ConstEseqHeader r(h.data());
  EXPECT_EQ(r.fileLength(), 0x01020304u);
  EXPECT_EQ(r.eventLength(), 0x0A0B0C0Du);
  EXPECT_EQ(r.songTicks(), 2621u);
  EXPECT_EQ(r.tailOffset(), 0x88);
  // No tempo was set, so this is the template's code 0x58.
  EXPECT_EQ(r.tempoCode(), 0x58);
  // The song entry is the header's 80 bytes from 0x27, at the same fields.
  eseq::ConstSongEntry e(h.data() + eseq::kSongEntryOffset);
  EXPECT_EQ(e.songTicks(), 2621u);
  EXPECT_EQ(e.raw().data(), h.data() + 0x27);
  EXPECT_EQ(e.titleLine2().data(), h.data() + 0x67);
}

TEST(Header, NewSongTemplate) {
  auto h = eseq::newSongHeader();
  // clang-format off
  const Bytes expected = {
      0xFE, 0x00, 0x00, 0, 0, 0, 0, 'C', 'O', 'M', '-', 'E', 'S', 'E', 'Q',  // 0x00
      0, 0, 0, 0, 0, 0, 0, 0,                                               // 0x0F comment
      0x80, 0x00, 0x40, 0x00, 0x50, 0x00, 0x00, 0x00,                       // 0x17
      0, 0, 0, 0, 0x01, 0x58, 0x00, 0x00,                                   // 0x1F
      ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', 'F', 'I', 'L', 0x00,          // 0x27
      0x58, 0x04, 0x04, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,                 // 0x33
      0, 0, 0x00, 0x77, 0x00, 0x00, 0x10, 0x7F, 0x00, 0x00, 0x41, 0x01, 0x00, 0x00,  // 0x41
      0x80, 0x00, 0, 0, 0, 0, 0, 0,                                         // 0x4F
  };
  // clang-format on
  ASSERT_EQ(expected.size(), 0x57u);
  // Bytes 0 to 0x56 of a new song header are fixed.
  EXPECT_EQ(Bytes(h.begin(), h.begin() + 0x57), expected);
  // The 32 bytes from 0x57 to 0x76 are spaces. titleLine2 starts halfway through them, at 0x67.
  for (size_t i = 0x57; i < 0x77; ++i) EXPECT_EQ(h[i], ' ') << i;
}

TEST(Header, TempoCodeRangeAndEmptyTitles) {
  struct Case {
    uint8_t code;
    unsigned bpm;
  };
  // The stored code is beats per minute less 29, so 0x58 (88) is 117, and the full byte range
  // covers 29 to 284.
  for (Case c : {Case{0, 29}, Case{0x58, 117}, Case{255, 284}}) {
    auto h = eseq::newSongHeader();
    eseq::EseqHeader(h.data()).setTempoCode(c.code);
    EXPECT_EQ(eseq::ConstEseqHeader(h.data()).tempoCode() + 29u, c.bpm);
  }
  // A title of all spaces or all zeros counts as none. A single other byte, even the last of the
  // 32, makes one.
  std::array<uint8_t, 32> t;
  t.fill(' ');
  EXPECT_FALSE(eseq::hasTitle(t));
  t.fill(0);
  EXPECT_FALSE(eseq::hasTitle(t));
  t[31] = 'A';
  EXPECT_TRUE(eseq::hasTitle(t));
}

TEST(Waits, EncodeTable) {
  struct Case {
    uint32_t ticks;
    Bytes bytes;
  };
  // A wait of 1 to 127 ticks is one F3 record. Up to 16383 ticks it is one F4 record with the low
  // 7 bits, then the high 7 bits: 748 = 5·128 + 108 gives 6C 05. Longer waits take whole
  // 16383-tick records first. For 40000, two full records leave 7234 = 56·128 + 66, giving 42 38.
  // A wait of 0 gives no bytes.
  const Case cases[] = {
      {0, {}},
      {1, {0xF3, 0x01}},
      {127, {0xF3, 0x7F}},
      {128, {0xF4, 0x00, 0x01}},
      {748, {0xF4, 0x6C, 0x05}},
      {16383, {0xF4, 0x7F, 0x7F}},
      {16384, {0xF4, 0x7F, 0x7F, 0xF3, 0x01}},
      {32766, {0xF4, 0x7F, 0x7F, 0xF4, 0x7F, 0x7F}},
      {40000, {0xF4, 0x7F, 0x7F, 0xF4, 0x7F, 0x7F, 0xF4, 0x42, 0x38}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(eseq::encodeWait(c.ticks), c.bytes) << c.ticks;
    // Decoding the records gives the ticks back.
    uint32_t sum = 0;
    // An F3 record is 2 bytes long and an F4 record is 3, so this loop steps record by record.
    for (size_t i = 0; i < c.bytes.size(); i += c.bytes[i] == 0xF3 ? 2 : 3)
      sum += eseq::decodeWait(c.bytes[i], &c.bytes[i + 1]);
    EXPECT_EQ(sum, c.ticks);
  }
}

// decodeWait masks only the F4 low byte to 7 bits. The F3 byte and the F4 high byte are taken
// whole: FF gives 255, and a high byte of 0x80 gives 0x80·128.
TEST(Waits, DecodeTakesHighByteWhole) {
  const uint8_t shortMax[] = {0xFF};
  EXPECT_EQ(eseq::decodeWait(0xF3, shortMax), 255u);
  const uint8_t lowHasBit7[] = {0xFF, 0x01};
  EXPECT_EQ(eseq::decodeWait(0xF4, lowHasBit7), 127u + 128u);
  const uint8_t highHasBit7[] = {0x00, 0x80};
  EXPECT_EQ(eseq::decodeWait(0xF4, highHasBit7), 128u * 0x80);
}

// A 4-byte block fits the first 3-byte F4 record of the 40000-tick wait, but not the second. The
// writer stays at 3 bytes and writes nothing more.
TEST(Waits, WriterRefusesPastItsBlock) {
  uint8_t block[4];
  bytes::ByteWriter w(block);
  eseq::encodeWait(40000, w);
  EXPECT_TRUE(w.overflowed());
  EXPECT_EQ(w.size(), 3u);
}

namespace {

// The header is the template copied unchanged, so its length fields do not describe the appended
// stream.
Bytes song(const Bytes& stream) {
  Bytes f(eseq::kHeaderSize + stream.size());
  auto h = eseq::newSongHeader();
  std::copy(h.begin(), h.end(), f.begin());
  std::copy(stream.begin(), stream.end(), f.begin() + eseq::kHeaderSize);
  return f;
}

// data is copied into its own vector because the Record r is reused for every call to next.
struct Seen {
  eseq::RecordKind kind;
  uint8_t status;
  Bytes data;
  uint32_t ticks;
  bool operator==(const Seen&) const = default;
};

// Collects records until next returns anything other than Record, and returns that last result as
// the way the walk ended.
std::pair<std::vector<Seen>, eseq::WalkResult> walk(const Bytes& file) {
  std::vector<Seen> seen;
  eseq::RecordWalker w(file);
  eseq::Record r;
  eseq::WalkResult res;
  while ((res = w.next(r)) == eseq::WalkResult::Record)
    seen.push_back({r.kind, r.status, Bytes(r.data.begin(), r.data.end()), r.ticks});
  return {seen, res};
}

}  // namespace

TEST(Walker, YieldsEveryRecordKind) {
  using K = eseq::RecordKind;
  // clang-format off
  auto [seen, res] = walk(song({0xF1, 0x00, 0xF4, 0x6C, 0x05, 0x90, 0x3C, 0x40, 0xC0, 0x05, 0x12,
                                0xFB, 0x68, 0x07, 0xFF, 0x03, 0xF5, 0xF3, 0x60,
                                0xF0, 0x41, 0xF4, 0x7F, 0xF7, 0x42, 0xF7, 0xF2, 0xAA}));
  // clang-format on
  EXPECT_EQ(res, eseq::WalkResult::End);
  // Only waits carry ticks: 748 for the F4 record and 0x60 for the F3 record. A stray byte is a
  // record of its own, with no data.
  const std::vector<Seen> expected = {
      {K::StartMark, 0xF1, {0x00}, 0},
      {K::LongWait, 0xF4, {0x6C, 0x05}, 748},
      {K::Channel, 0x90, {0x3C, 0x40}, 0},
      {K::Channel, 0xC0, {0x05}, 0},
      {K::Stray, 0x12, {}, 0},
      {K::TempoRatio, 0xFB, {0x68, 0x07}, 0},
      {K::Prefix, 0xFF, {0x03}, 0},
      {K::Undefined, 0xF5, {}, 0},
      {K::ShortWait, 0xF3, {0x60}, 0x60},
      // The F7 inside the LongWait's data does not end the message.
      {K::SysEx, 0xF0, {0x41, 0xF4, 0x7F, 0xF7, 0x42, 0xF7}, 0},
      {K::EndMark, 0xF2, {}, 0},
  };
  EXPECT_EQ(seen, expected);
}

// Truncated covers a stream that ends inside a record, one that ends without an F2 end mark, and a
// file shorter than a header.
TEST(Walker, StopsAtEndOfData) {
  // Each stream ends inside a record or before an EndMark.
  // clang-format off
  const Bytes cases[] = {
      {},
      {0xF1, 0x00},
      {0x90, 0x3C},
      {0xF4, 0x01},
      {0xF0, 0x41, 0x42},
      {0xF0, 0x41, 0xF4, 0x01},
  };
  // clang-format on
  for (const auto& stream : cases) {
    Bytes f = song(stream);
    EXPECT_EQ(walk(f).second, eseq::WalkResult::Truncated) << stream.size();
  }
  EXPECT_EQ(walk(Bytes(10, 0)).second, eseq::WalkResult::Truncated);  // shorter than a header
}

// System-exclusive data is split at each F3 wait. The bytes before the wait form a packet carrying
// that wait's ticks, two waits in a row give an empty packet, and the last packet keeps the
// closing F7 with a wait of 0.
TEST(SysExPackets, SplitAtWaits) {
  struct Case {
    Bytes data;
    std::vector<std::pair<Bytes, uint32_t>> packets;
  };
  const Case cases[] = {
      {{0x41, 0x10, 0xF3, 0x05, 0x42, 0xF7}, {{{0x41, 0x10}, 5}, {{0x42, 0xF7}, 0}}},
      {{0xF3, 0x05, 0xF3, 0x05, 0x42, 0xF7}, {{{}, 5}, {{}, 5}, {{0x42, 0xF7}, 0}}},
      {{0x7E, 0xF7}, {{{0x7E, 0xF7}, 0}}},
  };
  for (const auto& c : cases) {
    eseq::SysExPackets it(c.data);
    eseq::SysExPacket p;
    std::vector<std::pair<Bytes, uint32_t>> got;
    while (it.next(p)) got.push_back({Bytes(p.bytes.begin(), p.bytes.end()), p.waitTicks});
    EXPECT_EQ(got, c.packets);
  }
}

namespace {

// A walk as text: each record's bytes in hex ("?" before a stray), then how
// it ended; "bad" and "malformed" show the record that stopped it.
std::string walkText(const Bytes& stream, const eseq::WalkRules& rules) {
  // The file must outlive the walker, which walks over its bytes.
  const Bytes file = song(stream);
  eseq::RecordWalker w(file, rules);
  eseq::Record r;
  std::string out;
  auto hex = [&](const eseq::Record& rec) {
    char buf[4];
    std::snprintf(buf, sizeof buf, "%02X", rec.status);
    std::string s = buf;
    for (uint8_t b : rec.data) {
      std::snprintf(buf, sizeof buf, " %02X", b);
      s += buf;
    }
    return s;
  };
  for (;;) {
    const eseq::WalkResult res = w.next(r);
    std::string ending;
    switch (res) {
      case eseq::WalkResult::Record:
        // A stray record is marked with a leading "?", and " | " separates the records.
        out += (r.kind == eseq::RecordKind::Stray ? "?" : "") + hex(r) + " | ";
        continue;
      case eseq::WalkResult::End:
        ending = "end";
        break;
      case eseq::WalkResult::Truncated:
        ending = "truncated";
        break;
      case eseq::WalkResult::Malformed:
        ending = "malformed " + hex(r);
        break;
      case eseq::WalkResult::BadData:
        ending = "bad " + hex(r);
        break;
    }
    // Calling next after any ending must give the same ending again.
    EXPECT_EQ(w.next(r), res) << "a walk that has stopped stays stopped";
    return out + ending;
  }
}

}  // namespace

// The points where the readers of songs part ways, under each set of rules.
TEST(Walker, RulesTable) {
  // Each case holds one stream and the text expected under each of the four rule sets, in the
  // order they are walked below.
  struct Case {
    const char* what;
    Bytes stream;
    const char* format;
    const char* convert;
    const char* scan;
    const char* velocity;
  };
  // clang-format off
  const Case cases[] = {
      {"stray byte", {0x90, 0x3C, 0x40, 0x12, 0xF2},
       "90 3C 40 | ?12 | F2 | end",
       "90 3C 40 | ?12 | F2 | end",
       "90 3C 40 | malformed 12",
       "90 3C 40 | ?12 | F2 | end"},
      {"StartMark before a status", {0xF1, 0x90, 0x3C, 0x40, 0xF2},
       "F1 90 | ?3C | ?40 | F2 | end",
       "F1 | 90 3C 40 | F2 | end",
       "bad F1 90",
       "F1 | 90 3C 40 | F2 | end"},
      {"TempoRatio before a status", {0xFB, 0x90, 0x3C, 0x40, 0xF2},
       "FB 90 3C | ?40 | F2 | end",
       "FB 90 3C | ?40 | F2 | end",
       "FB 90 3C | malformed 40",
       "FB | 90 3C 40 | F2 | end"},
      {"PrefixRecord before a status", {0xFF, 0x90, 0x3C, 0x40, 0xF2},
       "FF 90 | ?3C | ?40 | F2 | end",
       "bad FF 90",
       "bad FF 90",
       "FF | 90 3C 40 | F2 | end"},
      {"undefined status with data bytes", {0xF5, 0x01, 0x02, 0x90, 0x3C, 0x40, 0xF2},
       "F5 | ?01 | ?02 | 90 3C 40 | F2 | end",
       "F5 | ?01 | ?02 | 90 3C 40 | F2 | end",
       "F5 01 02 | 90 3C 40 | F2 | end",
       "F5 | ?01 | ?02 | 90 3C 40 | F2 | end"},
      {"system exclusive with a wait whose data reads F7",
       {0xF0, 0x41, 0xF4, 0xF7, 0x00, 0x42, 0xF7, 0xF2},
       "F0 41 F4 F7 00 42 F7 | F2 | end",
       "F0 41 F4 F7 00 42 F7 | F2 | end",
       "F0 41 F4 F7 | malformed 00",
       "F0 41 F4 F7 | ?00 | ?42 | F7 | F2 | end"},
      {"waits with data bytes of 0x80 or more", {0xF3, 0x80, 0xF4, 0x10, 0x80, 0xF2},
       "F3 80 | F4 10 80 | F2 | end",
       "F3 80 | F4 10 80 | F2 | end",
       "F3 80 | F4 10 80 | F2 | end",
       "bad F3 80"},
      {"channel data byte of 0x80", {0x90, 0x3C, 0x80, 0xF2},
       "90 3C 80 | F2 | end",
       "bad 90 3C 80",
       "bad 90 3C 80",
       "bad 90 3C 80"},
      {"no end mark", {0xF1, 0x00},
       "F1 00 | truncated",
       "F1 | ?00 | truncated",
       "F1 00 | truncated",
       "F1 | ?00 | truncated"},
      {"undefined status cut by the end", {0xF5, 0x01},
       "F5 | ?01 | truncated",
       "F5 | ?01 | truncated",
       "truncated",
       "F5 | ?01 | truncated"},
      {"system exclusive cut inside a wait", {0xF0, 0x41, 0xF4, 0x01},
       "truncated", "truncated", "truncated", "truncated"},
      {"bytes after the end mark", {0xF2, 0x90}, "F2 | end", "F2 | end", "F2 | end", "F2 | end"},
  };
  // clang-format on
  for (const auto& c : cases) {
    // SCOPED_TRACE names the failing case, since all four rule sets are checked in one loop.
    SCOPED_TRACE(c.what);
    EXPECT_EQ(walkText(c.stream, eseq::kFormatWalk), c.format);
    EXPECT_EQ(walkText(c.stream, eseq::kConvertWalk), c.convert);
    EXPECT_EQ(walkText(c.stream, eseq::kScanWalk), c.scan);
    EXPECT_EQ(walkText(c.stream, eseq::kVelocityWalk), c.velocity);
  }
}
