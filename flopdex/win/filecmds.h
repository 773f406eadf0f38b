// Song Properties and the file commands, as the main window calls them.
// The main window's command table and list notifications call these; their
// bodies belong to the file-commands side (filecmds.cpp, songprops.cpp),
// which replaces the stand-ins in filecmds.cpp. Keep the signatures.
#pragma once

#include <windows.h>
#include <commctrl.h>

namespace flopdex {

// 110: the Song Properties dialog on the first selected (SongPresent) row.
void editSongProperties(HWND main);
// 111: the default beep only.
void playSong(HWND main);
// 113 and 122: starts the label edit of the first selected row.
void startRename(HWND main);
// 121: deletes the files of the selected NotIndexed rows after asking.
void deleteFiles(HWND main);
// 123: the Set File Time dialog, then the time on every selected row's file.
void setFileTimes(HWND main);

// LVN_BEGINLABELEDITA: true allows the edit (SongPresent and NotIndexed).
bool beginLabelEdit(HWND main, NMLVDISPINFOA* info);
// LVN_ENDLABELEDITA: true accepts the new text (the file was renamed).
bool renameRow(HWND main, NMLVDISPINFOA* info);

}  // namespace flopdex
