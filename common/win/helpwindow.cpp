#include "helpwindow.h"

#include <algorithm>

#include "helpids.h"

namespace win {

namespace {

HWND openHelp = nullptr;
HHOOK helpHook = nullptr;
HWND helpHost = nullptr;  // message-only: receives the F1 presses taken from the queue
constexpr UINT kShowHelpMessage = WM_USER + 1;

// How wide and how many lines the text is in the field's font.
struct TextSize {
  int width = 0, lines = 0, lineHeight = 0;
};

TextSize measure(HWND field, const std::string& text) {
  TextSize size;
  HDC dc = GetDC(field);
  if (!dc) return size;
  HGDIOBJ old = SelectObject(dc, HGDIOBJ(SendMessageA(field, WM_GETFONT, 0, 0)));
  TEXTMETRICA tm{};
  GetTextMetricsA(dc, &tm);
  size.lineHeight = tm.tmHeight;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find("\r\n", start);
    if (end == std::string::npos) end = text.size();
    SIZE line{};
    if (end > start) GetTextExtentPoint32A(dc, text.data() + start, int(end - start), &line);
    size.width = std::max(size.width, int(line.cx));
    ++size.lines;
    start = end + 2;
  }
  SelectObject(dc, old);
  ReleaseDC(field, dc);
  return size;
}

// The field fills the window but for a margin and the row of the Close button.
void layout(HWND dlg) {
  RECT client, button, margin{5, 5, 0, 0};
  GetClientRect(dlg, &client);
  MapDialogRect(dlg, &margin);
  HWND close = GetDlgItem(dlg, IDCANCEL);
  GetWindowRect(close, &button);
  int bw = button.right - button.left, bh = button.bottom - button.top;
  int m = margin.left;
  MoveWindow(GetDlgItem(dlg, IDC_SUITE_HELP_TEXT), m, m, client.right - 2 * m,
             std::max(0, int(client.bottom) - 3 * m - bh), TRUE);
  MoveWindow(close, client.right - m - bw, client.bottom - m - bh, bw, bh, TRUE);
  InvalidateRect(dlg, nullptr, TRUE);
}

// Wide enough for the longest line and tall enough for all lines, within
// most of the work area (beyond it the field wraps and scrolls), and never
// smaller than the template.
void sizeForText(HWND dlg, const std::string& text) {
  HWND field = GetDlgItem(dlg, IDC_SUITE_HELP_TEXT);
  TextSize t = measure(field, text);
  RECT fieldWindow, fieldClient, dlgWindow, dlgClient, button, margin{5, 5, 0, 0};
  GetWindowRect(field, &fieldWindow);
  GetClientRect(field, &fieldClient);
  GetWindowRect(dlg, &dlgWindow);
  GetClientRect(dlg, &dlgClient);
  GetWindowRect(GetDlgItem(dlg, IDCANCEL), &button);
  MapDialogRect(dlg, &margin);
  int m = margin.left;
  DWORD margins = DWORD(SendMessageA(field, EM_GETMARGINS, 0, 0));
  int frameW = (fieldWindow.right - fieldWindow.left) - fieldClient.right;
  int frameH = (fieldWindow.bottom - fieldWindow.top) - fieldClient.bottom;
  int scrollW = GetSystemMetrics(SM_CXVSCROLL);
  if (frameW < scrollW) frameW += scrollW;  // the bar is shown once the text is longer
  int fieldW = t.width + LOWORD(margins) + HIWORD(margins) + frameW + 4;
  int fieldH = t.lines * t.lineHeight + frameH + 4;
  int clientW = fieldW + 2 * m;
  int clientH = fieldH + 3 * m + (button.bottom - button.top);
  int extraW = (dlgWindow.right - dlgWindow.left) - dlgClient.right;
  int extraH = (dlgWindow.bottom - dlgWindow.top) - dlgClient.bottom;

  RECT work{};
  SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
  int workW = work.right - work.left, workH = work.bottom - work.top;
  int maxW = workW * 9 / 10;
  int w = std::clamp(clientW + extraW, int(dlgWindow.right - dlgWindow.left), maxW);
  int h = std::clamp(clientH + extraH, int(dlgWindow.bottom - dlgWindow.top), workH * 85 / 100);
  auto place = [&] {
    SetWindowPos(dlg, nullptr, work.left + (workW - w) / 2, work.top + (workH - h) / 2, w, h,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    layout(dlg);
  };
  place();
  // The field's own rules (its border, its margins) may leave a few
  // pixels less than reckoned: widen until no line breaks, within bounds.
  int step = std::max(4, t.lineHeight / 2);
  for (int tries = 0; tries < 16 && w < maxW; ++tries) {
    if (int(SendMessageA(field, EM_GETLINECOUNT, 0, 0)) <= t.lines) break;
    w = std::min(maxW, w + step);
    place();
  }
}

INT_PTR CALLBACK helpProc(HWND dlg, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG: {
      openHelp = dlg;
      char caption[128] = {};
      GetWindowTextA(dlg, caption, sizeof caption - 8);
      std::string title(caption);
      title += " Help";
      SetWindowTextA(dlg, title.c_str());
      std::string text = helpText(GetModuleHandleA(nullptr));
      HWND field = GetDlgItem(dlg, IDC_SUITE_HELP_TEXT);
      SetWindowTextA(field, text.c_str());
      sizeForText(dlg, text);
      // The focus in the field without the whole text selected, as the
      // dialog manager would select it.
      SetFocus(field);
      SendMessageA(field, EM_SETSEL, 0, 0);
      return FALSE;
    }
    case WM_SIZE:
      layout(dlg);
      return TRUE;
    case WM_CTLCOLORSTATIC:  // read-only fields ask this: white, like a page
      if (HWND(lParam) == GetDlgItem(dlg, IDC_SUITE_HELP_TEXT)) {
        SetBkColor(HDC(wParam), GetSysColor(COLOR_WINDOW));
        SetTextColor(HDC(wParam), GetSysColor(COLOR_WINDOWTEXT));
        return INT_PTR(GetSysColorBrush(COLOR_WINDOW));
      }
      return FALSE;
    case WM_COMMAND:
      if (LOWORD(wParam) == IDCANCEL || LOWORD(wParam) == IDOK) {
        EndDialog(dlg, LOWORD(wParam));
        return TRUE;
      }
      return FALSE;
    case WM_DESTROY:
      openHelp = nullptr;
      return FALSE;
    default:
      return FALSE;
  }
}

bool menuActive() {
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  return GetGUIThreadInfo(GetCurrentThreadId(), &info) && (info.flags & GUI_INMENUMODE);
}

// F1 (without Shift, Ctrl or Alt) becomes a message to the host window,
// which whatever loop took it from the queue dispatches as any other.
LRESULT CALLBACK getMessageHook(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HC_ACTION && wParam == PM_REMOVE && helpHost) {
    MSG* m = reinterpret_cast<MSG*>(lParam);
    if (m->message == WM_KEYDOWN && m->wParam == VK_F1 && GetKeyState(VK_SHIFT) >= 0 &&
        GetKeyState(VK_CONTROL) >= 0 && GetKeyState(VK_MENU) >= 0 && !menuActive()) {
      HWND owner = m->hwnd ? GetAncestor(m->hwnd, GA_ROOT) : GetActiveWindow();
      m->hwnd = helpHost;
      m->message = kShowHelpMessage;
      m->wParam = WPARAM(owner);
      m->lParam = 0;
    }
  }
  return CallNextHookEx(helpHook, code, wParam, lParam);
}

LRESULT CALLBACK hostProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kShowHelpMessage) {
    showHelp(HWND(wParam));
    return 0;
  }
  return DefWindowProcA(hwnd, message, wParam, lParam);
}

}  // namespace

std::string helpText(HINSTANCE instance) {
  std::string text;
  HRSRC found =
      FindResourceA(instance, MAKEINTRESOURCEA(IDR_SUITE_HELP_TEXT), MAKEINTRESOURCEA(10));
  if (!found) return text;  // 10: RT_RCDATA
  HGLOBAL loaded = LoadResource(instance, found);
  const char* bytes = loaded ? static_cast<const char*>(LockResource(loaded)) : nullptr;
  if (!bytes) return text;
  DWORD size = SizeofResource(instance, found);
  text.reserve(size + size / 16);
  for (DWORD i = 0; i < size && bytes[i]; ++i) {
    if (bytes[i] == '\r') continue;  // the file's own line ends, if any
    if (bytes[i] == '\n') text += '\r';
    text += bytes[i];
  }
  return text;
}

void showHelp(HWND owner) {
  if (openHelp) {
    SetForegroundWindow(openHelp);
    return;
  }
  DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDD_SUITE_HELP), owner, helpProc, 0);
}

HWND helpWindow() { return openHelp; }

bool installHelpKey() {
  if (helpHook) return true;
  WNDCLASSA wc{};
  wc.lpfnWndProc = hostProc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = "SuiteHelpHost";
  WNDCLASSA existing;
  if (!GetClassInfoA(wc.hInstance, wc.lpszClassName, &existing) && !RegisterClassA(&wc))
    return false;
  helpHost = CreateWindowExA(0, wc.lpszClassName, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                             wc.hInstance, nullptr);
  if (!helpHost) return false;
  helpHook = SetWindowsHookExA(WH_GETMESSAGE, getMessageHook, nullptr, GetCurrentThreadId());
  return helpHook != nullptr;
}

HFONT uiFont() {
  static HFONT font = [] {
    NONCLIENTMETRICSA metrics{};
    metrics.cbSize = sizeof metrics;
    HFONT made = nullptr;
    if (SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0))
      made = CreateFontIndirectA(&metrics.lfMessageFont);
    return made ? made : HFONT(GetStockObject(DEFAULT_GUI_FONT));
  }();
  return font;
}

}  // namespace win
