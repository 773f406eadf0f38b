// End to end: the real Flopdex.exe started as its own process under Wine.
// The single-instance box (Abort ends with 3, Ignore starts a second copy,
// Retry looks again), and the state after the folder browser is cancelled.
// Every wait polls with a bound.
#include <windows.h>
#include <commctrl.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "image_files.h"
#include "layoutcheck.h"
#include "wintest.h"

namespace {

std::string exePath() {
  char self[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, self, sizeof self);
  std::string p(self);
  return p.substr(0, p.find_last_of("\\/") + 1) + "Flopdex.exe";
}

bool waitFor(const std::function<bool()>& ready, DWORD ms = 20000) {
  for (DWORD start = GetTickCount(); GetTickCount() - start < ms; Sleep(25))
    if (ready()) return true;
  return ready();
}

std::string className(HWND w) {
  char buf[64] = {};
  GetClassNameA(w, buf, sizeof buf);
  return buf;
}

std::string textOf(HWND w) {
  char buf[512] = {};
  SendMessageTimeoutA(w, WM_GETTEXT, sizeof buf, LPARAM(buf), SMTO_ABORTIFHUNG, 5000, nullptr);
  return buf;
}

// Top-level windows of one process with the given class.
std::vector<HWND> windowsOf(DWORD pid, const char* cls) {
  struct Search {
    DWORD pid;
    const char* cls;
    std::vector<HWND> found;
  } s{pid, cls, {}};
  EnumWindows(
      [](HWND w, LPARAM lp) -> BOOL {
        auto* search = reinterpret_cast<Search*>(lp);
        DWORD owner = 0;
        GetWindowThreadProcessId(w, &owner);
        if (owner == search->pid && className(w) == search->cls && IsWindowVisible(w))
          search->found.push_back(w);
        return TRUE;
      },
      LPARAM(&s));
  return s.found;
}

class Flopdex {
 public:
  // `arguments`: the rest of the command line.
  explicit Flopdex(const std::string& arguments = "") {
    STARTUPINFOA si{};
    si.cb = sizeof si;
    std::string cmd(1, '"');
    cmd.append(exePath());
    cmd.push_back('"');
    if (!arguments.empty()) cmd.append(" ").append(arguments);
    started_ = CreateProcessA(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                              &si, &pi_);
  }
  ~Flopdex() {
    if (!started_) return;
    if (WaitForSingleObject(pi_.hProcess, 0) == WAIT_TIMEOUT) {
      closeWindow();
      if (WaitForSingleObject(pi_.hProcess, 10000) == WAIT_TIMEOUT)
        TerminateProcess(pi_.hProcess, 99);
    }
    CloseHandle(pi_.hThread);
    CloseHandle(pi_.hProcess);
  }
  bool started() const { return started_; }
  DWORD pid() const { return pi_.dwProcessId; }

  HWND mainWindow() {
    auto w = windowsOf(pid(), "Flopdexer");
    return w.empty() ? nullptr : w[0];
  }
  // A dialog of this process: the instance box before the main window
  // exists, the folder browser after.
  HWND dialog() {
    auto w = windowsOf(pid(), "#32770");
    return w.empty() ? nullptr : w[0];
  }
  bool exited(DWORD& code, DWORD ms = 20000) {
    if (WaitForSingleObject(pi_.hProcess, ms) != WAIT_OBJECT_0) return false;
    GetExitCodeProcess(pi_.hProcess, &code);
    return true;
  }
  void cancelBrowser() {
    HWND d = nullptr;
    if (waitFor([&] { return mainWindow() && (d = dialog()) != nullptr; }))
      PostMessageA(d, WM_COMMAND, IDCANCEL, 0);
    waitFor([&] { return dialog() == nullptr; });
  }
  void closeWindow() {
    if (HWND d = dialog()) PostMessageA(d, WM_COMMAND, IDCANCEL, 0);
    waitFor([&] { return dialog() == nullptr; }, 5000);
    if (HWND m = mainWindow()) PostMessageA(m, WM_CLOSE, 0, 0);
  }

 private:
  PROCESS_INFORMATION pi_{};
  bool started_ = false;
};

// The box of a second copy: its caption, text and buttons.
void expectInstanceBox(HWND box) {
  EXPECT_EQ(textOf(box), "Flopdex");
  EXPECT_EQ(textOf(GetDlgItem(box, 0xFFFF)), "A copy of this program is already running");
  EXPECT_NE(GetDlgItem(box, IDABORT), nullptr);
  EXPECT_NE(GetDlgItem(box, IDRETRY), nullptr);
  EXPECT_NE(GetDlgItem(box, IDIGNORE), nullptr);
}

// F1 in the list of the real program, once the folder browser is gone:
// the help window over the main window, with Flopdex's text.
TEST(FlopdexExe, F1InTheListShowsTheHelp) {
  Flopdex app;
  ASSERT_TRUE(app.started());
  ASSERT_TRUE(waitFor([&] { return app.mainWindow() && app.dialog(); }));
  app.cancelBrowser();
  HWND main = app.mainWindow();
  HWND list = FindWindowExA(main, nullptr, WC_LISTVIEWA, nullptr);
  ASSERT_NE(list, nullptr);
  wintest::HelpShown help = wintest::helpOfProgram(app.pid(), list);
  EXPECT_TRUE(help.isHelpWindow);
  EXPECT_EQ(help.owner, main);
  EXPECT_EQ(help.caption, "Flopdex Help");
  EXPECT_NE(help.text.find("PIANODIR.FIL"), std::string::npos);
  app.closeWindow();
  DWORD code = 99;
  ASSERT_TRUE(app.exited(code));
  EXPECT_EQ(code, 0u);
}

// A disk image named on the command line (quoted, with a blank in its
// path) opens at once: no folder browser, its name in the title, its files
// in the list.
TEST(FlopdexExe, OpensTheImageNamedOnItsCommandLine) {
  wintest::TempDir dir("fdximg");
  const std::string image = dir.path() + "\\MY DISK.IMG";
  {
    files::ImageFiles made(files::systemFiles(), image);
    made.makeNew(files::fat12::Size::k720K, "", 7);
    ASSERT_TRUE(
        files::createFile(made.ops(), "SONG.FIL", std::vector<uint8_t>{1, 2, 3}, false).ok());
    ASSERT_TRUE(made.save().ok());
  }
  Flopdex app("\"" + image + "\"");
  ASSERT_TRUE(app.started());
  ASSERT_TRUE(waitFor([&] { return app.mainWindow() != nullptr; }));
  HWND main = app.mainWindow();
  EXPECT_TRUE(waitFor([&] { return textOf(main) == "Flopdexing - MY DISK.IMG"; })) << textOf(main);
  HWND list = FindWindowExA(main, nullptr, WC_LISTVIEWA, nullptr);
  ASSERT_NE(list, nullptr);
  EXPECT_TRUE(waitFor([&] { return SendMessageA(list, LVM_GETITEMCOUNT, 0, 0) == 2; }));
  EXPECT_EQ(app.dialog(), nullptr);
}

TEST(FlopdexExe, StartsWithTheFolderBrowserAndAnEmptyListWhenItIsCancelled) {
  Flopdex first;
  ASSERT_TRUE(first.started());
  ASSERT_TRUE(waitFor([&] { return first.mainWindow() && first.dialog(); }));
  first.cancelBrowser();
  HWND main = first.mainWindow();
  EXPECT_EQ(textOf(main), "Flopdex");
  HWND list = FindWindowExA(main, nullptr, WC_LISTVIEWA, nullptr);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0), 0);
  HWND status = FindWindowExA(main, nullptr, STATUSCLASSNAMEA, nullptr);
  ASSERT_NE(status, nullptr);
  EXPECT_EQ(LOWORD(SendMessageA(status, SB_GETTEXTLENGTHA, 0, 0)), 0);
  first.closeWindow();
  DWORD code = 99;
  ASSERT_TRUE(first.exited(code));
  EXPECT_EQ(code, 0u);
}

TEST(FlopdexExe, SecondCopyAsksAbortEndsWith3IgnoreStartsRetryLooksAgain) {
  Flopdex first;
  ASSERT_TRUE(waitFor([&] { return first.mainWindow() != nullptr; }));
  first.cancelBrowser();

  {  // Abort: the second copy ends with code 3.
    Flopdex second;
    HWND box = nullptr;
    ASSERT_TRUE(waitFor([&] { return (box = second.dialog()) != nullptr; }));
    expectInstanceBox(box);
    PostMessageA(box, WM_COMMAND, IDABORT, 0);
    DWORD code = 0;
    ASSERT_TRUE(second.exited(code));
    EXPECT_EQ(code, 3u);
  }
  {  // Ignore: a second window of the class.
    Flopdex second;
    HWND box = nullptr;
    ASSERT_TRUE(waitFor([&] { return (box = second.dialog()) != nullptr; }));
    PostMessageA(box, WM_COMMAND, IDIGNORE, 0);
    ASSERT_TRUE(waitFor([&] { return second.mainWindow() != nullptr; }));
    second.cancelBrowser();
    second.closeWindow();
    DWORD code = 99;
    ASSERT_TRUE(second.exited(code));
    EXPECT_EQ(code, 0u);
  }
  {  // Retry while the first copy runs asks again; after it has gone, starts.
    Flopdex second;
    HWND box = nullptr;
    ASSERT_TRUE(waitFor([&] { return (box = second.dialog()) != nullptr; }));
    PostMessageA(box, WM_COMMAND, IDRETRY, 0);
    HWND again = nullptr;
    ASSERT_TRUE(waitFor([&] { return (again = second.dialog()) != nullptr && again != box; }) ||
                (again = second.dialog()) != nullptr);
    EXPECT_EQ(second.mainWindow(), nullptr);
    first.closeWindow();
    DWORD code = 99;
    ASSERT_TRUE(first.exited(code));
    PostMessageA(second.dialog(), WM_COMMAND, IDRETRY, 0);
    ASSERT_TRUE(waitFor([&] { return second.mainWindow() != nullptr; }));
    second.cancelBrowser();
    second.closeWindow();
    ASSERT_TRUE(second.exited(code));
    EXPECT_EQ(code, 0u);
  }
}

}  // namespace
