// One thumb-tracking step of either bar, without painting: the remapping
// from the loaded velocities, the smoothing for display and the values of
// the controls (three fields, two bar positions, two enable states).
#include <benchmark/benchmark.h>

#include <cstdio>

#include "velocity.h"

namespace {

struct Controls {
  char lowest[16], highest[16], notes[16];
  int minBar, maxBar;
  bool restore, save;
  dynatune::VelocityEditor* editor;
};

void updateControls(void* context) {
  auto& c = *static_cast<Controls*>(context);
  const auto& h = c.editor->currentHistogram;
  std::snprintf(c.lowest, sizeof c.lowest, "%u", h.lowest);
  std::snprintf(c.highest, sizeof c.highest, "%u", h.highest);
  std::snprintf(c.notes, sizeof c.notes, "%u", h.total);
  c.minBar = dynatune::barPosition(h.lowest);
  c.maxBar = dynatune::barPosition(h.highest);
  c.restore = dynatune::restoreEnabled(*c.editor);
  c.save = dynatune::saveEnabled(*c.editor);
}

void setUp(dynatune::VelocityEditor& editor, Controls& controls) {
  for (uint32_t v = 20; v <= 110; ++v)
    for (uint32_t i = 0; i < 1 + (v % 17); ++i) dynatune::countNote(editor.loadedHistogram, v);
  dynatune::updateTotals(editor.loadedHistogram);
  controls.editor = &editor;
  editor.view.context = &controls;
  editor.view.smoothedChecked = [](void*) { return true; };  // the widest smoothing
  editor.view.updateControls = updateControls;
  dynatune::songLoaded(editor);
}

// One bar's thumb, moved by `move` between two neighbouring velocities so
// that every step remaps.
void BM_Thumb(benchmark::State& state, void (*move)(dynatune::VelocityEditor&, int),
              uint32_t velocity) {
  dynatune::VelocityEditor editor;
  Controls controls{};
  setUp(editor, controls);
  int step = 0;
  for (auto _ : state) {
    move(editor, dynatune::barPosition(velocity + (step++ & 1)));
    benchmark::DoNotOptimize(controls);
  }
}
BENCHMARK_CAPTURE(BM_Thumb, MinBar, dynatune::shiftRange, 30);
BENCHMARK_CAPTURE(BM_Thumb, MaxBar, dynatune::setHighest, 90);

}  // namespace
