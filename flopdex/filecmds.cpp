// Stand-ins until the file commands arrive: the program builds and the
// menu entries exist, but nothing is renamed, deleted or re-dated yet.
#include "filecmds.h"

namespace flopdex {

void editSongProperties(HWND) { MessageBeep(MB_OK); }
void playSong(HWND) { MessageBeep(MB_OK); }
void startRename(HWND) { MessageBeep(MB_OK); }
void deleteFiles(HWND) { MessageBeep(MB_OK); }
void setFileTimes(HWND) { MessageBeep(MB_OK); }
bool beginLabelEdit(HWND, NMLVDISPINFOA*) { return false; }
bool renameRow(HWND, NMLVDISPINFOA*) { return false; }

}  // namespace flopdex
