// Decodora's windows at the display's DPI (the test runs at 96 and 144):
// every control within its window, none over another, every text in full;
// and F1 opening the help window from the main window.
#include <windows.h>
#include <gtest/gtest.h>

#include "helpwindow.h"
#include "layoutcheck.h"
#include "mainwindow.h"
#include "resource.h"
#include "wintest.h"

namespace {

using Problems = std::vector<std::string>;

class Layout : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(decodora::registerMainClass(GetModuleHandleA(nullptr)));
  }
  void SetUp() override {
    state_.instance = GetModuleHandleA(nullptr);
    state_.commandLine = "Decodora.exe";
    hwnd_ = decodora::createMainWindow(state_);
    ASSERT_NE(hwnd_, nullptr);
    MSG msg;  // the Open command posted at creation: no dialog wanted here
    while (PeekMessageA(&msg, hwnd_, WM_COMMAND, WM_COMMAND, PM_REMOVE)) {
    }
    wintest::pump();
  }
  void TearDown() override {
    if (IsWindow(hwnd_)) DestroyWindow(hwnd_);
    wintest::pump();
  }
  decodora::MainState state_;
  HWND hwnd_ = nullptr;
};

TEST_F(Layout, RunsAtTheDpiAskedFor) {
  if (wintest::expectedDpi()) {
    EXPECT_EQ(wintest::displayDpi(), wintest::expectedDpi());
  }
}

TEST_F(Layout, MainWindowAboutAndHelp) {
  EXPECT_EQ(wintest::layoutProblems(hwnd_), Problems{});
  wintest::BoxAnswerer answer;
  Problems about;
  answer.then([&](HWND box) {
    about = wintest::layoutProblems(box);
    wintest::pressButton(box, IDOK);
    return true;
  });
  wintest::HelpShown help;
  answer.then([&](HWND box) {
    help = wintest::readHelpWindow(box);
    wintest::pressButton(box, IDCANCEL);
    return true;
  });
  SendMessageA(hwnd_, WM_COMMAND, IDM_ABOUT, 0);
  EXPECT_EQ(about, Problems{});
  SendMessageA(hwnd_, WM_COMMAND, IDM_HELPTOPICS, 0);
  EXPECT_EQ(answer.pending(), 0u);
  EXPECT_EQ(help.layout, Problems{});
  EXPECT_FALSE(help.wrapped);  // sized for its longest line
}

// F1 with the focus on the toolbar, a child control: the help window opens
// over the main window and shows the program's help text.
TEST_F(Layout, F1OpensTheHelpWindow) {
  wintest::BoxAnswerer answer;
  const wintest::HelpShown help = wintest::helpAfterF1(GetDlgItem(hwnd_, IDC_TOOLBAR), answer);
  EXPECT_TRUE(help.isHelpWindow);
  EXPECT_EQ(help.owner, hwnd_);
  EXPECT_EQ(help.caption, "Decodora Help");
  EXPECT_NE(help.text.find("E-SEQ"), std::string::npos);
  // The whole help.txt compiled in, with line breaks as the field shows them.
  EXPECT_EQ(help.text, win::helpText(GetModuleHandleA(nullptr)));
  EXPECT_NE(help.text.find("convert the song again.\r\n"), std::string::npos);
}

}  // namespace
