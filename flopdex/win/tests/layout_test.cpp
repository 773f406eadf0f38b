// Flopdex's windows at the display's DPI (the test runs at 96 and 144):
// every control within its window, none over another, every text in full,
// the fields that must hold their longest value, the main window and its
// columns; the Set File Time fields taking what is typed; F1 and the
// menu's Help.
#include <windows.h>
#include <gtest/gtest.h>

#include "filecmds.h"
#include "imagecmds.h"
#include "layoutcheck.h"
#include "listview.h"
#include "mainwin_fixture.h"

namespace flopdex::testing {
namespace {

using Problems = std::vector<std::string>;

class Layout : public MainWindowTest {
 protected:
  // A folder with an index holding one song, and a file not indexed.
  void openFolderWithSongs(bool ownSize = false) {
    DiskIndex index;
    newIndex(index);
    writeSong("SONG1.FIL", {"A LONG TITLE 16C", "SECOND LINE", 750 * 3599});
    fillSlot(index, 0, "SONG1.FIL", {"A LONG TITLE 16C", "SECOND LINE", 750 * 3599});
    index.setSongCounter(2);
    index.setTotalTicks(750 * 3599);
    writeIndex(index);
    writeSong("LOOSE.FIL", {"LOOSE", "", 750});
    openWindow(ownSize);
  }
  // Runs the command on the named row; the dialog it opens is checked
  // and cancelled.
  Problems dialogProblems(const char* row, int commandId) {
    Problems problems{"dialog not seen"};
    selectNames({row});
    driver_.then([&](HWND dlg) {
      problems = wintest::layoutProblems(dlg);
      wintest::pressButton(dlg, IDCANCEL);
      return true;
    });
    command(commandId);
    EXPECT_EQ(driver_.pending(), 0u);
    return problems;
  }
};

TEST_F(Layout, RunsAtTheDpiAskedFor) {
  if (wintest::expectedDpi()) {
    EXPECT_EQ(wintest::displayDpi(), wintest::expectedDpi());
  }
}

TEST_F(Layout, MainWindowAndEveryDialog) {
  openFolderWithSongs();
  EXPECT_EQ(wintest::layoutProblems(main_), Problems{});
  EXPECT_EQ(dialogProblems(kIndexFileName, IDM_DISKTITLE), Problems{});
  EXPECT_EQ(dialogProblems("SONG1.FIL", IDM_SONGPROPERTIES), Problems{});
  EXPECT_EQ(dialogProblems("SONG1.FIL", IDM_SETFILETIME), Problems{});
  EXPECT_EQ(dialogProblems("SONG1.FIL", IDM_HELP), Problems{});
  EXPECT_EQ(dialogProblems("SONG1.FIL", IDM_ABOUT), Problems{});
  EXPECT_EQ(dialogProblems("SONG1.FIL", IDM_CHECKDISK), Problems{});
  Problems newImage{"dialog not seen"};
  driver_.then([&](HWND dlg) {
    newImage = wintest::layoutProblems(dlg);
    wintest::pressButton(dlg, IDCANCEL);
    return true;
  });
  files::fat12::Size size{};
  std::string label;
  EXPECT_EQ(runNewImageDialog(main_, size, label), IDCANCEL);
  EXPECT_EQ(newImage, Problems{});
}

// The window as it opens: wide enough for its columns, each column for its
// header and texts, the row images grown with the DPI.
TEST_F(Layout, MainWindowHoldsItsColumns) {
  openFolderWithSongs(true);
  int dpi = wintest::displayDpi();
  RECT client;
  GetClientRect(list(), &client);
  int total = 0;
  HWND header = HWND(SendMessageA(list(), LVM_GETHEADER, 0, 0));
  int padding = MulDiv(12, dpi, 96);
  for (int c = 0; c < int(kColumnCount); ++c) {
    int width = int(SendMessageA(list(), LVM_GETCOLUMNWIDTH, WPARAM(c), 0));
    total += width;
    char text[64] = {};
    HDITEMA item{};
    item.mask = HDI_TEXT;
    item.pszText = text;
    item.cchTextMax = sizeof text;
    SendMessageA(header, HDM_GETITEMA, WPARAM(c), LPARAM(&item));
    auto need = [&](const std::string& t) {
      return int(SendMessageA(list(), LVM_GETSTRINGWIDTHA, 0, LPARAM(t.c_str()))) + padding;
    };
    EXPECT_LE(need(text), width) << text;
    int image = c == ColName ? MulDiv(16, dpi, 96) : 0;
    for (int r = 0; r < rowCount(); ++r) EXPECT_LE(need(cell(r, c)) + image, width) << cell(r, c);
  }
  EXPECT_LE(total, client.right);
  HIMAGELIST images = HIMAGELIST(SendMessageA(list(), LVM_GETIMAGELIST, LVSIL_SMALL, 0));
  int w = 0, h = 0;
  ImageList_GetIconSize(images, &w, &h);
  EXPECT_EQ(w, MulDiv(16, dpi, 96));
  EXPECT_EQ(h, MulDiv(15, dpi, 96));
  EXPECT_EQ(ImageList_GetImageCount(images), 5);
  // Within the screen's work area.
  RECT window, work;
  GetWindowRect(main_, &window);
  SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
  EXPECT_LE(window.right - window.left, work.right - work.left);
}

// Fields that must show their longest value whole, though they scroll:
// the Set File Time fields and the title lines of Song Properties.
TEST_F(Layout, FieldsHoldTheirLongestValue) {
  openFolderWithSongs();
  struct {
    int command, field;
    const char* longest;
  } cases[] = {
      {IDM_SETFILETIME, IDC_FT_DAY, "28"},
      {IDM_SETFILETIME, IDC_FT_YEAR, "2008"},
      {IDM_SETFILETIME, IDC_FT_HOUR, "20"},
      {IDM_SETFILETIME, IDC_FT_MINUTE, "58"},
      {IDM_SETFILETIME, IDC_FT_SECOND, "58"},
      {IDM_SONGPROPERTIES, IDC_SP_TITLE1, "WWWWWWWWWWWWWWWW"},
      {IDM_SONGPROPERTIES, IDC_SP_TITLE2, "MMMMMMMMMMMMMMMM"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.longest);
    Problems problems{"dialog not seen"};
    selectNames({"SONG1.FIL"});
    driver_.then([&](HWND dlg) {
      HWND field = GetDlgItem(dlg, c.field);
      SetWindowTextA(field, c.longest);
      problems = wintest::textProblems(field);
      wintest::pressButton(dlg, IDCANCEL);
      return true;
    });
    command(c.command);
    EXPECT_EQ(problems, Problems{});
  }
}

// Digits typed into each field, key by key as the keyboard sends them,
// reach the file's time: the day field has the focus and its text selected
// as the dialog opens, every other field selects its text as it gets the
// focus, and a field takes no more digits than its value has.
TEST_F(Layout, SetFileTimeTakesTheTypedDigits) {
  openFolderWithSongs();
  SYSTEMTIME start{2001, 3, 0, 4, 5, 6, 7, 0};
  FILETIME local, utc;
  ASSERT_TRUE(SystemTimeToFileTime(&start, &local));
  ASSERT_TRUE(LocalFileTimeToFileTime(&local, &utc));
  state().lastSetTime = uint64_t(utc.dwHighDateTime) << 32 | utc.dwLowDateTime;

  struct Typed {
    int field;
    const char* digits;
    const char* shown;
  } typed[] = {{IDC_FT_DAY, "253", "25"},
               {IDC_FT_YEAR, "19999", "1999"},
               {IDC_FT_HOUR, "10", "10"},
               {IDC_FT_MINUTE, "305", "30"},
               {IDC_FT_SECOND, "15", "15"}};
  std::string shown[5];
  selectNames({"SONG1.FIL"});
  driver_.then([&](HWND dlg) {
    for (int i = 0; i < 5; ++i) {
      HWND field = GetDlgItem(dlg, typed[i].field);
      if (i > 0) {
        SetFocus(field);
        wintest::pump();
      }
      EXPECT_EQ(GetFocus(), field) << typed[i].digits;
      for (const char* c = typed[i].digits; *c; ++c) SendMessageA(field, WM_CHAR, WPARAM(*c), 1);
      shown[i] = wintest::windowText(GetDlgItem(dlg, typed[i].field));
    }
    wintest::pressButton(dlg, IDOK);
    return true;
  });
  command(IDM_SETFILETIME);
  EXPECT_EQ(driver_.pending(), 0u);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(shown[i], typed[i].shown);

  WIN32_FILE_ATTRIBUTE_DATA data{};
  ASSERT_TRUE(GetFileAttributesExA(path("SONG1.FIL").c_str(), GetFileExInfoStandard, &data));
  FILETIME written;
  SYSTEMTIME got;
  ASSERT_TRUE(FileTimeToLocalFileTime(&data.ftLastWriteTime, &written));
  ASSERT_TRUE(FileTimeToSystemTime(&written, &got));
  EXPECT_EQ(got.wYear, 1999);
  EXPECT_EQ(got.wMonth, 3);
  EXPECT_EQ(got.wDay, 25);
  EXPECT_EQ(got.wHour, 10);
  EXPECT_EQ(got.wMinute, 30);
  EXPECT_EQ(got.wSecond, 15);
}

// F1 in the list, and Help on the context menu (its command): the help
// window over the main window, with Flopdex's text; the menu item has its
// status-bar help.
TEST_F(Layout, F1AndTheMenusHelpOpenTheHelpWindow) {
  openFolderWithSongs();
  wintest::HelpShown help[2];
  for (auto& h : help)
    driver_.then([&h](HWND box) {
      h = wintest::readHelpWindow(box);
      wintest::pressButton(box, IDCANCEL);
      return true;
    });
  wintest::postF1(list());
  EXPECT_TRUE(wintest::pumpUntil([&] { return driver_.pending() == 1; }));
  command(IDM_HELP);
  EXPECT_EQ(driver_.pending(), 0u);
  for (const auto& h : help) {
    EXPECT_TRUE(h.isHelpWindow);
    EXPECT_EQ(h.owner, main_);
    EXPECT_EQ(h.caption, "Flopdex Help");
    EXPECT_NE(h.text.find("PIANODIR.FIL"), std::string::npos);
    EXPECT_EQ(h.layout, Problems{});
    EXPECT_FALSE(h.wrapped);  // sized for its longest line
  }
  char text[256] = {};
  EXPECT_GT(LoadStringA(GetModuleHandleA(nullptr), IDM_HELP, text, sizeof text), 0);
}

}  // namespace
}  // namespace flopdex::testing
