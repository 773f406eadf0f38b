// Checks a window's layout as the user sees it at the display's DPI: each
// child control lies within its parent's client area, overlaps no sibling
// (group boxes, which frame others, excepted), and has room for the text it
// shows in its own font.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace wintest {

// One line per fault, naming the window, the control (class, id, text) and
// the sizes in pixels; empty when the layout is sound. Visible direct
// children only: the inner parts of a control are the system's.
std::vector<std::string> layoutProblems(HWND window);

// The text check of layoutProblems for one control, also for a field the
// user types in, which layoutProblems leaves alone since it scrolls; and a
// one-line field must not scroll its text with the caret at the end. Empty
// when the control shows its whole text.
std::vector<std::string> textProblems(HWND control);

// The display's DPI as windows of this process see it.
int displayDpi();

}  // namespace wintest

namespace wintest {

// What the help window shows, read from the open window.
struct HelpShown {
  bool isHelpWindow = false;  // the one win::showHelp opened
  HWND owner = nullptr;
  std::string caption, text;
  std::vector<std::string> layout;  // layoutProblems of the window
  bool wrapped = false;             // the field breaks a line: the window was not made wide enough
};
HelpShown readHelpWindow(HWND box);

// Gives `focus` the focus and posts F1 to it, as the keyboard does; the
// thread's help key (win::installHelpKey) is installed first.
void postF1(HWND focus);

class BoxAnswerer;
// F1 posted to `focus` in this process: the help window it opens, read and
// then closed through `answer` (isHelpWindow false when none came).
HelpShown helpAfterF1(HWND focus, BoxAnswerer& answer);

// F1 for a started program: posts the key to `target`, one of its windows
// (its thread's queue is where the program's help key looks), waits for
// its help window (a dialog captioned "... Help"), reads it across the
// processes and closes it. isHelpWindow tells whether one came.
HelpShown helpOfProgram(DWORD pid, HWND target, DWORD timeoutMs = 20000);

// The DPI that the test run asked Wine for (ESEQ_EXPECT_DPI), or 0.
int expectedDpi();

}  // namespace wintest
