#include "songedit.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "eseq.h"
#include "stream.h"
#include "testfiles.h"

using flopdex::testing::Bytes;
using flopdex::testing::withHeader;

namespace {

const flopdex::TextConv& plain() { return flopdex::plainText(); }

// A song file's bytes: header (fileLength left stale on purpose, as files
// from other tools may have it), then the stream.
Bytes songFile(const Bytes& stream) {
  auto h = eseq::newSongHeader();
  Bytes b = withHeader(h, stream);
  eseq::EseqHeader(b.data()).setFileLength(12345);
  return b;
}

// The buffer as editSongProperties makes it: the file, fileLength and name
// set, then enlarged to the size the compaction may need.
Bytes songBuffer(Bytes file, const char* name) {
  size_t size = file.size();
  file.resize(std::max(size, eseq::kHeaderSize), 0);
  flopdex::prepareSong(file, uint32_t(size), name, plain());
  file.resize(flopdex::songBufferSize(file, size), 0);
  return file;
}

Bytes stream(const Bytes& s) {
  uint32_t end = eseq::ConstEseqHeader(s.data()).fileLength();
  return Bytes(s.begin() + eseq::kStreamOffset, s.begin() + end);
}

Bytes field(std::span<const uint8_t> f) { return Bytes(f.begin(), f.end()); }
Bytes text(const char* s, size_t zeros = 0) {
  Bytes b(s, s + std::strlen(s));
  b.resize(b.size() + zeros, 0);
  return b;
}

}  // namespace

TEST(SongEdit, OpenRepairsNameAndLengths) {
  // F3 05 F2 at the end gains a wait (F4 05 00 F2); AA after the end mark goes.
  // clang-format off
  Bytes buf = songBuffer(songFile({0xF1, 0x00, 0x90, 0x3C, 0x40, 0xF3, 0x05, 0xF2, 0xAA}),
                         "NEWNAME.FIL");
  // clang-format on
  auto delays = flopdex::openSongStream(buf);
  ASSERT_TRUE(delays);
  EXPECT_FALSE(delays->before);
  EXPECT_FALSE(delays->after);  // none when the dialog opened
  eseq::ConstEseqHeader h(buf.data());
  EXPECT_EQ(std::memcmp(h.fileName().data(), "NEWNAME FIL", 11), 0);
  EXPECT_EQ(h.songTicks(), 5u);
  EXPECT_EQ(h.fileLength(), 119u + 9);  // one byte more than the 8 up to F2
  EXPECT_EQ(h.eventLength(), 9u);
  EXPECT_EQ(stream(buf), (Bytes{0xF1, 0x00, 0x90, 0x3C, 0x40, 0xF4, 0x05, 0x00, 0xF2}));
  // The After field takes a value once one is typed.
  auto c = flopdex::commitDelay(buf, flopdex::DelayField::After, 1000);
  EXPECT_TRUE(c.ok);
  EXPECT_EQ(c.shownMs, 1000u);
  EXPECT_EQ(h.songTicks(), 750u);
  EXPECT_EQ(stream(buf), (Bytes{0xF1, 0x00, 0x90, 0x3C, 0x40, 0xF4, 0x6E, 0x05, 0xF2}));
}

TEST(SongEdit, ShortLeadInDroppedAndNotCounted) {
  // F1 00 F3 10 and a note: no Before, no lead-in saved; songTicks is the
  // length of the stream that will be saved, without the 16 dropped ticks,
  // as the next open finds it.
  Bytes buf = songBuffer(songFile({0xF1, 0x00, 0xF3, 0x10, 0x90, 0x3C, 0x40, 0xF2}), "A.FIL");
  auto delays = flopdex::openSongStream(buf);
  ASSERT_TRUE(delays);
  EXPECT_FALSE(delays->before);
  eseq::ConstEseqHeader h(buf.data());
  EXPECT_EQ(h.songTicks(), 0u);
  EXPECT_EQ(stream(buf), (Bytes{0xF1, 0x00, 0x90, 0x3C, 0x40, 0xF4, 0x00, 0x00, 0xF2}));
  // A missing Before record stores nothing and leaves the typed text.
  auto c = flopdex::commitDelay(buf, flopdex::DelayField::Before, 500);
  EXPECT_TRUE(c.ok);
  EXPECT_FALSE(c.shownMs);
  EXPECT_EQ(h.songTicks(), 0u);
}

TEST(SongEdit, ZeroLeadInKeptAndShown) {
  Bytes buf = songBuffer(songFile({0xF1, 0x00, 0xF4, 0x00, 0x00, 0x90, 0x3C, 0x40, 0xF2}), "A");
  auto delays = flopdex::openSongStream(buf);
  ASSERT_TRUE(delays);
  EXPECT_EQ(delays->before, 0u);
  // clang-format off
  EXPECT_EQ(stream(buf), (Bytes{0xF1, 0x00, 0xF4, 0x00, 0x00, 0x90, 0x3C, 0x40, 0xF4, 0x00, 0x00,
                                0xF2}));
  // clang-format on
  EXPECT_EQ(std::memcmp(buf.data() + 0x27, "A          ", 11), 0);
}

TEST(SongEdit, BeforeFieldSnapsToTheStoredValue) {
  Bytes buf = songBuffer(songFile({0xF1, 0x00, 0xF4, 0x6E, 0x05, 0x90, 0x3C, 0x40, 0xF2}), "A");
  ASSERT_TRUE(flopdex::openSongStream(buf));
  struct {
    uint32_t typed, ticks, shown;
  } cases[] = {{1, 0, 0}, {2, 1, 1}, {1000, 750, 1000}, {1001, 750, 1000}, {30000, 16383, 21844}};
  for (const auto& c : cases) {
    auto r = flopdex::commitDelay(buf, flopdex::DelayField::Before, c.typed);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.shownMs, c.shown) << c.typed;
    EXPECT_EQ(flopdex::delayBefore(buf), c.ticks) << c.typed;
    EXPECT_EQ(eseq::ConstEseqHeader(buf.data()).songTicks(), c.ticks) << c.typed;
  }
}

TEST(SongEdit, MalformedStreamsRefused) {
  // clang-format off
  const Bytes streams[] = {
      {0xF1, 0x00, 0x90, 0x3C, 0x40},              // no end mark
      {0xF1, 0x00, 0x90, 0x3C, 0x40, 0x3C, 0xF2},  // a data byte where a record starts
      {},                                           // header only
  };
  // clang-format on
  for (const auto& s : streams) {
    Bytes buf = songBuffer(songFile(s), "A");
    EXPECT_FALSE(flopdex::openSongStream(buf));
  }
  // A file shorter than the header: the buffer still has 119 bytes.
  Bytes tiny(40, 0xF2);
  Bytes buf = songBuffer(tiny, "A");
  EXPECT_EQ(buf.size(), eseq::kHeaderSize);
  EXPECT_FALSE(flopdex::openSongStream(buf));
}

TEST(SongEdit, FieldTextShowsZerosAsBlanksAndCutsTheEnd) {
  EXPECT_EQ(flopdex::fieldText(text("  AB", 4), plain()), "  AB");
  EXPECT_EQ(flopdex::fieldText(Bytes{'A', 0, 'B', ' ', 0, ' ', 0, 0}, plain()), "A B");
  EXPECT_EQ(flopdex::fieldText(text("", 8), plain()), "");
  EXPECT_EQ(flopdex::fieldText(text("        "), plain()), "");
}

TEST(SongEdit, CommentPadding) {
  std::array<uint8_t, 8> f;
  f.fill(0xEE);
  flopdex::storeComment(f, "AB ", plain());
  EXPECT_EQ(field(f), text("AB", 6));
  flopdex::storeComment(f, " A B", plain());
  EXPECT_EQ(field(f), text(" A B", 4));
  flopdex::storeComment(f, "ABCDEFGHIJ", plain());  // the edit allows 8; more is cut
  EXPECT_EQ(field(f), text("ABCDEFGH"));
  flopdex::storeComment(f, "", plain());
  EXPECT_EQ(field(f), text("", 8));
}

TEST(SongEdit, TitlePaddingOverBothLines) {
  std::array<uint8_t, 32> t;
  flopdex::storeTitle(t, "ABCDE", "", plain());
  EXPECT_EQ(field(t), text("ABCDE", 27));
  flopdex::storeTitle(t, "ABCDE", "F", plain());
  EXPECT_EQ(field(t), text("ABCDE           F", 15));
  flopdex::storeTitle(t, "", "", plain());
  EXPECT_EQ(field(t), text("", 32));
  flopdex::storeTitle(t, "    ", "  X  ", plain());
  EXPECT_EQ(field(t), text("                  X", 13));
}

TEST(SongEdit, TextsGoThroughTheCodePage) {
  // A stand-in code page that marks its work, to see each direction used.
  flopdex::TextConv conv = plain();
  conv.ansiToOem = [](char* s, size_t n) {
    for (size_t i = 0; i < n; ++i)
      if (s[i] == 'a') s[i] = 'o';
  };
  conv.oemToAnsi = [](char* s, size_t n) {
    for (size_t i = 0; i < n; ++i)
      if (s[i] == 'o') s[i] = 'a';
  };
  std::array<uint8_t, 8> f;
  flopdex::storeComment(f, "ab", conv);
  EXPECT_EQ(field(f), text("ob", 6));
  EXPECT_EQ(flopdex::fieldText(f, conv), "ab");
}

TEST(SongEdit, CentreTitleLine) {
  struct {
    const char* in;
    const char* out;  // null: left as it is
  } cases[] = {
      {"  AB", "       AB"},
      {"ABCDEFGHIJKLMNO", " ABCDEFGHIJKLMNO"},
      {"ABCDEFGHIJKLMNOP", "ABCDEFGHIJKLMNOP"},
      {"   ABC   ", "       ABC"},  // 13 free columns: 7 to the left
      {"", nullptr},
      {"    ", nullptr},
  };
  for (const auto& c : cases) {
    auto r = flopdex::centreTitleLine(c.in);
    if (!c.out) {
      EXPECT_FALSE(r) << c.in;
    } else {
      ASSERT_TRUE(r) << c.in;
      EXPECT_EQ(*r, c.out) << c.in;
    }
  }
}

TEST(SongEdit, DurationText) {
  EXPECT_EQ(flopdex::durationBoxText(45000), "1:00 ");
  EXPECT_EQ(flopdex::durationBoxText(0), "0:00 ");
  EXPECT_EQ(flopdex::durationBoxText(44999), "0:59 ");
  EXPECT_EQ(flopdex::durationBoxText(2700000), "60:00 ");
}

// The Duration box when the dialog opens is the length a save stores and
// the next open shows again, whatever the open tidied away.
TEST(SongEdit, DurationShownIsTheDurationSaved) {
  struct {
    const char* what;
    Bytes stream;
    uint32_t ticks;
  } cases[] = {
      {"lead-in and tail",
       {0xF1, 0x00, 0xF4, 0x6E, 0x05, 0x90, 0x3C, 0x40, 0xF4, 0x6E, 0x05, 0xF2},
       1500},
      {"short lead-in dropped", {0xF1, 0x00, 0xF3, 0x10, 0x90, 0x3C, 0x40, 0xF3, 0x05, 0xF2}, 5},
      // 12.99 s plus the waits inside a system exclusive message make 13 s.
      {"waits inside a system exclusive message",
       {0xF1, 0x00, 0xF4, 0x00, 0x4C, 0xF0, 0x41, 0xF3, 0x08, 0x10, 0xF7, 0xF4, 0x7E, 0x00, 0xF2},
       0x4C * 128 + 8 + 0x7E},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes buf = songBuffer(songFile(c.stream), "A.FIL");
    ASSERT_TRUE(flopdex::openSongStream(buf));
    eseq::ConstEseqHeader h(buf.data());
    EXPECT_EQ(h.songTicks(), c.ticks);
    std::string shown = flopdex::durationBoxText(h.songTicks());
    // Saved: the buffer's first fileLength bytes; then opened again.
    Bytes saved(buf.begin(), buf.begin() + h.fileLength());
    Bytes again = songBuffer(saved, "A.FIL");
    ASSERT_TRUE(flopdex::openSongStream(again));
    uint32_t reopened = eseq::ConstEseqHeader(again.data()).songTicks();
    EXPECT_EQ(reopened, c.ticks);
    EXPECT_EQ(flopdex::durationBoxText(reopened), shown);
  }
}

TEST(SongEdit, IndexSlotFollowsTheSong) {
  flopdex::DiskIndex index;
  flopdex::newIndex(index);
  Bytes buf = songBuffer(songFile({0xF1, 0x00, 0xF4, 0x6E, 0x05, 0x90, 0x3C, 0x40, 0xF2}), "B.FIL");
  ASSERT_TRUE(flopdex::openSongStream(buf));
  eseq::SongEntry(index.slot(1)).setSongTicks(1000);
  index.slot(1)[0] = 'B';
  index.setTotalTicks(500);  // other than the sum: the change is applied, not a recount
  flopdex::updateIndexSlot(index, 1, buf);
  EXPECT_EQ(index.totalTicks(), uint32_t(500 + 750 - 1000));
  EXPECT_EQ(std::memcmp(index.slot(1), buf.data() + 0x27, 80), 0);

  // Totals that cannot hold the change stop at their bounds, never wrap:
  // the song of 750 ticks replaces one of `old`.
  const struct {
    uint32_t total, old, after;
  } rows[] = {
      {250, 1000, 0},                   // exactly to zero
      {249, 1000, 0},                   // one below it
      {251, 1000, 1},                   //
      {0, 1000, 0},                     // a cut index's zero total
      {4294967045u, 500, 4294967295u},  // exactly to the top
      {4294967046u, 500, 4294967295u},  // one past it
  };
  for (const auto& r : rows) {
    eseq::SongEntry(index.slot(1)).setSongTicks(r.old);
    index.setTotalTicks(r.total);
    flopdex::updateIndexSlot(index, 1, buf);
    EXPECT_EQ(index.totalTicks(), r.after) << r.total << " " << r.old;
  }
}
