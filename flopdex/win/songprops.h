// Song Properties: the command that reads the song of the first selected
// row, runs the dialog over it and saves it, and the dialog itself over a
// song buffer prepared for it (the file, its true fileLength and name, and
// the room the compaction needs).
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <span>

namespace flopdex {

// 110: the Song Properties dialog on the first selected (SongPresent) row.
void editSongProperties(HWND main);

// Writes the edited song from the open dialog `dlg`; false when it failed
// (and said so), which keeps the dialog open.
using SaveSong = std::function<bool(HWND dlg)>;

// 1 after Save (and a successful `save`), 2 after Cancel or a malformed
// stream.
INT_PTR runSongPropertiesDialog(HWND main, std::span<uint8_t> song, const SaveSong& save = {});

}  // namespace flopdex
