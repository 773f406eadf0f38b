// Flopdex's state: one record per main window, made at start, passed to
// the window at its creation and found from the window by every handler.
// It holds the list's model (the rows and their selection), the index
// image, the song header read last, and what the commands keep for the
// whole run. Windows only.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "diskindex.h"
#include "files.h"
#include "filetime.h"
#include "image_files.h"
#include "indexops.h"
#include "midiplayback.h"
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
  // The open place: a folder path, empty for the current folder before one
  // is chosen, or a disk image's path. The host names files in it.
  std::string folder;
  // Every file the window reads or writes goes through these (tests put
  // fault-injecting ones in); the host points at them, or at the image's
  // operations over them.
  files::FileOps files = files::systemFiles();
  // The folder or image named on the command line, opened at start.
  std::string startPlace;
  // The disk image open, if the place is one: read again before each
  // command, and written back whole once by each command that changed it.
  std::unique_ptr<files::ImageFiles> image;
  DiskIndex index;
  HeaderBuffer header{};
  // The list's model: the list control shows these rows, asking for their
  // texts as it draws them, and its selection is mirrored into them.
  std::vector<Row> rows;
  // The folder's files past the list's 64 (FolderRows::unlisted).
  std::vector<std::string> unlisted;
  // Saves of PIANODIR.FIL so far: a command that saved lists the folder
  // again.
  unsigned indexSaves = 0;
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
  // The core's platform: code pages, the files of the open folder, the
  // error box owned by the main window, the index row's refresh.
  IndexHost host;
  // Play Song: at most one song at a time.
  winmidi::Playback playback;
};

// The state that a main window was created with; null before its
// WM_CREATE.
FlopdexState* stateOf(HWND main);
// Puts another FileOps under every command (tests: faults on purpose).
void useFiles(FlopdexState& state, const files::FileOps& ops);
// Makes `path` the open place: a folder, or with `image` a disk image
// (not yet read) on the state's files.
void usePlace(FlopdexState& state, const std::string& path, bool image);
// The scope of an index command over the state's model.
IndexScope indexScope(FlopdexState& state);
// Keeps the state in the main window (at WM_CREATE).
void attachState(HWND main, FlopdexState& state);

}  // namespace flopdex
