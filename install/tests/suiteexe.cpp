/*
 * Starts the suite's programs for the tests and watches them from outside, through their process
 * and top-level windows. Started owns the process and thread handles from CreateProcessA; waitExit
 * and closeWindows both wait on the process handle, and the destructor terminates a process still
 * running. closeWindows keeps finding the process's visible windows and posts one WM_CLOSE to each
 * enabled one. waitForStart finds the main window by class, and by title where one is given, then
 * waits for any start-up dialog.
 */
#include "suiteexe.h"

#include <set>
#include <thread>
#include <vector>

#include "wintest.h"

namespace suiteexe {

const Program kPrograms[4] = {
    {"Decodora", "DECODORA", nullptr, true},
    {"Encodora", "#32770", "Encodora", false},
    {"Flopdex", "Flopdexer", nullptr, true},
    {"Dynatune", "DYNATUNE", nullptr, false},
};

std::string windowsPath(const std::string& path) {
  // An absolute path such as "/tmp/x" becomes "Z:/tmp/x"; any other path passes unchanged.
  if (!path.empty() && path[0] == '/') return "Z:" + path;
  return path;
}

Started::Started(std::string commandLine, bool hidden) {
  STARTUPINFOA si{};
  si.cb = sizeof si;
  HANDLE nul = INVALID_HANDLE_VALUE;
  if (hidden) {
    // The NUL handle is inheritable, and handles are inherited only when `hidden`, so the child
    // gets it as its standard handles while the parent closes its own copy after the start.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    nul = CreateFileA("NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                      &inherit, OPEN_EXISTING, 0, nullptr);
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = si.hStdOutput = si.hStdError = nul;
  }
  started_ = CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, hidden, 0, nullptr,
                            nullptr, &si, &pi_);
  if (nul != INVALID_HANDLE_VALUE) CloseHandle(nul);
}

Started::~Started() {
  if (!started_) return;
  // A process still running is killed with exit code 99.
  if (WaitForSingleObject(pi_.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(pi_.hProcess, 99);
  CloseHandle(pi_.hThread);
  CloseHandle(pi_.hProcess);
}

long Started::waitExit(DWORD timeoutMs) {
  if (!started_ || WaitForSingleObject(pi_.hProcess, timeoutMs) != WAIT_OBJECT_0) return -1;
  DWORD code = 0;
  GetExitCodeProcess(pi_.hProcess, &code);
  return long(code);
}

namespace {

struct Windows {
  DWORD pid;
  std::vector<HWND> found;
};

BOOL CALLBACK collect(HWND hwnd, LPARAM lParam) {
  auto* w = reinterpret_cast<Windows*>(lParam);
  DWORD pid = 0;
  GetWindowThreadProcessId(hwnd, &pid);
  if (pid == w->pid && IsWindowVisible(hwnd)) w->found.push_back(hwnd);
  return TRUE;
}

}  // namespace

long Started::closeWindows(DWORD timeoutMs) {
  if (!started_) return -1;
  const ULONGLONG end = GetTickCount64() + timeoutMs;
  std::set<HWND> asked;
  // Each pass waits 20 ms; the deadline is checked only while the process still runs.
  while (WaitForSingleObject(pi_.hProcess, 20) == WAIT_TIMEOUT) {
    if (GetTickCount64() > end) return -1;
    // A modal dialog disables its owner: only the window on top takes the
    // close, as it does from the close box. A dialog closed this way is
    // cancelled.
    Windows w{pid(), {}};
    EnumWindows(collect, reinterpret_cast<LPARAM>(&w));
    for (HWND hwnd : w.found)
      if (IsWindowEnabled(hwnd) && asked.insert(hwnd).second) PostMessageA(hwnd, WM_CLOSE, 0, 0);
  }
  // The process has ended here, so a zero wait only reads its exit code.
  return waitExit(0);
}

HWND waitForStart(const Started& run, const Program& program) {
  HWND main = wintest::waitForWindow(run.pid(), program.mainClass);
  // Encodora's main window is a dialog: it is the one with its title.
  while (main && program.mainTitle && wintest::windowText(main) != program.mainTitle)
    main = wintest::waitForWindow(run.pid(), program.mainClass, 20000, main);
  if (main && program.startDialog && !wintest::waitForDialog(run.pid(), 20000, main))
    return nullptr;
  return main;
}

}  // namespace suiteexe
