#include "boxes.h"

namespace enctest {

SeenBox readBox(HWND box) {
  SeenBox b;
  b.caption = windowText(box);
  // A message box keeps its text in static 0xFFFF and its icon in 0x440.
  if (HWND text = GetDlgItem(box, 0xFFFF)) b.text = windowText(text);
  if (HWND icon = GetDlgItem(box, 0x440))
    b.stopIcon = HICON(SendMessageA(icon, STM_GETICON, 0, 0)) == LoadIcon(nullptr, IDI_HAND);
  return b;
}

namespace {

HHOOK gHook = nullptr;
BoxWatcher* gWatcher = nullptr;

LRESULT CALLBACK cbtProc(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HCBT_ACTIVATE && gWatcher) {
    HWND w = reinterpret_cast<HWND>(wParam);
    char cls[64] = {};
    GetClassNameA(w, cls, sizeof cls);
    // Encodora's own main dialog (it holds control 101) is not a box to answer.
    if (std::string(cls) == "#32770" && !GetDlgItem(w, 101) && !GetPropA(w, "enctest.seen")) {
      // Marked, so that a second activation of the same box is not handled twice.
      SetPropA(w, "enctest.seen", HANDLE(1));
      gWatcher->boxes.push_back(readBox(w));
      if (gWatcher->onBox)
        gWatcher->onBox(w);
      else
        PostMessageA(w, WM_COMMAND, IDOK, 0);
    }
  }
  return CallNextHookEx(gHook, code, wParam, lParam);
}

}  // namespace

BoxWatcher::BoxWatcher() {
  gWatcher = this;
  gHook = SetWindowsHookExA(WH_CBT, cbtProc, nullptr, GetCurrentThreadId());
}

BoxWatcher::~BoxWatcher() {
  UnhookWindowsHookEx(gHook);
  gHook = nullptr;
  gWatcher = nullptr;
}

HWND waitForBoxOf(DWORD pid, DWORD timeoutMs) {
  struct Find {
    DWORD pid;
    HWND found;
  } find{pid, nullptr};
  const DWORD start = GetTickCount();
  while (GetTickCount() - start < timeoutMs) {
    EnumWindows(
        [](HWND w, LPARAM p) -> BOOL {
          auto* f = reinterpret_cast<Find*>(p);
          DWORD owner = 0;
          GetWindowThreadProcessId(w, &owner);
          char cls[64] = {};
          GetClassNameA(w, cls, sizeof cls);
          if (owner == f->pid && std::string(cls) == "#32770" && IsWindowVisible(w) &&
              GetDlgItem(w, 0xFFFF)) {
            f->found = w;
            return FALSE;
          }
          return TRUE;
        },
        reinterpret_cast<LPARAM>(&find));
    if (find.found) return find.found;
    Sleep(50);  // polling step of a bounded wait
  }
  return nullptr;
}

}  // namespace enctest
