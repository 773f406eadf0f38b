// The command table of the context menu and the menu bar, the commands
// each row kind allows, and the keys of the list that run commands.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "songlist.h"

namespace flopdex {

struct MenuCommand {
  uint16_t id;
  const char* text;
};

// In bit order: bit n of a mask stands for kMenuCommands[n].
inline constexpr size_t kMenuCommandCount = 12;
extern const MenuCommand kMenuCommands[kMenuCommandCount];

inline constexpr uint32_t kKindMasks[kRowKindCount] = {0x001, 0x80E, 0x8F0, 0x040, 0x700};
inline constexpr uint32_t kAllCommandsMask = 0xFFF;
// Commands that act on several rows at once.
inline constexpr uint32_t kMultiRowMask = 0xB40;

// The commands offered for a selection of rows (their kinds, in row
// order): 0 for an empty selection.
uint32_t menuMask(std::span<const RowKind> selected);

// Help, the last item of every context menu.
extern const MenuCommand kHelpCommand;

// The items of the context menu for a selection, in order: the commands
// its mask offers, a separator (id 0, no text) when there are any, Help.
std::vector<MenuCommand> contextMenuItems(std::span<const RowKind> selected);

// The menu bar: popups in order, each item a command (its text with the key
// after a tab) or a separator (id 0, no text).
struct MenuPopup {
  const char* title;
  std::span<const MenuCommand> items;
};
extern const std::span<const MenuPopup> kMenuBar;

// Whether a menu item is enabled for a selection's mask: the commands of
// the context menu by the mask, as the context menu offers them; the menu
// bar's own commands (Open Folder, Open and New Disk Image, Refresh, Save
// Songs as MIDI Files, Check Disk, Exit, Help, About) always.
bool commandEnabled(uint16_t id, uint32_t mask);

// Keys of the list that run a command of the selection.
enum class ListKey { Delete, F2 };
// The command the key runs for a selection's mask: the first of its
// candidates that the mask allows (Delete: Delete File(s), Remove Song(s)
// from Index, Delete Index; F2: Rename Song File, Rename File); 0 for none.
uint16_t keyCommand(ListKey key, uint32_t mask);

}  // namespace flopdex
