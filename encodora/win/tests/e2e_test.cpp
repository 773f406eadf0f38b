// The real Encodora.exe under Wine: a file on the command line is
// converted and the program ends with exit code 0.
#include <gtest/gtest.h>

#include <string>

#include "demo_songs.h"
#include "encode.h"
#include "layoutcheck.h"
#include "resource.h"
#include "winshared.h"
#include "wintest.h"

namespace {

struct ExeRun {
  DWORD exitCode = 0xDEAD;
  wintest::Box box;
  bool sawBox = false;
};

// Starts Encodora.exe with the argument text; answers one box if told to.
ExeRun runEncodora(const std::string& argument, bool expectBox) {
  ExeRun run;
  const std::string line =
      wintest::commandLine(wintest::besideThisProgram("Encodora.exe"), argument);
  wintest::Process encodora(line);
  if (!encodora.started()) {
    ADD_FAILURE() << "cannot start " << line;
    return run;
  }
  if (expectBox) {
    if (HWND box = wintest::waitForMessageBox(encodora.pid(), 30000)) {
      run.sawBox = true;
      run.box = wintest::readBox(box);
      PostMessageA(box, WM_COMMAND, IDOK, 0);
    }
  }
  run.exitCode = encodora.waitExit(60000, 0xDEAD);
  return run;
}

}  // namespace

TEST(Encodora, CommandLineFileIsConvertedAndTheProgramEnds) {
  wintest::TempDir dir;
  const std::string folder = dir.file("My Songs");
  CreateDirectoryA(folder.c_str(), nullptr);
  std::vector<uint8_t> midi;
  for (auto& f : demo::midiFiles())
    if (f.name == "valse.mid") midi = f.bytes;
  ASSERT_TRUE(wintest::writeFile(folder + "\\waltz.mid", midi));

  ExeRun run = runEncodora(folder + "\\waltz.mid", false);  // unquoted, with a space
  EXPECT_EQ(run.exitCode, 0u);
  std::vector<uint8_t> want;
  ASSERT_TRUE(encodora::convertToVector(midi, "WALTZ.FIL", want).ok());
  EXPECT_EQ(wintest::readFile(folder + "\\WALTZ.FIL"), want);
}

TEST(Encodora, MissingCommandLineFileIsReportedAndTheProgramEnds) {
  wintest::TempDir dir;
  std::string quoted(1, '"');
  quoted += dir.file("gone.mid");
  quoted += '"';
  ExeRun run = runEncodora(quoted, true);
  ASSERT_TRUE(run.sawBox);
  EXPECT_EQ(run.box.caption, "gone.mid");
  EXPECT_EQ(run.box.text,
            dir.file("gone.mid") + ": " + win::systemErrorText(ERROR_FILE_NOT_FOUND, 127));
  EXPECT_EQ(run.exitCode, 0u);
  EXPECT_FALSE(wintest::fileExists(dir.file("GONE.FIL")));
}

// F1 in the real program's drop window, whose loop is the system's dialog
// loop: its help window.
TEST(Encodora, F1ShowsTheHelp) {
  wintest::Process encodora(wintest::commandLine(wintest::besideThisProgram("Encodora.exe"), ""));
  ASSERT_TRUE(encodora.started());
  HWND main = wintest::waitForDialog(encodora.pid(), 30000);
  ASSERT_NE(main, nullptr);
  wintest::HelpShown help = wintest::helpOfProgram(encodora.pid(), GetDlgItem(main, IDC_OPEN));
  EXPECT_TRUE(help.isHelpWindow);
  EXPECT_EQ(help.owner, main);
  EXPECT_EQ(help.caption, "Encodora Help");
  EXPECT_NE(help.text.find("Files processed"), std::string::npos);
  PostMessageA(main, WM_COMMAND, IDCANCEL, 0);
  EXPECT_EQ(encodora.waitExit(20000, 0xDEAD), 0u);
}
