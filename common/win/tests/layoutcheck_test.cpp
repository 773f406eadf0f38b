// The layout checker on windows built to show each fault it looks for, and
// on one that has none: a control past the edge, two that overlap, a text
// cut off (static, button, check box, read-only field), a group box framing
// others, which is no overlap.
#include "layoutcheck.h"

#include <windows.h>
#include <commctrl.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "helpwindow.h"
#include "wintest.h"

namespace {

struct Control {
  const char* cls;
  DWORD style;
  const char* text;
  int x, y, w, h;
};

// A top-level window with a 300x200 client area holding the controls, in
// the font the programs give windows made in code.
class Window {
 public:
  explicit Window(std::initializer_list<Control> controls) {
    RECT r{0, 0, 300, 200};
    AdjustWindowRect(&r, WS_OVERLAPPEDWINDOW, FALSE);
    hwnd_ = CreateWindowExA(0, "STATIC", "Test", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                            r.right - r.left, r.bottom - r.top, nullptr, nullptr, nullptr, nullptr);
    InitCommonControls();
    int id = 100;
    for (const Control& c : controls) {
      HWND w = CreateWindowExA(0, c.cls, c.text, WS_CHILD | WS_VISIBLE | c.style, c.x, c.y, c.w,
                               c.h, hwnd_, HMENU(INT_PTR(id++)), nullptr, nullptr);
      SendMessageA(w, WM_SETFONT, WPARAM(win::uiFont()), 0);
    }
  }
  ~Window() { DestroyWindow(hwnd_); }
  HWND hwnd() const { return hwnd_; }

 private:
  HWND hwnd_ = nullptr;
};

// The faults found, each reduced to the id of its first control and a word.
std::vector<std::string> faults(const Window& w) {
  std::vector<std::string> found;
  for (const std::string& p : wintest::layoutProblems(w.hwnd())) {
    std::string kind = p.find("outside") != std::string::npos      ? "outside"
                       : p.find("overlaps") != std::string::npos   ? "overlaps"
                       : p.find("text needs") != std::string::npos ? "text"
                                                                   : p;
    size_t id = p.find(' ', p.find(": ") + 2);
    found.push_back(p.substr(id + 1, 3) + " " + kind);
  }
  return found;
}

using Faults = std::vector<std::string>;

TEST(LayoutCheck, SoundLayoutHasNoFault) {
  Window w(
      {{"BUTTON", BS_GROUPBOX, "Group", 5, 5, 200, 100},
       {"STATIC", SS_LEFT, "Label", 15, 25, 80, 20},
       {"BUTTON", BS_PUSHBUTTON, "OK", 15, 50, 80, 26},
       {"BUTTON", BS_AUTOCHECKBOX, "Check", 100, 25, 90, 20},
       {"EDIT", ES_AUTOHSCROLL | WS_BORDER, "A text far too long for the field", 100, 50, 40, 22},
       {"STATIC", SS_LEFT, "Words that wrap onto a second line", 15, 110, 120, 40}});
  EXPECT_EQ(faults(w), Faults{});
}

TEST(LayoutCheck, EachFaultFound) {
  struct Case {
    const char* name;
    std::initializer_list<Control> controls;
    Faults expected;
  } cases[] = {
      {"past the right edge", {{"STATIC", SS_LEFT, "", 250, 10, 60, 20}}, {"100 outside"}},
      {"past the bottom", {{"STATIC", SS_LEFT, "", 10, 190, 60, 20}}, {"100 outside"}},
      {"at the edge, inside", {{"STATIC", SS_LEFT, "", 240, 180, 60, 20}}, {}},
      {"two overlapping",
       {{"STATIC", SS_LEFT, "", 10, 10, 60, 20}, {"STATIC", SS_LEFT, "", 69, 29, 60, 20}},
       {"100 overlaps"}},
      {"up-down on its buddy's border",
       {{"EDIT", WS_BORDER, "", 10, 10, 60, 22},
        {"msctls_updown32", UDS_AUTOBUDDY | UDS_ALIGNRIGHT, "", 0, 0, 0, 0}},
       {}},
      {"touching, not overlapping",
       {{"STATIC", SS_LEFT, "", 10, 10, 60, 20}, {"STATIC", SS_LEFT, "", 70, 10, 60, 20}},
       {}},
      {"static cut off", {{"STATIC", SS_LEFT, "A long label text", 10, 10, 30, 20}}, {"100 text"}},
      {"static too low", {{"STATIC", SS_LEFT, "Label", 10, 10, 80, 4}}, {"100 text"}},
      {"wrapping static, too few lines",
       {{"STATIC", SS_LEFT, "Words that wrap onto a second and a third line", 10, 10, 80, 40}},
       {"100 text"}},
      {"button cut off",
       {{"BUTTON", BS_PUSHBUTTON, "Cancel the job", 10, 10, 40, 24}},
       {"100 text"}},
      {"check box cut off",
       {{"BUTTON", BS_AUTOCHECKBOX, "Smoothed", 10, 10, 40, 20}},
       {"100 text"}},
      {"read-only field cut off",
       {{"EDIT", ES_READONLY | ES_AUTOHSCROLL | WS_BORDER, "12345678", 10, 10, 25, 22}},
       {"100 text"}},
      {"field that may not scroll",
       {{"EDIT", WS_BORDER, "12345678", 10, 10, 25, 22}},
       {"100 text"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Window w(c.controls);
    EXPECT_EQ(faults(w), c.expected);
  }
}

}  // namespace
