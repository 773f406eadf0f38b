// The main window of Flopdex and the index commands it dispatches to.
// Windows only; the tests drive these directly.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <vector>

#include "app.h"

namespace flopdex {

inline constexpr char kMainClass[] = "Flopdexer";
inline constexpr char kMainTitle[] = "Flopdex";
inline constexpr char kTitlePrefix[] = "Flopdexing - ";
inline constexpr char kAlreadyRunningText[] = "A copy of this program is already running";
inline constexpr char kBrowsePrompt[] = "Select Drive or Folder containing E-SEQ files";
inline constexpr int kExitAborted = 3;

// ---- Program ----

// The single-instance check: false when the user chose Abort.
bool mayStart();
bool registerMainClass(HINSTANCE instance);
HWND createMainWindow(HINSTANCE instance);
// Start-up, window and message loop; the process's exit code.
int runFlopdex(HINSTANCE instance);

// Makes `path` the current folder, sets the title and refreshes the list;
// the folder browser's Open ends here. False (reported) when the folder
// cannot be made current.
bool openFolder(const char* path);

// ---- Song list ----

// The folder listing: at most 64 files, directories left out, short names
// where the file system has them. False with the system's code on failure.
bool scanFolder(std::vector<ScannedFile>& files, DWORD& error);
// LVN_GETDISPINFOA: Title, Type and Duration of a row.
void answerDisplayInfo(NMLVDISPINFOA* info);

// ---- Index commands ----

void createIndex(HWND main);
void rebuildIndex(HWND main);
void deleteIndex(HWND main);
void editDiskTitle(HWND main);
void addSongsToIndex(HWND main);
void removeSongsFromIndex(HWND main);

// ---- Dragging rows ----

void dragStart(HWND main, int row);
void dragMoveTo(HWND main, int x, int y);
// Left button released; false when no drag is under way.
bool dragDrop(HWND main, int x, int y);
// Right button, cancel mode, Escape; false when no drag is under way.
bool dragCancel();

}  // namespace flopdex
