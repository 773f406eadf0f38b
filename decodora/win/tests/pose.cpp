// decodora_pose READY_FILE: starts Decodora.exe beside it, cancels the Open
// dialog of the start, brings the main window to the front and writes
// READY_FILE, so that a screenshot script can go on from there.
#include "wintest.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  char self[MAX_PATH];
  DWORD n = GetModuleFileNameA(nullptr, self, MAX_PATH);
  while (n > 0 && self[n - 1] != '\\') --n;
  self[n] = '\0';
  char line[MAX_PATH + 32];
  wsprintfA(line, "\"%sDecodora.exe\"", self);
  STARTUPINFOA si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessA(nullptr, line, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
    return 1;
  HWND main = wintest::waitForWindow(pi.dwProcessId, "DECODORA");
  HWND open = wintest::waitForDialog(pi.dwProcessId);
  if (!main || !open) return 1;
  wintest::pressButton(open, IDCANCEL);
  if (!wintest::waitGone(open)) return 1;
  SetForegroundWindow(main);
  WaitForInputIdle(pi.hProcess, 5000);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return wintest::writeFile(argv[1], {'o', 'k'}) ? 0 : 1;
}
