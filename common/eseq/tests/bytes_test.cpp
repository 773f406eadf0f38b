#include "bytes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "collecting_sink.h"

using Bytes = std::vector<uint8_t>;

TEST(ByteReader, ReadsEachByteOrder) {
  const Bytes data = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0, 0x01, 0x02};
  bytes::ByteReader in(data);
  EXPECT_EQ(in.u8(), 0x12);
  EXPECT_EQ(in.u16BE(), 0x3456);
  EXPECT_EQ(in.u24BE(), 0x789ABCu);
  EXPECT_EQ(in.u32BE(), 0xDEF00102u);
  EXPECT_FALSE(in.failed());
  EXPECT_EQ(in.position(), data.size());
  EXPECT_EQ(in.remaining(), 0u);
  bytes::ByteReader little(data);
  EXPECT_EQ(little.u16LE(), 0x3412);
  EXPECT_EQ(little.u32LE(), 0xBC9A7856u);
  EXPECT_FALSE(little.failed());
}

// Each read at the limit itself and one byte on either side of it: the one
// that fits moves on, the one past it returns 0, moves nothing and fails.
TEST(ByteReader, EveryReadAtItsLimit) {
  struct Case {
    const char* what;
    size_t width;
    uint32_t (*read)(bytes::ByteReader&);
  };
  const Case cases[] = {
      {"u8", 1, [](bytes::ByteReader& r) { return uint32_t(r.u8()); }},
      {"u16BE", 2, [](bytes::ByteReader& r) { return uint32_t(r.u16BE()); }},
      {"u24BE", 3, [](bytes::ByteReader& r) { return r.u24BE(); }},
      {"u32BE", 4, [](bytes::ByteReader& r) { return r.u32BE(); }},
      {"u16LE", 2, [](bytes::ByteReader& r) { return uint32_t(r.u16LE()); }},
      {"u32LE", 4, [](bytes::ByteReader& r) { return r.u32LE(); }},
      {"bytes(3)", 3, [](bytes::ByteReader& r) { return uint32_t(r.bytes(3).size()); }},
      {"skip(3)", 3,
       [](bytes::ByteReader& r) {
         r.skip(3);
         return uint32_t(r.failed() ? 0 : 1);
       }},
  };
  for (const auto& c : cases) {
    for (size_t size : {c.width - 1, c.width, c.width + 1}) {
      SCOPED_TRACE(testing::Message() << c.what << " from " << size << " bytes");
      const Bytes data(size, 0xFF);
      bytes::ByteReader in(data);
      EXPECT_EQ(in.has(c.width), size >= c.width);
      const uint32_t v = c.read(in);
      if (size >= c.width) {
        EXPECT_NE(v, 0u);
        EXPECT_FALSE(in.failed());
        EXPECT_EQ(in.position(), c.width);
      } else {
        EXPECT_EQ(v, 0u);
        EXPECT_TRUE(in.failed());
        EXPECT_EQ(in.position(), 0u);
      }
    }
  }
}

TEST(ByteReader, FailureIsSticky) {
  const Bytes data = {0x01, 0x02, 0x03};
  bytes::ByteReader in(data);
  EXPECT_EQ(in.u32BE(), 0u);  // one byte short
  EXPECT_TRUE(in.failed());
  // Reads that would fit on their own fail from now on.
  EXPECT_FALSE(in.has(1));
  EXPECT_EQ(in.u8(), 0);
  EXPECT_EQ(in.peek(), 0);
  EXPECT_TRUE(in.bytes(1).empty());
  EXPECT_TRUE(in.through(0x02).empty());
  in.seek(0);
  EXPECT_TRUE(in.failed());
  EXPECT_EQ(in.position(), 0u);

  bytes::ByteReader refused(data);
  refused.fail();
  EXPECT_EQ(refused.u8(), 0);
}

TEST(ByteReader, PeekLeavesTheByteAndFailsAtTheEnd) {
  const Bytes data = {0x90};
  bytes::ByteReader in(data);
  EXPECT_EQ(in.peek(), 0x90);
  EXPECT_EQ(in.u8(), 0x90);
  EXPECT_FALSE(in.failed());
  EXPECT_EQ(in.peek(), 0);
  EXPECT_TRUE(in.failed());
}

TEST(ByteReader, ThroughTakesUpToTheByte) {
  const Bytes data = {0x41, 0xF7, 0x42, 0xF7};
  bytes::ByteReader in(data);
  auto first = in.through(0xF7);
  EXPECT_EQ(Bytes(first.begin(), first.end()), (Bytes{0x41, 0xF7}));
  EXPECT_EQ(in.position(), 2u);
  EXPECT_EQ(in.through(0xF7).size(), 2u);  // ending on the last byte
  EXPECT_TRUE(in.through(0xF7).empty());   // nothing left
  EXPECT_TRUE(in.failed());

  const Bytes noF7 = {0x41, 0x42};
  bytes::ByteReader missing(noF7);
  EXPECT_TRUE(missing.through(0xF7).empty());
  EXPECT_TRUE(missing.failed());
  EXPECT_EQ(missing.position(), 0u);
}

TEST(ByteReader, SeekAndStartStayInside) {
  const Bytes data(8, 0);
  struct Case {
    size_t base, offset;
    bool ok;
  };
  const size_t huge = std::numeric_limits<size_t>::max();
  const Case cases[] = {
      {0, 7, true}, {0, 8, true},  {0, 9, false},    {4, 4, true},
      {8, 0, true}, {9, 0, false}, {4, huge, false}, {huge, 1, false},
  };
  for (const auto& c : cases) {
    bytes::ByteReader in(data);
    in.seek(c.base, c.offset);
    EXPECT_EQ(!in.failed(), c.ok) << c.base << "+" << c.offset;
    if (c.ok) {
      EXPECT_EQ(in.position(), c.base + c.offset);
    }
  }
  EXPECT_FALSE(bytes::ByteReader(data, 8).failed());
  bytes::ByteReader past(data, 9);
  EXPECT_TRUE(past.failed());
  EXPECT_EQ(past.position(), 8u);
  EXPECT_TRUE(bytes::ByteReader(std::span<const uint8_t>()).bytes(0).empty());
}

// A word goes in one 8-byte store only where 8 bytes fit; with less room
// the bytes that fit are written one by one, and more than fit overflow
// without a byte written. Whatever the way, the block holds the same.
TEST(ByteWriter, PutWordAtAndBesideEightBytesOfRoom) {
  const uint64_t word = 0x0807060504030201;
  struct Case {
    size_t room, n;
    bool fits;
  };
  const Case cases[] = {
      {9, 3, true},  {8, 3, true}, {7, 3, true},  {3, 3, true},
      {2, 3, false}, {8, 8, true}, {7, 8, false}, {0, 1, false},
  };
  for (const auto& c : cases) {
    Bytes block(c.room + 4, 0xEE);
    bytes::ByteWriter w(std::span<uint8_t>(block.data(), c.room));
    w.putWord(word, c.n);
    EXPECT_EQ(w.overflowed(), !c.fits) << c.room << "/" << c.n;
    EXPECT_EQ(w.size(), c.fits ? c.n : 0) << c.room << "/" << c.n;
    for (size_t i = 0; i < (c.fits ? c.n : 0); ++i) EXPECT_EQ(block[i], i + 1);
    // Nothing past the writer's block.
    for (size_t i = c.room; i < block.size(); ++i) EXPECT_EQ(block[i], 0xEE);
  }
}

namespace {

// Every way of writing, and patches at the start, across the middle and at
// the end of what was written.
void writeEveryWay(bytes::ByteWriter& w) {
  w.put(uint8_t(0x01));
  w.put({0x02, 0x03, 0x04});
  w.putWord(0x0C0B0A0908070605, 8);
  w.put(std::string_view("abcdefghijklmnopqrstuvwxyz"));
  w.putWord(0x0201, 2);
  const uint8_t start[] = {0xA1, 0xA2, 0xA3};
  w.patch(1, start);
  const uint8_t middle[] = {0xB1, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6};
  w.patch(20, middle);
  w.put(uint8_t(0x7F));
  const uint8_t end[] = {0xC1, 0xC2};
  w.patch(w.size() - 2, end);
  const uint8_t first[] = {0xD1};
  w.patch(0, first);
}

}  // namespace

// Through a sink the same bytes arrive as a plain writer holds, whatever
// the buffer's size: one that fills on every kind of write, one smaller
// than the 26-byte string (which then goes past it), and one that never
// fills. Patches find their bytes wherever they are by then.
TEST(ByteWriter, ThroughASinkTheSameBytesArrive) {
  Bytes block(64);
  bytes::ByteWriter plain(block);
  writeEveryWay(plain);
  ASSERT_FALSE(plain.overflowed());
  const Bytes expected(block.begin(), block.begin() + std::ptrdiff_t(plain.size()));

  for (size_t size : {8, 9, 13, 25, 26, 27, 40, 64}) {
    bytes::CollectingSink sink;
    Bytes buffer(size);
    bytes::ByteWriter w(buffer, &sink);
    writeEveryWay(w);
    EXPECT_TRUE(w.finish()) << size;
    EXPECT_EQ(sink.got, expected) << size;
    EXPECT_EQ(w.size(), expected.size()) << size;
    EXPECT_TRUE(w.written().empty()) << size;
  }
}

// A sink that refuses stops the writer for good: nothing after the refusal
// arrives, and patches and finish() report the failure.
TEST(ByteWriter, ASinkThatRefusesStopsTheWriter) {
  for (size_t refuseFrom : {1, 2, 3}) {
    bytes::CollectingSink sink;
    sink.refuseFrom = refuseFrom;
    Bytes buffer(8);
    bytes::ByteWriter w(buffer, &sink);
    writeEveryWay(w);
    EXPECT_TRUE(w.overflowed()) << refuseFrom;
    EXPECT_FALSE(w.finish()) << refuseFrom;
    EXPECT_EQ(sink.writes, refuseFrom) << "no write tried after the refusal";
    const uint8_t b[] = {0};
    EXPECT_FALSE(w.patch(0, b));
  }
  // A patch of bytes never written is refused, sink or not.
  Bytes block(16);
  bytes::ByteWriter w(block);
  w.put({1, 2, 3});
  const uint8_t two[] = {9, 9};
  EXPECT_TRUE(w.patch(1, two));
  EXPECT_FALSE(w.patch(2, two));
  EXPECT_TRUE(w.overflowed());
}

// Once a write has not fit, the writer is done: a smaller write that
// would fit, in any form, writes nothing either.
TEST(ByteWriter, AfterAnOverflowNothingIsWritten) {
  Bytes block(8, 0xEE);
  bytes::ByteWriter w(std::span<uint8_t>(block.data(), 6));
  w.put({1, 2, 3});
  w.put({4, 5, 6, 7});
  ASSERT_TRUE(w.overflowed());
  w.put(uint8_t(9));
  w.put({9, 9});
  w.putWord(0x0909, 2);
  EXPECT_EQ(w.size(), 3u);
  EXPECT_EQ(block, (Bytes{1, 2, 3, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}));
}
