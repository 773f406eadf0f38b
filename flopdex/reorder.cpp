/*
 * Keeps the dragged pointer inside a band over the list, gathering the pixels it strays beyond
 * into a scroll once they reach a threshold, and rebuilds the index's slots from the dropped order
 * of the rows.
 */
#include "reorder.h"

#include <cstdlib>
#include <cstring>

namespace flopdex {

DragBand dragBandFor(int listTop, int listBottom) { return {listTop + 16, listBottom - 4}; }

DragMove dragMove(int& accumulator, const DragBand& band, int y) {
  DragMove m;
  if (y < band.top)
    m.excess = y - band.top;
  else if (y > band.bottom)
    m.excess = y - band.bottom;
  else
    return m;
  accumulator += m.excess;
  // Example: three moves each 8 pixels above the band give -8, -16, then -24; -24 reaches 20, so
  // the list scrolls by -24 and the accumulator restarts at 0.
  if (std::abs(accumulator) >= kScrollThreshold) {
    m.scrollBy = accumulator;
    accumulator = 0;
  }
  return m;
}

void reorderEntries(DiskIndex& index, std::span<const Row> rows, size_t target) {
  uint8_t area[kSlotCount * kSlotSize] = {};
  size_t filled = 0;
  auto put = [&](const Row& r) {
    if (r.entryRef < 0 || r.entryRef >= int(kSlotCount) || filled == kSlotCount) return;
    std::memcpy(area + filled * kSlotSize, index.slot(size_t(r.entryRef)), kSlotSize);
    ++filled;
  };
  // Row 0 is the index row, so the loops start at 1. A target past the end clamps to the last row,
  // and the zero-filled area leaves every slot past the rows put there empty.
  if (target >= rows.size()) target = rows.empty() ? 0 : rows.size() - 1;
  for (size_t i = 1; i <= target && i < rows.size(); ++i)
    if (!rows[i].selected) put(rows[i]);
  for (size_t i = 1; i < rows.size(); ++i)
    if (rows[i].selected) put(rows[i]);
  for (size_t i = target + 1; i < rows.size(); ++i)
    if (!rows[i].selected) put(rows[i]);
  std::memcpy(index.slot(0), area, sizeof area);
}

}  // namespace flopdex
