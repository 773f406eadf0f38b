// The velocity model of the editor: the histogram of note-on velocities,
// the linear map from the loaded range onto the range the bars set, the
// smoothing used only for display, and the graph geometry. No file or
// window code; the window supplies its few hooks through EditorView.
#pragma once

#include <cstdint>

namespace dynatune {

inline constexpr uint32_t kVelocities = 127;
inline constexpr int kBarMax = 126;  // scroll range of both bars is 0..126

struct VelocityHistogram {
  uint32_t counts[kVelocities];  // counts[v-1]: sounding note-ons of velocity v
  uint32_t total;
  uint32_t peak;
  uint32_t lowest;   // 0 when empty
  uint32_t highest;  // 0 when empty
};

struct VelocityRange {
  uint32_t lowest;
  uint32_t highest;
};

void updateTotals(VelocityHistogram& histogram);
// velocity is 1..127; anything else is ignored so that no index leaves the table.
void countNote(VelocityHistogram& histogram, uint32_t velocity);
// Linear map of oldLowest..oldHighest onto newLowest..newHighest, rounding
// down; velocity is never below oldLowest.
uint32_t mapVelocity(uint32_t velocity, uint32_t oldLowest, uint32_t oldHighest, uint32_t newLowest,
                     uint32_t newHighest);
void remapHistogram(const VelocityHistogram& source, VelocityHistogram& target, uint32_t newLowest,
                    uint32_t newHighest);
// 1 unchecked; otherwise 1..5 from the span of current.
uint32_t smoothingWidth(bool smoothedChecked, const VelocityHistogram& current);
// Triangular kernel 1,2,..,w,..,2,1, not normalised; w <= 1 copies.
void smoothHistogram(const VelocityHistogram& source, VelocityHistogram& target, uint32_t width);

// ---- Graph geometry ----

// Column of velocity v in a graph area w pixels wide: 128 steps across.
int graphColumn(int width, uint32_t velocity);
// Height of a bar of count c in an area h pixels high whose tallest bar is peak.
int barHeight(uint32_t count, int height, uint32_t peak);
inline constexpr uint32_t kGridStep = 10;  // grid lines at 10, 20, .. 120
// The step of the graph's count scale for its tallest bar: 1, 2 or 5 times
// a power of ten, the smallest that gives at most kScaleLines lines up to
// the peak; 0 for an empty graph.
inline constexpr uint32_t kScaleLines = 4;
uint32_t countScaleStep(uint32_t peak);

// Bar position for a velocity: the top (0) is 127, the bottom (126) is 1.
inline int barPosition(uint32_t velocity) { return 127 - int(velocity); }

// ---- The editor's state ----

// Supplied by the window: the state of the "Smoothed" box, the update of
// fields, bars and buttons, and a repaint of the graph. Any may be null.
struct EditorView {
  void* context = nullptr;
  bool (*smoothedChecked)(void* context) = nullptr;
  void (*updateControls)(void* context) = nullptr;
  void (*repaintGraph)(void* context) = nullptr;
};

struct VelocityEditor {
  VelocityHistogram loadedHistogram{};   // as the file holds them
  VelocityHistogram currentHistogram{};  // as Save will write them
  VelocityHistogram displayHistogram{};  // what the graph draws
  VelocityRange savedRange{};            // pair last loaded or saved
  EditorView view{};
};

// After a load walk has filled loadedHistogram: the current copy and the
// saved pair. The window then updates its controls and the display.
void songLoaded(VelocityEditor& editor);
// After a successful save: the saved pair, then updateControls.
void songSaved(VelocityEditor& editor);

void refreshDisplay(VelocityEditor& editor);
// The min bar: moves the whole range, span kept, stopping at 127.
void shiftRange(VelocityEditor& editor, int position);
// The max bar: the highest velocity above a fixed lowest.
void setHighest(VelocityEditor& editor, int position);
void restoreVelocities(VelocityEditor& editor);

bool restoreEnabled(const VelocityEditor& editor);
bool saveEnabled(const VelocityEditor& editor);

// Changes that Save would write and that are not on disk: the current pair
// differs from the pair last loaded or saved. The map depends on the pair
// alone, and both ends of the current pair are velocities of real notes,
// so a differing pair always changes some byte, and an equal pair none
// (bars moved and moved back, or Restore after a load, leave nothing).
inline bool unsavedChanges(const VelocityEditor& editor) { return saveEnabled(editor); }

// Which bar request acts, and where it takes the bar. Only line up, line
// down and thumb tracking act; a line step off either end is ignored.
enum class BarRequest { LineUp, LineDown, ThumbTrack, Other };
// The new position in `target`, or false when the request does nothing.
bool barTarget(BarRequest request, int lastPosition, int trackPosition, int& target);

}  // namespace dynatune
