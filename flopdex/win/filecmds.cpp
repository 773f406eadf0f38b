// The file commands of the song list: Play Song, renaming through the
// list's label edit, Delete File(s), and Set File Time with its dialog.
#include "filecmds.h"

#include <cstring>
#include <string>

#include "app.h"
#include "eseq.h"
#include "fileops.h"
#include "filetime.h"
#include "indexops.h"
#include "resource.h"
#include "shortname.h"
#include "winshared.h"

namespace flopdex {

namespace {

static_assert(sizeof(CalendarTime) == sizeof(SYSTEMTIME), "the platform's calendar-time record");

FILETIME toFileTime(uint64_t t) { return FILETIME{DWORD(t), DWORD(t >> 32)}; }
uint64_t fromFileTime(const FILETIME& t) {
  return uint64_t(t.dwHighDateTime) << 32 | t.dwLowDateTime;
}

// ---- Set File Time dialog ----

// The working calendar time lives as long as the program, so the fields the
// dialog does not show (day of week, milliseconds) keep their last values.
CalendarTime workingTime;

SYSTEMTIME* asSystemTime(CalendarTime& c) { return reinterpret_cast<SYSTEMTIME*>(&c); }

void fillTimeFields(HWND dlg) {
  for (const TimeField& f : kTimeFieldTable) {
    uint16_t v = workingTime.*f.field;
    if (f.show == FieldShow::MonthList)
      SendDlgItemMessageA(dlg, f.control, CB_SETCURSEL, WPARAM(v - 1), 0);
    else
      SetDlgItemTextA(dlg, f.control, timeFieldText(v, f.show).c_str());
  }
}

void readTimeFields(HWND dlg) {
  for (const TimeField& f : kTimeFieldTable) {
    if (f.show == FieldShow::MonthList) {
      LRESULT sel = SendDlgItemMessageA(dlg, f.control, CB_GETCURSEL, 0, 0);
      workingTime.*f.field = uint16_t(sel == CB_ERR ? 0 : sel + 1);
    } else {
      BOOL ok = FALSE;
      UINT v = GetDlgItemInt(dlg, f.control, &ok, FALSE);
      workingTime.*f.field = uint16_t(ok ? v : 0);
    }
  }
}

void initTimeDialog(HWND dlg, uint64_t lastSetTime) {
  for (const char* month : kMonthNames)
    SendDlgItemMessageA(dlg, IDC_FT_MONTH, CB_ADDSTRING, 0, LPARAM(month));
  bool filled = true;
  if (lastSetTime != 0) {
    FILETIME utc = toFileTime(lastSetTime), local;
    filled = FileTimeToLocalFileTime(&utc, &local) &&
             FileTimeToSystemTime(&local, asSystemTime(workingTime));
  } else {
    GetLocalTime(asSystemTime(workingTime));
  }
  if (filled) fillTimeFields(dlg);
  SetFocus(GetDlgItem(dlg, IDC_FT_DAY));
}

INT_PTR CALLBACK setFileTimeProc(HWND dlg, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    SetWindowLongPtrA(dlg, DWLP_USER, lParam);
    initTimeDialog(dlg, *reinterpret_cast<uint64_t*>(lParam));
    return FALSE;  // the focus is set
  }
  if (message != WM_COMMAND) return FALSE;
  switch (LOWORD(wParam)) {
    case IDC_FT_NOW:
      GetLocalTime(asSystemTime(workingTime));
      fillTimeFields(dlg);
      return TRUE;
    case IDOK: {
      readTimeFields(dlg);
      FILETIME local, utc;
      uint64_t checked = 0;
      // An impossible date or time fails a conversion: the dialog stays.
      // The calendar is checked here too, since Wine's SystemTimeToFileTime
      // takes 29 Feb 1999 for 1 Mar.
      if (!calendarToFileTime(workingTime, checked) ||
          !SystemTimeToFileTime(asSystemTime(workingTime), &local) ||
          !LocalFileTimeToFileTime(&local, &utc))
        return TRUE;
      *reinterpret_cast<uint64_t*>(GetWindowLongPtrA(dlg, DWLP_USER)) = fromFileTime(utc);
      EndDialog(dlg, IDOK);
      return TRUE;
    }
    case IDCANCEL:
      EndDialog(dlg, IDCANCEL);
      return TRUE;
    default:
      return FALSE;
  }
}

void setRowText(int row, int column, const char* text) {
  LVITEMA item{};
  item.iSubItem = column;
  item.pszText = const_cast<char*>(text);
  SendMessageA(app().list, LVM_SETITEMTEXTA, WPARAM(row), LPARAM(&item));
}

LRESULT CALLBACK labelEditProc(HWND edit, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                               DWORD_PTR) {
  if (message == WM_CHAR && wParam >= 0x20 && wParam <= 0xFF) {
    char c = char(wParam);
    windowsText().ansiToOem(&c, 1);
    windowsText().oemToAnsi(&c, 1);
    windowsText().toUpper(&c, 1);
    // A character the OEM code page cannot hold comes back as a control
    // character: it does not remain.
    if (static_cast<unsigned char>(c) < 0x20) return 0;
    wParam = static_cast<unsigned char>(c);
  } else if (message == WM_NCDESTROY) {
    RemoveWindowSubclass(edit, labelEditProc, id);
  }
  return DefSubclassProc(edit, message, wParam, lParam);
}

// The new name of an indexed song goes into its header (write-protected
// from now on), its slot and PIANODIR.FIL.
bool renameIndexedSong(const RowInfo& row, const char* newName) {
  AppState& a = app();
  if (!readSongHeader(a.header, newName, indexHost())) return false;
  textToShortName(newName,
                  std::span<uint8_t, kShortNameSize>(a.header.data() + 0x27, kShortNameSize),
                  windowsText());
  eseq::EseqHeader(a.header.data()).setWriteProtected(true);
  if (!writeSongHeader(a.header, newName, indexHost())) return false;
  setRowFileInfo(row.row, newName);
  if (row.entryRef >= 0 && size_t(row.entryRef) < kSlotCount)
    std::memcpy(a.index.slot(size_t(row.entryRef)), a.header.data() + eseq::kSongEntryOffset,
                kSlotSize);
  return saveIndex(a.index, indexHost());
}

}  // namespace

void playSong(HWND) { MessageBeep(MB_OK); }

void startRename(HWND) {
  int row = nextSelectedRow(-1);
  if (row < 0) return;
  SetFocus(app().list);
  SendMessageA(app().list, LVM_EDITLABELA, WPARAM(row), 0);
}

bool beginLabelEdit(HWND, NMLVDISPINFOA* info) {
  RowInfo row;
  if (!getRow(info->item.iItem, row)) return false;
  if (row.kind != SongPresent && row.kind != NotIndexed) return false;
  HWND edit = HWND(SendMessageA(app().list, LVM_GETEDITCONTROL, 0, 0));
  if (!edit) return false;
  // Typed letters come out upper case, and only what the OEM code page
  // can hold survives. The styles alone are not enough: Wine's edit control
  // takes ES_UPPERCASE after creation but not ES_OEMCONVERT, so the typed
  // characters are converted on their way in as well.
  LONG_PTR style = GetWindowLongPtrA(edit, GWL_STYLE);
  SetWindowLongPtrA(edit, GWL_STYLE, style | ES_UPPERCASE | ES_OEMCONVERT);
  SetWindowSubclass(edit, labelEditProc, 0, 0);
  return true;
}

bool renameRow(HWND main, NMLVDISPINFOA* info) {
  const char* newName = info->item.pszText;
  if (!newName) return false;  // the edit was cancelled
  if (!validateShortName(newName)) {
    MessageBoxA(main, kInvalidNameText, nullptr, MB_ICONSTOP | MB_OK);
    return false;
  }
  RowInfo row;
  if (!getRow(info->item.iItem, row)) return false;
  if (!MoveFileA(row.name.c_str(), newName)) return reportLastError(main);
  if (row.kind == NotIndexed) return true;
  if (row.kind != SongPresent) return false;
  return renameIndexedSong(row, newName);
}

void deleteFiles(HWND main) {
  if (MessageBoxA(main, kConfirmDeleteText, kAppCaption, MB_OKCANCEL | MB_ICONQUESTION) != IDOK)
    return;
  for (int at = -1, row; (row = nextSelectedRow(at)) >= 0;) {
    RowInfo info;
    if (!getRow(row, info)) return;
    if (!DeleteFileA(info.name.c_str())) {
      reportLastError(main);
      return;
    }
    SendMessageA(app().list, LVM_DELETEITEM, WPARAM(row), 0);
    at = row - 1;  // the next row has moved into this place
  }
}

void setFileTimes(HWND main) {
  AppState& a = app();
  if (runSetFileTimeDialog(main, a.lastSetTime) != IDOK) return;
  for (int row = nextSelectedRow(-1); row >= 0; row = nextSelectedRow(row)) {
    RowInfo info;
    if (!getRow(row, info)) return;
    DWORD error = 0;
    if (!applyFileTime(a.lastSetTime, row, info.name.c_str(), error)) {
      reportError(main, error);
      return;
    }
  }
}

INT_PTR runSetFileTimeDialog(HWND owner, uint64_t& lastSetTime) {
  uint64_t time = lastSetTime;
  INT_PTR result = DialogBoxParamA(app().instance, MAKEINTRESOURCEA(IDD_SETFILETIME), owner,
                                   setFileTimeProc, reinterpret_cast<LPARAM>(&time));
  if (result == IDOK) lastSetTime = time;
  return result;
}

bool applyFileTime(uint64_t time, int row, const char* name, DWORD& error) {
  win::FileHandle f(
      CreateFileA(name, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  FILETIME ft = toFileTime(time);
  if (!f.ok() || !SetFileTime(f.get(), nullptr, nullptr, &ft) || !FlushFileBuffers(f.get())) {
    error = GetLastError();
    return false;
  }
  f.close();
  setRowText(row, ColModified, fileTimeText(ft).c_str());
  return true;
}

}  // namespace flopdex
