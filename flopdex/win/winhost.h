// The platform under Flopdex's core on Windows: the OEM and ANSI code
// pages, file access by bare name in the current folder, and the error box
// that every command shows its failures in.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "diskindex.h"

namespace flopdex {

struct FlopdexState;

const TextConv& windowsText();
const FileAccess& windowsFiles();
// The core's host for a main window's state: boxes owned by the main
// window, and a save of PIANODIR.FIL shown in the index row.
IndexHost makeIndexHost(FlopdexState& state);

// The replace of windowsFiles(): a read-only file, or one that cannot be
// opened for writing (held open by another program), is refused before
// anything is written; else the new file is made in `newFileFolder` (the
// current folder, where the file lies) and takes the original's place and
// attributes and creation time once it is complete and flushed. When no
// new file can be made there, the file is written in place and cut. False
// with the system's code. Tests name a folder that does not exist to take
// the in-place path.
bool replaceFile(const char* name, const uint8_t* data, DWORD size, DWORD& error,
                 const char* newFileFolder = ".");

// ---- Error box ----

// The system's text for the code (or the fallback sentence) in a box owned
// by `owner`, default caption, error icon, OK.
void reportError(HWND owner, DWORD code);
// The same for the calling thread's last error; returns false, so callers
// can write `return reportLastError(hwnd);`.
bool reportLastError(HWND owner);
// The text reportError shows for a code.
std::string errorText(DWORD code);

}  // namespace flopdex
