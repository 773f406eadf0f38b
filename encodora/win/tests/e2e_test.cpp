// The real Encodora.exe under Wine: a file on the command line is
// converted and the program ends with exit code 0.
#include <gtest/gtest.h>

#include <string>

#include "boxes.h"
#include "demo_songs.h"
#include "encode.h"
#include "winshared.h"

namespace {

std::string encodoraExe() {
  char self[MAX_PATH];
  GetModuleFileNameA(nullptr, self, MAX_PATH);
  std::string path = self;
  return path.substr(0, path.find_last_of('\\') + 1) + "Encodora.exe";
}

struct ExeRun {
  DWORD exitCode = 0xDEAD;
  bool ended = false;
  enctest::SeenBox box;
  bool sawBox = false;
};

// Starts Encodora.exe with the argument text; answers one box if told to.
ExeRun runEncodora(const std::string& argument, bool expectBox) {
  ExeRun run;
  // Appended piece by piece: GCC 12 warns falsely on "..." + std::string here.
  std::string line(1, '"');
  line += encodoraExe();
  line += "\" ";
  line += argument;
  STARTUPINFOA si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                      &pi)) {
    ADD_FAILURE() << "cannot start " << line;
    return run;
  }
  if (expectBox) {
    if (HWND box = enctest::waitForBoxOf(pi.dwProcessId, 30000)) {
      run.sawBox = true;
      run.box = enctest::readBox(box);
      PostMessageA(box, WM_COMMAND, IDOK, 0);
    }
  }
  run.ended = WaitForSingleObject(pi.hProcess, 60000) == WAIT_OBJECT_0;
  if (!run.ended) TerminateProcess(pi.hProcess, 99);
  GetExitCodeProcess(pi.hProcess, &run.exitCode);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return run;
}

}  // namespace

TEST(Encodora, CommandLineFileIsConvertedAndTheProgramEnds) {
  enctest::TempDir dir;
  const std::string folder = dir.file("My Songs");
  CreateDirectoryA(folder.c_str(), nullptr);
  std::vector<uint8_t> midi;
  for (auto& f : demo::midiFiles())
    if (f.name == "valse.mid") midi = f.bytes;
  ASSERT_TRUE(enctest::writeFile(folder + "\\waltz.mid", midi));

  ExeRun run = runEncodora(folder + "\\waltz.mid", false);  // unquoted, with a space
  EXPECT_TRUE(run.ended);
  EXPECT_EQ(run.exitCode, 0u);
  std::vector<uint8_t> want;
  ASSERT_TRUE(encodora::convertToVector(midi, "WALTZ.FIL", want).ok());
  EXPECT_EQ(enctest::readFile(folder + "\\WALTZ.FIL"), want);
}

TEST(Encodora, MissingCommandLineFileIsReportedAndTheProgramEnds) {
  enctest::TempDir dir;
  std::string quoted(1, '"');
  quoted += dir.file("gone.mid");
  quoted += '"';
  ExeRun run = runEncodora(quoted, true);
  ASSERT_TRUE(run.sawBox);
  EXPECT_EQ(run.box.caption, "gone.mid");
  EXPECT_EQ(run.box.text, win::systemErrorText(ERROR_FILE_NOT_FOUND, 127));
  EXPECT_TRUE(run.ended);
  EXPECT_EQ(run.exitCode, 0u);
  EXPECT_FALSE(enctest::fileExists(dir.file("GONE.FIL")));
}
