// The one decode job over files in memory: the question before a
// replacement, what each refusal leaves, an output written in parts, and a
// failure at every file operation.
#include "decodefile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "convert.h"
#include "demo_songs.h"
#include "eseq.h"
#include "fault_files.h"
#include "memory_files.h"

using Bytes = std::vector<uint8_t>;
using decodora::DecodeEnd;

namespace {

// 3,000 bytes of generated song: large enough to be a real song, yet small enough to convert many
// times in the table.
Bytes goodSong() { return demo::largeEseqSong(3000); }

// Reference output from convertToVector, which decodeFile's result must match byte for byte.
Bytes midiOf(const Bytes& song) {
  Bytes out;
  EXPECT_TRUE(decodora::convertToVector(song, out).ok());
  return out;
}

// The 0x80 where a note's velocity should be makes the conversion fail as Corrupt.
Bytes corruptSong() {
  auto h = eseq::newSongHeader();
  Bytes f(h.begin(), h.end());
  for (uint8_t b : {0x90, 0x3C, 0x80, 0xF2}) f.push_back(b);  // a bad data byte
  return f;
}

// Three bytes no MIDI file can equal, so a kept old output is easy to tell from a new one.
const Bytes kOld = {'o', 'l', 'd'};

}  // namespace

TEST(DecodeFile, OutcomesTable) {
  enum class Out { None, There, ReadOnly };
  enum class Ask { None, Yes, No };
  struct Case {
    const char* what;
    bool songThere;
    bool corrupt;
    Out out;
    Ask ask;
    DecodeEnd end;
    bool asked;
    bool written;  // the output holds the MIDI file afterwards
  };
  // No question is asked about a new output, a read-only output, a corrupt song or a missing song.
  // Only a standing writable output with a question function reaches Yes or No. Without a function
  // it ends as Exists.
  const Case cases[] = {
      {"new output", true, false, Out::None, Ask::None, DecodeEnd::Done, false, true},
      {"new output, question given", true, false, Out::None, Ask::Yes, DecodeEnd::Done, false,
       true},
      {"standing, no question", true, false, Out::There, Ask::None, DecodeEnd::Exists, false,
       false},
      {"standing, Yes", true, false, Out::There, Ask::Yes, DecodeEnd::Done, true, true},
      {"standing, No", true, false, Out::There, Ask::No, DecodeEnd::Declined, true, false},
      {"read-only, never asked", true, false, Out::ReadOnly, Ask::Yes, DecodeEnd::WriteFailed,
       false, false},
      {"corrupt song, never asked", true, true, Out::There, Ask::Yes, DecodeEnd::BadSong, false,
       false},
      {"no song", false, false, Out::There, Ask::Yes, DecodeEnd::LoadFailed, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    files::MemoryFiles mem;
    const Bytes song = c.corrupt ? corruptSong() : goodSong();
    if (c.songThere) mem.put("S.FIL", song);
    // The stored file's readOnly flag is set through the reference that put returns.
    if (c.out != Out::None) mem.put("S.MID", kOld).readOnly = c.out == Out::ReadOnly;
    bool asked = false;
    decodora::AskReplace ask;
    // A default AskReplace is an empty function; the "None" cases test decodeFile with no question
    // at all.
    if (c.ask != Ask::None)
      ask = [&](const std::string& out, const files::FileInfo& info, uint64_t newSize) {
        asked = true;
        EXPECT_EQ(out, "S.MID");
        EXPECT_EQ(info.size, kOld.size());
        // The question receives the new size before anything is written, so the song has already
        // been converted at that point.
        EXPECT_EQ(newSize, midiOf(song).size());
        return c.ask == Ask::Yes;
      };
    const auto o = decodora::decodeFile(mem.ops(), "S.FIL", "S.MID", ask);
    EXPECT_EQ(o.end, c.end);
    EXPECT_EQ(asked, c.asked);
    const Bytes* out = mem.bytes("S.MID");
    if (c.written) {
      ASSERT_NE(out, nullptr);
      EXPECT_EQ(*out, midiOf(song));
      EXPECT_EQ(o.size, out->size());
    } else if (c.out != Out::None) {
      ASSERT_NE(out, nullptr);
      EXPECT_EQ(*out, kOld);
    }
    if (c.end == DecodeEnd::WriteFailed) {
      EXPECT_EQ(o.status.error, files::kReadOnly);
    }
    if (c.end == DecodeEnd::BadSong) {
      EXPECT_STREQ(o.badSong, decodora::kCorrupt);
    }
    if (c.end == DecodeEnd::LoadFailed) {
      EXPECT_EQ(o.status.path, "S.FIL");
    }
    // The song (when present) plus S.MID (when it stood before or was written) must be all that is
    // left, so no temporary file survives.
    EXPECT_EQ(mem.files.size(), size_t(c.songThere) + (c.out != Out::None || c.written));
    // Every file decodeFile opened must be closed again, whatever the outcome.
    EXPECT_EQ(mem.openCount(), 0u);
  }
}

// A long song is written in parts while it converts, not kept whole first.
TEST(DecodeFile, ALongOutputIsWrittenInParts) {
  files::MemoryFiles mem;
  const Bytes song = demo::largeEseqSong(3 << 20);
  mem.put("BIG.FIL", song);
  files::FaultFiles faults(mem.ops());
  size_t writes = 0;
  // Counts only write operations passed through the fault layer; each call adds 1 for kOpWrite and
  // 0 for any other operation.
  faults.before = [&](uint32_t op) { writes += op == files::kOpWrite; };
  const auto o = decodora::decodeFile(faults.ops(), "BIG.FIL", "BIG.MID", nullptr);
  ASSERT_TRUE(o.ok());
  EXPECT_GT(writes, 2u);
  EXPECT_EQ(*mem.bytes("BIG.MID"), midiOf(song));
}

// A failure at any operation leaves the old output or the new one whole,
// and no other file.
TEST(DecodeFile, AFailureAtEveryOperationLeavesOldOrNew) {
  const Bytes song = demo::largeEseqSong(3 << 20);
  const Bytes midi = midiOf(song);
  // Failing the at-th operation, counting up, until a run has no failure injected. That run must
  // succeed and ends the loop.
  for (uint64_t at = 1;; ++at) {
    files::MemoryFiles mem;
    mem.put("S.FIL", song);
    mem.put("S.MID", kOld);
    files::FaultFiles faults(mem.ops());
    faults.failAt = at;
    const auto o = decodora::decodeFile(
        faults.ops(), "S.FIL", "S.MID",
        [](const std::string&, const files::FileInfo&, uint64_t) { return true; });
    if (!faults.injected) {
      ASSERT_TRUE(o.ok());
      EXPECT_EQ(*mem.bytes("S.MID"), midi);
      break;
    }
    SCOPED_TRACE(::testing::Message() << "failing " << files::faultOpName(faults.lastFailed));
    const Bytes* out = mem.bytes("S.MID");
    ASSERT_NE(out, nullptr) << at;
    // Whichever operation failed, S.MID must hold either the old three bytes or the complete new
    // MIDI file, never a mix.
    EXPECT_TRUE(*out == kOld || *out == midi) << at;
    if (!o.ok()) {
      // A failure must name the file whose operation failed.
      EXPECT_FALSE(o.status.path.empty()) << at;
    }
    EXPECT_EQ(mem.files.size(), 2u) << at;
  }
}
