// The platform under Flopdex's core on Windows: the OEM and ANSI code
// pages and the error box that every command shows its failures in. Files
// are the files module's, over the state's FileOps, in the open folder.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "diskindex.h"
#include "files.h"

namespace flopdex {

struct FlopdexState;

const TextConv& windowsText();
// The core's host for a main window's state: the state's files, boxes
// owned by the main window, and a save of PIANODIR.FIL shown in the index
// row.
IndexHost makeIndexHost(FlopdexState& state);
// The host's folder for an open place: the path with its separator.
std::string hostFolder(const std::string& place);

// ---- A change of the folder ----

// What every change does first: takes the folder's lock (waiting a short
// while for another program), finishes what an interrupted job left there,
// and reads PIANODIR.FIL again under the lock. False, told in a box, when
// the folder is in use or the index is no longer the one the list shows
// (the list is then read again, and nothing is changed).
bool beginChange(FlopdexState& s, files::FolderLock& lock);
// The text of that last box.
inline constexpr char kIndexChangedText[] =
    "PIANODIR.FIL has been changed by another program. The list has been read again; "
    "nothing was changed.";

// ---- Error box ----

// The system's text for the code (or the fallback sentence) in a box owned
// by `owner`, default caption, error icon, OK.
void reportError(HWND owner, DWORD code);
// The same for the calling thread's last error; returns false, so callers
// can write `return reportLastError(hwnd);`.
bool reportLastError(HWND owner);
// The text reportError shows for a code.
std::string errorText(DWORD code);
// The box text of a failed file job: the file's name, then the reason.
std::string reportText(const files::FileOps& ops, const files::Status& status);

// A failed file job's message: the file's name (without its folder), then
// the reason.
std::string fileErrorText(const std::string& path, const std::string& reason);
inline constexpr char kReadOnlyText[] = "The file is read-only.";

}  // namespace flopdex
