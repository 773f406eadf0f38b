/*
 * Tests the MIDI variable-length writer: each value must come out as 7-bit groups, highest first,
 * every byte but the last with its top bit set, and a block too small for the value must be
 * reported as overflowed.
 */
#include "smf_writer.h"

#include <gtest/gtest.h>

#include <vector>

TEST(WriteVarLen, Table) {
  struct Case {
    uint32_t value;
    std::vector<uint8_t> bytes;
  };
  const Case cases[] = {
      {0, {0x00}},
      {0x40, {0x40}},
      {0x7F, {0x7F}},
      {0x80, {0x81, 0x00}},
      {0x2000, {0xC0, 0x00}},
      {0x3FFF, {0xFF, 0x7F}},
      {33021, {0x82, 0x81, 0x7D}},
      {0x1FFFFF, {0xFF, 0xFF, 0x7F}},
      {0x0FFFFFFF, {0xFF, 0xFF, 0xFF, 0x7F}},
      {0xFFFFFFFF, {0x8F, 0xFF, 0xFF, 0xFF, 0x7F}},
  };
  for (const auto& c : cases) {
    // Eight bytes is more than the five that the largest value needs, so no case can overflow
    // here.
    std::vector<uint8_t> buf(8);
    bytes::ByteWriter w(buf);
    smf::writeVarLen(w, c.value);
    // The writer's size is the count of bytes written, so the buffer is cut to just those bytes
    // before comparing.
    buf.resize(w.size());
    EXPECT_EQ(buf, c.bytes) << c.value;
  }
}

TEST(WriteVarLen, NeverPastTheBlock) {
  uint8_t block[2] = {0xAA, 0xAA};
  bytes::ByteWriter w(block);
  // The value needs five bytes but the block holds two.
  smf::writeVarLen(w, 0xFFFFFFFF);
  EXPECT_TRUE(w.overflowed());
}
