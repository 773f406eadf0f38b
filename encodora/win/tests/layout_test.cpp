// Encodora's windows at the display's DPI (the test runs at 96 and 144):
// every control within its window, none over another, every text in full;
// and F1 opening the help window from the drop window.
#include <windows.h>
#include <gtest/gtest.h>

#include <memory>

#include "demo_songs.h"
#include "filecycle.h"
#include "layoutcheck.h"
#include "maindialog.h"
#include "resource.h"
#include "wintest.h"

namespace {

using Problems = std::vector<std::string>;

// The real drop window, shown; the answerers leave it alone.
class Layout : public ::testing::Test {
 protected:
  void SetUp() override {
    state_ = std::make_unique<encodora::MainState>();
    state_->instance = GetModuleHandleA(nullptr);
    dlg_ = CreateDialogParamA(state_->instance, MAKEINTRESOURCEA(IDD_MAIN), nullptr,
                              encodora::mainDialogProc, reinterpret_cast<LPARAM>(state_.get()));
    ASSERT_NE(dlg_, nullptr);
    ShowWindow(dlg_, SW_SHOW);
    wintest::pump();
  }
  void TearDown() override {
    DestroyWindow(dlg_);
    wintest::pump();
  }
  void ignoreMain(wintest::BoxAnswerer& answer) {
    answer.ignore([this](HWND w) { return w == dlg_; });
  }
  std::unique_ptr<encodora::MainState> state_;
  HWND dlg_ = nullptr;
};

TEST_F(Layout, RunsAtTheDpiAskedFor) {
  if (wintest::expectedDpi()) {
    EXPECT_EQ(wintest::displayDpi(), wintest::expectedDpi());
  }
}

TEST_F(Layout, DropWindowAboutAndHelp) {
  // The count as the prompt shows it after a large batch.
  SetDlgItemTextA(dlg_, IDC_PROMPT, "Drop MIDI files in window");
  EXPECT_EQ(wintest::layoutProblems(dlg_), Problems{});
  wintest::BoxAnswerer answer;
  ignoreMain(answer);
  Problems about;
  answer.then([&](HWND box) {
    about = wintest::layoutProblems(box);
    wintest::pressButton(box, IDOK);
    return true;
  });
  SendMessageA(dlg_, WM_COMMAND, IDC_ABOUT, 0);
  EXPECT_EQ(answer.pending(), 0u);
  EXPECT_EQ(about, Problems{});
}

// F1 with the focus on the Open button: the help window opens over the
// drop window and shows the program's help text, laid out in full.
TEST_F(Layout, F1OpensTheHelpWindow) {
  wintest::BoxAnswerer answer;
  ignoreMain(answer);
  const wintest::HelpShown help = wintest::helpAfterF1(GetDlgItem(dlg_, IDC_OPEN), answer);
  EXPECT_TRUE(help.isHelpWindow);
  EXPECT_EQ(help.owner, dlg_);
  EXPECT_EQ(help.caption, "Encodora Help");
  EXPECT_NE(help.text.find("MIDI"), std::string::npos);
  EXPECT_EQ(help.layout, Problems{});
  EXPECT_FALSE(help.wrapped);  // sized for its longest line
}

// The question over a song that stands already (a dialog of its own, with
// four buttons): laid out in full, with a long path that wraps.
TEST_F(Layout, ReplaceKeepBothSkipQuestion) {
  wintest::TempDir dir;
  const std::string deep = dir.file("A folder with a long name for the question to wrap");
  ASSERT_TRUE(CreateDirectoryA(deep.c_str(), nullptr));
  const std::string midi = deep + "\\valse.mid", song = deep + "\\VALSE.FIL";
  const auto& demos = demo::midiFiles();
  ASSERT_FALSE(demos.empty());
  ASSERT_TRUE(wintest::writeFile(midi, demos.front().bytes));
  ASSERT_TRUE(wintest::writeFile(song, {'o', 'l', 'd'}));
  wintest::BoxAnswerer answer;
  ignoreMain(answer);
  Problems problems;
  bool asked = false;
  answer.then([&](HWND box) {
    asked = GetDlgItem(box, 101) != nullptr;  // Keep Both
    problems = wintest::layoutProblems(box);
    wintest::pressButton(box, 102);  // Skip
    return true;
  });
  encodora::Batch batch;
  encodora::Failure failure;
  EXPECT_EQ(encodora::processFile(midi.c_str(), dlg_, batch, failure), encodora::Outcome::Skipped);
  EXPECT_TRUE(asked);
  EXPECT_EQ(problems, Problems{});
  DeleteFileA(song.c_str());
  DeleteFileA(midi.c_str());
  RemoveDirectoryA(deep.c_str());
}

}  // namespace
