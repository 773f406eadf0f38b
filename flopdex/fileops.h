// The Windows pieces behind Song Properties and the file commands that the
// commands of filecmds.h are made of; the window tests use them directly.
#pragma once

#include <windows.h>

#include <cstdint>
#include <span>

#include "songedit.h"

namespace flopdex {

// The Song Properties dialog over a song buffer prepared for it (the file,
// its true fileLength and name, and the room the compaction needs).
// 1 after Save, 2 after Cancel or a malformed stream.
INT_PTR runSongPropertiesDialog(HWND owner, std::span<uint8_t> song);

// Writes a song file anew: through a new file in the same folder that
// takes the original's place (and attributes and creation time) only once
// it is complete and flushed, so that a failed write leaves the original
// as it was. A file that cannot be opened for writing (read-only, or held
// open by another program) is refused; when no new file can be made there,
// the file is written in place. False with the system's code. The new file
// is made in the current folder, where the song lies; tests name a folder
// that does not exist to take the in-place path.
bool rewriteSongFile(const char* name, const uint8_t* data, DWORD size, DWORD& error,
                     const char* newFileFolder = ".");

// The Set File Time dialog: 1 with lastSetTime replaced after OK, 2 with it
// unchanged after Cancel.
INT_PTR runSetFileTimeDialog(HWND owner, uint64_t& lastSetTime);

// Sets the file's last-write time (creation and access times stay), flushes,
// and shows the time in the row's Last Modified column. False with the
// system's code.
bool applyFileTime(uint64_t time, int row, const char* name, DWORD& error);

}  // namespace flopdex
