// Answers the modal dialogs and message boxes of this thread for real: a
// thread timer, which the dialogs' own message loops dispatch, finds the
// enabled dialog window on top and hands it to the next scripted step.
// A box that no step expects is recorded and cancelled, so a test never
// hangs on it.
#pragma once

#include <windows.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace flopdex::testing {

class DialogDriver {
 public:
  // A step gets the dialog; it returns true when it is done with it (the
  // step is then dropped) and false to be called again on the next tick.
  using Step = std::function<bool(HWND dialog)>;

  DialogDriver() {
    current() = this;
    timer_ = SetTimer(nullptr, 0, 15, onTimer);
  }
  ~DialogDriver() {
    KillTimer(nullptr, timer_);
    current() = nullptr;
  }

  void then(Step step) { steps_.push_back(std::move(step)); }
  // A message box answered with OK: its text into text, and its caption
  // into *captionOut when one is asked for.
  void thenOkBox(std::string& text, std::string* captionOut = nullptr) {
    then([&text, captionOut](HWND box) {
      text = boxText(box);
      if (captionOut) *captionOut = caption(box);
      press(box, IDOK);
      return true;
    });
  }
  size_t pending() const { return steps_.size(); }
  // Texts of the boxes that no step expected.
  const std::vector<std::string>& unexpected() const { return unexpected_; }

  static std::string caption(HWND w) {
    char buf[256] = {};
    GetWindowTextA(w, buf, sizeof buf);
    return buf;
  }
  static std::string itemText(HWND dlg, int id) {
    char buf[512] = {};
    GetDlgItemTextA(dlg, id, buf, sizeof buf);
    return buf;
  }
  // A message box's text (its static control has id 0xFFFF).
  static std::string boxText(HWND box) { return itemText(box, 0xFFFF); }
  static void press(HWND dlg, int id) {
    PostMessageA(dlg, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), LPARAM(GetDlgItem(dlg, id)));
  }

 private:
  static DialogDriver*& current() {
    static DialogDriver* d = nullptr;
    return d;
  }

  static BOOL CALLBACK collect(HWND w, LPARAM lp) {
    char cls[16] = {};
    GetClassNameA(w, cls, sizeof cls);
    if (std::string(cls) == "#32770" && IsWindowVisible(w) && IsWindowEnabled(w))
      reinterpret_cast<std::vector<HWND>*>(lp)->push_back(w);
    return TRUE;
  }

  static void CALLBACK onTimer(HWND, UINT, UINT_PTR, DWORD) {
    DialogDriver* d = current();
    if (!d || d->busy_) return;
    std::vector<HWND> dialogs;
    EnumThreadWindows(GetCurrentThreadId(), collect, LPARAM(&dialogs));
    if (dialogs.empty()) return;
    HWND top = dialogs.front();
    d->busy_ = true;
    if (d->steps_.empty()) {
      d->unexpected_.push_back(caption(top) + ": " + boxText(top));
      PostMessageA(top, WM_COMMAND, IDCANCEL, 0);
      PostMessageA(top, WM_CLOSE, 0, 0);
    } else {
      Step step = d->steps_.front();
      if (step(top)) d->steps_.pop_front();
    }
    d->busy_ = false;
  }

  UINT_PTR timer_ = 0;
  bool busy_ = false;
  std::deque<Step> steps_;
  std::vector<std::string> unexpected_;
};

}  // namespace flopdex::testing
