// Dynatune.exe started for real with a file on its command line.
#include <windows.h>
#include <gtest/gtest.h>

#include <string>

#include "diskimage.h"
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
  // The lower bar one step up: every velocity one higher.
  void raiseVelocities() {
    SendMessageA(window, WM_VSCROLL, MAKEWPARAM(SB_LINEUP, 0),
                 reinterpret_cast<LPARAM>(GetDlgItem(window, IDC_MINBAR)));
  }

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

// A song inside a disk image, named relative to the current folder: loaded
// from it, and saved back into it; the image's other file stays as it was.
// A read-only image refuses the save with the image's name.
TEST(DynatuneProgram, SongInADiskImageIsLoadedAndSavedBackIntoIt) {
  const songs::Bytes song = songs::demoEseq();
  const std::vector<uint8_t> other(3000, 0x5A);
  for (const bool readOnly : {false, true}) {
    SCOPED_TRACE(readOnly ? "read-only image" : "image");
    wintest::TempDir dir("dynatune");
    const std::string image = dir.file("D.IMG");
    ASSERT_TRUE(wintest::makeDiskImage(image, {{"SONG.FIL", song}, {"OTHER.BIN", other}}));
    if (readOnly) SetFileAttributesA(image.c_str(), FILE_ATTRIBUTE_READONLY);
    const std::vector<uint8_t> before = wintest::readFile(image);
    wintest::InFolder here(dir.path());
    Program p("D.IMG::SONG.FIL");
    ASSERT_TRUE(p.started());
    ASSERT_TRUE(p.waitForCaption("Dynatune - D.IMG::SONG.FIL"));
    EXPECT_EQ(p.field(IDC_LOWEST), "30");
    p.raiseVelocities();
    ASSERT_TRUE(IsWindowEnabled(GetDlgItem(p.window, IDC_SAVE)));
    PostMessageA(p.window, WM_COMMAND, MAKEWPARAM(IDC_SAVE, 0), 0);
    if (readOnly) {
      HWND box = wintest::waitForDialog(p.pid());
      ASSERT_NE(box, nullptr);
      EXPECT_NE(wintest::staticTexts(box).find(image), std::string::npos)
          << wintest::staticTexts(box);
      wintest::pressButton(box, IDOK);
      ASSERT_TRUE(wintest::waitGone(box));
      EXPECT_EQ(wintest::readFile(image), before);
      SetFileAttributesA(image.c_str(), FILE_ATTRIBUTE_NORMAL);
      PostMessageA(p.window, WM_COMMAND, MAKEWPARAM(IDC_RESTORE, 0), 0);
      ASSERT_TRUE(wintest::pumpUntil([&] { return p.field(IDC_LOWEST) == "30"; }));
    } else {
      std::vector<uint8_t> saved;
      // Saved once Save is disabled; the image is read only then, since a
      // reader holding it open could make the replacement fail.
      ASSERT_TRUE(
          wintest::pumpUntil([&] { return !IsWindowEnabled(GetDlgItem(p.window, IDC_SAVE)); }));
      ASSERT_TRUE(wintest::readFromImage(image, "SONG.FIL", saved));
      EXPECT_NE(saved, song);
      ASSERT_EQ(saved.size(), song.size());
      for (size_t i = 0; i < song.size(); ++i)
        if (saved[i] != song[i]) {
          EXPECT_EQ(saved[i], song[i] + 1) << "at " << i;
        }
      std::vector<uint8_t> kept;
      ASSERT_TRUE(wintest::readFromImage(image, "OTHER.BIN", kept));
      EXPECT_EQ(kept, other);
    }
    EXPECT_EQ(p.close(), 0u);
  }
}
