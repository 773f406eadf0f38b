// The file commands of the song list: Play Song, renaming through the
// list's label edit, Delete File(s), and Set File Time with its dialog.
// The commands take the main window and find the state from it.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <array>
#include <cstdint>

#include "filetime.h"
#include "resource.h"

namespace flopdex {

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

// The Set File Time dialog's fields in the order they are filled and read,
// with the most characters each edit field takes.
struct TimeField {
  int control;
  uint16_t CalendarTime::*field;
  FieldShow show;
  int maxChars;
};
inline constexpr std::array<TimeField, 6> kTimeFieldTable = {{
    {IDC_FT_YEAR, &CalendarTime::year, FieldShow::Number, 4},
    {IDC_FT_MONTH, &CalendarTime::month, FieldShow::MonthList, 0},
    {IDC_FT_DAY, &CalendarTime::day, FieldShow::Number, 2},
    {IDC_FT_HOUR, &CalendarTime::hour, FieldShow::Number, 2},
    {IDC_FT_MINUTE, &CalendarTime::minute, FieldShow::TwoDigits, 2},
    {IDC_FT_SECOND, &CalendarTime::second, FieldShow::TwoDigits, 2},
}};
// An edit field left empty: no value any field may hold, so OK names it.
inline constexpr uint16_t kEmptyTimeField = 0xFFFF;
inline constexpr char kSetFileTimeCaption[] = "Set File Time";

// The Set File Time dialog of a main window: 1 with lastSetTime replaced
// after OK, 2 with it unchanged after Cancel.
INT_PTR runSetFileTimeDialog(HWND main, uint64_t& lastSetTime);

// Sets the file's last-write time (creation and access times stay), flushes,
// and shows the time in the row's Last Modified column. False with the
// system's code.
bool applyFileTime(HWND main, uint64_t time, int row, const char* name, DWORD& error);

}  // namespace flopdex
