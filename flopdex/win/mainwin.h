// The main window of Flopdex: start-up with its single-instance check, the
// children and their layout, the folder choice, the command table, the
// list's notifications, keys and the context menu.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

#include "state.h"

namespace flopdex {

inline constexpr char kMainClass[] = "Flopdexer";
inline constexpr char kMainTitle[] = "Flopdex";
inline constexpr char kTitlePrefix[] = "Flopdexing - ";
inline constexpr char kAlreadyRunningText[] = "A copy of this program is already running";
inline constexpr char kBrowsePrompt[] = "Select Drive or Folder containing E-SEQ files";
// A path typed in the folder browser that names no folder.
inline constexpr char kNotAFolderText[] = "There is no such folder.";
// The main window's first size at 96 DPI; it grows with the DPI.
inline constexpr int kDefaultWidth96 = 640;
inline constexpr int kDefaultHeight96 = 400;
inline constexpr int kExitAborted = 3;

// The single-instance check: false when the user chose Abort.
bool mayStart();
bool registerMainClass(HINSTANCE instance);
// The main window over `state`, which must outlive it, with its menu bar,
// sized for the display's DPI and its columns, and shown.
HWND createMainWindow(FlopdexState& state);
// Sizes the main window for the DPI and its list's columns, inside the
// work area.
void fitToColumns(FlopdexState& s);
// Start-up, window and message loop; the process's exit code. A folder or
// disk image named on the command line opens at once.
int runFlopdex(HINSTANCE instance, const char* commandLine);
// The place a command line names: the whole line, its blanks at either end
// and its quotes taken off ("" for none).
std::string startPlaceOf(std::string_view commandLine);

// Makes `path` the open folder, sets the title and refreshes the list;
// the folder browser's Open ends here. A file there is opened as a disk
// image (openImage). False (reported) when the place cannot be opened.
bool openFolder(HWND main, const char* path);
// Makes the disk image at `path` the open place, its name in the title; a
// damaged one is told once and opens read-only. False (reported) when not
// even its boot sector can be used.
bool openImage(HWND main, const char* path);

// The folder browser over the main window, opening at the folder open now
// and taking a typed path; the folder chosen, or "" when cancelled.
std::string chooseFolder(FlopdexState& s, const char* prompt);

}  // namespace flopdex
