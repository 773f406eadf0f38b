// Flopdex's windows at the display's DPI (the test runs at 96 and 144):
// every control within its window, none over another, every text in full;
// the Set File Time fields taking what is typed; F1 and the menu's Help.
#include <windows.h>
#include <gtest/gtest.h>

#include "filecmds.h"
#include "layoutcheck.h"
#include "mainwin_fixture.h"

namespace flopdex::testing {
namespace {

using Problems = std::vector<std::string>;

class Layout : public MainWindowTest {
 protected:
  // A folder with an index holding one song, and a file not indexed.
  void openFolderWithSongs() {
    DiskIndex index;
    newIndex(index);
    writeSong("SONG1.FIL", {"A LONG TITLE 16C", "SECOND LINE", 750 * 3599});
    fillSlot(index, 0, "SONG1.FIL", {"A LONG TITLE 16C", "SECOND LINE", 750 * 3599});
    index.setSongCounter(2);
    index.setTotalTicks(750 * 3599);
    writeIndex(index);
    writeSong("LOOSE.FIL", {"LOOSE", "", 750});
    openWindow();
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
}

// Two digits typed into each field of the day and the time, key by key as
// the keyboard sends them, reach the file's time.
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
  } typed[] = {
      {IDC_FT_DAY, "25"}, {IDC_FT_HOUR, "10"}, {IDC_FT_MINUTE, "30"}, {IDC_FT_SECOND, "15"}};
  std::string shown[4];
  selectNames({"SONG1.FIL"});
  driver_.then([&](HWND dlg) {
    for (int i = 0; i < 4; ++i) {
      HWND field = GetDlgItem(dlg, typed[i].field);
      SetFocus(field);
      SendMessageA(field, EM_SETSEL, 0, -1);
      for (const char* c = typed[i].digits; *c; ++c) SendMessageA(field, WM_CHAR, WPARAM(*c), 1);
      shown[i] = wintest::windowText(GetDlgItem(dlg, typed[i].field));
    }
    wintest::pressButton(dlg, IDOK);
    return true;
  });
  command(IDM_SETFILETIME);
  EXPECT_EQ(driver_.pending(), 0u);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(shown[i], typed[i].digits);

  WIN32_FILE_ATTRIBUTE_DATA data{};
  ASSERT_TRUE(GetFileAttributesExA(path("SONG1.FIL").c_str(), GetFileExInfoStandard, &data));
  FILETIME written;
  SYSTEMTIME got;
  ASSERT_TRUE(FileTimeToLocalFileTime(&data.ftLastWriteTime, &written));
  ASSERT_TRUE(FileTimeToSystemTime(&written, &got));
  EXPECT_EQ(got.wYear, 2001);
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
