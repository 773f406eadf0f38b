// The index commands of the song list: create, rebuild and delete the
// index, its disk title, adding and removing songs, and reordering songs by
// dragging rows. Each takes the main window and finds the state from it.
#pragma once

#include <windows.h>

namespace flopdex {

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
bool dragCancel(HWND main);

}  // namespace flopdex
