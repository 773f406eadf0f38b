/*
 * Tests the velocity model and the editor built on it. A histogram is filled with countNote and
 * finished by updateTotals. mapVelocity and remapHistogram move a velocity range onto another,
 * rounding down. Smoothing and the graph helpers only shape the display. The bar tests drive a
 * VelocityEditor through its view callbacks and check the values, the order of the callbacks and
 * the restore and save rules.
 */
#include "velocity.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

using namespace dynatune;

namespace {

// countNote only adds to counts; updateTotals must follow before total, peak, lowest or highest
// are read.
VelocityHistogram histogramOf(std::initializer_list<std::pair<uint32_t, uint32_t>> velocityCounts) {
  VelocityHistogram h{};
  for (auto [v, c] : velocityCounts)
    for (uint32_t i = 0; i < c; ++i) countNote(h, v);
  updateTotals(h);
  return h;
}

// An editor whose view records the order of the window's calls.
struct Recorder {
  VelocityEditor editor;
  bool smoothed = false;
  std::string log;

  // Captureless lambdas turn into plain function pointers and get the Recorder back through
  // context. The log is cleared after loading so each test sees only its own calls.
  explicit Recorder(const VelocityHistogram& loaded) {
    editor.view.context = this;
    // Reads the field at call time, so a test can set smoothed and then call refreshDisplay.
    editor.view.smoothedChecked = [](void* c) { return static_cast<Recorder*>(c)->smoothed; };
    editor.view.updateControls = [](void* c) { static_cast<Recorder*>(c)->log += "U"; };
    editor.view.repaintGraph = [](void* c) { static_cast<Recorder*>(c)->log += "P"; };
    editor.loadedHistogram = loaded;
    songLoaded(editor);
    refreshDisplay(editor);
    log.clear();
  }
  uint32_t lowest() const { return editor.currentHistogram.lowest; }
  uint32_t highest() const { return editor.currentHistogram.highest; }
};

// Bar positions run from 0 at velocity 127 down to 126 at velocity 1: pos(60) is 67, and
// barPosition(67) is 60.
int pos(uint32_t velocity) { return barPosition(velocity); }

}  // namespace

TEST(VelocityModel, UpdateTotalsDerivesFromCounts) {
  // Counts 2 + 7 + 1 give a total of 10; the largest single count, 7, is the peak.
  VelocityHistogram h = histogramOf({{5, 2}, {90, 7}, {127, 1}});
  EXPECT_EQ(h.total, 10u);
  EXPECT_EQ(h.peak, 7u);
  EXPECT_EQ(h.lowest, 5u);
  EXPECT_EQ(h.highest, 127u);
  VelocityHistogram empty{};
  updateTotals(empty);
  EXPECT_EQ(empty.total + empty.peak + empty.lowest + empty.highest, 0u);
  // countNote drops velocity 0 and anything above 127, so neither reaches the totals.
  countNote(empty, 0);    // a release is never a note
  countNote(empty, 128);  // nor a byte beyond the scale
  updateTotals(empty);
  EXPECT_EQ(empty.total, 0u);
}

// The result is newLo + floor((v − oldLo) × (newHi − newLo) / (oldHi − oldLo)): 126 gives 1 +
// floor(125 × 63 / 126) = 63, and 41 into 10..20 gives 10 + floor(10 / 60) = 10. When oldLo equals
// oldHi there is nothing to divide, and the result is newLo.
TEST(VelocityModel, MapVelocity) {
  struct Case {
    uint32_t v, oldLo, oldHi, newLo, newHi, expected;
  } cases[] = {
      // 1..127 compressed to 1..64: 1 + floor((v-1) * 63 / 126).
      {127, 1, 127, 1, 64, 64},
      {126, 1, 127, 1, 64, 63},
      {3, 1, 127, 1, 64, 2},
      {2, 1, 127, 1, 64, 1},
      {1, 1, 127, 1, 64, 1},
      // The ends map exactly; the middle rounds down.
      {40, 40, 100, 60, 120, 60},
      {100, 40, 100, 60, 120, 120},
      {41, 40, 100, 10, 20, 10},
      // One velocity only: everything goes to the new lowest.
      {64, 64, 64, 30, 90, 30},
      // The product needs 64 bits: 0xF0000000 * 0x10000 overflows 32.
      {0xF0000000u, 0, 0xFFFFFFFFu, 0, 0x10000, 0xF000},
  };
  for (const auto& c : cases)
    EXPECT_EQ(mapVelocity(c.v, c.oldLo, c.oldHi, c.newLo, c.newHi), c.expected)
        << c.v << " in " << c.oldLo << ".." << c.oldHi << " -> " << c.newLo << ".." << c.newHi;
}

TEST(VelocityModel, RemapCompressesAndExpands) {
  VelocityHistogram all{};
  for (uint32_t v = 1; v <= 127; ++v) countNote(all, v);
  updateTotals(all);
  VelocityHistogram out{};
  remapHistogram(all, out, 1, 64);
  EXPECT_EQ(out.total, 127u);
  EXPECT_EQ(out.lowest, 1u);
  EXPECT_EQ(out.highest, 64u);
  // 126 maps to 1 + floor(125 × 63 / 126) = 63, so only 127 lands on 64.
  EXPECT_EQ(out.counts[64 - 1], 1u);  // only 127 reaches 64
  EXPECT_EQ(out.counts[1 - 1], 2u);   // 1 and 2

  VelocityHistogram two = histogramOf({{50, 3}, {51, 4}});
  // Two neighbours map onto the two ends, so the counts move as a whole and the peak stays 4.
  remapHistogram(two, out, 10, 110);
  EXPECT_EQ(out.counts[10 - 1], 3u);
  EXPECT_EQ(out.counts[110 - 1], 4u);
  EXPECT_EQ(out.total, 7u);
  EXPECT_EQ(out.peak, 4u);
}

// The width is span / 2 + 1, capped at 5: span 3 gives 2, span 8 gives 5, and span 10 would give 6
// but stays 5. Without smoothing it is always 1.
TEST(VelocityModel, SmoothingWidthBySpan) {
  const uint32_t expected[] = {1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 5};
  for (uint32_t span = 0; span < std::size(expected); ++span) {
    VelocityHistogram h = histogramOf({{50, 1}, {50 + span, 1}});
    EXPECT_EQ(smoothingWidth(true, h), expected[span]) << "span " << span;
    EXPECT_EQ(smoothingWidth(false, h), 1u);
  }
}

TEST(VelocityModel, SmoothingIsTriangularAndDropsTermsBeyondTheEnds) {
  VelocityHistogram one = histogramOf({{60, 1}});
  VelocityHistogram out{};
  // Width 5 spreads each count over four velocities on each side, with weights 1 to 5 and back to
  // 1.
  smoothHistogram(one, out, 5);
  const uint32_t expected[] = {1, 2, 3, 4, 5, 4, 3, 2, 1};
  for (uint32_t v = 56; v <= 64; ++v) EXPECT_EQ(out.counts[v - 1], expected[v - 56]) << v;
  EXPECT_EQ(out.counts[55 - 1], 0u);
  EXPECT_EQ(out.counts[65 - 1], 0u);
  EXPECT_EQ(out.peak, 5u);
  EXPECT_EQ(out.lowest, 56u);
  EXPECT_EQ(out.highest, 64u);
  EXPECT_EQ(barHeight(out.counts[60 - 1], 150, out.peak), 150);  // the peak fills the height

  VelocityHistogram edge = histogramOf({{1, 2}});
  // At velocity 1 the weights 3, 2, 1 fall on 1, 2 and 3 and give 6, 4 and 2; the terms below
  // velocity 1 are dropped, so the total is 12.
  smoothHistogram(edge, out, 3);
  EXPECT_EQ(out.counts[0], 6u);  // not mirrored: only the terms inside the scale
  EXPECT_EQ(out.counts[1], 4u);
  EXPECT_EQ(out.counts[2], 2u);
  EXPECT_EQ(out.total, 12u);

  smoothHistogram(one, out, 1);  // width 1 copies the record whole
  // memcmp checks that every byte of the record matches, derived fields included.
  EXPECT_EQ(std::memcmp(&out, &one, sizeof out), 0);
}

// The column is floor(width × velocity / 128): 256 × 1 / 128 = 2. A bar's height is ceil(count ×
// height / peak), and it is 0 when the peak is 0.
TEST(VelocityModel, GraphGeometry) {
  EXPECT_EQ(graphColumn(256, 1), 2);
  EXPECT_EQ(graphColumn(256, 127), 254);
  EXPECT_EQ(graphColumn(384, 10), 30);
  EXPECT_EQ(graphColumn(300, 127), 297);  // floor(300 * 127 / 128)
  EXPECT_EQ(barHeight(1, 150, 3), 50);
  EXPECT_EQ(barHeight(1, 150, 7), 22);    // ceil(150 / 7)
  EXPECT_EQ(barHeight(1, 150, 1000), 1);  // a single note still shows
  EXPECT_EQ(barHeight(5, 150, 0), 0);
}

// The step is the smallest of 1, 2, 5, 10, 20 and so on for which floor(peak / step) is at most 4:
// a peak of 9 takes step 2 (4 lines), and 10 would give 5 lines, so it takes 5.
TEST(VelocityModel, CountScaleStepGivesAtMostFourLines) {
  const struct {
    uint32_t peak, step;
  } cases[] = {
      // Up to four lines at a step; one more line takes the next step.
      {0, 0},
      {1, 1},
      {4, 1},
      {5, 2},
      {9, 2},
      {10, 5},
      {24, 5},
      {25, 10},
      {99, 20},
      {100, 50},
      {249, 50},
      {250, 100},
      {4999999, 1000000},
      {5000000, 2000000},
      {4294967295u, 1000000000u},
  };
  for (const auto& c : cases) EXPECT_EQ(dynatune::countScaleStep(c.peak), c.step) << c.peak;
}

TEST(VelocityBars, MinBarShiftsTheRangeAndStopsAtTheTop) {
  Recorder r(histogramOf({{40, 2}, {70, 5}, {100, 1}}));
  // The loaded span is 60 (40..100), so moving the lowest to 60 puts the top at 120.
  shiftRange(r.editor, pos(60));
  EXPECT_EQ(r.lowest(), 60u);
  EXPECT_EQ(r.highest(), 120u);
  EXPECT_EQ(r.log, "PU");  // remap, repaint, then the controls
  shiftRange(r.editor, pos(80));
  EXPECT_EQ(r.lowest(), 67u);  // the top would pass 127: pinned, span 60 kept
  EXPECT_EQ(r.highest(), 127u);
  EXPECT_EQ(barPosition(r.lowest()), 60);  // where updateControls puts the min bar back
  r.log.clear();
  // 90 + 60 would also pass 127, so the range pins at 67..127 again. Since nothing changes, no
  // callback runs.
  shiftRange(r.editor, pos(90));  // pinned again at 67: nothing happens
  EXPECT_EQ(r.log, "");
  EXPECT_EQ(r.editor.currentHistogram.total, 8u);
}

TEST(VelocityBars, MaxBarNeverGoesBelowTheLowest) {
  Recorder r(histogramOf({{40, 2}, {70, 5}, {100, 1}}));
  // Velocity 10 is below the lowest (40), so the top stops at 40 and every note maps there.
  setHighest(r.editor, pos(10));
  EXPECT_EQ(r.lowest(), 40u);
  EXPECT_EQ(r.highest(), 40u);
  EXPECT_EQ(r.editor.currentHistogram.counts[40 - 1], 8u);  // every note at the lowest
  setHighest(r.editor, pos(120));
  EXPECT_EQ(r.highest(), 120u);
  EXPECT_EQ(r.editor.currentHistogram.counts[120 - 1], 1u);
}

TEST(VelocityBars, OneVelocitySongMovesOnlyWithTheMinBar) {
  Recorder r(histogramOf({{64, 9}}));
  shiftRange(r.editor, pos(80));
  EXPECT_EQ(r.lowest(), 80u);
  EXPECT_EQ(r.highest(), 80u);
  // With a single velocity every note maps to the new lowest, so the top stays at 80. The last
  // call updates the controls, which puts the max bar back.
  setHighest(r.editor, pos(100));  // maps to the lowest again: springs back
  EXPECT_EQ(r.highest(), 80u);
  EXPECT_EQ(r.log.back(), 'U');
  EXPECT_EQ(r.editor.currentHistogram.counts[80 - 1], 9u);
}

TEST(VelocityBars, EmptySongStaysEmpty) {
  Recorder r(VelocityHistogram{});
  shiftRange(r.editor, pos(60));
  setHighest(r.editor, pos(100));
  const auto& c = r.editor.currentHistogram;
  EXPECT_EQ(c.total + c.peak + c.lowest + c.highest, 0u);
  EXPECT_FALSE(restoreEnabled(r.editor));
  EXPECT_FALSE(saveEnabled(r.editor));
  EXPECT_EQ(r.editor.displayHistogram.peak, 0u);
}

TEST(VelocityBars, LineStepsOffTheEndsAndOtherRequestsAreIgnored) {
  struct Case {
    BarRequest request;
    int last, track;
    bool acts;
    int target;
  } cases[] = {
      {BarRequest::LineUp, 0, 0, false, 0},      // already at 127
      {BarRequest::LineDown, 126, 0, false, 0},  // already at 1
      {BarRequest::LineUp, 60, 0, true, 59},
      {BarRequest::LineDown, 60, 0, true, 61},
      {BarRequest::ThumbTrack, 60, 17, true, 17},
      {BarRequest::Other, 60, 17, false, 0},  // page, top, bottom, thumb position, end scroll
  };
  for (const auto& c : cases) {
    int target = -1;
    EXPECT_EQ(barTarget(c.request, c.last, c.track, target), c.acts);
    if (c.acts) {
      EXPECT_EQ(target, c.target);
    }
  }
}

// Restore is enabled while the current velocities differ from the loaded ones or after a save.
// Save is enabled while they differ from what was last saved.
TEST(VelocityBars, RestoreAndSaveEnableRules) {
  Recorder r(histogramOf({{40, 2}, {100, 1}}));
  EXPECT_FALSE(restoreEnabled(r.editor));
  EXPECT_FALSE(saveEnabled(r.editor));
  setHighest(r.editor, pos(90));
  EXPECT_TRUE(restoreEnabled(r.editor));
  EXPECT_TRUE(saveEnabled(r.editor));
  songSaved(r.editor);
  EXPECT_TRUE(restoreEnabled(r.editor));  // the file now differs from the song as loaded
  EXPECT_FALSE(saveEnabled(r.editor));
  r.log.clear();
  restoreVelocities(r.editor);
  // Restore updates the controls before the repaint, the reverse of the bar moves' "PU".
  EXPECT_EQ(r.log, "UP");
  EXPECT_FALSE(restoreEnabled(r.editor));
  EXPECT_TRUE(saveEnabled(r.editor));  // saving now writes the loaded velocities back
  EXPECT_EQ(
      std::memcmp(&r.editor.currentHistogram, &r.editor.loadedHistogram, sizeof(VelocityHistogram)),
      0);
}

TEST(VelocityBars, StepAndBackGivesTheLoadedSongExactly) {
  VelocityHistogram loaded{};
  for (uint32_t v = 20; v <= 89; v += 3) countNote(loaded, v);  // 20..89
  updateTotals(loaded);
  Recorder r(loaded);
  shiftRange(r.editor, pos(19));
  // This step merges velocities, so getting the loaded record back byte for byte only works if
  // each move maps from the loaded histogram rather than the last result.
  setHighest(r.editor, pos(50));  // a lossy compression in between
  shiftRange(r.editor, pos(20));
  setHighest(r.editor, pos(89));
  EXPECT_EQ(std::memcmp(&r.editor.currentHistogram, &loaded, sizeof loaded), 0);
  EXPECT_FALSE(restoreEnabled(r.editor));
}

TEST(VelocityBars, SmoothedOnlyChangesTheDisplay) {
  Recorder r(histogramOf({{60, 1}, {61, 1}}));  // span 1: width 1
  r.smoothed = true;
  refreshDisplay(r.editor);
  EXPECT_EQ(std::memcmp(&r.editor.displayHistogram, &r.editor.currentHistogram,
                        sizeof(VelocityHistogram)),
            0);
  // Span 10 gives width 5, so the display spreads four velocities past each end (56..74) while the
  // current range stays 60..70.
  setHighest(r.editor, pos(70));  // span 10: width 5
  EXPECT_EQ(r.editor.displayHistogram.lowest, 56u);
  EXPECT_EQ(r.editor.displayHistogram.highest, 74u);
  EXPECT_EQ(r.editor.currentHistogram.lowest, 60u);
  EXPECT_EQ(r.editor.currentHistogram.highest, 70u);
}
