#include "mainwindow.h"

#include <windows.h>
#include <commctrl.h>

#include <cstring>

#include "cmdline.h"
#include "filecycle.h"
#include "helpwindow.h"
#include "image_files.h"
#include "resource.h"
#include "winshared.h"

namespace decodora {

namespace {

MainState* stateOf(HWND hwnd) {
  return reinterpret_cast<MainState*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
}

// ---- Commands ----

void onOpen(HWND hwnd) {
  MainState* s = stateOf(hwnd);
  if (!s) return;
  // A song inside a disk image, named on the command line: the Open dialog
  // shows host files only, so it converts at once.
  std::string image, name;
  if (files::Places::splitImagePath(s->fileName, image, name)) {
    const std::string path = s->fileName;
    s->fileName[0] = '\0';
    // The box's caption: DISK.IMG::SONG.FIL, without the image's folder.
    convertFile(path.c_str(), path.substr(image.find_last_of("\\/:") + 1).c_str(), hwnd);
    return;
  }
  OPENFILENAMEA& ofn = s->ofn;
  ofn = OPENFILENAMEA{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = hwnd;
  ofn.lpstrFilter = "E-SEQ Songs (*.FIL, *.ESQ)\0*.FIL;*.ESQ\0All Files (*.*)\0*.*\0";
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = s->fileName;
  ofn.nMaxFile = sizeof s->fileName;
  ofn.lpstrFileTitle = s->fileTitle;
  ofn.nMaxFileTitle = sizeof s->fileTitle;
  ofn.Flags = OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST;
  for (;;) {
    if (!GetOpenFileNameA(&ofn)) {
      // A name from the command line that is not a valid file name keeps
      // the dialog from opening at all; open it empty instead.
      if (CommDlgExtendedError() != FNERR_INVALIDFILENAME) return;
      s->fileName[0] = '\0';
      if (!GetOpenFileNameA(&ofn)) return;
    }
    // The *.FIL filter cannot leave out the disk's index, so it is refused
    // here and the dialog comes back.
    if (lstrcmpiA(s->fileTitle, kIndexFileName) != 0) break;
    MessageBoxA(hwnd, kIndexRefusal, s->fileTitle, MB_OK | MB_ICONEXCLAMATION);
  }
  convertFile(s->fileName, s->fileTitle, hwnd);
}

void onExit(HWND hwnd) { DestroyWindow(hwnd); }

// The program's own help window: no help viewer ships with today's
// systems. The help quit call at destroy stays, harmless without one.
void onHelpTopics(HWND hwnd) { win::showHelp(hwnd); }

void onAbout(HWND hwnd) {
  if (MainState* s = stateOf(hwnd))
    DialogBoxParamA(s->instance, MAKEINTRESOURCEA(IDD_ABOUT), hwnd, win::suiteAboutProc,
                    reinterpret_cast<LPARAM>(s->instance));
}

const win::CommandEntry kCommands[] = {
    {IDM_OPEN, onOpen},
    {IDM_EXIT, onExit},
    {IDM_HELPTOPICS, onHelpTopics},
    {IDM_ABOUT, onAbout},
};

// ---- Messages ----

bool onCreate(HWND hwnd, WPARAM, LPARAM lParam, LRESULT& result) {
  auto* s = static_cast<MainState*>(reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams);
  SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(s));
  result = -1;  // creation fails unless every part below is had

  INITCOMMONCONTROLSEX icc{sizeof icc, ICC_BAR_CLASSES};
  InitCommonControlsEx(&icc);
  s->menu = GetMenu(hwnd);
  s->statusBar = CreateStatusWindowA(WS_CHILD | WS_VISIBLE, "", hwnd, IDC_STATUSBAR);
  if (!s->statusBar) return true;

  const TBBUTTON buttons[] = {
      {0, 0, TBSTATE_ENABLED, BTNS_SEP, {}, 0, 0},
      {STD_FILEOPEN, IDM_OPEN, TBSTATE_ENABLED, BTNS_BUTTON, {}, 0, 0},
  };
  s->toolbar = CreateToolbarEx(hwnd, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | TBSTYLE_TOOLTIPS,
                               IDC_TOOLBAR, 15, HINST_COMMCTRL, IDB_STD_SMALL_COLOR, buttons,
                               int(std::size(buttons)), 0, 0, 0, 0, sizeof(TBBUTTON));
  if (!s->toolbar) return true;
  s->heap = GetProcessHeap();
  if (!s->heap) return true;

  // Made full against the current folder now: the Open dialog would take a
  // relative name against the folder it used last.
  std::string arg = win::absoluteArgument(commandLineArgument(s->commandLine, sizeof s->fileName));
  if (arg.size() + 1 > sizeof s->fileName) arg.clear();
  std::memcpy(s->fileName, arg.c_str(), arg.size() + 1);
  // The Open dialog comes up as soon as the message loop runs.
  PostMessageA(hwnd, WM_COMMAND, MAKEWPARAM(IDM_OPEN, 0), 0);
  result = 0;
  return true;
}

bool onMenuSelect(HWND hwnd, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  MainState* s = stateOf(hwnd);
  if (!s) return false;
  result = 0;
  const WORD flags = HIWORD(wParam);
  if (flags != 0xFFFF && (flags & MF_POPUP) && reinterpret_cast<HMENU>(lParam) == s->menu) {
    // A drop-down menu of the menu bar: IDS_FILE_MENU + its position. Done
    // here as the menu-help service does it, because implementations of
    // that service differ in how they number drop-down menus.
    char text[256];
    if (!LoadStringA(s->instance, IDS_FILE_MENU + LOWORD(wParam), text, sizeof text)) text[0] = 0;
    SendMessageA(s->statusBar, SB_SETTEXTA, 255 | SBT_NOBORDERS, reinterpret_cast<LPARAM>(text));
    SendMessageA(s->statusBar, SB_SIMPLE, TRUE, 0);
    return true;
  }
  // Commands (string id = command id) and the menu closing.
  UINT ids[2] = {0, 0};
  MenuHelp(WM_MENUSELECT, wParam, lParam, s->menu, s->instance, s->statusBar, ids);
  return true;
}

bool onSize(HWND hwnd, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  MainState* s = stateOf(hwnd);
  if (!s) return false;
  // Both bars place themselves from the parent's new size.
  SendMessageA(s->statusBar, WM_SIZE, wParam, lParam);
  SendMessageA(s->toolbar, WM_SIZE, wParam, lParam);
  result = 0;
  return true;
}

bool onNotify(HWND hwnd, WPARAM, LPARAM lParam, LRESULT& result) {
  MainState* s = stateOf(hwnd);
  auto* hdr = reinterpret_cast<NMHDR*>(lParam);
  if (!s || !hdr) return false;
  // The A and W forms share the layout of hinst and lpszText's slot.
  if (hdr->code == TTN_GETDISPINFOA) {
    auto* info = reinterpret_cast<NMTTDISPINFOA*>(lParam);
    info->hinst = s->instance;
    info->lpszText = MAKEINTRESOURCEA(hdr->idFrom + IDS_TOOLTIP_BASE);
  } else if (hdr->code == TTN_GETDISPINFOW) {
    auto* info = reinterpret_cast<NMTTDISPINFOW*>(lParam);
    info->hinst = s->instance;
    info->lpszText = MAKEINTRESOURCEW(hdr->idFrom + IDS_TOOLTIP_BASE);
  }
  result = 0;
  return true;
}

bool onCommand(HWND hwnd, WPARAM wParam, LPARAM, LRESULT& result) {
  win::dispatchCommand(kCommands, hwnd, LOWORD(wParam));  // other ids: ignored
  result = 0;
  return true;
}

bool onClose(HWND hwnd, WPARAM, LPARAM, LRESULT& result) {
  DestroyWindow(hwnd);
  result = 0;
  return true;
}

bool onDestroy(HWND hwnd, WPARAM, LPARAM, LRESULT& result) {
  if (MainState* s = stateOf(hwnd)) s->help(hwnd, kHelpFile, HELP_QUIT, 0);
  PostQuitMessage(0);
  result = 0;
  return true;
}

const win::MessageEntry kMessages[] = {
    {WM_CREATE, onCreate},   {WM_MENUSELECT, onMenuSelect}, {WM_SIZE, onSize},
    {WM_NOTIFY, onNotify},   {WM_COMMAND, onCommand},       {WM_CLOSE, onClose},
    {WM_DESTROY, onDestroy},
};

LRESULT CALLBACK wndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  if (win::dispatchMessage(kMessages, hwnd, message, wParam, lParam, result)) return result;
  return DefWindowProcA(hwnd, message, wParam, lParam);
}

}  // namespace

bool registerMainClass(HINSTANCE instance) {
  WNDCLASSEXA wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = wndProc;
  wc.hInstance = instance;
  wc.hIcon = LoadIconA(instance, MAKEINTRESOURCEA(IDI_DECODORA));
  wc.hCursor = LoadCursorA(nullptr, MAKEINTRESOURCEA(32512));  // IDC_ARROW
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  wc.lpszMenuName = MAKEINTRESOURCEA(IDM_MAINMENU);
  wc.lpszClassName = kClassName;
  return RegisterClassExA(&wc) != 0;
}

HWND createMainWindow(MainState& state) {
  return CreateWindowExA(
      0, kClassName, kCaption, WS_OVERLAPPEDWINDOW | WS_VISIBLE | WS_CLIPCHILDREN, CW_USEDEFAULT,
      CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, state.instance, &state);
}

}  // namespace decodora
