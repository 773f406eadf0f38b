// The real Flopdex main window on a temporary folder of its own, for the
// window tests under Wine: songs written byte by byte, a hand-made index,
// and readers for the list, the title line and the status bar.
#pragma once

#include <windows.h>
#include <commctrl.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "indexcmds.h"
#include "indexops.h"
#include "listview.h"
#include "mainwin.h"
#include "resource.h"
#include "state.h"
#include "testfiles.h"
#include "testsongs.h"
#include "winhost.h"
#include "winshared.h"
#include "wintest.h"

namespace flopdex::testing {

inline bool fileExists(const std::string& path) {
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The text of a dialog's control.
inline std::string itemText(HWND dlg, int id) { return wintest::windowText(GetDlgItem(dlg, id)); }

// Queues the answer OK to the next box, its text into `text` and its
// caption into *captionOut when asked for.
inline void okBox(wintest::BoxAnswerer& answerer, std::string& text,
                  std::string* captionOut = nullptr) {
  answerer.then([&text, captionOut](HWND box) {
    const wintest::Box b = wintest::readBox(box);
    text = b.text;
    if (captionOut) *captionOut = b.caption;
    wintest::pressButton(box, IDOK);
    return true;
  });
}

// "caption: text" of the boxes that no step expected.
inline std::vector<std::string> unexpected(const wintest::BoxAnswerer& answerer) {
  std::vector<std::string> out;
  for (const wintest::Box& b : answerer.boxes)
    if (b.byDefault) out.push_back(b.caption + ": " + b.text);
  return out;
}

// The text the list control shows in a cell.
inline std::string listCellText(HWND list, int row, int column) {
  char buf[256] = {};
  LVITEMA it{};
  it.iSubItem = column;
  it.pszText = buf;
  it.cchTextMax = sizeof buf;
  SendMessageA(list, LVM_GETITEMTEXTA, WPARAM(row), LPARAM(&it));
  return buf;
}

class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char temp[MAX_PATH], dir[MAX_PATH];
    if (base_)
      std::snprintf(temp, sizeof temp, "%s", base_);
    else
      GetTempPathA(sizeof temp, temp);
    static int counter = 0;
    std::snprintf(dir, sizeof dir, "%sfdx-%lu-%d", temp, GetCurrentProcessId(), counter++);
    dir_ = dir;
    wintest::removeTree(dir_);  // left by a run that was stopped
    ASSERT_TRUE(CreateDirectoryA(dir, nullptr));
    GetCurrentDirectoryA(sizeof oldDir_, oldDir_);
  }

  void TearDown() override {
    for (const std::string& box : unexpected(driver_)) ADD_FAILURE() << "unexpected box: " << box;
    if (main_ && IsWindow(main_)) DestroyWindow(main_);
    wintest::pump();
    SetCurrentDirectoryA(oldDir_);
    wintest::removeTree(dir_);
  }

  // Where the test's folder is made (with its separator): the temporary
  // folder when null.
  const char* base_ = nullptr;

  std::string path(const std::string& name) const { return dir_ + "\\" + name; }

  void writeSong(const std::string& name, const SongSpec& spec) {
    writeBytes(path(name), makeSong(spec));
  }

  void writeIndex(const DiskIndex& index) {
    writeBytes(path(kIndexFileName), Bytes(index.bytes.begin(), index.bytes.end()));
  }
  DiskIndex indexOnDisk() {
    DiskIndex index;
    Bytes b = readBytes(path(kIndexFileName));
    EXPECT_GE(b.size(), kIndexSize);
    std::memcpy(index.bytes.data(), b.data(), std::min(b.size(), kIndexSize));
    return index;
  }
  std::string slotName(const DiskIndex& index, size_t slot) {
    return shortNameToText(
        std::span<const uint8_t, kShortNameSize>(index.slot(slot), kShortNameSize), plainText());
  }
  // The names of the filled slots, in order, joined by blanks.
  std::string slotNames(const DiskIndex& index) {
    std::string s;
    for (size_t i = 0; i < kSlotCount; ++i)
      if (index.slotFilled(i)) {
        if (!s.empty()) s.push_back(' ');
        s.append(slotName(index, i));
      }
    return s;
  }

  // The window at 760 x 480 pixels, or at the size it takes for itself.
  void openWindow(bool ownSize = false) {
    HINSTANCE instance = GetModuleHandleA(nullptr);
    ASSERT_TRUE(registerMainClass(instance));
    // The state outlives its window: the old one goes once the window has.
    state_ = std::make_unique<FlopdexState>(instance);
    main_ = createMainWindow(*state_);
    ASSERT_NE(main_, nullptr);
    if (!ownSize) SetWindowPos(main_, nullptr, 0, 0, 760, 480, SWP_NOZORDER);
    // The folder browser that creation posts is a system dialog: the tests
    // take it away and choose the folder through openFolder.
    MSG msg;
    while (PeekMessageA(&msg, main_, WM_COMMAND, WM_COMMAND, PM_REMOVE)) {
    }
    ASSERT_TRUE(openFolder(main_, dir_.c_str()));
    wintest::pump();
  }

  FlopdexState& state() const { return *stateOf(main_); }
  HWND list() const { return state().list; }
  int rowCount() const { return int(SendMessageA(list(), LVM_GETITEMCOUNT, 0, 0)); }
  // The next row that the list shows selected after `after` (-1: from the
  // top), or -1.
  int nextSelectedRow(int after) const {
    return int(SendMessageA(list(), LVM_GETNEXTITEM, WPARAM(after), MAKELPARAM(LVNI_SELECTED, 0)));
  }

  std::string cell(int row, int column) { return listCellText(list(), row, column); }
  int image(int row) {
    LVITEMA it{};
    it.mask = LVIF_IMAGE;
    it.iItem = row;
    SendMessageA(list(), LVM_GETITEMA, 0, LPARAM(&it));
    return it.iImage;
  }
  // "KIND NAME" of every row, joined by " | ".
  std::string rowsText() {
    std::string s;
    for (int r = 0; r < rowCount(); ++r) {
      if (r) s += " | ";
      s += rowKindName(RowKind(image(r)));
      s += " ";
      s += cell(r, ColName);
    }
    return s;
  }
  // The text of a part of the status bar: the totals, or the note on files
  // not shown.
  std::string statusText(int part = 0) {
    char buf[256] = {};
    SendMessageA(state().statusBar, SB_GETTEXTA, WPARAM(part), LPARAM(buf));
    return buf;
  }
  std::string titleLine() {
    char buf[256] = {};
    GetWindowTextA(state().titleBar, buf, sizeof buf);
    return buf;
  }
  std::string windowTitle() {
    char buf[512] = {};
    GetWindowTextA(main_, buf, sizeof buf);
    return buf;
  }
  int findRow(const std::string& name) {
    for (int r = 0; r < rowCount(); ++r)
      if (cell(r, ColName) == name) return r;
    return -1;
  }
  void selectRows(std::initializer_list<int> rows, int focus = -1) {
    LVITEMA none{};
    none.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageA(list(), LVM_SETITEMSTATE, WPARAM(-1), LPARAM(&none));
    for (int r : rows) {
      LVITEMA it{};
      it.stateMask = LVIS_SELECTED;
      it.state = LVIS_SELECTED;
      SendMessageA(list(), LVM_SETITEMSTATE, WPARAM(r), LPARAM(&it));
    }
    int f = focus >= 0 ? focus : (rows.size() ? *rows.begin() : -1);
    if (f >= 0) {
      LVITEMA it{};
      it.stateMask = LVIS_FOCUSED;
      it.state = LVIS_FOCUSED;
      SendMessageA(list(), LVM_SETITEMSTATE, WPARAM(f), LPARAM(&it));
    }
  }
  void selectNames(std::initializer_list<const char*> names) {
    LVITEMA none{};
    none.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageA(list(), LVM_SETITEMSTATE, WPARAM(-1), LPARAM(&none));
    for (const char* n : names) {
      int r = findRow(n);
      ASSERT_GE(r, 0) << n;
      LVITEMA it{};
      it.stateMask = LVIS_SELECTED;
      it.state = LVIS_SELECTED;
      SendMessageA(list(), LVM_SETITEMSTATE, WPARAM(r), LPARAM(&it));
    }
  }
  void command(int id) { SendMessageA(main_, WM_COMMAND, MAKEWPARAM(id, 0), 0); }
  // A notification from the list, as the list control sends it.
  LRESULT notifyFromList(NMHDR* nh) {
    nh->hwndFrom = list();
    nh->idFrom = IDW_LIST;
    return SendMessageA(main_, WM_NOTIFY, IDW_LIST, LPARAM(nh));
  }
  // A key pressed while the list has the focus, as the keyboard sends it.
  void pressKey(WORD key) {
    SetFocus(list());
    UINT scan = MapVirtualKeyA(key, 0);
    PostMessageA(list(), WM_KEYDOWN, key, LPARAM(1 | scan << 16));
    PostMessageA(list(), WM_KEYUP, key, LPARAM(1 | scan << 16 | 0xC0000000u));
    wintest::pump();
  }

  // ---- Dragging rows with the mouse ----

  POINT rowPoint(int row) {
    RECT r{};
    r.left = LVIR_LABEL;
    SendMessageA(list(), LVM_GETITEMRECT, WPARAM(row), LPARAM(&r));
    return {r.left + 4, (r.top + r.bottom) / 2};
  }
  POINT toMain(POINT p) {
    MapWindowPoints(list(), main_, &p, 1);
    return p;
  }
  // Left button down on a row of the list and a move away from it, as the
  // mouse sends them: the list begins the drag.
  void startDrag(int row) {
    POINT p = rowPoint(row);
    PostMessageA(list(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(p.x, p.y));
    PostMessageA(list(), WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(p.x + 12, p.y + 12));
    wintest::pump();
    ASSERT_TRUE(state().drag.dragging);
    EXPECT_EQ(GetCapture(), main_);
  }
  void moveTo(POINT mainPoint) {
    PostMessageA(main_, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(mainPoint.x, mainPoint.y));
    wintest::pump();
  }
  // Releases the button where the point 8 pixels higher lies on `row`.
  void dropOnRow(int row) {
    POINT p = rowPoint(row);
    p.y += 8;
    POINT m = toMain(p);
    moveTo(m);
    PostMessageA(main_, WM_LBUTTONUP, 0, MAKELPARAM(m.x, m.y));
    wintest::pump();
  }

  std::string dir_;
  char oldDir_[MAX_PATH] = {};
  std::unique_ptr<FlopdexState> state_;
  HWND main_ = nullptr;
  // Answers the boxes and dialogs that a test scripts; any other box is
  // recorded, cancelled and fails the test.
  wintest::BoxAnswerer driver_{IDCANCEL};
};

}  // namespace flopdex::testing
