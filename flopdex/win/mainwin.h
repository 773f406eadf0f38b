// The main window of Flopdex: start-up with its single-instance check, the
// children and their layout, the folder choice, the command table, the
// list's notifications, keys and the context menu.
#pragma once

#include <windows.h>

#include "state.h"

namespace flopdex {

inline constexpr char kMainClass[] = "Flopdexer";
inline constexpr char kMainTitle[] = "Flopdex";
inline constexpr char kTitlePrefix[] = "Flopdexing - ";
inline constexpr char kAlreadyRunningText[] = "A copy of this program is already running";
inline constexpr char kBrowsePrompt[] = "Select Drive or Folder containing E-SEQ files";
inline constexpr int kExitAborted = 3;

// The single-instance check: false when the user chose Abort.
bool mayStart();
bool registerMainClass(HINSTANCE instance);
// The main window over `state`, which must outlive it.
HWND createMainWindow(FlopdexState& state);
// Start-up, window and message loop; the process's exit code.
int runFlopdex(HINSTANCE instance);

// Makes `path` the open folder, sets the title and refreshes the list;
// the folder browser's Open ends here. False (reported) when the folder
// cannot be made current.
bool openFolder(HWND main, const char* path);

}  // namespace flopdex
