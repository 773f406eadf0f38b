/*
 * Checks how a selection of row kinds becomes the commands the list offers. menuMask folds the
 * kinds into one bit per kMenuCommands entry, and contextMenuItems turns that mask into the shown
 * menu. commandEnabled and keyCommand read the same mask for the menu bar and for the Delete and
 * F2 keys. The file also traces dragMove through a run of pointer positions against the band from
 * dragBandFor. Last, it checks reorderEntries moving selected song rows behind a target row, in a
 * five-song index built afresh by the Reorder fixture.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "commandids.h"
#include "menus.h"
#include "reorder.h"
#include "testsongs.h"

namespace flopdex {
namespace {

// Bit n of the mask stands for kMenuCommands[n], so the texts come out in table order, which is
// the order every expected list below uses.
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
  // An index row and a song row have no command in common, so the mask is empty.
  EXPECT_EQ(menuTexts({IndexAbsent, SongPresent}), Texts{});
  // Set File Time is the one command both kinds offer alone, so it is all the pair keeps.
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
  // Song Properties, Play Song and Rename Song File drop out although each row allows them,
  // because they act on one row only.
  EXPECT_EQ(menuTexts({SongPresent, SongPresent}),
            (Texts{"Remove Song(s) from Index", "Set File Time"}));
}

// The menu as shown: a separator as "-", then Help, offered even where no
// command is (nothing selected, or kinds with no command in common).
std::vector<std::string> itemTexts(std::initializer_list<RowKind> kinds) {
  std::vector<RowKind> v(kinds);
  std::vector<std::string> texts;
  for (const MenuCommand& item : contextMenuItems(v)) {
    // A separator is the entry with id 0 and no text; the two must always come together.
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
  // Help is appended outside the table, so no table command may share its id.
  for (const MenuCommand& c : kMenuCommands) EXPECT_NE(c.id, kHelpCommand.id) << c.text;
}

TEST(ContextMenu, PlaySongIsOfferedForOneSongRowOnly) {
  // Play Song's bit, 1 << 5.
  constexpr uint32_t kPlaySong = 0x020;
  for (size_t k = 0; k < kRowKindCount; ++k)
    EXPECT_EQ(kKindMasks[k] & kPlaySong, k == SongPresent ? kPlaySong : 0u) << k;
  const RowKind one[] = {SongPresent}, two[] = {SongPresent, SongPresent};
  EXPECT_EQ(menuMask(one) & kPlaySong, kPlaySong);
  // Two song rows lose Play Song even though each row's own kind carries it.
  EXPECT_EQ(menuMask(two) & kPlaySong, 0u);
}

// The text of a menu-bar item as the context menu has it: without the "&"
// of its access key and the key after the tab.
std::string plainText(const char* text) {
  std::string plain;
  // Stops at the tab that starts the shortcut text and skips every '&'; "Re&name File\tF2" gives
  // "Rename File".
  for (const char* c = text; *c && *c != '\t'; ++c)
    if (*c != '&') plain.push_back(*c);
  return plain;
}

TEST(MenuBar, HoldsEveryContextMenuCommandUnderItsText) {
  for (const MenuCommand& c : kMenuCommands) {
    int found = 0;
    for (const MenuPopup& popup : kMenuBar)
      for (const MenuCommand& item : popup.items)
        if (item.id == c.id) {
          ++found;
          EXPECT_EQ(plainText(item.text), c.text);
        }
    // A context command missing from the bar, or listed twice, fails here.
    EXPECT_EQ(found, 1) << c.text;
  }
  // And the bar's own commands, each once.
  for (uint16_t id : {kHelpCommand.id, uint16_t(IDM_OPEN), uint16_t(IDM_OPENIMAGE),
                      uint16_t(IDM_NEWIMAGE), uint16_t(IDM_REFRESH), uint16_t(IDM_SAVEMIDI),
                      uint16_t(IDM_CHECKDISK), uint16_t(IDM_EXIT), uint16_t(IDM_ABOUT)}) {
    int found = 0;
    for (const MenuPopup& popup : kMenuBar)
      for (const MenuCommand& item : popup.items) found += item.id == id;
    EXPECT_EQ(found, 1) << id;
  }
}

// Enabled as the context menu offers the command; the bar's own commands
// whatever is selected.
TEST(MenuBar, EnabledByTheContextMenusRule) {
  const std::vector<std::vector<RowKind>> selections = {{},
                                                        {IndexAbsent},
                                                        {IndexPresent},
                                                        {SongPresent},
                                                        {SongMissing},
                                                        {NotIndexed},
                                                        {NotIndexed, NotIndexed},
                                                        {SongPresent, NotIndexed},
                                                        {IndexPresent, SongPresent}};
  for (const auto& kinds : selections) {
    uint32_t mask = menuMask(kinds);
    std::vector<uint16_t> offered;
    for (const MenuCommand& item : contextMenuItems(kinds))
      if (item.id) offered.push_back(item.id);
    for (const MenuPopup& popup : kMenuBar)
      for (const MenuCommand& item : popup.items) {
        if (!item.id) continue;
        bool inContextMenu = std::find(offered.begin(), offered.end(), item.id) != offered.end();
        // A bar command with no table entry is the bar's own and must stay enabled for any
        // selection.
        bool own = std::none_of(std::begin(kMenuCommands), std::end(kMenuCommands),
                                [&](const MenuCommand& c) { return c.id == item.id; });
        EXPECT_EQ(commandEnabled(item.id, mask), own || inContextMenu)
            << item.text << " with " << kinds.size() << " rows, mask " << mask;
      }
  }
}

TEST(ListKeys, RunTheFirstCommandTheSelectionAllows) {
  struct Case {
    std::vector<RowKind> kinds;
    // The command each key runs, or 0 when the key does nothing for that selection.
    uint16_t del, f2;
  } cases[] = {
      {{}, 0, 0},
      {{NotIndexed}, IDM_DELETEFILES, IDM_RENAMEFILE},
      {{NotIndexed, NotIndexed}, IDM_DELETEFILES, 0},
      {{SongPresent}, IDM_REMOVESONGS, IDM_RENAMESONG},
      {{SongPresent, SongMissing}, IDM_REMOVESONGS, 0},
      {{SongMissing}, IDM_REMOVESONGS, 0},
      {{IndexPresent}, IDM_DELETEINDEX, 0},
      {{IndexAbsent}, 0, 0},
      {{SongPresent, NotIndexed}, 0, 0},
  };
  for (const Case& c : cases) {
    uint32_t mask = menuMask(c.kinds);
    EXPECT_EQ(keyCommand(ListKey::Delete, mask), c.del) << "mask " << mask;
    EXPECT_EQ(keyCommand(ListKey::F2, mask), c.f2) << "mask " << mask;
  }
}

TEST(DragBand, PointerHeldInTheBandAndScrollEveryTwentyPixels) {
  // The band lies 16 pixels inside the list's top and 4 inside its bottom.
  DragBand band = dragBandFor(49, 400);  // a list from y 49 to 400
  EXPECT_EQ(band.top, 65);
  EXPECT_EQ(band.bottom, 396);
  // dragMove updates acc in place, carrying the excess gathered between moves.
  int acc = 0;
  struct Step {
    // excess is how far y lies outside the band, negative above it. At y 55 it is 55 - 65 = -10,
    // and at 430 it is 430 - 396 = 34. Once acc reaches 20 either way, its whole value is scrolled
    // and acc returns to 0.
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
  // Five songs S1..S5 fill slots 0..4 with 100 each, matching the total of 500. The counter and
  // total are set so the test can check that a reorder leaves them unchanged.
  void SetUp() override {
    newIndex(index_);
    for (size_t i = 0; i < 5; ++i)
      testing::fillSlot(index_, i, testing::numbered("S", ".FIL", int(i + 1)), {"", "", 100});
    index_.setSongCounter(6);
    index_.setTotalTicks(500);
    // Row 0 the index, rows 1..5 the songs in slots 0..4, row 6 a file.
    rows_.clear();
    // kIndexRef marks the index row and kNoEntry a file outside the index; the other refs are slot
    // numbers.
    for (int entryRef : {kIndexRef, 0, 1, 2, 3, 4, kNoEntry}) {
      Row row;
      row.entryRef = entryRef;
      rows_.push_back(row);
    }
  }
  std::string order() const {
    std::string s;
    // Takes the second byte of each filled slot's name, so the string reads the slot order as
    // digits.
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
  // Target row 5 is S5, so S2 and S4 go behind it, giving 13524. Target 0, the index row, puts
  // them first, and target 6, the file row, puts them last.
  for (const Case& c : cases) {
    // Each case restarts from 12345 with nothing selected.
    SetUp();
    for (size_t r : c.selected) rows_[r].selected = true;
    reorderEntries(index_, rows_, c.target);
    EXPECT_EQ(order(), c.order) << "target " << c.target;
    EXPECT_EQ(index_.songCounter(), 6);
    EXPECT_EQ(index_.totalTicks(), 500u);
    // Slot 5 stays empty: moving entries never adds one.
    EXPECT_FALSE(index_.slotFilled(5));
  }
}

}  // namespace
}  // namespace flopdex
