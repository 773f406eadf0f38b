#include "filecmds.h"

#include <string>

#include "files.h"
#include "indexops.h"
#include "listview.h"
#include "player.h"
#include "shortname.h"
#include "songjobs.h"
#include "state.h"
#include "winhost.h"
#include "winshared.h"

namespace flopdex {

namespace {

static_assert(sizeof(CalendarTime) == sizeof(SYSTEMTIME), "the platform's calendar-time record");

FILETIME toFileTime(uint64_t t) { return FILETIME{DWORD(t), DWORD(t >> 32)}; }
uint64_t fromFileTime(const FILETIME& t) {
  return uint64_t(t.dwHighDateTime) << 32 | t.dwLowDateTime;
}

// ---- Set File Time dialog ----

struct TimeDialog {
  CalendarTime& working;  // the state's, kept for the whole run
  uint64_t time;
};

TimeDialog& dialogOf(HWND dlg) {
  return *reinterpret_cast<TimeDialog*>(GetWindowLongPtrA(dlg, DWLP_USER));
}

SYSTEMTIME* asSystemTime(CalendarTime& c) { return reinterpret_cast<SYSTEMTIME*>(&c); }

void fillTimeFields(HWND dlg, const CalendarTime& working) {
  for (const TimeField& f : kTimeFieldTable) {
    uint16_t v = working.*f.field;
    if (f.show == FieldShow::MonthList)
      SendDlgItemMessageA(dlg, f.control, CB_SETCURSEL, WPARAM(v - 1), 0);
    else
      SetDlgItemTextA(dlg, f.control, timeFieldText(v, f.show).c_str());
  }
}

void readTimeFields(HWND dlg, CalendarTime& working) {
  for (const TimeField& f : kTimeFieldTable) {
    if (f.show == FieldShow::MonthList) {
      LRESULT sel = SendDlgItemMessageA(dlg, f.control, CB_GETCURSEL, 0, 0);
      working.*f.field = uint16_t(sel == CB_ERR ? 0 : sel + 1);
    } else {
      BOOL ok = FALSE;
      UINT v = GetDlgItemInt(dlg, f.control, &ok, FALSE);
      working.*f.field = ok && v < kEmptyTimeField ? uint16_t(v) : kEmptyTimeField;
    }
  }
}

// The field with the focus, its text selected, so that typing replaces it.
void focusField(HWND dlg, int control) {
  HWND field = GetDlgItem(dlg, control);
  SetFocus(field);
  SendMessageA(field, EM_SETSEL, 0, -1);
}

void initTimeDialog(HWND dlg, TimeDialog& d) {
  SetWindowLongPtrA(dlg, DWLP_USER, reinterpret_cast<LONG_PTR>(&d));
  for (const char* month : kMonthNames)
    SendDlgItemMessageA(dlg, IDC_FT_MONTH, CB_ADDSTRING, 0, LPARAM(month));
  for (const TimeField& f : kTimeFieldTable)
    if (f.maxChars) SendDlgItemMessageA(dlg, f.control, EM_LIMITTEXT, WPARAM(f.maxChars), 0);
  bool filled = true;
  if (d.time != 0) {
    FILETIME utc = toFileTime(d.time), local;
    filled = FileTimeToLocalFileTime(&utc, &local) &&
             FileTimeToSystemTime(&local, asSystemTime(d.working));
  } else {
    GetLocalTime(asSystemTime(d.working));
  }
  if (filled) fillTimeFields(dlg, d.working);
  focusField(dlg, IDC_FT_DAY);
}

// OK: the time taken as local time into UTC. An impossible date or time is
// named in a box and leaves the dialog open on the wrong field. The
// calendar is checked here, since Wine's SystemTimeToFileTime takes 29 Feb
// 1999 for 1 Mar.
void acceptTime(HWND dlg, TimeDialog& d) {
  readTimeFields(dlg, d.working);
  if (auto problem = calendarProblem(d.working)) {
    MessageBoxA(dlg, problem->text.c_str(), kSetFileTimeCaption, MB_ICONERROR | MB_OK);
    for (const TimeField& f : kTimeFieldTable)
      if (f.field == problem->field) focusField(dlg, f.control);
    return;
  }
  FILETIME local, utc;
  if (!SystemTimeToFileTime(asSystemTime(d.working), &local) ||
      !LocalFileTimeToFileTime(&local, &utc))
    return;
  d.time = fromFileTime(utc);
  EndDialog(dlg, IDOK);
}

INT_PTR CALLBACK setFileTimeProc(HWND dlg, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    initTimeDialog(dlg, *reinterpret_cast<TimeDialog*>(lParam));
    return FALSE;  // the focus is set
  }
  if (message != WM_COMMAND) return FALSE;
  // An edit field that gets the focus, by Tab or the mouse, has its text
  // selected: typing replaces the value instead of adding to it.
  if (HIWORD(wParam) == EN_SETFOCUS) {
    PostMessageA(HWND(lParam), EM_SETSEL, 0, -1);
    return TRUE;
  }
  switch (LOWORD(wParam)) {
    case IDC_FT_NOW:
      GetLocalTime(asSystemTime(dialogOf(dlg).working));
      fillTimeFields(dlg, dialogOf(dlg).working);
      return TRUE;
    case IDOK:
      acceptTime(dlg, dialogOf(dlg));
      return TRUE;
    case IDCANCEL:
      EndDialog(dlg, IDCANCEL);
      return TRUE;
    default:
      return FALSE;
  }
}

// ---- Renaming ----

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

}  // namespace

void playSong(HWND main) {
  FlopdexState* s = stateOf(main);
  if (!s) return;
  const int row = nextSelectedRow(s->rows, -1);
  if (row < 0 || nextSelectedRow(s->rows, row) >= 0 || s->rows[size_t(row)].kind != SongPresent) {
    MessageBeep(MB_OK);
    return;
  }
  stopSong(main);
  const std::string path = s->host.path(s->rows[size_t(row)].name);
  files::Block song;
  if (const files::Status status = files::readWholeFile(*s->host.files, path, song); !status.ok()) {
    s->host.reportError(s->host.ctx, status);
    return;
  }
  decodora::PlaySchedule schedule;
  if (const char* m = decodora::buildSchedule(song.bytes(), schedule)) {
    const std::string text = files::failureText(m, path, "", files::Medium::Box);
    s->host.showMessage(s->host.ctx, text.c_str(), nullptr);
    return;
  }
  std::string error;
  if (!s->playback.start(std::move(schedule), winmidi::kMidiMapper, error, 0, main,
                         WM_FLOPDEX_PLAYED))
    s->host.showMessage(s->host.ctx, error.c_str(), nullptr);
}

bool stopSong(HWND main) {
  FlopdexState* s = stateOf(main);
  if (!s || !s->playback.active()) return false;
  s->playback.stop();
  return true;
}

void startRename(HWND main) {
  FlopdexState* s = stateOf(main);
  if (!s) return;
  int row = nextSelectedRow(s->rows, -1);
  if (row < 0) return;
  s->retypedName.clear();
  SetFocus(s->list);
  SendMessageA(s->list, LVM_EDITLABELA, WPARAM(row), 0);
}

bool beginLabelEdit(HWND main, NMLVDISPINFOA* info) {
  FlopdexState* s = stateOf(main);
  int row = info->item.iItem;
  if (!s || row < 0 || size_t(row) >= s->rows.size()) return false;
  RowKind kind = s->rows[size_t(row)].kind;
  if (kind != SongPresent && kind != NotIndexed) return false;
  HWND edit = HWND(SendMessageA(s->list, LVM_GETEDITCONTROL, 0, 0));
  if (!edit) return false;
  // Typed letters come out upper case, and only what the OEM code page
  // can hold survives. The styles alone are not enough: Wine's edit control
  // takes ES_UPPERCASE after creation but not ES_OEMCONVERT, so the typed
  // characters are converted on their way in as well.
  LONG_PTR style = GetWindowLongPtrA(edit, GWL_STYLE);
  SetWindowLongPtrA(edit, GWL_STYLE, style | ES_UPPERCASE | ES_OEMCONVERT);
  SetWindowSubclass(edit, labelEditProc, 0, 0);
  if (!s->retypedName.empty()) {
    SetWindowTextA(edit, s->retypedName.c_str());
    SendMessageA(edit, EM_SETSEL, 0, -1);
    s->retypedName.clear();
  }
  return true;
}

bool renameRow(HWND main, NMLVDISPINFOA* info) {
  const char* newName = info->item.pszText;
  if (!newName) return false;  // the edit was cancelled
  FlopdexState* s = stateOf(main);
  int at = info->item.iItem;
  if (!s || at < 0 || size_t(at) >= s->rows.size()) return false;
  if (!validateShortName(newName)) {
    MessageBoxA(main, invalidNameText(newName).c_str(), nullptr, MB_ICONSTOP | MB_OK);
    // The edit opens again on what was typed, to be corrected; the list
    // ends this edit first, so the new one is posted.
    s->retypedName = newName;
    PostMessageA(s->list, LVM_EDITLABELA, WPARAM(at), 0);
    return false;
  }
  PlaceChange change(*s);
  if (!beginChange(*s, change)) return false;
  const Row row = s->rows[size_t(at)];
  SongJobResult r = renameSong(s->index, s->header, row, newName, s->host);
  if (r.written) setRowFileInfo(*s, at, newName);
  if (r.ok) s->rows[size_t(at)].name = newName;
  return r.ok && change.end();
}

void deleteFiles(HWND main) {
  FlopdexState* s = stateOf(main);
  if (!s) return;
  if (MessageBoxA(main, confirmDeleteText(s->rows).c_str(), kAppCaption,
                  MB_OKCANCEL | MB_ICONQUESTION) != IDOK)
    return;
  PlaceChange change(*s);
  if (!beginChange(*s, change)) return;
  for (int at = -1, row; (row = nextSelectedRow(s->rows, at)) >= 0;) {
    // Checked: a read-only disk may report the file deleted while it stays.
    const files::Status st =
        files::removeFile(*s->host.files, s->host.path(s->rows[size_t(row)].name));
    if (!st.ok()) {
      s->host.reportError(s->host.ctx, st);
      return;
    }
    deleteRow(*s, row);
    fileDeleted(*s);
    at = row - 1;  // the next row has moved into this place
  }
}

void setFileTimes(HWND main) {
  FlopdexState* s = stateOf(main);
  if (!s || runSetFileTimeDialog(main, s->lastSetTime) != IDOK) return;
  // In a folder each file is its own change; an image is one, written back once.
  PlaceChange change(*s);
  if (s->image && !beginChange(*s, change)) return;
  for (int row = nextSelectedRow(s->rows, -1); row >= 0; row = nextSelectedRow(s->rows, row))
    if (!applyFileTime(main, s->lastSetTime, row)) return;
}

INT_PTR runSetFileTimeDialog(HWND main, uint64_t& lastSetTime) {
  FlopdexState* s = stateOf(main);
  if (!s) return IDCANCEL;
  TimeDialog d{s->workingTime, lastSetTime};
  INT_PTR result = DialogBoxParamA(s->instance, MAKEINTRESOURCEA(IDD_SETFILETIME), main,
                                   setFileTimeProc, reinterpret_cast<LPARAM>(&d));
  if (result == IDOK) lastSetTime = d.time;
  return result;
}

bool applyFileTime(HWND main, uint64_t time, int row) {
  FlopdexState* s = stateOf(main);
  if (!s || row < 0 || size_t(row) >= s->rows.size()) return false;
  const files::Status st =
      files::setFileTime(*s->host.files, s->host.path(s->rows[size_t(row)].name), time);
  if (!st.ok()) {
    s->host.reportError(s->host.ctx, st);
    return false;
  }
  setRowWriteTime(*s, row, time);
  return true;
}

}  // namespace flopdex
