// Dynatune.exe started for real with a file on its command line.
#include <windows.h>
#include <gtest/gtest.h>

#include <string>

#include "gui_helpers.h"
#include "resource.h"
#include "songs.h"

namespace {

// The program's path as Windows sees it: the build folder through drive Z:.
std::string exePath() {
  std::string p = DYNATUNE_EXE;
  if (!p.empty() && p[0] == '/') p.insert(0, "Z:");
  for (char& c : p)
    if (c == '/') c = '\\';
  return p;
}

struct Program {
  PROCESS_INFORMATION pi{};
  HWND window = nullptr;

  explicit Program(const std::string& arguments) {
    std::string line = exePath();
    line.insert(0, 1, '"');
    line.append("\" ").append(arguments);
    STARTUPINFOA si{};
    si.cb = sizeof si;
    started = CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                             &si, &pi) != 0;
  }
  ~Program() {
    if (!started) return;
    if (WaitForSingleObject(pi.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(pi.hProcess, 1);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
  }

  static BOOL CALLBACK findWindow(HWND w, LPARAM self) {
    auto* p = reinterpret_cast<Program*>(self);
    DWORD pid = 0;
    GetWindowThreadProcessId(w, &pid);
    if (pid == p->pi.dwProcessId && gui::className(w) == "DYNATUNE") {
      p->window = w;
      return FALSE;
    }
    return TRUE;
  }

  // Waits for the main window to show caption.
  bool waitForCaption(const std::string& caption) {
    return gui::waitFor([&] {
      if (!window) EnumWindows(findWindow, reinterpret_cast<LPARAM>(this));
      return window && gui::windowText(window) == caption;
    });
  }

  std::string field(int id) {
    char buf[64] = "";
    SendMessageA(GetDlgItem(window, id), WM_GETTEXT, sizeof buf, reinterpret_cast<LPARAM>(buf));
    return buf;
  }

  // Closes from the system menu and returns the exit code.
  DWORD close() {
    PostMessageA(window, WM_SYSCOMMAND, SC_CLOSE, 0);
    if (WaitForSingleObject(pi.hProcess, 15000) != WAIT_OBJECT_0) return 0xDEAD;
    DWORD code = 0;
    GetExitCodeProcess(pi.hProcess, &code);
    return code;
  }

  bool started = false;
};

}  // namespace

TEST(DynatuneProgram, OpensAQuotedPathWithSpacesFromTheCommandLine) {
  std::string folder = gui::scratchFolder() + "Piano Songs\\";
  CreateDirectoryA(folder.c_str(), nullptr);
  gui::writeFile(folder + "Evening Waltz.mid", songs::demoMidi());
  Program p("\"" + folder + "Evening Waltz.mid\"");
  ASSERT_TRUE(p.started);
  ASSERT_TRUE(p.waitForCaption("Dynatune - Evening Waltz.mid"));
  EXPECT_EQ(p.field(IDC_LOWEST), "40");
  EXPECT_EQ(p.field(IDC_HIGHEST), "100");
  EXPECT_EQ(p.close(), 0u);
}

TEST(DynatuneProgram, UnquotedNameInOtherLetterCaseBecomesTheStoredName) {
  std::string folder = gui::scratchFolder();
  gui::writeFile(folder + "Nocturne.FIL", songs::demoEseq());
  std::string typed = folder + "nocturne.fil";
  ASSERT_EQ(typed.find(' '), std::string::npos) << "the scratch folder must have no spaces here";
  Program p(typed + " ignored-second-argument");
  ASSERT_TRUE(p.started);
  ASSERT_TRUE(p.waitForCaption("Dynatune - Nocturne.FIL"));
  EXPECT_EQ(p.field(IDC_LOWEST), "30");
  EXPECT_EQ(p.close(), 0u);
}

TEST(DynatuneProgram, StartsEmptyWithoutArguments) {
  Program p("");
  ASSERT_TRUE(p.started);
  ASSERT_TRUE(p.waitForCaption("Dynatune - Set MIDI Velocities"));
  EXPECT_EQ(p.field(IDC_NOTES), "");
  EXPECT_EQ(p.close(), 0u);
}
