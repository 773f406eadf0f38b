/*
 * Checks shown windows for layout faults as test failures, each one returned as a readable line.
 * layoutProblems looks at every visible child for three things: lying outside the client area,
 * overlapping another child (group boxes and up-down buddies excepted), and text larger than its
 * room. textProblems checks one control the same way, counts typed fields too, and tests whether
 * the caret at the end scrolls the start of the text away. The help helpers show the shared help
 * window by F1 and read back its caption, text and owner. readHelpWindow and helpAfterF1 do this
 * in-process; helpOfProgram finds the window of another process by its caption.
 */
#include "layoutcheck.h"

#include <commctrl.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "helpids.h"
#include "helpwindow.h"
#include "wintest.h"

namespace wintest {

namespace {

// Built with append: GCC 12 warns falsely (-Wrestrict) on "x" + string.
std::string quoted(const std::string& text) {
  std::string q(1, '"');
  q.append(text).push_back('"');
  return q;
}

// Produces the class, the control ID and the quoted text. For example, an OK button with ID 1
// gives Button 1 "OK".
std::string describe(HWND control) {
  char buf[64];
  std::snprintf(buf, sizeof buf, " %d ", GetDlgCtrlID(control));
  std::string d = className(control);
  d.append(buf).append(quoted(windowText(control)));
  return d;
}

RECT rectInParent(HWND control, HWND parent) {
  RECT r;
  GetWindowRect(control, &r);
  // Treats the RECT as its two corner points and maps both from screen to parent client
  // coordinates.
  MapWindowPoints(HWND_DESKTOP, parent, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

// An up-down control lies over its buddy's border by design.
bool buddies(HWND a, HWND b) {
  // Null for anything that is not an up-down, so two ordinary controls never count as buddies.
  auto buddyOf = [](HWND w) {
    return className(w) == "msctls_updown32" ? HWND(SendMessageA(w, UDM_GETBUDDY, 0, 0)) : nullptr;
  };
  return buddyOf(a) == b || buddyOf(b) == a;
}

bool isGroupBox(HWND control) {
  return className(control) == "Button" &&
         (GetWindowLongA(control, GWL_STYLE) & BS_TYPEMASK) == BS_GROUPBOX;
}

// The text as drawn: "&x" underlines x, "&&" shows one "&".
std::string shownText(const std::string& text, bool prefixes) {
  // "&&File" becomes "&File" and "&Open" becomes "Open". A lone "&" at the end is kept.
  if (!prefixes) return text;
  std::string shown;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '&' && i + 1 < text.size()) ++i;
    shown += text[i];
  }
  return shown;
}

// Room that a control's text has in its client area: width and height.
struct Room {
  int width, height;
  bool wraps;  // several lines, broken at words
};

// The room each kind of control leaves for its text; false for controls
// that show no fixed text of their own.
bool textRoom(HWND control, const TEXTMETRICA& tm, Room& room, bool& prefixes, bool typedFields) {
  RECT client;
  GetClientRect(control, &client);
  LONG style = GetWindowLongA(control, GWL_STYLE);
  std::string cls = className(control);
  prefixes = true;
  room = {int(client.right), int(client.bottom), false};
  if (cls == "Static") {
    LONG type = style & SS_TYPEMASK;
    if (type != SS_LEFT && type != SS_CENTER && type != SS_RIGHT && type != SS_SIMPLE &&
        type != SS_LEFTNOWORDWRAP)
      return false;
    prefixes = !(style & SS_NOPREFIX);
    room.wraps = (type == SS_LEFT || type == SS_CENTER || type == SS_RIGHT) &&
                 client.bottom >= 2 * tm.tmHeight;
    return true;
  }
  if (cls == "Button") {
    LONG type = style & BS_TYPEMASK;
    int edge = GetSystemMetrics(SM_CXEDGE);
    switch (type) {
      case BS_PUSHBUTTON:
      case BS_DEFPUSHBUTTON:
        // A push button's frame and focus rectangle take edges on both sides.
        room.width -= 4 * edge;
        room.height -= 2 * edge;
        return true;
      case BS_CHECKBOX:
      case BS_AUTOCHECKBOX:
      case BS_RADIOBUTTON:
      case BS_AUTORADIOBUTTON:
      case BS_3STATE:
      case BS_AUTO3STATE:
        // The box, and the gap after it that the system leaves.
        room.width -= GetSystemMetrics(SM_CXMENUCHECK) + tm.tmAveCharWidth / 2;
        return true;
      case BS_GROUPBOX:
        room.width -= 2 * tm.tmAveCharWidth;  // the frame's corner before the title
        return true;
      default:
        return false;
    }
  }
  if (cls == "Edit") {
    if (style & ES_MULTILINE) return false;  // scrolls
    // A field the user types in scrolls when it may; one that is only
    // shown, or may not scroll, must hold its text.
    if ((style & ES_AUTOHSCROLL) && !(style & ES_READONLY) && !typedFields) return false;
    DWORD margins = DWORD(SendMessageA(control, EM_GETMARGINS, 0, 0));
    room.width -= LOWORD(margins) + HIWORD(margins);
    // An edit control draws "&" as it is.
    prefixes = false;
    return true;
  }
  return false;
}

void checkText(HWND control, const std::string& where, std::vector<std::string>& problems,
               bool typedFields = false) {
  std::string text = windowText(control);
  if (text.empty()) return;
  HDC dc = GetDC(control);
  if (!dc) return;
  HFONT font = HFONT(SendMessageA(control, WM_GETFONT, 0, 0));
  // Falls back to the system font when the control has none set.
  HGDIOBJ old = SelectObject(dc, font ? HGDIOBJ(font) : GetStockObject(SYSTEM_FONT));
  TEXTMETRICA tm{};
  GetTextMetricsA(dc, &tm);
  Room room{};
  bool prefixes = true;
  if (textRoom(control, tm, room, prefixes, typedFields)) {
    std::string shown = shownText(text, prefixes);
    // With wrapping, the width is fixed and DrawText finds the height. Single-line text gets its
    // natural width. For example, a 100x16 room needing 120x16 is reported as too narrow.
    RECT need{0, 0, room.wraps ? room.width : 0, 0};
    DrawTextA(dc, shown.c_str(), int(shown.size()), &need,
              DT_CALCRECT | DT_NOPREFIX | (room.wraps ? DT_WORDBREAK : DT_SINGLELINE));
    if (need.right > room.width || need.bottom > room.height) {
      char buf[160];
      std::snprintf(buf, sizeof buf, ": text needs %ldx%ld px, has %dx%d", need.right, need.bottom,
                    room.width, room.height);
      problems.push_back(where + describe(control) + buf);
    }
  }
  SelectObject(dc, old);
  ReleaseDC(control, dc);
}

}  // namespace

std::vector<std::string> layoutProblems(HWND window) {
  std::vector<std::string> problems;
  std::string where = quoted(windowText(window)).append(": ");
  RECT client;
  GetClientRect(window, &client);
  std::vector<HWND> children;
  // Tests the child's own WS_VISIBLE style bit, not whether its parents are shown.
  for (HWND c = GetWindow(window, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
    if (GetWindowLongA(c, GWL_STYLE) & WS_VISIBLE) children.push_back(c);
  char buf[160];
  for (size_t i = 0; i < children.size(); ++i) {
    HWND c = children[i];
    RECT r = rectInParent(c, window);
    // The client rectangle starts at 0,0, so its right and bottom are its width and height.
    if (r.left < 0 || r.top < 0 || r.right > client.right || r.bottom > client.bottom) {
      std::snprintf(buf, sizeof buf, ": at %ld,%ld-%ld,%ld, outside the client area %ldx%ld",
                    r.left, r.top, r.right, r.bottom, client.right, client.bottom);
      problems.push_back(where + describe(c) + buf);
    }
    // Each pair is compared once, since j starts after i.
    for (size_t j = i + 1; j < children.size(); ++j) {
      if (isGroupBox(c) || isGroupBox(children[j]) || buddies(c, children[j])) continue;
      RECT other = rectInParent(children[j], window), both;
      if (IntersectRect(&both, &r, &other))
        problems.push_back(where + describe(c) + " overlaps " + describe(children[j]));
    }
    checkText(c, where, problems);
  }
  return problems;
}

std::vector<std::string> textProblems(HWND control) {
  std::vector<std::string> problems;
  std::string where = quoted(windowText(GetParent(control))).append(": ");
  // Typed fields are counted here, so an auto-scrolling field must hold its text too.
  checkText(control, where, problems, true);
  // With the caret after the last character, as typing leaves it, a field
  // too narrow for text and caret scrolls its first characters out of view.
  LONG style = GetWindowLongA(control, GWL_STYLE);
  if (className(control) == "Edit" && !(style & ES_MULTILINE)) {
    LRESULT length = SendMessageA(control, WM_GETTEXTLENGTH, 0, 0);
    // This moves the field's real selection, which the test leaves behind.
    SendMessageA(control, EM_SETSEL, WPARAM(length), length);
    SendMessageA(control, EM_SCROLLCARET, 0, 0);
    // For a single-line edit this is the index of the first visible character, so anything above
    // zero means the start has scrolled out.
    LRESULT first = SendMessageA(control, EM_GETFIRSTVISIBLELINE, 0, 0);
    if (first > 0) {
      char buf[96];
      std::snprintf(buf, sizeof buf, ": with the caret at the end, shown from character %d",
                    int(first));
      problems.push_back(where + describe(control) + buf);
    }
  }
  return problems;
}

// The screen's vertical logical DPI.
int displayDpi() {
  HDC dc = GetDC(nullptr);
  int dpi = GetDeviceCaps(dc, LOGPIXELSY);
  ReleaseDC(nullptr, dc);
  return dpi;
}

namespace {

// All of a field's text, however long (windowText reads 2047 characters).
std::string wholeText(HWND field) {
  // One more than the length, for the terminator, then cut to the count that was actually copied.
  std::string text(size_t(SendMessageA(field, WM_GETTEXTLENGTH, 0, 0)) + 1, '\0');
  text.resize(size_t(SendMessageA(field, WM_GETTEXT, text.size(), LPARAM(text.data()))));
  return text;
}

}  // namespace

HelpShown readHelpWindow(HWND box) {
  HelpShown shown;
  shown.isHelpWindow = box && box == win::helpWindow();
  shown.owner = GetWindow(box, GW_OWNER);
  shown.caption = windowText(box);
  shown.text = wholeText(GetDlgItem(box, IDC_SUITE_HELP_TEXT));
  shown.layout = layoutProblems(box);
  // The text's own lines are its CR LF pairs plus one. wrapped is true when the field shows a
  // different number of lines, meaning it broke lines of its own.
  size_t lines = 1;
  for (size_t at = shown.text.find("\r\n"); at != std::string::npos;
       at = shown.text.find("\r\n", at + 2))
    ++lines;
  size_t fieldLines = size_t(SendDlgItemMessageA(box, IDC_SUITE_HELP_TEXT, EM_GETLINECOUNT, 0, 0));
  shown.wrapped = fieldLines != lines;
  return shown;
}

void postF1(HWND focus) {
  // Makes sure the hook is installed, because only the hook turns F1 into the help message.
  win::installHelpKey();
  SetFocus(focus);
  UINT scan = MapVirtualKeyA(VK_F1, 0);
  // Posted rather than sent, so the key passes through the queue where the GetMessage hook sees
  // it. lParam carries a repeat count of 1 and the scan code in bits 16 to 23. The key-up also
  // sets bits 30 and 31.
  PostMessageA(focus, WM_KEYDOWN, VK_F1, LPARAM(1 | scan << 16));
  PostMessageA(focus, WM_KEYUP, VK_F1, LPARAM(1 | scan << 16 | 0xC0000000u));
}

HelpShown helpAfterF1(HWND focus, BoxAnswerer& answer) {
  // Shared with the step, which may outlive this call when no box comes.
  auto help = std::make_shared<HelpShown>();
  // The step reads the box, then closes it with Cancel. If no box comes, the result stays
  // default-made.
  answer.then([help](HWND box) {
    *help = readHelpWindow(box);
    pressButton(box, IDCANCEL);
    return true;
  });
  postF1(focus);
  // Pumps messages until the answerer has no step left.
  pumpUntil([&answer] { return answer.pending() == 0; });
  return *help;
}

namespace {

struct HelpSearch {
  DWORD pid;
  HWND found;
};

BOOL CALLBACK findHelp(HWND w, LPARAM lp) {
  auto* search = reinterpret_cast<HelpSearch*>(lp);
  DWORD owner = 0;
  GetWindowThreadProcessId(w, &owner);
  std::string caption = windowText(w);
  if (owner == search->pid && IsWindowVisible(w) && className(w) == "#32770" &&
      caption.size() > 5 && caption.compare(caption.size() - 5, 5, " Help") == 0) {
    search->found = w;
    // Returning FALSE ends the enumeration at the first match.
    return FALSE;
  }
  return TRUE;
}

}  // namespace

HelpShown helpOfProgram(DWORD pid, HWND target, DWORD timeoutMs) {
  HelpShown shown;
  UINT scan = MapVirtualKeyA(VK_F1, 0);
  PostMessageA(target, WM_KEYDOWN, VK_F1, LPARAM(1 | scan << 16));
  PostMessageA(target, WM_KEYUP, VK_F1, LPARAM(1 | scan << 16 | 0xC0000000u));
  HelpSearch search{pid, nullptr};
  DWORD start = GetTickCount();
  // The unsigned difference of tick counts stays correct across a wrap. The search is repeated
  // every 50 ms until the timeout.
  while (!search.found && GetTickCount() - start < timeoutMs) {
    EnumWindows(findHelp, LPARAM(&search));
    if (!search.found) Sleep(50);
  }
  // On timeout, the default-made result is returned.
  if (!search.found) return shown;
  shown.isHelpWindow = true;
  shown.owner = GetWindow(search.found, GW_OWNER);
  shown.caption = windowText(search.found);
  shown.text = wholeText(GetDlgItem(search.found, IDC_SUITE_HELP_TEXT));
  // The dialog's procedure answers IDCANCEL with EndDialog. Its layout and wrapping are not read
  // here.
  PostMessageA(search.found, WM_COMMAND, IDCANCEL, 0);
  waitGone(search.found);
  return shown;
}

int expectedDpi() {
  const char* dpi = std::getenv("ESEQ_EXPECT_DPI");
  // Zero when the variable is unset or is not a number.
  return dpi ? std::atoi(dpi) : 0;
}

}  // namespace wintest
