#include "indexcmds.h"

#include <commctrl.h>

#include <cstring>
#include <string>
#include <vector>

#include "indexops.h"
#include "listview.h"
#include "resource.h"
#include "state.h"
#include "winhost.h"
#include "winshared.h"

namespace flopdex {

namespace {

// An index job, then, when it saved the index (itself or through a
// Rebuild it offered), the list as the disk now holds it. A job that
// saved nothing leaves the list and its selection as they were.
void runJob(FlopdexState& s, bool (*job)(const IndexScope&)) {
  // One writer of the folder at a time, on the index as it stands now.
  PlaceChange change(s);
  if (!beginChange(s, change)) return;
  const unsigned saves = s.indexSaves;
  {
    win::WaitCursor wait;
    job(indexScope(s));
  }
  if (s.indexSaves != saves) refreshList(s);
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
int rowAt(HWND list, POINT p) {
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

void createIndex(HWND main) {
  if (FlopdexState* s = stateOf(main)) runJob(*s, createIndexJob);
}

void rebuildIndex(HWND main) {
  if (FlopdexState* s = stateOf(main)) runJob(*s, rebuildIndexJob);
}

void deleteIndex(HWND main) {
  FlopdexState* s = stateOf(main);
  if (!s) return;
  if (MessageBoxA(main, confirmDeleteText(s->rows).c_str(), kAppCaption,
                  MB_OKCANCEL | MB_ICONQUESTION) != IDOK)
    return;
  PlaceChange change(*s);
  if (!beginChange(*s, change)) return;
  if (nextSelectedRow(s->rows, -1) < 0) return;
  if (deleteIndexJob(s->host)) refreshList(*s);
}

void editDiskTitle(HWND main) {
  FlopdexState* s = stateOf(main);
  if (!s) return;
  const unsigned saves = s->indexSaves;
  if (refuseDamagedIndex(indexScope(*s))) {
    if (s->indexSaves != saves) refreshList(*s);
    return;
  }
  char buffer[kDiskTitleSize + 1] = {};
  std::memcpy(buffer, s->index.diskTitle().data(), kDiskTitleSize);
  if (DialogBoxParamA(s->instance, MAKEINTRESOURCEA(IDD_DISKTITLE), main, diskTitleProc,
                      LPARAM(buffer)) != IDOK)
    return;
  PlaceChange change(*s);
  if (!beginChange(*s, change)) return;
  // A title that could not be saved is taken back: the row shows what the
  // disk holds.
  diskTitleJob(indexScope(*s), std::string_view(buffer, strnlen(buffer, kDiskTitleSize)));
  showTotals(*s);
  redrawRow(*s, 0);
}

void addSongsToIndex(HWND main) {
  FlopdexState* s = stateOf(main);
  if (!s) return;
  runJob(*s, addSongsJob);
}

void removeSongsFromIndex(HWND main) {
  FlopdexState* s = stateOf(main);
  if (!s) return;
  runJob(*s, removeSongsJob);
}

// ---- Dragging ----

void dragStart(HWND main, int row) {
  FlopdexState* s = stateOf(main);
  if (!s || row < 0 || s->drag.dragging) return;
  RECT rc;
  GetWindowRect(s->list, &rc);
  MapWindowPoints(nullptr, main, reinterpret_cast<POINT*>(&rc), 2);
  s->drag.band = dragBandFor(rc.top, rc.bottom);
  s->drag.savedCursor = SetCursor(LoadCursorA(s->instance, MAKEINTRESOURCEA(IDC_DRAGCURSOR)));
  SetCapture(main);
  s->drag.dragging = true;
}

void dragMoveTo(HWND main, int x, int y) {
  FlopdexState* s = stateOf(main);
  if (!s || !s->drag.dragging) return;
  DragMove m = dragMove(s->drag.scrollAccumulator, s->drag.band, y);
  if (m.excess != 0) {
    POINT p{x, y - m.excess};
    ClientToScreen(main, &p);
    SetCursorPos(p.x, p.y);
  }
  if (m.scrollBy != 0) SendMessageA(s->list, LVM_SCROLL, 0, m.scrollBy);
}

bool dragCancel(HWND main) {
  FlopdexState* s = stateOf(main);
  if (!s || !s->drag.dragging) return false;
  s->drag.dragging = false;
  ReleaseCapture();
  SetCursor(s->drag.savedCursor);
  return true;
}

bool dragDrop(HWND main, int x, int y) {
  if (!dragCancel(main)) return false;
  FlopdexState& s = *stateOf(main);
  // The insertion line of the cursor lies 8 pixels above its hot spot.
  POINT p{x, y - 8};
  MapWindowPoints(main, s.list, &p, 1);
  int target = rowAt(s.list, p);
  if (target < 0) return true;
  PlaceChange change(s);
  if (!beginChange(s, change)) return true;
  const unsigned saves = s.indexSaves;
  moveSongsJob(indexScope(s), size_t(target));
  if (s.indexSaves != saves) refreshList(s);
  return true;
}

}  // namespace flopdex
