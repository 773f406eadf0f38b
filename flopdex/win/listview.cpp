// The song list control: the folder scan, the rows of a refresh, the texts
// produced on request, the totals.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "app.h"
#include "mainwin.h"

namespace flopdex {

namespace {

uint64_t fileTime64(const FILETIME& t) {
  return uint64_t(t.dwHighDateTime) << 32 | t.dwLowDateTime;
}

FILETIME fileTimeOf(uint64_t t) {
  FILETIME f;
  f.dwLowDateTime = DWORD(t);
  f.dwHighDateTime = DWORD(t >> 32);
  return f;
}

void setSubItem(int row, int column, const char* text) {
  LVITEMA item{};
  item.iSubItem = column;
  item.pszText = const_cast<char*>(text);
  SendMessageA(app().list, LVM_SETITEMTEXTA, WPARAM(row), LPARAM(&item));
}

void setFileColumns(int row, uint32_t size, const FILETIME& time) {
  char text[16];
  std::snprintf(text, sizeof text, "%u", unsigned(size));
  setSubItem(row, ColSize, text);
  setSubItem(row, ColModified, fileTimeText(time).c_str());
}

void insertRow(int at, const Row& row) {
  LVITEMA item{};
  item.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM;
  item.iItem = at;
  item.pszText = const_cast<char*>(row.name.c_str());
  item.iImage = row.kind;
  item.lParam = row.entryRef;
  int n = int(SendMessageA(app().list, LVM_INSERTITEMA, 0, LPARAM(&item)));
  if (n < 0) return;
  // Title, Type and Duration follow the slot; they are asked for when shown.
  for (int column = ColTitle; column <= ColDuration; ++column)
    setSubItem(n, column, LPSTR_TEXTCALLBACKA);
  if (row.hasFileInfo) setFileColumns(n, row.size, fileTimeOf(row.writeTime));
}

}  // namespace

bool scanFolder(std::vector<ScannedFile>& files, DWORD& error) {
  files.clear();
  WIN32_FIND_DATAA data;
  HANDLE find = FindFirstFileA("*.*", &data);
  if (find == INVALID_HANDLE_VALUE) {
    error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_NO_MORE_FILES;
  }
  error = ERROR_SUCCESS;
  for (;;) {
    if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
      ScannedFile f;
      f.name = data.cAlternateFileName[0] ? data.cAlternateFileName : data.cFileName;
      f.size = data.nFileSizeLow;
      f.writeTime = fileTime64(data.ftLastWriteTime);
      files.push_back(std::move(f));
      if (files.size() == kMaxScanFiles) break;
    }
    if (!FindNextFileA(find, &data)) {
      error = GetLastError();
      break;
    }
  }
  FindClose(find);
  if (files.size() == kMaxScanFiles || error == ERROR_NO_MORE_FILES ||
      error == ERROR_FILE_NOT_FOUND || error == ERROR_SUCCESS)
    return true;
  files.clear();
  return false;
}

void refreshList() {
  AppState& a = app();
  SendMessageA(a.list, LVM_DELETEALLITEMS, 0, 0);
  std::vector<ScannedFile> files;
  DWORD error = 0;
  if (!scanFolder(files, error)) {
    reportError(a.main, error);
    return;
  }
  SendMessageA(a.list, LVM_SETITEMCOUNT, files.size(), 0);
  std::vector<Row> rows;
  if (!joinRows(files, a.index, indexHost(), rows)) return;
  for (size_t i = 0; i < rows.size(); ++i) insertRow(int(i), rows[i]);
  showTotals();
}

void showTotals() {
  AppState& a = app();
  SetWindowTextA(a.titleBar, titleLineText(a.index).c_str());
  SendMessageA(a.statusBar, SB_SETTEXTA, 0, LPARAM(totalsText(a.index).c_str()));
}

void setRowFileInfo(int row, const char* name) {
  WIN32_FIND_DATAA data;
  HANDLE find = FindFirstFileA(name, &data);
  if (find == INVALID_HANDLE_VALUE) return;
  FindClose(find);
  setFileColumns(row, data.nFileSizeLow, data.ftLastWriteTime);
}

std::string fileTimeText(const FILETIME& utc) {
  FILETIME local;
  SYSTEMTIME st;
  if (!FileTimeToLocalFileTime(&utc, &local) || !FileTimeToSystemTime(&local, &st)) return {};
  char date[32] = {}, time[32] = {};
  GetDateFormatA(LOCALE_USER_DEFAULT, 0, &st, nullptr, date, sizeof date);
  GetTimeFormatA(LOCALE_USER_DEFAULT, TIME_NOSECONDS, &st, nullptr, time, sizeof time);
  std::string text(date);
  text.append("  ");
  text.append(time);
  return text;
}

void answerDisplayInfo(NMLVDISPINFOA* info) {
  LVITEMA& item = info->item;
  if (!(item.mask & LVIF_TEXT) || !item.pszText || item.cchTextMax <= 0) return;
  int entryRef = int(item.lParam);
  if (!(item.mask & LVIF_PARAM)) {
    LVITEMA q{};
    q.mask = LVIF_PARAM;
    q.iItem = item.iItem;
    SendMessageA(app().list, LVM_GETITEMA, 0, LPARAM(&q));
    entryRef = int(q.lParam);
  }
  std::string text = columnText(app().index, entryRef, item.iSubItem);
  size_t n = std::min(text.size(), size_t(item.cchTextMax - 1));
  std::memcpy(item.pszText, text.data(), n);
  item.pszText[n] = '\0';
}

int rowCount() { return int(SendMessageA(app().list, LVM_GETITEMCOUNT, 0, 0)); }

bool getRow(int row, RowInfo& info) {
  char text[MAX_PATH + 1] = {};
  LVITEMA item{};
  item.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM;
  item.iItem = row;
  item.pszText = text;
  item.cchTextMax = sizeof text;
  if (!SendMessageA(app().list, LVM_GETITEMA, 0, LPARAM(&item))) return false;
  info.row = row;
  info.name = text;
  info.kind =
      item.iImage >= 0 && item.iImage < int(kRowKindCount) ? RowKind(item.iImage) : NotIndexed;
  info.entryRef = int(item.lParam);
  return true;
}

int nextSelectedRow(int after) {
  return int(
      SendMessageA(app().list, LVM_GETNEXTITEM, WPARAM(after), MAKELPARAM(LVNI_SELECTED, 0)));
}

std::vector<RowInfo> selectedRows() {
  std::vector<RowInfo> rows;
  for (int r = nextSelectedRow(-1); r >= 0; r = nextSelectedRow(r)) {
    RowInfo info;
    if (getRow(r, info)) rows.push_back(std::move(info));
  }
  return rows;
}

void redrawRow(int row) {
  SendMessageA(app().list, LVM_REDRAWITEMS, WPARAM(row), LPARAM(row));
  UpdateWindow(app().list);
}

}  // namespace flopdex
