// flopdex_shot DIR: the real Flopdex main window opened straight on DIR
// (the folder browser is the one step skipped), for the README screenshot.
// Runs until the window is closed.
#include <windows.h>
#include <commctrl.h>

#include <cstdio>

#include "mainwin.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: flopdex_shot DIR\n");
    return 2;
  }
  HINSTANCE instance = GetModuleHandleA(nullptr);
  if (!flopdex::registerMainClass(instance)) return 1;
  flopdex::FlopdexState state(instance);
  HWND main = flopdex::createMainWindow(state);
  if (!main) return 1;
  MSG msg;
  while (PeekMessageA(&msg, main, WM_COMMAND, WM_COMMAND, PM_REMOVE)) {
  }
  SetWindowPos(main, nullptr, 0, 0, 720, 330, SWP_NOZORDER);
  if (!flopdex::openFolder(main, argv[1])) return 1;
  // One song selected, as a user would have it.
  LVITEMA it{};
  it.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
  it.state = LVIS_SELECTED | LVIS_FOCUSED;
  SendMessageA(state.list, LVM_SETITEMSTATE, 2, LPARAM(&it));
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  return 0;
}
