// Flopdex's program-wide state and the song list services that every
// command uses: the rows of the list, refreshList, setRowFileInfo,
// showTotals and the error box. Windows only.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <cstdint>
#include <string>
#include <vector>

#include "diskindex.h"
#include "reorder.h"
#include "songlist.h"

namespace flopdex {

struct DragState {
  bool dragging = false;
  DragBand band;
  HCURSOR savedCursor = nullptr;
  int scrollAccumulator = 0;
};

// One per process, alive for the whole run.
struct AppState {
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
  DragState drag;
  // Set File Time: the time accepted last (UTC file time), 0 for none yet.
  uint64_t lastSetTime = 0;
};

AppState& app();

// The platform for the index operations: OEM/ANSI code pages, file access
// in the current directory, reportError owned by the main window, and the
// index row's refresh after a save.
const IndexHost& indexHost();
const TextConv& windowsText();

// ---- Error box ----

// The system's text for the code (or the fallback sentence) in a box owned
// by `owner`, default caption, error icon, OK.
void reportError(HWND owner, DWORD code);
// The same for the calling thread's last error; returns false, so callers
// can write `return reportLastError(hwnd);`.
bool reportLastError(HWND owner);
// The text reportError shows for a code.
std::string errorText(DWORD code);

// ---- Rows of the list ----

struct RowInfo {
  int row = -1;
  std::string name;  // the row's text: a bare file name
  RowKind kind = NotIndexed;
  int entryRef = kNoEntry;
};

int rowCount();
bool getRow(int row, RowInfo& info);
// The next selected row after `after` (-1: from the top), or -1.
int nextSelectedRow(int after);
// The selected rows in row order.
std::vector<RowInfo> selectedRows();
// Redraws one row (its texts are produced on request, so this shows changes
// to its slot).
void redrawRow(int row);

// Rebuilds all rows from the current directory and its PIANODIR.FIL.
void refreshList();
// The title line and the status bar's totals from DiskIndex.
void showTotals();
// Size and Last Modified of a row from the file of that name; a file that
// is not found leaves the row as it is.
void setRowFileInfo(int row, const char* name);
// "date  time" in the user's locale, local time, without seconds.
std::string fileTimeText(const FILETIME& utc);

}  // namespace flopdex
