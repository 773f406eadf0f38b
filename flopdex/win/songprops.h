// Song Properties: the command that reads the song of the first selected
// row, runs the dialog over it and saves it, and the dialog itself over a
// song buffer prepared for it (the file, its true fileLength and name, and
// the room the compaction needs).
#pragma once

#include <windows.h>

#include <cstdint>
#include <span>

namespace flopdex {

// 110: the Song Properties dialog on the first selected (SongPresent) row.
void editSongProperties(HWND main);

// 1 after Save, 2 after Cancel or a malformed stream.
INT_PTR runSongPropertiesDialog(HWND main, std::span<uint8_t> song);

}  // namespace flopdex
