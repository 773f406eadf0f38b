// Dynatune.exe started for real with a file on its command line.
#include <windows.h>
#include <gtest/gtest.h>

#include <string>

#include "layoutcheck.h"
#include "resource.h"
#include "songs.h"
#include "wintest.h"

namespace {

struct Program : wintest::Process {
  HWND window = nullptr;

  explicit Program(const std::string& arguments)
      : Process(wintest::commandLine(wintest::besideThisProgram(DYNATUNE_EXE), arguments)) {}

  // Waits for the main window to show caption.
  bool waitForCaption(const std::string& caption) {
    if (!window) window = wintest::waitForWindow(pid(), "DYNATUNE");
    return window && wintest::pumpUntil([&] { return wintest::windowText(window) == caption; });
  }

  std::string field(int id) { return wintest::windowText(GetDlgItem(window, id)); }

  // Closes from the system menu and returns the exit code.
  DWORD close() {
    PostMessageA(window, WM_SYSCOMMAND, SC_CLOSE, 0);
    return waitExit(15000, 0xDEAD);
  }
};

}  // namespace

TEST(DynatuneProgram, OpensAQuotedPathWithSpacesFromTheCommandLine) {
  wintest::TempDir dir("dynatune");
  std::string folder = dir.file("Piano Songs\\");
  CreateDirectoryA(folder.c_str(), nullptr);
  ASSERT_TRUE(wintest::writeFile(folder + "Evening Waltz.mid", songs::demoMidi()));
  Program p("\"" + folder + "Evening Waltz.mid\"");
  ASSERT_TRUE(p.started());
  ASSERT_TRUE(p.waitForCaption("Dynatune - Evening Waltz.mid"));
  EXPECT_EQ(p.field(IDC_LOWEST), "40");
  EXPECT_EQ(p.field(IDC_HIGHEST), "100");
  EXPECT_EQ(p.close(), 0u);
}

TEST(DynatuneProgram, UnquotedNameInOtherLetterCaseBecomesTheStoredName) {
  wintest::TempDir dir("dynatune");
  ASSERT_TRUE(wintest::writeFile(dir.file("Nocturne.FIL"), songs::demoEseq()));
  std::string typed = dir.file("nocturne.fil");
  ASSERT_EQ(typed.find(' '), std::string::npos) << "the scratch folder must have no spaces here";
  Program p(typed + " ignored-second-argument");
  ASSERT_TRUE(p.started());
  ASSERT_TRUE(p.waitForCaption("Dynatune - Nocturne.FIL"));
  EXPECT_EQ(p.field(IDC_LOWEST), "30");
  EXPECT_EQ(p.close(), 0u);
}

TEST(DynatuneProgram, StartsEmptyWithoutArguments) {
  Program p("");
  ASSERT_TRUE(p.started());
  ASSERT_TRUE(p.waitForCaption("Dynatune - Set MIDI Velocities"));
  EXPECT_EQ(p.field(IDC_NOTES), "");
  EXPECT_EQ(p.close(), 0u);
}

// F1 in the real program, the focus on a button: its help window.
TEST(DynatuneProgram, F1ShowsTheHelp) {
  Program p("");
  ASSERT_TRUE(p.started());
  ASSERT_TRUE(p.waitForCaption("Dynatune - Set MIDI Velocities"));
  wintest::HelpShown help = wintest::helpOfProgram(p.pid(), GetDlgItem(p.window, IDC_OPEN));
  EXPECT_TRUE(help.isHelpWindow);
  EXPECT_EQ(help.owner, p.window);
  EXPECT_EQ(help.caption, "Dynatune Help");
  EXPECT_NE(help.text.find("velocit"), std::string::npos);
  EXPECT_EQ(p.close(), 0u);
}
