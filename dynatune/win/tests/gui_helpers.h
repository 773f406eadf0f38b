// Helpers for the tests that drive Dynatune's real windows under Wine:
// files in a scratch folder, a message pump, and an answerer that finds a
// modal box (message box, About, Open dialog) from a thread timer while
// the box runs its own loop, reads it and closes it.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "wintest.h"

namespace gui {

using Bytes = std::vector<uint8_t>;

inline std::string scratchFolder() {
  char temp[MAX_PATH];
  GetTempPathA(sizeof temp, temp);
  std::string dir =
      std::string(temp) + "dynatune-tests-" + std::to_string(GetCurrentProcessId()) + "\\";
  CreateDirectoryA(dir.c_str(), nullptr);
  return dir;
}

using wintest::readFile;
using wintest::writeFile;

// Dispatches what is queued; a quit message posted by a closed window is dropped.
inline void pump() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) continue;
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}

using wintest::className;
using wintest::windowText;

// The texts of a box's static controls, in creation order.
inline std::vector<std::string> staticTexts(HWND box) {
  std::vector<std::string> out;
  for (HWND c = GetWindow(box, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
    if (_stricmp(className(c).c_str(), "Static") == 0) out.push_back(windowText(c));
  return out;
}

// A modal box seen by the answerer.
struct Box {
  std::string caption;
  std::string text;  // the longest static text: a message box's message
  bool hasIcon = false;
};

// While alive, a thread timer looks for a dialog-class window of this
// thread; the handler reads it and closes it (returning true), or leaves
// it (false). Without a handler each box is closed with `reply`.
class BoxAnswerer {
 public:
  using Handler = std::function<bool(HWND box)>;
  explicit BoxAnswerer(WPARAM reply = IDOK, Handler handler = nullptr)
      : reply_(reply), handler_(std::move(handler)) {
    current() = this;
    timer_ = SetTimer(nullptr, 0, 30, tick);
  }
  ~BoxAnswerer() {
    KillTimer(nullptr, timer_);
    current() = nullptr;
  }
  BoxAnswerer(const BoxAnswerer&) = delete;
  BoxAnswerer& operator=(const BoxAnswerer&) = delete;

  std::vector<Box> boxes;

 private:
  static BoxAnswerer*& current() {
    static BoxAnswerer* a = nullptr;
    return a;
  }
  static BOOL CALLBACK find(HWND w, LPARAM found) {
    if (IsWindowVisible(w) && className(w) == "#32770") {
      *reinterpret_cast<HWND*>(found) = w;
      return FALSE;
    }
    return TRUE;
  }
  static void CALLBACK tick(HWND, UINT, UINT_PTR, DWORD) {
    BoxAnswerer* a = current();
    if (!a || a->busy_) return;
    HWND box = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), find, reinterpret_cast<LPARAM>(&box));
    if (!box || box == a->lastBox_) return;
    a->busy_ = true;
    if (a->handler_) {
      if (a->handler_(box)) a->lastBox_ = box;
    } else {
      Box seen;
      seen.caption = windowText(box);
      for (const auto& t : staticTexts(box))
        if (t.size() > seen.text.size()) seen.text = t;
      for (HWND c = GetWindow(box, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
        if (SendMessageA(c, STM_GETICON, 0, 0) != 0) seen.hasIcon = true;
      a->boxes.push_back(seen);
      a->lastBox_ = box;
      PostMessageA(box, WM_COMMAND, a->reply_, 0);
    }
    a->busy_ = false;
  }

  WPARAM reply_;
  Handler handler_;
  UINT_PTR timer_ = 0;
  HWND lastBox_ = nullptr;
  bool busy_ = false;
};

// Pumps until cond() holds or about ten seconds pass.
inline bool waitFor(const std::function<bool()>& cond) {
  for (DWORD start = GetTickCount(); GetTickCount() - start < 10000;) {
    pump();
    if (cond()) return true;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
  }
  return cond();
}

}  // namespace gui
