// The unpack of a disk's songs over files in memory: what happens to an
// output that stands already, by the answer to the question and the file's
// write protection; the numbering going on past a song that fails.
#include "unpack.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "memory_files.h"
#include "testsongs.h"

namespace flopdex {
namespace {

using Bytes = std::vector<uint8_t>;

// Each case sets whether out/01 WALTZ.mid already stands, whether it is read-only, and what the
// ask callback answers, or that there is none. A read-only output is refused as WriteFailed
// without asking. A standing output with no callback ends as Exists.
TEST(Unpack, AnOutputThatStandsIsReplacedOnlyWhenTheAnswerIsYes) {
  enum Ask { Nobody, Yes, No };
  struct Case {
    const char* what;
    bool stands, readOnly;
    Ask ask;
    UnpackEnd end;
    bool asked, replaced;
  } cases[] = {
      {"new output, nobody to ask", false, false, Nobody, UnpackEnd::Saved, false, true},
      {"new output, not asked", false, false, Yes, UnpackEnd::Saved, false, true},
      {"stands, nobody to ask", true, false, Nobody, UnpackEnd::Exists, false, false},
      {"stands, Yes", true, false, Yes, UnpackEnd::Saved, true, true},
      {"stands, No", true, false, No, UnpackEnd::Declined, true, false},
      {"read-only, refused unasked", true, true, Yes, UnpackEnd::WriteFailed, false, false},
  };
  const Bytes old = {'o', 'l', 'd'};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh in-memory store per case, so no output carries over into the next case.
    files::MemoryFiles mem;
    mem.put("disk/WALTZ.FIL", testing::makeSong({"WALTZ", "", 750}));
    if (c.stands) mem.put("out/01 WALTZ.mid", old).readOnly = c.readOnly;
    const files::FileOps ops = mem.ops();
    DiskSongs songs;
    ASSERT_TRUE(listDiskSongs(ops, "disk/", songs).ok());
    bool asked = false;
    // A null ask means nobody can be asked about a standing output.
    UnpackTarget target{&ops, "out/", false, nullptr};
    if (c.ask != Nobody)
      target.ask = [&](const std::string& out) {
        EXPECT_EQ(out, "out/01 WALTZ.mid");
        asked = true;
        return c.ask == Yes;
      };
    std::vector<UnpackOutcome> outcomes;
    // Returns the number of songs saved and reports each song's outcome through the callback.
    const size_t saved = unpackSongs(ops, "disk/", songs.songs, target,
                                     [&](const UnpackOutcome& o) { outcomes.push_back(o); });
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0].end, c.end);
    EXPECT_EQ(saved, c.end == UnpackEnd::Saved ? 1u : 0u);
    EXPECT_EQ(asked, c.asked);
    const Bytes* now = mem.bytes("out/01 WALTZ.mid");
    ASSERT_NE(now, nullptr);
    // Replacement shows as changed content, and a replaced file starts with the Standard MIDI File
    // header.
    EXPECT_EQ(*now != old, c.replaced);
    if (c.replaced) {
      EXPECT_EQ(std::string(now->begin(), now->begin() + 4), "MThd");
    }
  }
}

// Indexed songs first, then the rest by name; a song that fails keeps its
// number, and the songs after it are saved.
TEST(Unpack, ASongThatFailsKeepsItsPlace) {
  files::MemoryFiles mem;
  DiskIndex index;
  newIndex(index);
  // Only ZED is indexed; BAD and ALSO are on the disk but have no slot.
  testing::fillSlot(index, 0, "ZED.FIL", {"ZED", "", 750});
  index.setSongCounter(2);
  mem.put("disk/PIANODIR.FIL", Bytes(index.bytes.begin(), index.bytes.end()));
  mem.put("disk/ZED.FIL", testing::makeSong({"ZED", "", 750}));
  Bytes broken = testing::makeSong({"BROKEN", "", 750});
  // Every stream byte becomes 0xFF, so conversion fails while the intact header still lists the
  // song under its title BROKEN.
  std::fill(broken.begin() + eseq::kHeaderSize, broken.end(), uint8_t(0xFF));
  mem.put("disk/BAD.FIL", broken);
  // With an empty title, the output takes the file's name, ALSO.
  mem.put("disk/ALSO.FIL", testing::makeSong({"", "", 750}));
  const files::FileOps ops = mem.ops();
  DiskSongs songs;
  ASSERT_TRUE(listDiskSongs(ops, "disk/", songs).ok());
  std::vector<std::string> told;
  const size_t saved = unpackSongs(
      ops, "disk/", songs.songs, {&ops, "out/", false, nullptr}, [&](const UnpackOutcome& o) {
        told.push_back(o.outPath + (o.badSong ? std::string(" ") + o.badSong : ""));
      });
  EXPECT_EQ(saved, 2u);
  // Indexed ZED comes first, then the unindexed files by name, ALSO before BAD. BAD keeps number
  // 03 and its error text, and only two songs are saved.
  EXPECT_EQ(told, (std::vector<std::string>{"out/01 ZED.mid", "out/02 ALSO.mid",
                                            "out/03 BROKEN.mid ESEQ file is corrupt"}));
}

}  // namespace
}  // namespace flopdex
