#include "stream.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "eseq.h"
#include "testfiles.h"

using flopdex::testing::Bytes;
using flopdex::testing::withHeader;

namespace {

// A song block: a fresh header with fileLength and eventLength set for the
// stream, then the stream from 0x77, then `room` zero bytes.
Bytes song(const Bytes& stream, size_t room = 0) {
  auto h = eseq::newSongHeader();
  Bytes b = withHeader(h, stream);
  eseq::EseqHeader hdr(b.data());
  hdr.setFileLength(uint32_t(b.size()));
  hdr.setEventLength(uint32_t(stream.size()));
  b.resize(b.size() + room, 0);
  return b;
}

Bytes streamOf(const Bytes& s, size_t end) {
  return Bytes(s.begin() + eseq::kStreamOffset, s.begin() + std::ptrdiff_t(end));
}

// Sets fileLength and eventLength to end, as the dialog does after a pass.
void setEnd(Bytes& s, size_t end) {
  eseq::EseqHeader hdr(s.data());
  hdr.setFileLength(uint32_t(end));
  hdr.setEventLength(uint32_t(end - eseq::kHeaderSize));
}

std::string hex(const Bytes& b) {
  std::string s;
  char buf[4];
  for (uint8_t c : b) {
    std::snprintf(buf, sizeof buf, "%02X ", c);
    s += buf;
  }
  if (!s.empty()) s.pop_back();
  return s;
}

struct CompactCase {
  const char* what;
  Bytes in;
  Bytes out;
};

}  // namespace

TEST(CompactEvents, Examples) {
  // clang-format off
  const CompactCase cases[] = {
      {"waits merged, tail widened, bytes after the end mark cut",
       {0xF1, 0x00, 0xF4, 0x10, 0x00, 0x90, 0x3C, 0x40, 0xF3, 0x05, 0xF3, 0x06, 0x80, 0x3C, 0x00,
        0xF3, 0x05, 0xF2, 0xAA, 0xBB},
       {0xF1, 0x00, 0xF4, 0x10, 0x00, 0x90, 0x3C, 0x40, 0xF3, 0x0B, 0x80, 0x3C, 0x00, 0xF4, 0x05,
        0x00, 0xF2}},
      {"short lead-in dropped, zero wait added before the end",
       {0xF1, 0x00, 0xF3, 0x10, 0x90, 0x3C, 0x40, 0xF2},
       {0xF1, 0x00, 0x90, 0x3C, 0x40, 0xF4, 0x00, 0x00, 0xF2}},
      {"lead-in LongWait takes the ShortWait behind it; long waits split at 16383",
       {0xF1, 0x00, 0xF4, 0x05, 0x00, 0xF3, 0x10, 0x90, 0x3C, 0x40, 0xF4, 0x7F, 0x7F, 0xF4, 0x7F,
        0x7F, 0xF3, 0x0A, 0x80, 0x3C, 0x00, 0xF2},
       {0xF1, 0x00, 0xF4, 0x15, 0x00, 0x90, 0x3C, 0x40, 0xF4, 0x7F, 0x7F, 0xF4, 0x7F, 0x7F, 0xF3,
        0x0A, 0x80, 0x3C, 0x00, 0xF4, 0x00, 0x00, 0xF2}},
      {"no start mark: a small LongWait becomes a ShortWait",
       {0xC0, 0x05, 0xF4, 0x10, 0x00, 0x90, 0x3C, 0x40, 0xF2},
       {0xC0, 0x05, 0xF3, 0x10, 0x90, 0x3C, 0x40, 0xF4, 0x00, 0x00, 0xF2}},
      {"first 16383 ticks dropped after the start mark, the rest kept",
       {0xF1, 0x00, 0xF3, 0xFF, 0xF4, 0x7F, 0x7F, 0x90, 0x3C, 0x40, 0xF2},
       {0xF1, 0x00, 0xF4, 0x7F, 0x01, 0x90, 0x3C, 0x40, 0xF4, 0x00, 0x00, 0xF2}},
      {"a wait before the start mark moves behind it and is dropped",
       {0xF4, 0x01, 0x00, 0xF1, 0x00, 0xF4, 0x02, 0x00, 0x90, 0x3C, 0x40, 0xF2},
       {0xF1, 0x00, 0x90, 0x3C, 0x40, 0xF4, 0x00, 0x00, 0xF2}},
      {"a lone ShortWait of 200 becomes a LongWait; the notes after it stay intact",
       {0x90, 0x3C, 0x40, 0xF3, 0xC8, 0x80, 0x3C, 0x00, 0x90, 0x3E, 0x40, 0xF4, 0x00, 0x00, 0xF2},
       {0x90, 0x3C, 0x40, 0xF4, 0x48, 0x01, 0x80, 0x3C, 0x00, 0x90, 0x3E, 0x40, 0xF4, 0x00, 0x00,
        0xF2}},
      {"zero lead-in LongWait kept",
       {0xF1, 0x00, 0xF4, 0x00, 0x00, 0x90, 0x3C, 0x40, 0xF4, 0x00, 0x00, 0xF2},
       {0xF1, 0x00, 0xF4, 0x00, 0x00, 0x90, 0x3C, 0x40, 0xF4, 0x00, 0x00, 0xF2}},
      {"system exclusive copied whole with its inner waits; other records unchanged",
       {0xF1, 0x00, 0xF0, 0x11, 0xF3, 0x50, 0x22, 0xF7, 0xF3, 0x01, 0xF3, 0x02, 0xFB, 0x10, 0x20,
        0xFF, 0x05, 0xF5, 0x01, 0x02, 0xD0, 0x40, 0xF2},
       {0xF1, 0x00, 0xF0, 0x11, 0xF3, 0x50, 0x22, 0xF7, 0xF3, 0x03, 0xFB, 0x10, 0x20, 0xFF, 0x05,
        0xF5, 0x01, 0x02, 0xD0, 0x40, 0xF4, 0x00, 0x00, 0xF2}},
      {"a foreign LongWait above 16383 is split into standard ones",
       {0x90, 0x3C, 0x40, 0xF4, 0x7F, 0xFF, 0xF4, 0x7F, 0x7F, 0x80, 0x3C, 0x00, 0xF2},
       // 32767 + 16383 = 3 * 16383 + 1
       {0x90, 0x3C, 0x40, 0xF4, 0x7F, 0x7F, 0xF4, 0x7F, 0x7F, 0xF4, 0x7F, 0x7F, 0xF3, 0x01, 0x80,
        0x3C, 0x00, 0xF4, 0x00, 0x00, 0xF2}},
      {"the wait before the end mark takes everything pending, above 16383 split",
       {0x90, 0x3C, 0x40, 0xF4, 0x7F, 0x7F, 0xF3, 0x02, 0xF2},
       {0x90, 0x3C, 0x40, 0xF4, 0x7F, 0x7F, 0xF4, 0x02, 0x00, 0xF2}},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes s = song(c.in, 64);
    size_t oldLength = eseq::kHeaderSize + c.in.size();
    auto end = flopdex::compactEvents(s);
    ASSERT_TRUE(end.has_value());
    EXPECT_EQ(hex(streamOf(s, *end)), hex(c.out));
    // Nothing of the old stream is left behind the new end.
    for (size_t i = *end; i < oldLength; ++i) EXPECT_EQ(s[i], 0) << "offset " << i;
    // The result is itself a stream that scans and compacts to itself.
    setEnd(s, *end);
    Bytes again = s;
    ASSERT_TRUE(flopdex::scanEvents(again));
    auto end2 = flopdex::compactEvents(again);
    ASSERT_TRUE(end2.has_value());
    EXPECT_EQ(*end2, *end);
    EXPECT_EQ(again, s);
  }
}

TEST(CompactEvents, HeaderUntouched) {
  Bytes s = song({0xF1, 0x00, 0xF3, 0x10, 0x90, 0x3C, 0x40, 0xF2}, 8);
  Bytes header(s.begin(), s.begin() + eseq::kHeaderSize);
  ASSERT_TRUE(flopdex::compactEvents(s));
  EXPECT_EQ(Bytes(s.begin(), s.begin() + eseq::kHeaderSize), header);
}

TEST(CompactEvents, GrowthFitsTheCapacity) {
  // A StartMark followed by a TempoRatio whose data byte (never examined)
  // happens to stand where the new stream is written next brings back a
  // lead-in from nothing: 7 bytes of growth for one ShortWait, more than
  // "one per ShortWait plus three". The capacity allows for it, and exactly
  // that much is enough.
  const Bytes in = {0xF3, 0xC8, 0x90, 0x3C, 0x40, 0xF1, 0x00, 0xFB, 0xF4, 0x40, 0xF2};
  const Bytes out = {0xF4, 0x48, 0x01, 0x90, 0x3C, 0x40, 0xF1, 0x00, 0xF4,
                     0x00, 0x00, 0xFB, 0xF4, 0x40, 0xF4, 0x00, 0x00, 0xF2};
  Bytes s = song(in);
  size_t need = flopdex::compactCapacity(s);
  EXPECT_GE(need, eseq::kHeaderSize + out.size());
  s.resize(need, 0);
  auto end = flopdex::compactEvents(s);
  ASSERT_TRUE(end.has_value());
  EXPECT_EQ(hex(streamOf(s, *end)), hex(out));
}

TEST(CompactEvents, NoRoomLeavesTheSongAlone) {
  // F3 05 F2 needs one more byte (F4 05 00 F2) than the block has.
  Bytes s = song({0xF1, 0x00, 0x90, 0x3C, 0x40, 0xF3, 0x05, 0xF2});
  EXPECT_EQ(flopdex::compactCapacity(s), s.size() + 1 + 3 + 3);
  Bytes before = s;
  EXPECT_FALSE(flopdex::compactEvents(s));
  EXPECT_EQ(s, before);
  s.push_back(0);
  auto end = flopdex::compactEvents(s);
  ASSERT_TRUE(end);
  EXPECT_EQ(*end, s.size());
  EXPECT_EQ(hex(streamOf(s, *end)), "F1 00 90 3C 40 F4 05 00 F2");
}

TEST(ScanEvents, Sums) {
  struct {
    const char* what;
    Bytes in;
    uint32_t ticks;
    // clang-format off
    size_t streamEnd;  // offset past F2, from 0x77
  } cases[] = {
      {"wait inside a system exclusive message counted, as it plays",
       {0xF1, 0x00, 0xF4, 0x10, 0x00, 0x90, 0x3C, 0x40, 0xF3, 0x05, 0xF0, 0x11, 0xF3, 0x50, 0x22,
        0xF7, 0x80, 0x3C, 0x00, 0xF4, 0x00, 0x01, 0xF2},
       149 + 0x50, 23},
      {"a system exclusive message cut by a ShortWait and a LongWait",
       {0xF0, 0x11, 0xF3, 0x02, 0x22, 0xF4, 0x00, 0x02, 0x33, 0xF7, 0xF2}, 2 + 256, 11},
      {"tempo, prefix and undefined records take their data bytes",
       {0xF1, 0x00, 0xF4, 0x7F, 0x7F, 0xFB, 0x10, 0x20, 0xFF, 0x05, 0xF5, 0x01, 0x02, 0xF3, 0xC8,
        0xF2},
       16583, 16},
      {"a LongWait's second byte counts whole; ShortWait takes all 256 values",
       {0xF4, 0x81, 0x80, 0xF3, 0xFF, 0xF2}, 1 + 128 * 128 + 255, 6},
      {"data bytes of tempo and undefined records are not examined; bytes after the end mark ignored",
       {0xFB, 0xF2, 0xF2, 0xF6, 0xF3, 0x80, 0xF2, 0x00, 0x11}, 0, 7},
      {"only an end mark", {0xF2}, 0, 1},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto r = flopdex::scanEvents(song(c.in));
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->ticks, c.ticks);
    EXPECT_EQ(r->end, eseq::kStreamOffset + c.streamEnd);
  }
}

TEST(ScanEvents, Failures) {
  struct {
    const char* what;
    Bytes in;
  } cases[] = {
      {"data byte where a record should start", {0xF1, 0x00, 0x90, 0x3C, 0x40, 0x3C, 0xF2}},
      {"no end mark", {0xF1, 0x00, 0x90, 0x3C, 0x40}},
      {"empty stream", {}},
      {"record cut by the end of the file", {0xF1, 0x00, 0x90, 0x3C}},
      {"wait cut by the end of the file", {0xF4, 0x01}},
      {"system exclusive without F7", {0xF0, 0x01, 0x02, 0xF2}},
      // What conversion refuses, a song edit must not save.
      {"note-on velocity 0xC0", {0xF1, 0x00, 0x90, 0x3C, 0xC0, 0xF2}},
      {"note-on key 0x80", {0x90, 0x80, 0x40, 0xF2}},
      {"program change 0xF2", {0xC0, 0xF2, 0xF2}},
      {"PrefixRecord byte 0x80", {0xFF, 0x80, 0xF2}},
      // Whole records here, but conversion ends the message past the wait's
      // F7 or reads the data bytes as statuses, and finds no end mark.
      {"system exclusive whose wait holds F7", {0xF0, 0x41, 0xF3, 0xF7, 0xF2}},
      {"StartMark taking F0", {0xF1, 0xF0, 0xF2}},
      {"undefined status taking F0", {0xF5, 0xF0, 0x41, 0xF2}},
      // Both walks reach the end mark here, but the compacted stream (waits
      // merged behind the F1) would no longer convert.
      {"StartMark taking a wait's status", {0xF1, 0xF4, 0xF4, 0x27, 0xF4, 0xF1, 0xE8, 0xF2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes s = song(c.in, 16);  // zeros after the file must not be read as stream
    Bytes before = s;
    EXPECT_FALSE(flopdex::scanEvents(s));
    EXPECT_EQ(flopdex::compactCapacity(s), 0u);
    EXPECT_FALSE(flopdex::compactEvents(s));
    EXPECT_EQ(s, before);
  }
}

TEST(ScanEvents, LengthsThatLieStayInsideTheBlock) {
  // fileLength larger than the block: the block's end is the limit.
  Bytes s = song({0x90, 0x3C, 0x40});
  eseq::EseqHeader(s.data()).setFileLength(0xFFFFFFFF);
  EXPECT_FALSE(flopdex::scanEvents(s));
  EXPECT_FALSE(flopdex::compactEvents(s));
  s.push_back(0xF2);
  EXPECT_TRUE(flopdex::scanEvents(s));
  // fileLength shorter than the header, and a block shorter than the header.
  Bytes t = song({0xF2});
  eseq::EseqHeader(t.data()).setFileLength(100);
  EXPECT_FALSE(flopdex::scanEvents(t));
  Bytes tiny(50, 0xF2);
  EXPECT_FALSE(flopdex::scanEvents(tiny));
  EXPECT_FALSE(flopdex::compactEvents(tiny));
  EXPECT_FALSE(flopdex::delayBefore(tiny));
  EXPECT_FALSE(flopdex::delayAfter(tiny));
  EXPECT_FALSE(flopdex::setDelayAfter(tiny, 5));
}

TEST(Delays, ReadAndWrite) {
  // F1 00, lead-in of 1000 ms (F4 6E 05), a note, tail of 1498 ticks.
  Bytes s = song({0xF1, 0x00, 0xF4, 0x6E, 0x05, 0x90, 0x3C, 0x40, 0xF4, 0x5A, 0x0B, 0xF2});
  EXPECT_EQ(flopdex::delayBefore(s), 750u);
  EXPECT_EQ(flopdex::msFromTicks(*flopdex::delayBefore(s)), 1000u);
  EXPECT_EQ(flopdex::delayAfter(s), 1498u);

  EXPECT_TRUE(flopdex::setDelayBefore(s, flopdex::ticksFromMs(30000)));
  EXPECT_EQ(s[0x7A], 0x7F);
  EXPECT_EQ(s[0x7B], 0x7F);
  EXPECT_EQ(flopdex::msFromTicks(*flopdex::delayBefore(s)), 21844u);
  EXPECT_TRUE(flopdex::setDelayAfter(s, 99999));  // capped
  EXPECT_EQ(flopdex::delayAfter(s), 16383u);
  EXPECT_TRUE(flopdex::setDelayAfter(s, flopdex::ticksFromMs(1000)));
  EXPECT_EQ(hex(streamOf(s, s.size())), "F1 00 F4 7F 7F 90 3C 40 F4 6E 05 F2");
}

TEST(Delays, AbsentRecords) {
  // No F4 at 0x79 and none before the end mark: nothing read, nothing stored.
  Bytes s = song({0xF1, 0x00, 0xF3, 0x10, 0x90, 0x3C, 0x40, 0xF3, 0x05, 0xF2});
  Bytes before = s;
  EXPECT_FALSE(flopdex::delayBefore(s));
  EXPECT_FALSE(flopdex::delayAfter(s));
  EXPECT_FALSE(flopdex::setDelayBefore(s, 100));
  EXPECT_FALSE(flopdex::setDelayAfter(s, 100));
  EXPECT_EQ(s, before);
  // After compaction the tail exists at the place the new eventLength names.
  s.resize(flopdex::compactCapacity(s));
  auto end = flopdex::compactEvents(s);
  ASSERT_TRUE(end);
  setEnd(s, *end);
  EXPECT_EQ(flopdex::delayAfter(s), 5u);
  EXPECT_TRUE(flopdex::setDelayAfter(s, flopdex::ticksFromMs(1001)));
  EXPECT_EQ(hex(streamOf(s, *end)), "F1 00 90 3C 40 F4 6E 05 F2");
  // An eventLength that points outside the file finds no record.
  eseq::EseqHeader(s.data()).setEventLength(0xFFFFFF00);
  EXPECT_FALSE(flopdex::delayAfter(s));
  eseq::EseqHeader(s.data()).setEventLength(2);  // 0x75: inside the header
  EXPECT_FALSE(flopdex::delayAfter(s));
}

TEST(ClockTime, Conversions) {
  struct {
    uint32_t ms, ticks, shown;
  } cases[] = {
      {0, 0, 0},
      {1, 0, 0},
      {2, 1, 1},
      {1000, 750, 1000},
      {1001, 750, 1000},
      {30000, 16383, 21844},
      {21844, 16383, 21844},
      {UINT32_MAX, 16383, 21844},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(flopdex::ticksFromMs(c.ms), c.ticks) << c.ms;
    EXPECT_EQ(flopdex::msFromTicks(flopdex::ticksFromMs(c.ms)), c.shown) << c.ms;
  }
  EXPECT_EQ(flopdex::msFromTicks(16383), 21844u);
  EXPECT_EQ(flopdex::msFromTicks(UINT32_MAX), UINT32_MAX);  // saturates, no wrap
}
