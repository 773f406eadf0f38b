/*
 * Holds the command tables for the context menu, the menu bar and the list's keys. A selection of
 * row kinds becomes a bit mask in which bit i enables kMenuCommands[i]. commandEnabled, keyCommand
 * and contextMenuItems all read that mask, and a command missing from kMenuCommands is always
 * enabled.
 */
#include "menus.h"

#include "commandids.h"

namespace flopdex {

// The position of each entry is its bit in every mask, so reordering this table changes what each
// mask enables.
const MenuCommand kMenuCommands[kMenuCommandCount] = {
    {IDM_CREATEINDEX, "Create Index"},
    {IDM_DISKTITLE, "Disk Title"},
    {IDM_REBUILDINDEX, "Rebuild Index"},
    {IDM_DELETEINDEX, "Delete Index"},
    {IDM_SONGPROPERTIES, "Song Properties"},
    {IDM_PLAYSONG, "Play Song"},
    {IDM_REMOVESONGS, "Remove Song(s) from Index"},
    {IDM_RENAMESONG, "Rename Song File"},
    {IDM_ADDSONGS, "Add Song(s) to Index"},
    {IDM_DELETEFILES, "Delete File(s)"},
    {IDM_RENAMEFILE, "Rename File"},
    {IDM_SETFILETIME, "Set File Time"},
};

const MenuCommand kHelpCommand = {IDM_HELP, "Help"};

namespace {

// Entries with id 0 and no text stand between groups of items.
constexpr MenuCommand kFileItems[] = {
    {IDM_OPEN, "&Open Folder...\tCtrl+O"},
    {IDM_OPENIMAGE, "Open &Disk Image..."},
    {IDM_NEWIMAGE, "&New Disk Image..."},
    {IDM_REFRESH, "&Refresh\tF5"},
    {0, nullptr},
    {IDM_SAVEMIDI, "Save Songs as &MIDI Files...\tCtrl+M"},
    {0, nullptr},
    {IDM_EXIT, "E&xit"},
};
constexpr MenuCommand kIndexItems[] = {
    {IDM_CREATEINDEX, "&Create Index"},
    {IDM_DISKTITLE, "Disk &Title"},
    {IDM_REBUILDINDEX, "&Rebuild Index"},
    {IDM_DELETEINDEX, "&Delete Index\tDel"},
    {0, nullptr},
    {IDM_ADDSONGS, "&Add Song(s) to Index"},
    {IDM_REMOVESONGS, "Re&move Song(s) from Index\tDel"},
    {0, nullptr},
    {IDM_CHECKDISK, "Chec&k Disk...\tCtrl+K"},
};
constexpr MenuCommand kSongItems[] = {
    {IDM_SONGPROPERTIES, "Song &Properties\tEnter"},
    {IDM_PLAYSONG, "P&lay Song"},
    {IDM_RENAMESONG, "Rename &Song File\tF2"},
    {0, nullptr},
    {IDM_RENAMEFILE, "Re&name File\tF2"},
    {IDM_DELETEFILES, "&Delete File(s)\tDel"},
    {IDM_SETFILETIME, "Set File &Time"},
};
constexpr MenuCommand kHelpItems[] = {
    {IDM_HELP, "&Help\tF1"},
    {0, nullptr},
    {IDM_ABOUT, "&About Flopdex"},
};
constexpr MenuPopup kPopups[] = {
    {"&File", kFileItems},
    {"&Index", kIndexItems},
    {"&Song", kSongItems},
    {"&Help", kHelpItems},
};

struct KeyCandidates {
  ListKey key;
  uint16_t ids[3];
};
// Candidates are tried in order and the first enabled one wins; 0 fills an empty place. Delete
// with only Delete Index enabled gives IDM_DELETEINDEX.
constexpr KeyCandidates kKeyCommands[] = {
    {ListKey::Delete, {IDM_DELETEFILES, IDM_REMOVESONGS, IDM_DELETEINDEX}},
    {ListKey::F2, {IDM_RENAMESONG, IDM_RENAMEFILE, 0}},
};

// The bit of a context-menu command, or -1 for the menu bar's own.
int commandBit(uint16_t id) {
  for (size_t bit = 0; bit < kMenuCommandCount; ++bit)
    if (kMenuCommands[bit].id == id) return int(bit);
  return -1;
}

}  // namespace

const std::span<const MenuPopup> kMenuBar = kPopups;

bool commandEnabled(uint16_t id, uint32_t mask) {
  int bit = commandBit(id);
  // A negative bit means a menu-bar command, which is always enabled.
  return bit < 0 || (mask & (1u << bit)) != 0;
}

uint16_t keyCommand(ListKey key, uint32_t mask) {
  for (const KeyCandidates& k : kKeyCommands)
    if (k.key == key)
      for (uint16_t id : k.ids)
        if (id && commandEnabled(id, mask)) return id;
  return 0;
}

uint32_t menuMask(std::span<const RowKind> selected) {
  if (selected.empty()) return 0;
  // One row starts from every command, several rows from kMultiRowMask; each row's kind then ANDs
  // its mask in, and a kind out of range clears all bits.
  uint32_t mask = selected.size() == 1 ? kAllCommandsMask : kMultiRowMask;
  for (RowKind k : selected) mask &= k < kRowKindCount ? kKindMasks[k] : 0;
  return mask;
}

std::vector<MenuCommand> contextMenuItems(std::span<const RowKind> selected) {
  std::vector<MenuCommand> items;
  uint32_t mask = menuMask(selected);
  for (size_t bit = 0; bit < kMenuCommandCount; ++bit)
    if (mask & (1u << bit)) items.push_back(kMenuCommands[bit]);
  // The item with id 0 and no text goes in only when there are commands; Help is always the last
  // item.
  if (!items.empty()) items.push_back({0, nullptr});
  items.push_back(kHelpCommand);
  return items;
}

}  // namespace flopdex
