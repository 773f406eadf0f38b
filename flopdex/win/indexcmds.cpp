// The index commands of the song list: create, rebuild, delete, the disk
// title, adding and removing songs, and reordering by dragging.
#include <windowsx.h>

#include <cstring>

#include "indexops.h"
#include "mainwin.h"
#include "resource.h"

namespace flopdex {

namespace {

std::vector<Row> toRefs(const std::vector<RowInfo>& rows) {
  std::vector<Row> refs;
  refs.reserve(rows.size());
  for (const RowInfo& r : rows) {
    refs.push_back({r.name, r.kind, r.entryRef});
    refs.back().selected = true;
  }
  return refs;
}

std::vector<RowInfo> allRows() {
  std::vector<RowInfo> rows;
  int n = rowCount();
  for (int r = 0; r < n; ++r) {
    RowInfo info;
    if (getRow(r, info)) rows.push_back(std::move(info));
  }
  return rows;
}

// After the caller has prepared DiskIndex: every existing E-SEQ song of
// the list in row order, then save (a failure is shown; go on) and refresh.
void buildIndex() {
  AppState& a = app();
  std::vector<RowInfo> rows = allRows();
  if (!rows.empty()) rows.erase(rows.begin());  // the index row is never taken
  fillIndexFromRows(toRefs(rows), a.index, a.header, indexHost());
  saveIndex(a.index, indexHost());
  refreshList();
}

INT_PTR CALLBACK diskTitleProc(HWND dlg, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG: {
      SetWindowLongPtrA(dlg, DWLP_USER, lParam);
      SendDlgItemMessageA(dlg, IDC_DISKTITLE_EDIT, EM_LIMITTEXT, kDiskTitleSize, 0);
      SetDlgItemTextA(dlg, IDC_DISKTITLE_EDIT, reinterpret_cast<const char*>(lParam));
      return TRUE;
    }
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK) {
        char* buffer = reinterpret_cast<char*>(GetWindowLongPtrA(dlg, DWLP_USER));
        std::memset(buffer, 0, kDiskTitleSize);
        GetDlgItemTextA(dlg, IDC_DISKTITLE_EDIT, buffer, kDiskTitleSize + 1);
        EndDialog(dlg, IDOK);
        return TRUE;
      }
      if (LOWORD(wParam) == IDCANCEL) {
        EndDialog(dlg, IDCANCEL);
        return TRUE;
      }
      return FALSE;
    default:
      return FALSE;
  }
}

// The row under a point of the list's client area, in any column; a point
// right of the last column counts for the row too, since rows span the width.
int rowAt(POINT p) {
  HWND list = app().list;
  LVHITTESTINFO hit{};
  hit.pt = p;
  int row = int(SendMessageA(list, LVM_SUBITEMHITTEST, 0, LPARAM(&hit)));
  RECT client, label{};
  GetClientRect(list, &client);
  label.left = LVIR_LABEL;
  if (row < 0 && p.x >= client.left && p.x < client.right &&
      SendMessageA(list, LVM_GETITEMRECT, 0, LPARAM(&label))) {
    hit = {};
    hit.pt = {label.left + 1, p.y};
    row = int(SendMessageA(list, LVM_SUBITEMHITTEST, 0, LPARAM(&hit)));
  }
  return row;
}

}  // namespace

void createIndex(HWND) {
  newIndex(app().index);
  buildIndex();
}

void rebuildIndex(HWND) {
  clearEntries(app().index);
  buildIndex();
}

void deleteIndex(HWND main) {
  if (MessageBoxA(main, kConfirmDeleteText, kAppCaption, MB_OKCANCEL | MB_ICONQUESTION) != IDOK)
    return;
  RowInfo row;
  if (!getRow(nextSelectedRow(-1), row)) return;
  if (!DeleteFileA(row.name.c_str())) {
    reportLastError(main);
    return;
  }
  refreshList();
}

void editDiskTitle(HWND main) {
  AppState& a = app();
  char buffer[kDiskTitleSize + 1] = {};
  std::memcpy(buffer, a.index.diskTitle().data(), kDiskTitleSize);
  if (DialogBoxParamA(a.instance, MAKEINTRESOURCEA(IDD_DISKTITLE), main, diskTitleProc,
                      LPARAM(buffer)) != IDOK)
    return;
  std::memcpy(a.index.diskTitle().data(), buffer, kDiskTitleSize);
  if (!saveIndex(a.index, indexHost())) return;
  showTotals();
  redrawRow(0);
}

void addSongsToIndex(HWND) {
  AppState& a = app();
  if (addSongs(toRefs(selectedRows()), a.index, a.header, indexHost())) {
    saveIndex(a.index, indexHost());
    refreshList();
  }
}

void removeSongsFromIndex(HWND) {
  AppState& a = app();
  removeSongs(toRefs(selectedRows()), a.index);
  saveIndex(a.index, indexHost());
  refreshList();
}

// ---- Dragging ----

void dragStart(HWND main, int row) {
  AppState& a = app();
  if (row < 0 || a.drag.dragging) return;
  RECT rc;
  GetWindowRect(a.list, &rc);
  MapWindowPoints(nullptr, main, reinterpret_cast<POINT*>(&rc), 2);
  a.drag.band = dragBandFor(rc.top, rc.bottom);
  a.drag.savedCursor = SetCursor(LoadCursorA(a.instance, MAKEINTRESOURCEA(IDC_DRAGCURSOR)));
  SetCapture(main);
  a.drag.dragging = true;
}

void dragMoveTo(HWND main, int x, int y) {
  AppState& a = app();
  if (!a.drag.dragging) return;
  DragMove m = dragMove(a.drag.scrollAccumulator, a.drag.band, y);
  if (m.excess != 0) {
    POINT p{x, y - m.excess};
    ClientToScreen(main, &p);
    SetCursorPos(p.x, p.y);
  }
  if (m.scrollBy != 0) SendMessageA(a.list, LVM_SCROLL, 0, m.scrollBy);
}

bool dragCancel() {
  AppState& a = app();
  if (!a.drag.dragging) return false;
  a.drag.dragging = false;
  ReleaseCapture();
  SetCursor(a.drag.savedCursor);
  return true;
}

bool dragDrop(HWND main, int x, int y) {
  AppState& a = app();
  if (!dragCancel()) return false;
  // The insertion line of the cursor lies 8 pixels above its hot spot.
  POINT p{x, y - 8};
  MapWindowPoints(main, a.list, &p, 1);
  int target = rowAt(p);
  if (target < 0) return true;
  int n = rowCount();
  std::vector<Row> rows(size_t(n > 0 ? n : 0));
  for (int r = 0; r < n; ++r) {
    RowInfo info;
    if (!getRow(r, info)) continue;
    rows[size_t(r)].entryRef = info.entryRef;
    rows[size_t(r)].selected =
        (SendMessageA(a.list, LVM_GETITEMSTATE, WPARAM(r), LVIS_SELECTED) & LVIS_SELECTED) != 0;
  }
  reorderEntries(a.index, rows, size_t(target));
  saveIndex(a.index, indexHost());
  refreshList();
  return true;
}

}  // namespace flopdex
