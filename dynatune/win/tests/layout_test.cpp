// Dynatune's windows at the display's DPI (the test runs at 96 and 144):
// every control within its window, none over another, every text in full;
// and F1 opening the help window from the editor.
#include <windows.h>
#include <gtest/gtest.h>

#include "editor.h"
#include "layoutcheck.h"
#include "resource.h"
#include "songs.h"
#include "wintest.h"

namespace {

using Problems = std::vector<std::string>;

class Layout : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(dynatune::registerEditorClass(GetModuleHandleA(nullptr)));
  }
  void SetUp() override {
    window_ = dynatune::createEditorWindow(GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(window_, nullptr);
    wintest::pump();
  }
  void TearDown() override {
    if (IsWindow(window_)) DestroyWindow(window_);
    wintest::pump();
  }
  void ignoreMain(wintest::BoxAnswerer& answer) {
    answer.ignore([this](HWND w) { return w == window_; });
  }
  HWND window_ = nullptr;
  wintest::TempDir folder_{"dtlayout"};
};

TEST_F(Layout, RunsAtTheDpiAskedFor) {
  if (wintest::expectedDpi()) {
    EXPECT_EQ(wintest::displayDpi(), wintest::expectedDpi());
  }
}

// With a song loaded, so that the fields show their numbers.
TEST_F(Layout, EditorAboutAndHelp) {
  std::string path = folder_.file("song.mid");
  ASSERT_TRUE(wintest::writeFile(path, songs::demoMidi()));
  std::string argument = "\"" + path + "\"";
  PostMessageA(window_, WM_DYNATUNE_OPEN, DYNATUNE_OPEN_TAG, LPARAM(argument.c_str()));
  wintest::pump();
  EXPECT_NE(wintest::windowText(GetDlgItem(window_, IDC_NOTES)), "");
  EXPECT_EQ(wintest::layoutProblems(window_), Problems{});

  wintest::BoxAnswerer answer;
  ignoreMain(answer);
  Problems about;
  answer.then([&](HWND box) {
    about = wintest::layoutProblems(box);
    wintest::pressButton(box, IDC_ABOUT_OK);
    return true;
  });
  SendMessageA(window_, WM_COMMAND, IDC_ABOUT, 0);
  EXPECT_EQ(answer.pending(), 0u);
  EXPECT_EQ(about, Problems{});
}

// F1 with the focus on the Smoothed box: the help window opens over the
// editor and shows the program's help text, laid out in full.
TEST_F(Layout, F1OpensTheHelpWindow) {
  wintest::BoxAnswerer answer;
  ignoreMain(answer);
  const wintest::HelpShown help = wintest::helpAfterF1(GetDlgItem(window_, IDC_SMOOTHED), answer);
  EXPECT_TRUE(help.isHelpWindow);
  EXPECT_EQ(help.owner, window_);
  EXPECT_EQ(help.caption, "Dynatune Help");
  EXPECT_NE(help.text.find("velocit"), std::string::npos);
  EXPECT_EQ(help.layout, Problems{});
  EXPECT_FALSE(help.wrapped);  // sized for its longest line
}

}  // namespace
