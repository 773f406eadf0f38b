/*
 * Holds the editor's velocity model: each histogram is a 127-slot count table whose totals
 * updateTotals rebuilds after any change. A bar move computes a new lowest/highest pair, and
 * applyRange remaps loadedHistogram into currentHistogram. It then smooths a copy into
 * displayHistogram for the graph and calls the window's hooks. The loaded, current and saved pairs
 * decide whether Restore and Save are enabled. The geometry helpers turn counts and velocities
 * into pixels and scale steps.
 */
#include "velocity.h"

#include <initializer_list>

namespace dynatune {

// Lowest is the first velocity with a count and highest the last; both stay 0 for an empty table.
void updateTotals(VelocityHistogram& h) {
  h.total = h.peak = h.lowest = h.highest = 0;
  for (uint32_t v = 1; v <= kVelocities; ++v) {
    uint32_t c = h.counts[v - 1];
    if (c == 0) continue;
    h.total += c;
    if (c > h.peak) h.peak = c;
    if (h.lowest == 0) h.lowest = v;
    h.highest = v;
  }
}

void countNote(VelocityHistogram& h, uint32_t velocity) {
  if (velocity >= 1 && velocity <= kVelocities) ++h.counts[velocity - 1];
}

// Example: 80 mapped from 40..100 onto 20..120 gives d = 40*100/60 = 66, so 86. oldLowest lands
// exactly on newLowest and oldHighest on newHighest. The 64-bit product keeps d times the new span
// from overflowing.
uint32_t mapVelocity(uint32_t velocity, uint32_t oldLowest, uint32_t oldHighest, uint32_t newLowest,
                     uint32_t newHighest) {
  uint32_t d = velocity - oldLowest;
  // A single-velocity source has no span to scale, so its offset is kept as is.
  if (oldHighest != oldLowest)
    d = uint32_t(uint64_t(d) * uint64_t(newHighest - newLowest) / uint64_t(oldHighest - oldLowest));
  return newLowest + d;
}

void remapHistogram(const VelocityHistogram& source, VelocityHistogram& target, uint32_t newLowest,
                    uint32_t newHighest) {
  // Counts from several source velocities can land on one target velocity and add up there.
  for (auto& c : target.counts) c = 0;
  for (uint32_t v = 1; v <= kVelocities; ++v) {
    uint32_t c = source.counts[v - 1];
    if (c == 0) continue;
    uint32_t m = mapVelocity(v, source.lowest, source.highest, newLowest, newHighest);
    // Only a caller outside the bar rules can ask for a range beyond 1..127.
    if (m >= 1 && m <= kVelocities) target.counts[m - 1] += c;
  }
  updateTotals(target);
}

uint32_t smoothingWidth(bool smoothedChecked, const VelocityHistogram& current) {
  if (!smoothedChecked) return 1;
  // Half the span plus one, capped at 5: span 4 gives 3 (weights 1,2,3,2,1), and span 0 gives 1, a
  // plain copy.
  uint32_t w = (current.highest - current.lowest) / 2 + 1;
  return w < 5 ? w : 5;
}

void smoothHistogram(const VelocityHistogram& source, VelocityHistogram& target, uint32_t width) {
  if (width <= 1) {
    target = source;
    return;
  }
  const int w = int(width);
  for (int i = 0; i < int(kVelocities); ++i) {
    uint32_t sum = 0;
    // Each weight is w minus the distance, and neighbours past either end of the table are
    // dropped. The sum is not normalised, so peak grows, which barHeight's scaling to peak
    // absorbs.
    for (int k = -(w - 1); k <= w - 1; ++k) {
      int j = i + k;
      if (j < 0 || j >= int(kVelocities)) continue;
      sum += source.counts[j] * uint32_t(w - (k < 0 ? -k : k));
    }
    target.counts[i] = sum;
  }
  updateTotals(target);
}

// Dividing by 128 keeps velocity 127 inside the area: width 256 puts it at column 254.
int graphColumn(int width, uint32_t velocity) { return int(int64_t(width) * velocity / 128); }

int barHeight(uint32_t count, int height, uint32_t peak) {
  if (peak == 0 || height <= 0) return 0;
  uint64_t num = uint64_t(count) * uint64_t(height);
  // Rounds up so any nonzero count shows at least one pixel: count 1, height 100, peak 1000 gives
  // 1.
  return int((num + peak - 1) / peak);
}

uint32_t countScaleStep(uint32_t peak) {
  if (peak == 0) return 0;
  // Tries steps 1, 2, 5, 10, 20, 50 and so on; peak 37 gives 37, 18 and 7 lines, then step 10 with
  // 3 lines.
  for (uint64_t power = 1;; power *= 10)
    for (uint64_t factor : {uint64_t(1), uint64_t(2), uint64_t(5)})
      if (peak / (factor * power) <= kScaleLines) return uint32_t(factor * power);
}

namespace {

void updateControls(VelocityEditor& e) {
  if (e.view.updateControls) e.view.updateControls(e.view.context);
}

void applyRange(VelocityEditor& e, uint32_t newLowest, uint32_t newHighest) {
  // Always maps from the loaded histogram, so repeated bar moves never compound rounding.
  remapHistogram(e.loadedHistogram, e.currentHistogram, newLowest, newHighest);
  refreshDisplay(e);
  updateControls(e);
}

}  // namespace

void songLoaded(VelocityEditor& e) {
  e.savedRange = {e.loadedHistogram.lowest, e.loadedHistogram.highest};
  e.currentHistogram = e.loadedHistogram;
}

void songSaved(VelocityEditor& e) {
  e.savedRange = {e.currentHistogram.lowest, e.currentHistogram.highest};
  updateControls(e);
}

void refreshDisplay(VelocityEditor& e) {
  bool smoothed = e.view.smoothedChecked && e.view.smoothedChecked(e.view.context);
  smoothHistogram(e.currentHistogram, e.displayHistogram,
                  smoothingWidth(smoothed, e.currentHistogram));
  if (e.view.repaintGraph) e.view.repaintGraph(e.view.context);
}

void shiftRange(VelocityEditor& e, int position) {
  if (position < 0 || position > kBarMax) return;
  // Position 0 is velocity 127. With span 30 at position 10, highest 147 is cut to 127 and lowest
  // becomes 97.
  uint32_t newLowest = 127 - uint32_t(position);
  uint32_t span = e.currentHistogram.highest - e.currentHistogram.lowest;
  uint32_t newHighest = newLowest + span;
  if (newHighest > 127) {
    newHighest = 127;
    newLowest = 127 - span;
  }
  // An unchanged lowest with the span kept means an unchanged pair, so nothing is redone.
  if (newLowest == e.currentHistogram.lowest) return;
  applyRange(e, newLowest, newHighest);
}

void setHighest(VelocityEditor& e, int position) {
  if (position < 0 || position > kBarMax) return;
  uint32_t newHighest = 127 - uint32_t(position);
  // The clamp keeps highest from falling below lowest.
  if (newHighest < e.currentHistogram.lowest) newHighest = e.currentHistogram.lowest;
  if (newHighest == e.currentHistogram.highest) return;
  applyRange(e, e.currentHistogram.lowest, newHighest);
}

void restoreVelocities(VelocityEditor& e) {
  e.currentHistogram = e.loadedHistogram;
  updateControls(e);
  refreshDisplay(e);
}

bool restoreEnabled(const VelocityEditor& e) {
  return e.currentHistogram.lowest != e.loadedHistogram.lowest ||
         e.currentHistogram.highest != e.loadedHistogram.highest;
}

bool saveEnabled(const VelocityEditor& e) {
  // Compared with the pair last loaded or saved, so Save turns off after a save while Restore
  // stays on.
  return e.currentHistogram.lowest != e.savedRange.lowest ||
         e.currentHistogram.highest != e.savedRange.highest;
}

bool barTarget(BarRequest request, int lastPosition, int trackPosition, int& target) {
  switch (request) {
    case BarRequest::LineUp:
      // Line up lowers the position, which raises the velocity.
      target = lastPosition - 1;
      break;
    case BarRequest::LineDown:
      target = lastPosition + 1;
      break;
    case BarRequest::ThumbTrack:
      target = trackPosition;
      break;
    case BarRequest::Other:
      return false;
  }
  // A line step past either end gives -1 or 127 and is refused.
  return target >= 0 && target <= kBarMax;
}

}  // namespace dynatune
