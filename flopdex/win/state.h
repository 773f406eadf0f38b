// Flopdex's state: one record per main window, made at start, passed to
// the window at its creation and found from the window by every handler.
// It holds the list's model (the rows and their selection), the index
// image, the song header read last, and what the commands keep for the
// whole run. Windows only.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "diskindex.h"
#include "filetime.h"
#include "reorder.h"
#include "songlist.h"

namespace flopdex {

struct DragState {
  bool dragging = false;
  DragBand band;
  HCURSOR savedCursor = nullptr;
  int scrollAccumulator = 0;
};

struct FlopdexState {
  explicit FlopdexState(HINSTANCE instance);
  FlopdexState(const FlopdexState&) = delete;
  FlopdexState& operator=(const FlopdexState&) = delete;

  HINSTANCE instance = nullptr;
  HWND main = nullptr;
  HWND statusBar = nullptr;
  HWND toolbar = nullptr;
  HWND titleBar = nullptr;
  HWND list = nullptr;
  HANDLE heap = nullptr;
  char folder[264] = {};
  DiskIndex index;
  HeaderBuffer header{};
  // The list's model: the list control shows these rows, asking for their
  // texts as it draws them, and its selection is mirrored into them.
  std::vector<Row> rows;
  // The files the list knows (at most 64) and all the folder holds, so
  // that the status bar can say when some are not shown.
  size_t listedFiles = 0;
  size_t folderFiles = 0;
  // The dialog open over the main window, if any: the core's boxes are
  // owned by it meanwhile, so that it stays disabled under them.
  HWND dialog = nullptr;
  DragState drag;
  // Set File Time: the time accepted last (UTC file time, 0 for none yet),
  // and the calendar time the dialog works on, whose fields it does not
  // show (day of week, milliseconds) keep their last values.
  uint64_t lastSetTime = 0;
  CalendarTime workingTime;
  // A name the rename refused, shown again in the label edit that follows.
  std::string retypedName;
  // The core's platform: code pages, files in the current folder, the
  // error box owned by the main window, the index row's refresh.
  IndexHost host;
};

// The state that a main window was created with; null before its
// WM_CREATE.
FlopdexState* stateOf(HWND main);
// Keeps the state in the main window (at WM_CREATE).
void attachState(HWND main, FlopdexState& state);

}  // namespace flopdex
