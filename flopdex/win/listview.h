// The song list control as a view of the rows in the state: a refresh
// rebuilds the rows from the folder and its index, the control shows them
// and asks for every text and image when it draws, and its selection is
// mirrored into the rows. Also the folder scan, the totals and the texts
// of file sizes and times.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <cstdint>
#include <string>
#include <vector>

#include "songlist.h"
#include "state.h"

namespace flopdex {

// The list control of the main window: report view, label editing, the
// row images and the six columns, all sized for the display's DPI. False
// when any part cannot be made.
bool createListView(FlopdexState& s);
// The row images' size at 96 DPI, and the room a cell's text needs beside
// it; both grow with the DPI.
inline constexpr int kRowImageWidth96 = 16;
inline constexpr int kRowImageHeight96 = 15;
inline constexpr int kCellPadding96 = 16;
// The display's DPI (96 at 100 %).
int displayDpi();

// Rebuilds all rows from the open folder and its PIANODIR.FIL
// (listFolderRows over the state's host); a failure is reported.
void refreshList(FlopdexState& s);
// The list emptied, and why the open image cannot be read told.
void showUnreadableImage(FlopdexState& s, const files::Status& status);
// The title line and the status bar's totals from DiskIndex, and beside
// them the note when the folder holds more files than the list shows.
void showTotals(FlopdexState& s);
// The status bar's two parts for a main window `width` pixels wide.
inline constexpr int kFilesNoteWidth = 180;
void layOutStatusBar(FlopdexState& s, int width);
// Size and Last Modified of a row from the file of that name; a file that
// is not found leaves the row as it is.
void setRowFileInfo(FlopdexState& s, int row, const char* name);
// A new Last Modified time of a row (UTC file time).
void setRowWriteTime(FlopdexState& s, int row, uint64_t writeTime);
// Takes a row out of the model and the list; the rows behind move up.
void deleteRow(FlopdexState& s, int row);
// A listed file was deleted: the counts behind the status bar's note.
void fileDeleted(FlopdexState& s);
// Draws a row again from the model.
void redrawRow(FlopdexState& s, int row);

// LVN_GETDISPINFOA: the row's image and the text of a column.
void answerDisplayInfo(const FlopdexState& s, NMLVDISPINFOA* info);
// LVN_ITEMCHANGED: a row's selection (or every row's) into the model.
void selectionChanged(FlopdexState& s, const NMLISTVIEW* change);

// "date  time" in the user's locale, local time, without seconds.
std::string fileTimeText(const FILETIME& utc);

}  // namespace flopdex
