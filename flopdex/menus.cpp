#include "menus.h"

#include "commandids.h"

namespace flopdex {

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

uint32_t menuMask(std::span<const RowKind> selected) {
  if (selected.empty()) return 0;
  uint32_t mask = selected.size() == 1 ? kAllCommandsMask : kMultiRowMask;
  for (RowKind k : selected) mask &= k < kRowKindCount ? kKindMasks[k] : 0;
  return mask;
}

std::vector<MenuCommand> contextMenuItems(std::span<const RowKind> selected) {
  std::vector<MenuCommand> items;
  uint32_t mask = menuMask(selected);
  for (size_t bit = 0; bit < kMenuCommandCount; ++bit)
    if (mask & (1u << bit)) items.push_back(kMenuCommands[bit]);
  if (!items.empty()) items.push_back({0, nullptr});
  items.push_back(kHelpCommand);
  return items;
}

}  // namespace flopdex
