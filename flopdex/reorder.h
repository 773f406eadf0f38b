// Reordering the play list by dragging rows: the band that keeps the
// pointer over the list, the scroll accumulator, and the new slot order.
#pragma once

#include <cstddef>
#include <span>

#include "diskindex.h"
#include "songlist.h"

namespace flopdex {

// The vertical limits, in the main window's client coordinates, within
// which the pointer moves freely during a drag.
struct DragBand {
  int top = 0;
  int bottom = 0;
};

// Band of a list whose rectangle (client coordinates of the main window)
// spans listTop..listBottom: below the header, above the bottom edge.
DragBand dragBandFor(int listTop, int listBottom);

struct DragMove {
  int excess = 0;    // pixels beyond the band; the pointer goes back by this
  int scrollBy = 0;  // pixels to scroll the list now (0: none)
};

// A pointer move to y: how far it left the band, and whether the pixels
// gathered in the accumulator call for a scroll.
DragMove dragMove(int& accumulator, const DragBand& band, int y);
inline constexpr int kScrollThreshold = 20;

// Rebuilds the 60 slots: rows 1..target not selected, then the selected
// rows, then the rest not selected; only rows with a slot count. Totals stay.
void reorderEntries(DiskIndex& index, std::span<const Row> rows, size_t target);

}  // namespace flopdex
