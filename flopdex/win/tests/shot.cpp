// flopdex_shot DIR [help]: the real Flopdex main window opened straight on
// DIR (the folder browser is the one step skipped), for the README
// screenshots; with "help", its help window open over it. Runs until the
// window is closed.
#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <cstring>

#include "mainwin.h"
#include "resource.h"

int main(int argc, char** argv) {
  if (argc != 2 && !(argc == 3 && std::strcmp(argv[2], "help") == 0)) {
    std::fprintf(stderr, "usage: flopdex_shot DIR [help]\n");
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
  HDC screen = GetDC(nullptr);
  int dpi = GetDeviceCaps(screen, LOGPIXELSX);  // the size is for 96 DPI
  ReleaseDC(nullptr, screen);
  SetWindowPos(main, nullptr, 0, 0, MulDiv(720, dpi, 96), MulDiv(330, dpi, 96), SWP_NOZORDER);
  if (!flopdex::openFolder(main, argv[1])) return 1;
  // One song selected, as a user would have it.
  LVITEMA it{};
  it.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
  it.state = LVIS_SELECTED | LVIS_FOCUSED;
  SendMessageA(state.list, LVM_SETITEMSTATE, 2, LPARAM(&it));
  if (argc == 3) PostMessageA(main, WM_COMMAND, IDM_HELP, 0);
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  return 0;
}
