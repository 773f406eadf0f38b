// The context menu's command table and the commands each row kind allows.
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

// Help, the last item of every context menu, so that the commands, which
// have no menu bar, can be found.
extern const MenuCommand kHelpCommand;

// The items of the context menu for a selection, in order: the commands
// its mask offers, a separator (id 0, no text) when there are any, Help.
std::vector<MenuCommand> contextMenuItems(std::span<const RowKind> selected);

}  // namespace flopdex
