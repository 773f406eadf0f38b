#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "menus.h"
#include "reorder.h"
#include "testsongs.h"

namespace flopdex {
namespace {

std::vector<std::string> menuTexts(std::initializer_list<RowKind> kinds) {
  std::vector<RowKind> v(kinds);
  uint32_t mask = menuMask(v);
  std::vector<std::string> texts;
  for (size_t bit = 0; bit < kMenuCommandCount; ++bit)
    if (mask & (1u << bit)) texts.push_back(kMenuCommands[bit].text);
  return texts;
}

using Texts = std::vector<std::string>;

TEST(ContextMenu, CommandsOfTheExampleSelections) {
  EXPECT_EQ(menuTexts({}), Texts{});
  EXPECT_EQ(menuTexts({SongPresent}),
            (Texts{"Song Properties", "Play Song", "Remove Song(s) from Index", "Rename Song File",
                   "Set File Time"}));
  EXPECT_EQ(menuTexts({IndexAbsent, SongPresent}), Texts{});
  EXPECT_EQ(menuTexts({IndexPresent, SongPresent}), Texts{"Set File Time"});
  EXPECT_EQ(menuTexts({IndexAbsent}), Texts{"Create Index"});
  EXPECT_EQ(menuTexts({IndexPresent}),
            (Texts{"Disk Title", "Rebuild Index", "Delete Index", "Set File Time"}));
  EXPECT_EQ(menuTexts({SongMissing}), Texts{"Remove Song(s) from Index"});
  EXPECT_EQ(menuTexts({NotIndexed}),
            (Texts{"Add Song(s) to Index", "Delete File(s)", "Rename File"}));
  // Several rows: only the commands that act on several rows remain.
  EXPECT_EQ(menuTexts({NotIndexed, NotIndexed}), (Texts{"Add Song(s) to Index", "Delete File(s)"}));
  EXPECT_EQ(menuTexts({SongPresent, SongMissing}), Texts{"Remove Song(s) from Index"});
  EXPECT_EQ(menuTexts({SongPresent, SongPresent}),
            (Texts{"Remove Song(s) from Index", "Set File Time"}));
}

// The menu as shown: a separator as "-", then Help, offered even where no
// command is (nothing selected, or kinds with no command in common).
std::vector<std::string> itemTexts(std::initializer_list<RowKind> kinds) {
  std::vector<RowKind> v(kinds);
  std::vector<std::string> texts;
  for (const MenuCommand& item : contextMenuItems(v)) {
    EXPECT_EQ(item.id == 0, item.text == nullptr);
    texts.push_back(item.text ? item.text : "-");
  }
  return texts;
}

TEST(ContextMenu, HelpEndsEveryMenu) {
  EXPECT_EQ(itemTexts({}), Texts{"Help"});
  EXPECT_EQ(itemTexts({IndexAbsent, SongPresent}), Texts{"Help"});
  EXPECT_EQ(itemTexts({SongMissing}), (Texts{"Remove Song(s) from Index", "-", "Help"}));
  EXPECT_EQ(itemTexts({IndexPresent}),
            (Texts{"Disk Title", "Rebuild Index", "Delete Index", "Set File Time", "-", "Help"}));
  for (const MenuCommand& c : kMenuCommands) EXPECT_NE(c.id, kHelpCommand.id) << c.text;
}

TEST(ContextMenu, PlaySongIsOfferedForOneSongRowOnly) {
  constexpr uint32_t kPlaySong = 0x020;
  for (size_t k = 0; k < kRowKindCount; ++k)
    EXPECT_EQ(kKindMasks[k] & kPlaySong, k == SongPresent ? kPlaySong : 0u) << k;
  const RowKind one[] = {SongPresent}, two[] = {SongPresent, SongPresent};
  EXPECT_EQ(menuMask(one) & kPlaySong, kPlaySong);
  EXPECT_EQ(menuMask(two) & kPlaySong, 0u);
}

TEST(DragBand, PointerHeldInTheBandAndScrollEveryTwentyPixels) {
  DragBand band = dragBandFor(49, 400);  // a list from y 49 to 400
  EXPECT_EQ(band.top, 65);
  EXPECT_EQ(band.bottom, 396);
  int acc = 0;
  struct Step {
    int y, excess, scroll, acc;
  } steps[] = {
      {200, 0, 0, 0},                       // inside: nothing happens
      {55, -10, 0, -10},                    // above the band
      {60, -5, 0, -15},  {60, -5, -20, 0},  // 20 gathered: scroll up by 20, start again
      {406, 10, 0, 10},                     // below
      {396, 0, 0, 10},                      // on the edge is inside
      {430, 34, 44, 0},                     // one big step scrolls by all of it
  };
  for (const Step& s : steps) {
    DragMove m = dragMove(acc, band, s.y);
    EXPECT_EQ(m.excess, s.excess) << s.y;
    EXPECT_EQ(m.scrollBy, s.scroll) << s.y;
    EXPECT_EQ(acc, s.acc) << s.y;
  }
}

class Reorder : public ::testing::Test {
 protected:
  void SetUp() override {
    newIndex(index_);
    for (size_t i = 0; i < 5; ++i)
      testing::fillSlot(index_, i, testing::numbered("S", ".FIL", int(i + 1)), {"", "", 100});
    index_.setSongCounter(6);
    index_.setTotalTicks(500);
    // Row 0 the index, rows 1..5 the songs in slots 0..4, row 6 a file.
    rows_.clear();
    for (int entryRef : {kIndexRef, 0, 1, 2, 3, 4, kNoEntry}) {
      Row row;
      row.entryRef = entryRef;
      rows_.push_back(row);
    }
  }
  std::string order() const {
    std::string s;
    for (size_t i = 0; i < kSlotCount && index_.slotFilled(i); ++i)
      s += char(index_.slot(i)[1]);  // the digit of "Sn"
    return s;
  }
  DiskIndex index_;
  std::vector<Row> rows_;
};

TEST_F(Reorder, SelectedRowsMoveBehindTheTargetRow) {
  struct Case {
    size_t target;
    std::vector<size_t> selected;
    const char* order;
  } cases[] = {
      {5, {2, 4}, "13524"}, {0, {2, 4}, "24135"}, {6, {1}, "23451"},
      {1, {1}, "12345"},    {3, {0, 2}, "13245"},  // the index row adds nothing
  };
  for (const Case& c : cases) {
    SetUp();
    for (size_t r : c.selected) rows_[r].selected = true;
    reorderEntries(index_, rows_, c.target);
    EXPECT_EQ(order(), c.order) << "target " << c.target;
    EXPECT_EQ(index_.songCounter(), 6);
    EXPECT_EQ(index_.totalTicks(), 500u);
    EXPECT_FALSE(index_.slotFilled(5));
  }
}

}  // namespace
}  // namespace flopdex
