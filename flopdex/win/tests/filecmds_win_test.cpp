// Song Properties and the file commands on the real main window, list and
// dialogs under Wine: the dialogs are answered by wintest's BoxAnswerer, the files
// on disk are compared byte for byte.
#include <windows.h>
#include <commctrl.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "eseq.h"
#include "filecmds.h"
#include "files.h"
#include "mainwin.h"
#include "mainwin_fixture.h"
#include "resource.h"
#include "shortname.h"
#include "songedit.h"
#include "songprops.h"
#include "state.h"
#include "stream.h"
#include "testfiles.h"
#include "winhost.h"

using flopdex::testing::Bytes;
using flopdex::testing::fileExists;
using flopdex::testing::itemText;
using flopdex::testing::listCellText;
using flopdex::testing::okBox;
using flopdex::testing::readBytes;
using flopdex::testing::unexpected;
using flopdex::testing::withHeader;
using flopdex::testing::writeBytes;

namespace {

// ---- Files ----

uint64_t ft64(const FILETIME& t) { return uint64_t(t.dwHighDateTime) << 32 | t.dwLowDateTime; }

struct Times {
  uint64_t created = 0, written = 0;
};
Times timesOf(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA d{};
  GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &d);
  return {ft64(d.ftCreationTime), ft64(d.ftLastWriteTime)};
}

// A song: header with stale name and length fields, then the stream.
Bytes makeSong(const Bytes& stream, uint8_t type, uint8_t flags, uint32_t ticks) {
  auto h = eseq::newSongHeader();
  Bytes b = withHeader(h, stream);
  eseq::EseqHeader hdr(b.data());
  std::memcpy(b.data() + 0x27, "STALE   FIL", 11);
  std::memcpy(hdr.comment().data(), "XYZ     ", 8);
  std::memcpy(hdr.titleLine1().data(), "OLD TITLE       ", 16);
  std::memcpy(hdr.titleLine2().data(), "SECOND LINE     ", 16);
  hdr.setFileLength(uint32_t(b.size()));
  hdr.setEventLength(uint32_t(stream.size()));
  hdr.setTailOffset(eseq::tailOffsetFor(uint32_t(b.size())));
  hdr.setSongType(type);
  hdr.setSongFlags(flags);
  hdr.setSongTicks(ticks);
  return b;
}

// F1 00 | lead-in 16 | note on | F3 05 F3 06 | note off | F3 05 | F2 | AA BB
const Bytes kStream = {0xF1, 0x00, 0xF4, 0x10, 0x00, 0x90, 0x3C, 0x40, 0xF3, 0x05,
                       0xF3, 0x06, 0x80, 0x3C, 0x00, 0xF3, 0x05, 0xF2, 0xAA, 0xBB};

// ---- The main window on a folder of its own ----

class FileCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    // Wine reuses process ids, and a run that was killed leaves its folder.
    char dir[MAX_PATH];
    bool made = false;
    for (int tries = 0; tries < 100 && !made; ++tries) {
      std::snprintf(dir, sizeof dir, "%sfdx2-%lu-%lu-%d", temp, GetCurrentProcessId(),
                    GetTickCount(), counter()++);
      made = CreateDirectoryA(dir, nullptr);
    }
    ASSERT_TRUE(made);
    dir_ = dir;
    GetCurrentDirectoryA(sizeof oldDir_, oldDir_);
  }

  void TearDown() override {
    wintest::pump();
    SetCurrentDirectoryA(oldDir_);
    wintest::removeTree(dir_);
  }

  static int& counter() {
    static int n = 0;
    return n;
  }

  std::string path(const std::string& name) const { return dir_ + "\\" + name; }

  // An index holding the given songs (already written to the folder) in order.
  void writeIndex(const std::vector<std::string>& songs) {
    flopdex::newIndex(index_);
    for (const auto& name : songs) {
      flopdex::HeaderBuffer h{};
      Bytes song = readBytes(path(name));
      std::memcpy(h.data(), song.data(), h.size());
      ASSERT_TRUE(flopdex::addEntry(index_, h, name, flopdex::plainText()));
    }
    writeBytes(path("PIANODIR.FIL"), Bytes(index_.bytes.begin(), index_.bytes.end()));
  }

  // One main window serves every test (under Wine without a window
  // manager, making and destroying a window costs about two seconds).
  static HWND sharedMain() {
    static flopdex::FlopdexState state(GetModuleHandleA(nullptr));
    static HWND main = [] {
      if (!flopdex::registerMainClass(state.instance)) return HWND(nullptr);
      HWND w = flopdex::createMainWindow(state);
      // The folder browser that creation posts is not wanted here.
      MSG msg;
      while (w && PeekMessageA(&msg, w, WM_COMMAND, WM_COMMAND, PM_REMOVE)) {
      }
      return w;
    }();
    return main;
  }

  void openWindow() {
    main_ = sharedMain();
    ASSERT_NE(main_, nullptr);
    ASSERT_TRUE(flopdex::openFolder(main_, dir_.c_str()));
    wintest::pump();
  }

  flopdex::FlopdexState& state() const { return *flopdex::stateOf(main_); }
  HWND list() const { return state().list; }
  int rowCount() const { return int(SendMessageA(list(), LVM_GETITEMCOUNT, 0, 0)); }

  int findRow(const std::string& name) {
    for (int r = 0; r < rowCount(); ++r)
      if (cellText(r, flopdex::ColName) == name) return r;
    return -1;
  }

  void select(const std::vector<std::string>& names) {
    HWND list = this->list();
    LVITEMA none{};
    none.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageA(list, LVM_SETITEMSTATE, WPARAM(-1), LPARAM(&none));
    for (const auto& n : names) {
      int r = findRow(n);
      ASSERT_GE(r, 0) << n;
      LVITEMA it{};
      it.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
      it.state = LVIS_SELECTED | LVIS_FOCUSED;
      SendMessageA(list, LVM_SETITEMSTATE, WPARAM(r), LPARAM(&it));
    }
  }

  std::string cellText(int row, int column) { return listCellText(list(), row, column); }

  bool noTempFiles() { return !win::FindHandle((dir_ + "\\*.TMP").c_str()).ok(); }

  std::string dir_;
  char oldDir_[MAX_PATH] = {};
  HWND main_ = nullptr;
  flopdex::DiskIndex index_;
};

// Puts text into a dialog's edit as the user would: focus in, type, focus out.
void typeInto(HWND dlg, int id, const char* text, int focusAfter) {
  SetFocus(GetDlgItem(dlg, id));
  SetDlgItemTextA(dlg, id, text);
  SetFocus(GetDlgItem(dlg, focusAfter));
}

// ---- Song Properties ----

TEST_F(FileCommands, SongPropertiesSaveRewritesFileAndIndex) {
  writeBytes(path("A.FIL"), makeSong(kStream, eseq::LRSplit, 0x81, 32));
  writeBytes(path("B.FIL"), makeSong({0xF1, 0x00, 0xF4, 0x6E, 0x05, 0xF2}, eseq::Solo, 0, 750));
  writeIndex({"A.FIL", "B.FIL"});
  Bytes original = readBytes(path("A.FIL"));
  openWindow();
  select({"A.FIL"});

  wintest::BoxAnswerer driver(IDCANCEL);
  std::string shown[8];
  bool radioL = false, protect = false;
  driver.then([&](HWND dlg) {
    shown[0] = itemText(dlg, IDC_SP_FILENAME);
    shown[1] = itemText(dlg, IDC_SP_FILEEXT);
    shown[2] = itemText(dlg, IDC_SP_TITLE1);
    shown[3] = itemText(dlg, IDC_SP_BEFORE);
    shown[4] = itemText(dlg, IDC_SP_AFTER);
    shown[5] = itemText(dlg, IDC_SP_DURATION);
    shown[6] = itemText(dlg, IDC_SP_COMMENT);
    radioL = IsDlgButtonChecked(dlg, IDC_SP_LRSPLIT) == BST_CHECKED;
    protect = IsDlgButtonChecked(dlg, IDC_SP_WRITEPROTECT) == BST_CHECKED;
    SetDlgItemTextA(dlg, IDC_SP_TITLE1, "Hello");
    SetDlgItemTextA(dlg, IDC_SP_TITLE2, "");
    SetDlgItemTextA(dlg, IDC_SP_COMMENT, "AB ");
    SendDlgItemMessageA(dlg, IDC_SP_SOLO, BM_CLICK, 0, 0);
    SendDlgItemMessageA(dlg, IDC_SP_WRITEPROTECT, BM_CLICK, 0, 0);
    typeInto(dlg, IDC_SP_BEFORE, "1001", IDC_SP_TITLE1);
    shown[7] = itemText(dlg, IDC_SP_BEFORE);
    typeInto(dlg, IDC_SP_AFTER, "2000", IDC_SP_TITLE1);
    wintest::pressButton(dlg, IDOK);
    return true;
  });
  flopdex::editSongProperties(main_);
  EXPECT_EQ(driver.pending(), 0u);
  EXPECT_TRUE(unexpected(driver).empty());

  EXPECT_EQ(shown[0], "A");
  EXPECT_EQ(shown[1], "FIL");
  EXPECT_EQ(shown[2], "OLD TITLE");
  EXPECT_EQ(shown[3], "21");  // 16 ticks
  EXPECT_EQ(shown[4], "");    // no LongWait before the end mark yet
  EXPECT_EQ(shown[5], "0:00 ");
  EXPECT_EQ(shown[6], "XYZ");
  EXPECT_EQ(shown[7], "1000");  // snapped to the stored value
  EXPECT_TRUE(radioL);
  EXPECT_TRUE(protect);

  // The file: header edits, recomputed fields, compacted stream, cut after F2.
  Bytes expected(original.begin(), original.begin() + eseq::kHeaderSize);
  const Bytes stream = {0xF1, 0x00, 0xF4, 0x6E, 0x05, 0x90, 0x3C, 0x40, 0xF3,
                        0x0B, 0x80, 0x3C, 0x00, 0xF4, 0x5C, 0x0B, 0xF2};
  expected.insert(expected.end(), stream.begin(), stream.end());
  eseq::EseqHeader e(expected.data());
  e.setFileLength(119 + 17);
  e.setEventLength(17);
  std::memcpy(expected.data() + 0x27, "A       FIL", 11);
  e.setSongTicks(750 + 11 + 1500);
  std::memcpy(e.comment().data(), "AB\0\0\0\0\0\0", 8);
  std::memset(e.title().data(), 0, 32);
  std::memcpy(e.title().data(), "Hello", 5);
  e.setSongType(eseq::Solo);
  e.setSongFlags(0x01);  // bit 7 cleared, the others kept
  Bytes saved = readBytes(path("A.FIL"));
  EXPECT_EQ(saved, expected);
  EXPECT_TRUE(noTempFiles());

  // The index: slot 0 is the new entry, the total follows, the file is written.
  flopdex::DiskIndex& idx = state().index;
  EXPECT_EQ(std::memcmp(idx.slot(0), saved.data() + 0x27, 80), 0);
  EXPECT_EQ(idx.totalTicks(), 2261u + 750u);
  Bytes onDisk = readBytes(path("PIANODIR.FIL"));
  ASSERT_EQ(onDisk.size(), flopdex::kIndexSize);
  EXPECT_EQ(std::memcmp(onDisk.data(), idx.bytes.data(), flopdex::kIndexSize), 0);
  // The row shows the new size.
  EXPECT_EQ(cellText(findRow("A.FIL"), flopdex::ColSize), "136");
}

// The Duration box shows what the list shows once Save has run, and what
// the encoder wrote: 12.98 seconds of waits and 0.02 inside a system
// exclusive message make 13 seconds.
TEST_F(FileCommands, SongPropertiesDurationIsTheDurationSaved) {
  // clang-format off
  const Bytes stream = {0xF1, 0x00, 0xF4, 0x00, 0x4C,             // 9728 ticks
                        0xF0, 0x41, 0xF3, 0x0F, 0x10, 0xF7,       // 15 inside the message
                        0x90, 0x3C, 0x40, 0xF4, 0x07, 0x00, 0xF2};  // 7 more
  // clang-format on
  writeBytes(path("A.FIL"), makeSong(stream, eseq::Solo, 0, 9728 + 15 + 7));
  writeIndex({"A.FIL"});
  openWindow();
  int row = findRow("A.FIL");
  EXPECT_EQ(cellText(row, flopdex::ColDuration), "0:13");
  select({"A.FIL"});
  wintest::BoxAnswerer driver(IDCANCEL);
  std::string shown;
  driver.then([&](HWND dlg) {
    shown = itemText(dlg, IDC_SP_DURATION);
    wintest::pressButton(dlg, IDOK);
    return true;
  });
  flopdex::editSongProperties(main_);
  EXPECT_TRUE(unexpected(driver).empty());
  EXPECT_EQ(shown, "0:13 ");
  EXPECT_EQ(cellText(row, flopdex::ColDuration), "0:13");
  EXPECT_EQ(eseq::ConstEseqHeader(readBytes(path("A.FIL")).data()).songTicks(), 9728u + 15 + 7);
}

TEST_F(FileCommands, SongPropertiesCancelLeavesTheFile) {
  writeBytes(path("A.FIL"), makeSong(kStream, eseq::LRSplit, 0x80, 32));
  writeIndex({"A.FIL"});
  Bytes original = readBytes(path("A.FIL"));
  Bytes index = readBytes(path("PIANODIR.FIL"));
  openWindow();
  select({"A.FIL"});
  wintest::BoxAnswerer driver(IDCANCEL);
  bool fixedFont = false;
  std::string centred[2];
  driver.then([&](HWND dlg) {
    // Fixed pitch (the flag's name says the opposite), made at the size of
    // the dialog's font.
    auto font = [](HWND w) {
      LOGFONTA lf{};
      GetObjectA(HGDIOBJ(SendMessageA(w, WM_GETFONT, 0, 0)), sizeof lf, &lf);
      return lf;
    };
    fixedFont = true;
    for (int id : {IDC_SP_TITLE1, IDC_SP_TITLE2}) {
      HWND field = GetDlgItem(dlg, id);
      TEXTMETRICA tm{};
      HDC dc = GetDC(field);
      HGDIOBJ old = SelectObject(dc, HGDIOBJ(SendMessageA(field, WM_GETFONT, 0, 0)));
      GetTextMetricsA(dc, &tm);
      SelectObject(dc, old);
      ReleaseDC(field, dc);
      fixedFont = fixedFont && !(tm.tmPitchAndFamily & TMPF_FIXED_PITCH) &&
                  font(field).lfHeight == font(dlg).lfHeight;
    }
    SetDlgItemTextA(dlg, IDC_SP_TITLE1, "  AB");
    SetDlgItemTextA(dlg, IDC_SP_TITLE2, "ABCDEFGHIJKLMNO");
    SendDlgItemMessageA(dlg, IDC_SP_CENTRE, BM_CLICK, 0, 0);
    centred[0] = itemText(dlg, IDC_SP_TITLE1);
    centred[1] = itemText(dlg, IDC_SP_TITLE2);
    SetDlgItemTextA(dlg, IDC_SP_TITLE1, "Changed");
    SendDlgItemMessageA(dlg, IDC_SP_ENSEMBLE, BM_CLICK, 0, 0);
    typeInto(dlg, IDC_SP_BEFORE, "3000", IDC_SP_TITLE1);
    wintest::pressButton(dlg, IDCANCEL);
    return true;
  });
  flopdex::editSongProperties(main_);
  EXPECT_EQ(driver.pending(), 0u);
  EXPECT_TRUE(fixedFont);
  EXPECT_EQ(centred[0], "       AB");
  EXPECT_EQ(centred[1], " ABCDEFGHIJKLMNO");
  EXPECT_EQ(readBytes(path("A.FIL")), original);
  EXPECT_EQ(readBytes(path("PIANODIR.FIL")), index);
  EXPECT_TRUE(noTempFiles());
}

TEST_F(FileCommands, SongPropertiesDelaysSpunAndTyped) {
  // The lead-in of a converted song: 748 ticks, shown as 997.
  // clang-format off
  writeBytes(path("A.FIL"),
            makeSong({0xF1, 0x00, 0xF4, 0x6C, 0x05, 0x90, 0x3C, 0x40, 0xF4, 0x5A, 0x0B, 0xF2},
                     eseq::Solo, 0, 748 + 1498));
  // clang-format on
  writeIndex({"A.FIL"});
  openWindow();
  select({"A.FIL"});
  wintest::BoxAnswerer driver(IDCANCEL);
  std::string before0, beforeVisited, spun, after;
  int lo = -1, hi = -1;
  UDACCEL accel[4] = {};
  LRESULT accelCount = 0;
  driver.then([&](HWND dlg) {
    before0 = itemText(dlg, IDC_SP_BEFORE);
    SendDlgItemMessageA(dlg, IDC_SP_BEFORE_SPIN, UDM_GETRANGE32, WPARAM(&lo), LPARAM(&hi));
    accelCount = SendDlgItemMessageA(dlg, IDC_SP_AFTER_SPIN, UDM_GETACCEL, 4, LPARAM(accel));
    // Passing through the field changes nothing.
    SetFocus(GetDlgItem(dlg, IDC_SP_BEFORE));
    SetFocus(GetDlgItem(dlg, IDC_SP_TITLE1));
    beforeVisited = itemText(dlg, IDC_SP_BEFORE);
    // One step of the arrow key in After: +100 ms, committed on leaving.
    HWND afterEdit = GetDlgItem(dlg, IDC_SP_AFTER);
    SetFocus(afterEdit);
    SendMessageA(afterEdit, WM_KEYDOWN, VK_UP, 0);
    SendMessageA(afterEdit, WM_KEYUP, VK_UP, 0);
    spun = itemText(dlg, IDC_SP_AFTER);
    SetFocus(GetDlgItem(dlg, IDC_SP_TITLE1));
    after = itemText(dlg, IDC_SP_AFTER);
    wintest::pressButton(dlg, IDOK);
    return true;
  });
  flopdex::editSongProperties(main_);
  EXPECT_EQ(driver.pending(), 0u);
  EXPECT_EQ(before0, "997");
  EXPECT_EQ(beforeVisited, "997");
  EXPECT_EQ(lo, 0);
  EXPECT_EQ(hi, 21844);
  ASSERT_EQ(accelCount, 3);
  EXPECT_EQ(accel[0].nSec, 0u);
  EXPECT_EQ(accel[0].nInc, 100u);
  EXPECT_EQ(accel[1].nSec, 2u);
  EXPECT_EQ(accel[1].nInc, 200u);
  EXPECT_EQ(accel[2].nSec, 4u);
  EXPECT_EQ(accel[2].nInc, 400u);
  EXPECT_EQ(spun, "2097");   // 1498 ticks show as 1997
  EXPECT_EQ(after, "2096");  // stored as 1572 ticks
  Bytes saved = readBytes(path("A.FIL"));
  EXPECT_EQ(flopdex::delayBefore(saved), 748u);  // not rounded to 747
  EXPECT_EQ(flopdex::delayAfter(saved), 1572u);  // ticksFromMs(2097)
}

TEST_F(FileCommands, SongPropertiesEnterInADelayFieldKeepsTheValue) {
  writeBytes(path("A.FIL"), makeSong(kStream, 3, 0, 32));  // a type no button stands for
  writeIndex({"A.FIL"});
  openWindow();
  select({"A.FIL"});
  wintest::BoxAnswerer driver(IDCANCEL);
  int checked = 0;
  driver.then([&](HWND dlg) {
    for (int id : {IDC_SP_SOLO, IDC_SP_LRSPLIT, IDC_SP_ENSEMBLE})
      checked += IsDlgButtonChecked(dlg, id) == BST_CHECKED;
    SetFocus(GetDlgItem(dlg, IDC_SP_BEFORE));
    SetDlgItemTextA(dlg, IDC_SP_BEFORE, "2000");
    // Enter: the default button's command, the focus still in the field.
    PostMessageA(dlg, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    return true;
  });
  flopdex::editSongProperties(main_);
  Bytes saved = readBytes(path("A.FIL"));
  EXPECT_EQ(flopdex::delayBefore(saved), 1500u);
  EXPECT_EQ(checked, 0);
  EXPECT_EQ(saved.at(0x50), 3);  // kept, since no button was clicked
}

// Header texts are stored in the OEM code page and shown in the ANSI one.
TEST_F(FileCommands, SongPropertiesTextsGoThroughTheOemCodePage) {
  Bytes song = makeSong(kStream, eseq::Solo, 0, 32);
  const char oemTitle[] = "Caf\x82 \x94";  // in code page 437: e acute, o umlaut
  std::memset(song.data() + 0x57, ' ', 16);
  std::memcpy(song.data() + 0x57, oemTitle, 6);
  writeBytes(path("A.FIL"), song);
  writeIndex({"A.FIL"});
  openWindow();
  select({"A.FIL"});
  char ansi[8] = {};
  OemToCharBuffA(oemTitle, ansi, 6);
  wintest::BoxAnswerer driver(IDCANCEL);
  std::string shown;
  driver.then([&](HWND dlg) {
    shown = itemText(dlg, IDC_SP_TITLE1);
    wintest::pressButton(dlg, IDOK);
    return true;
  });
  flopdex::editSongProperties(main_);
  EXPECT_EQ(shown, std::string(ansi));
  Bytes saved = readBytes(path("A.FIL"));
  ASSERT_GT(saved.size(), 0x67u);
  EXPECT_EQ(std::string(saved.begin() + 0x57, saved.begin() + 0x5D), std::string(oemTitle));
}

TEST_F(FileCommands, SongPropertiesMalformedStreamWritesNothing) {
  writeBytes(path("A.FIL"), makeSong({0xF1, 0x00, 0x90, 0x3C, 0x40, 0x3C, 0xF2}, eseq::Solo, 0, 0));
  writeIndex({"A.FIL"});
  Bytes original = readBytes(path("A.FIL"));
  Bytes index = readBytes(path("PIANODIR.FIL"));
  openWindow();
  select({"A.FIL"});
  wintest::BoxAnswerer driver(IDCANCEL);
  std::string box;
  okBox(driver, box);
  flopdex::editSongProperties(main_);
  EXPECT_EQ(box, flopdex::kMalformedSongText);
  EXPECT_TRUE(unexpected(driver).empty());
  EXPECT_EQ(readBytes(path("A.FIL")), original);
  EXPECT_EQ(readBytes(path("PIANODIR.FIL")), index);
}

// A write that cannot happen leaves the song and the index as they were,
// and the dialog open with the edits after the error box: a read-only
// file, and a file another program holds open.
TEST_F(FileCommands, SongPropertiesRefusedWriteLeavesTheOriginal) {
  writeBytes(path("A.FIL"), makeSong(kStream, eseq::Solo, 0, 32));
  writeBytes(path("B.FIL"), makeSong(kStream, eseq::Solo, 0, 32));
  writeIndex({"A.FIL", "B.FIL"});
  Bytes original = readBytes(path("A.FIL"));
  Bytes index = readBytes(path("PIANODIR.FIL"));
  ASSERT_TRUE(SetFileAttributesA(path("A.FIL").c_str(), FILE_ATTRIBUTE_READONLY));
  HANDLE held = CreateFileA(path("B.FIL").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  openWindow();

  for (const char* name : {"A.FIL", "B.FIL"}) {
    SCOPED_TRACE(name);
    select({name});
    wintest::BoxAnswerer driver(IDCANCEL);
    // Save, the error box over the dialog, then the dialog again with what
    // was typed, cancelled: one step, since the dialog comes back.
    HWND dialog = nullptr;
    std::string box, keptTitle, keptComment;
    bool boxOverDialog = false;
    driver.then([&](HWND w) {
      if (!dialog) {
        dialog = w;
        SetDlgItemTextA(w, IDC_SP_TITLE1, "New title");
        SetDlgItemTextA(w, IDC_SP_COMMENT, "NEW");
        wintest::pressButton(w, IDOK);
        return false;
      }
      if (w != dialog) {
        box = wintest::readBox(w).text;
        boxOverDialog = GetWindow(w, GW_OWNER) == dialog;
        wintest::pressButton(w, IDOK);
        return false;
      }
      keptTitle = itemText(w, IDC_SP_TITLE1);
      keptComment = itemText(w, IDC_SP_COMMENT);
      wintest::pressButton(w, IDCANCEL);
      return true;
    });
    flopdex::editSongProperties(main_);
    EXPECT_EQ(driver.pending(), 0u);
    // The file named, then why: read-only, or the system's reason.
    EXPECT_EQ(box.substr(0, path(name).size() + 2), path(name) + ": ") << box;
    if (std::string(name) == "A.FIL") {
      EXPECT_EQ(box, path("A.FIL") + ": The file is read-only.");
    }
    EXPECT_TRUE(boxOverDialog);
    EXPECT_EQ(keptTitle, "New title");
    EXPECT_EQ(keptComment, "NEW");
    EXPECT_TRUE(unexpected(driver).empty());
    EXPECT_EQ(readBytes(path(name)), original);
    EXPECT_EQ(readBytes(path("PIANODIR.FIL")), index);
    EXPECT_TRUE(noTempFiles());
  }
  EXPECT_EQ(GetFileAttributesA(path("A.FIL").c_str()) & FILE_ATTRIBUTE_READONLY,
            DWORD(FILE_ATTRIBUTE_READONLY));
  CloseHandle(held);
}

// A read-only index refuses the save of its song as a whole: the box names
// the index, and neither file changes.
TEST_F(FileCommands, SongPropertiesOnAReadOnlyIndexNamesTheIndex) {
  writeBytes(path("A.FIL"), makeSong(kStream, eseq::Solo, 0, 32));
  writeIndex({"A.FIL"});
  Bytes song = readBytes(path("A.FIL"));
  Bytes index = readBytes(path("PIANODIR.FIL"));
  ASSERT_TRUE(SetFileAttributesA(path("PIANODIR.FIL").c_str(), FILE_ATTRIBUTE_READONLY));
  openWindow();
  select({"A.FIL"});
  wintest::BoxAnswerer driver(IDCANCEL);
  HWND dialog = nullptr;
  std::string box;
  driver.then([&](HWND w) {
    if (!dialog) {
      dialog = w;
      wintest::pressButton(w, IDOK);
      return false;
    }
    if (w != dialog) {
      box = wintest::readBox(w).text;
      wintest::pressButton(w, IDOK);
      return false;
    }
    wintest::pressButton(w, IDCANCEL);
    return true;
  });
  flopdex::editSongProperties(main_);
  EXPECT_EQ(driver.pending(), 0u);
  EXPECT_EQ(box, path("PIANODIR.FIL") + ": The file is read-only.");
  EXPECT_EQ(readBytes(path("A.FIL")), song);
  EXPECT_EQ(readBytes(path("PIANODIR.FIL")), index);
  SetFileAttributesA(path("PIANODIR.FIL").c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST_F(FileCommands, RewriteKeepsAttributes) {
  writeBytes(path("A.FIL"), Bytes{1, 2, 3, 4, 5});
  ASSERT_TRUE(SetFileAttributesA(path("A.FIL").c_str(), FILE_ATTRIBUTE_HIDDEN));
  const uint8_t data[] = {9, 8, 7};
  ASSERT_TRUE(files::replaceFile(files::systemFiles(), path("A.FIL"), data).ok());
  EXPECT_EQ(readBytes(path("A.FIL")), (Bytes{9, 8, 7}));
  EXPECT_TRUE(GetFileAttributesA(path("A.FIL").c_str()) & FILE_ATTRIBUTE_HIDDEN);
  EXPECT_TRUE(noTempFiles());
}

// ---- Rename ----

// Starts the label edit on the row, types `typed` character by character
// and ends the edit with Enter.
void renameByTyping(HWND main, const char* typed) {
  flopdex::startRename(main);
  HWND edit = HWND(SendMessageA(flopdex::stateOf(main)->list, LVM_GETEDITCONTROL, 0, 0));
  ASSERT_NE(edit, nullptr);
  SetWindowTextA(edit, "");
  for (const char* p = typed; *p; ++p) SendMessageA(edit, WM_CHAR, WPARAM((unsigned char)*p), 1);
  SendMessageA(edit, WM_KEYDOWN, VK_RETURN, 0);
}

TEST_F(FileCommands, RenameIndexedSongRewritesHeaderAndIndex) {
  writeBytes(path("A.FIL"), makeSong(kStream, eseq::Solo, 0x01, 32));
  writeIndex({"A.FIL"});
  Bytes original = readBytes(path("A.FIL"));
  openWindow();
  select({"A.FIL"});
  wintest::BoxAnswerer driver(IDCANCEL);
  renameByTyping(main_, "b.fil");
  wintest::pump();
  EXPECT_TRUE(unexpected(driver).empty());
  EXPECT_FALSE(fileExists(path("A.FIL")));
  Bytes renamed = readBytes(path("B.FIL"));
  ASSERT_EQ(renamed.size(), original.size());
  Bytes expected = original;
  ASSERT_GT(expected.size(), eseq::kHeaderSize);
  const char newName[] = "B       FIL";
  for (size_t i = 0; i < 11; ++i) expected.at(0x27 + i) = uint8_t(newName[i]);
  expected.at(0x4F) = 0x81;  // write-protected from now on
  EXPECT_EQ(renamed, expected);
  flopdex::DiskIndex& idx = state().index;
  EXPECT_EQ(std::memcmp(idx.slot(0), expected.data() + 0x27, 80), 0);
  Bytes onDisk = readBytes(path("PIANODIR.FIL"));
  EXPECT_EQ(std::memcmp(onDisk.data() + 0x10, expected.data() + 0x27, 80), 0);
  EXPECT_EQ(findRow("B.FIL"), 1);
}

TEST_F(FileCommands, RenameNotIndexedFileMovesOnlyTheName) {
  Bytes song = makeSong(kStream, eseq::Solo, 0, 32);
  writeBytes(path("X.FIL"), song);
  openWindow();
  select({"X.FIL"});
  wintest::BoxAnswerer driver(IDCANCEL);
  renameByTyping(main_, "y.fil");
  wintest::pump();
  EXPECT_TRUE(unexpected(driver).empty());
  EXPECT_FALSE(fileExists(path("X.FIL")));
  EXPECT_EQ(readBytes(path("Y.FIL")), song);  // even an E-SEQ file keeps its bytes
  EXPECT_FALSE(fileExists(path("PIANODIR.FIL")));
  EXPECT_GE(findRow("Y.FIL"), 1);
}

// Typed characters come out upper case and through the OEM code page; Escape
// ends the edit without any action.
TEST_F(FileCommands, LabelEditConvertsWhatIsTyped) {
  writeBytes(path("X.TXT"), Bytes{'x'});
  openWindow();
  select({"X.TXT"});
  flopdex::startRename(main_);
  HWND edit = HWND(SendMessageA(list(), LVM_GETEDITCONTROL, 0, 0));
  ASSERT_NE(edit, nullptr);
  SetWindowTextA(edit, "");
  const char typed[] = "a\xA4\xE9z";
  for (const char* p = typed; *p; ++p) SendMessageA(edit, WM_CHAR, WPARAM((unsigned char)*p), 1);
  // What survives the trip through the OEM code page, upper case; a
  // character it cannot hold comes back as a control character and is gone.
  std::string expected;
  for (const char* p = typed; *p; ++p) {
    char c = *p;
    CharToOemBuffA(&c, &c, 1);
    OemToCharBuffA(&c, &c, 1);
    CharUpperBuffA(&c, 1);
    if ((unsigned char)c >= 0x20) expected += c;
  }
  char shown[16] = {};
  GetWindowTextA(edit, shown, sizeof shown);
  EXPECT_EQ(std::string(shown), expected);
  EXPECT_EQ(std::string(shown), "A\xC9Z");  // code pages 1252 and 437: no currency sign
  wintest::BoxAnswerer driver(IDCANCEL);
  SendMessageA(edit, WM_KEYDOWN, VK_ESCAPE, 0);
  wintest::pump();
  EXPECT_TRUE(unexpected(driver).empty());
  EXPECT_EQ(readBytes(path("X.TXT")), Bytes{'x'});
  EXPECT_GE(findRow("X.TXT"), 1);
}

// A refused name is named in the box; one that breaks the 8.3 rule says
// the rule and comes back in the label edit, to be corrected.
TEST_F(FileCommands, RenameRefusals) {
  writeBytes(path("X.TXT"), Bytes{'x'});
  writeBytes(path("Y.TXT"), Bytes{'y'});
  openWindow();
  const std::string rule = std::string(": ") + flopdex::kShortNameRule + ".";
  struct {
    const char* typed;
    std::string box;
    const char* editedAgain;  // the label edit's text after the box, if one opens
  } cases[] = {
      {"a+b.fil", "\"A+B.FIL\" is not a valid file name" + rule, "A+B.FIL"},
      {"abcdefghi", "\"ABCDEFGHI\" is not a valid file name" + rule, "ABCDEFGHI"},
      {"my long waltz.fil", "\"MY LONG WALTZ.FIL\" is not a valid file name" + rule,
       "MY LONG WALTZ.FIL"},
      {"y.txt", path("Y.TXT") + ": " + flopdex::errorText(ERROR_ALREADY_EXISTS), nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    select({"X.TXT"});
    wintest::BoxAnswerer driver(IDCANCEL);
    std::string box;
    okBox(driver, box);
    renameByTyping(main_, c.typed);
    wintest::pump();
    EXPECT_EQ(box, c.box);
    HWND edit = HWND(SendMessageA(list(), LVM_GETEDITCONTROL, 0, 0));
    EXPECT_EQ(edit != nullptr, c.editedAgain != nullptr);
    if (edit) {
      EXPECT_EQ(wintest::windowText(edit), c.editedAgain);
      SendMessageA(edit, WM_KEYDOWN, VK_ESCAPE, 0);  // gives up: no box
      wintest::pump();
    }
    EXPECT_TRUE(unexpected(driver).empty());
    EXPECT_EQ(readBytes(path("X.TXT")), Bytes{'x'});
    EXPECT_EQ(readBytes(path("Y.TXT")), Bytes{'y'});
    EXPECT_GE(findRow("X.TXT"), 1);
  }
  // The index row takes no label edit.
  select({"PIANODIR.FIL"});
  flopdex::startRename(main_);
  EXPECT_EQ(HWND(SendMessageA(list(), LVM_GETEDITCONTROL, 0, 0)), nullptr);
}

// ---- Delete ----

TEST_F(FileCommands, DeleteStopsAtTheFirstFailure) {
  for (const char* n : {"X1.TXT", "X2.TXT", "X3.TXT"}) writeBytes(path(n), Bytes{'x'});
  openWindow();
  ASSERT_EQ(rowCount(), 4);
  // The files in list order; the middle one is held open by someone else.
  std::vector<std::string> order;
  for (int r = 1; r < 4; ++r) order.push_back(cellText(r, flopdex::ColName));
  HANDLE held = CreateFileA(path(order[1]).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);

  // Cancel at the question deletes nothing.
  select(order);
  {
    wintest::BoxAnswerer driver(IDCANCEL);
    driver.then([](HWND w) {
      wintest::pressButton(w, IDCANCEL);
      return true;
    });
    flopdex::deleteFiles(main_);
  }
  EXPECT_EQ(rowCount(), 4);

  wintest::BoxAnswerer driver(IDCANCEL);
  std::string question, caption, error;
  okBox(driver, question, &caption);
  okBox(driver, error);
  flopdex::deleteFiles(main_);
  CloseHandle(held);
  EXPECT_EQ(question, "Confirm File Delete\n\nAre you sure you want to delete these 3 files?");
  EXPECT_EQ(caption, "Flopdex");
  EXPECT_EQ(error, path(order[1]) + ": " + flopdex::errorText(ERROR_SHARING_VIOLATION));
  EXPECT_FALSE(fileExists(path(order[0])));
  EXPECT_TRUE(fileExists(path(order[1])));
  EXPECT_TRUE(fileExists(path(order[2])));
  EXPECT_EQ(rowCount(), 3);
  EXPECT_EQ(findRow(order[0]), -1);
  EXPECT_EQ(findRow(order[1]), 1);
  EXPECT_EQ(findRow(order[2]), 2);
}

TEST_F(FileCommands, DeleteOneNamesIt) {
  for (const char* n : {"X1.TXT", "X2.TXT"}) writeBytes(path(n), Bytes{'x'});
  openWindow();
  select({"X2.TXT"});
  wintest::BoxAnswerer driver(IDCANCEL);
  std::string question;
  okBox(driver, question);
  flopdex::deleteFiles(main_);
  EXPECT_EQ(question, "Confirm File Delete\n\nAre you sure you want to delete 'X2.TXT'?");
  EXPECT_FALSE(fileExists(path("X2.TXT")));
  EXPECT_TRUE(fileExists(path("X1.TXT")));
  EXPECT_TRUE(unexpected(driver).empty());
}

TEST_F(FileCommands, DeleteAllThree) {
  for (const char* n : {"X1.TXT", "X2.TXT", "X3.TXT"}) writeBytes(path(n), Bytes{'x'});
  openWindow();
  select({"X1.TXT", "X2.TXT", "X3.TXT"});
  wintest::BoxAnswerer driver(IDCANCEL);
  driver.then([](HWND w) {
    wintest::pressButton(w, IDOK);
    return true;
  });
  flopdex::deleteFiles(main_);
  EXPECT_TRUE(unexpected(driver).empty());
  for (const char* n : {"X1.TXT", "X2.TXT", "X3.TXT"}) EXPECT_FALSE(fileExists(path(n)));
  EXPECT_EQ(rowCount(), 1);
}

// ---- Set File Time ----

TEST_F(FileCommands, SetFileTimeOnTheIndexAndTwoSongs) {
  writeBytes(path("A.FIL"), makeSong(kStream, eseq::Solo, 0, 32));
  writeBytes(path("B.FIL"), makeSong(kStream, eseq::Solo, 0, 32));
  writeIndex({"A.FIL", "B.FIL"});
  const char* names[] = {"PIANODIR.FIL", "A.FIL", "B.FIL"};
  openWindow();
  select({"PIANODIR.FIL", "A.FIL", "B.FIL"});
  state().lastSetTime = 0;

  wintest::BoxAnswerer driver(IDCANCEL);
  std::string yearNow, stillOpen, box, focusText;
  int months = 0;
  DWORD selection = 0;
  // One step for the dialog's two visits and the box between them: a
  // dialog answered once is not handed on.
  int visits = 0;
  HWND dialog = nullptr;
  driver.then([&](HWND dlg) {
    if (dialog && dlg != dialog) {  // the box naming the wrong field
      box = wintest::readBox(dlg).text;
      wintest::pressButton(dlg, IDOK);
      return false;
    }
    dialog = dlg;
    if (visits++ == 0) {
      yearNow = itemText(dlg, IDC_FT_YEAR);
      months = int(SendDlgItemMessageA(dlg, IDC_FT_MONTH, CB_GETCOUNT, 0, 0));
      SetDlgItemTextA(dlg, IDC_FT_DAY, "29");
      SendDlgItemMessageA(dlg, IDC_FT_MONTH, CB_SETCURSEL, 1, 0);
      SetDlgItemTextA(dlg, IDC_FT_YEAR, "1999");
      SetDlgItemTextA(dlg, IDC_FT_HOUR, "10");
      SetDlgItemTextA(dlg, IDC_FT_MINUTE, "15");
      SetDlgItemTextA(dlg, IDC_FT_SECOND, "0");
      wintest::pressButton(dlg, IDOK);  // no 29 Feb in 1999: the dialog stays
      return false;
    }
    stillOpen = itemText(dlg, IDC_FT_YEAR);
    // Back on the wrong field, its text selected for typing over.
    HWND focus = GetFocus();
    focusText = GetDlgCtrlID(focus) == IDC_FT_DAY ? wintest::windowText(focus) : "";
    selection = DWORD(SendMessageA(focus, EM_GETSEL, 0, 0));
    SetDlgItemTextA(dlg, IDC_FT_YEAR, "2000");
    wintest::pressButton(dlg, IDOK);
    return true;
  });
  flopdex::setFileTimes(main_);
  EXPECT_EQ(driver.pending(), 0u);
  EXPECT_TRUE(unexpected(driver).empty());
  SYSTEMTIME now;
  GetLocalTime(&now);
  EXPECT_EQ(yearNow, std::to_string(now.wYear));
  EXPECT_EQ(months, 12);
  EXPECT_EQ(stillOpen, "1999");
  EXPECT_EQ(box, "The day must be from 1 to 28.");
  EXPECT_EQ(focusText, "29");
  EXPECT_EQ(selection, DWORD(MAKELONG(0, 2)));

  SYSTEMTIME st{};
  st.wYear = 2000;
  st.wMonth = 2;
  st.wDay = 29;
  st.wHour = 10;
  st.wMinute = 15;
  FILETIME local, utc;
  ASSERT_TRUE(SystemTimeToFileTime(&st, &local));
  ASSERT_TRUE(LocalFileTimeToFileTime(&local, &utc));
  uint64_t expected = ft64(utc);
  // Milliseconds keep the value of the last fill (the present time's).
  EXPECT_EQ(state().lastSetTime / 10'000'000, expected / 10'000'000);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(names[i]);
    Times t = timesOf(path(names[i]));
    EXPECT_EQ(t.written, state().lastSetTime);
    FILETIME w{DWORD(t.written), DWORD(t.written >> 32)};
    EXPECT_EQ(cellText(findRow(names[i]), flopdex::ColModified), flopdex::fileTimeText(w));
  }

  // The next use opens on the time accepted last; Cancel changes nothing.
  uint64_t accepted = state().lastSetTime;
  std::string shown[6];
  LRESULT month = -1;
  wintest::BoxAnswerer again(IDCANCEL);
  again.then([&](HWND dlg) {
    int ids[] = {IDC_FT_DAY, IDC_FT_YEAR, IDC_FT_HOUR, IDC_FT_MINUTE, IDC_FT_SECOND};
    for (int i = 0; i < 5; ++i) shown[i] = itemText(dlg, ids[i]);
    month = SendDlgItemMessageA(dlg, IDC_FT_MONTH, CB_GETCURSEL, 0, 0);
    wintest::pressButton(dlg, IDCANCEL);
    return true;
  });
  flopdex::setFileTimes(main_);
  EXPECT_EQ(shown[0], "29");
  EXPECT_EQ(month, 1);
  EXPECT_EQ(shown[1], "2000");
  EXPECT_EQ(shown[2], "10");
  EXPECT_EQ(shown[3], "15");
  EXPECT_EQ(shown[4], "00");
  EXPECT_EQ(state().lastSetTime, accepted);
}

TEST(SetFileTimeDialog, FieldsAreFilledYearFirst) {
  EXPECT_EQ(flopdex::kTimeFieldTable[0].control, 303);  // year first, then month, day
  EXPECT_EQ(flopdex::kTimeFieldTable[1].show, flopdex::FieldShow::MonthList);
}

TEST_F(FileCommands, SetFileTimeNowFillsThePresent) {
  writeBytes(path("A.FIL"), makeSong(kStream, eseq::Solo, 0, 32));
  openWindow();
  state().lastSetTime = 0;
  uint64_t time = 0;
  wintest::BoxAnswerer driver(IDCANCEL);
  std::string year;
  driver.then([&](HWND dlg) {
    SetDlgItemTextA(dlg, IDC_FT_YEAR, "1234");
    SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(IDC_FT_NOW, BN_CLICKED), 0);
    year = itemText(dlg, IDC_FT_YEAR);
    wintest::pressButton(dlg, IDCANCEL);
    return true;
  });
  EXPECT_EQ(flopdex::runSetFileTimeDialog(main_, time), IDCANCEL);
  SYSTEMTIME now;
  GetLocalTime(&now);
  EXPECT_EQ(year, std::to_string(now.wYear));
  EXPECT_EQ(time, 0u);
}

}  // namespace
