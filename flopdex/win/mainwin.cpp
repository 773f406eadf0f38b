#include "mainwin.h"

#include <commctrl.h>
#include <shlobj.h>
#include <windowsx.h>

#include <algorithm>
#include <string>

#include "filecmds.h"
#include "helpwindow.h"
#include "indexcmds.h"
#include "indexops.h"
#include "listview.h"
#include "menus.h"
#include "resource.h"
#include "songprops.h"
#include "winhost.h"
#include "winshared.h"

namespace flopdex {

namespace {

void beep() { MessageBeep(MB_OK); }

// ---- Commands ----

void openCommand(HWND main) {
  FlopdexState* s = stateOf(main);
  if (!s) return;
  char chosen[MAX_PATH] = {};
  BROWSEINFOA bi{};
  bi.hwndOwner = main;
  bi.pidlRoot = nullptr;
  bi.pszDisplayName = chosen;
  bi.lpszTitle = kBrowsePrompt;
  bi.ulFlags = BIF_RETURNONLYFSDIRS;
  PIDLIST_ABSOLUTE item = SHBrowseForFolderA(&bi);
  if (!item) return;
  BOOL gotPath = SHGetPathFromIDListA(item, chosen);
  CoTaskMemFree(item);
  if (!gotPath) return;
  openFolder(main, chosen);
}

const win::CommandEntry kCommands[] = {
    {IDM_CREATEINDEX, createIndex},
    {IDM_DISKTITLE, editDiskTitle},
    {IDM_REBUILDINDEX, rebuildIndex},
    {IDM_DELETEINDEX, deleteIndex},
    {IDM_SONGPROPERTIES, editSongProperties},
    {IDM_PLAYSONG, playSong},
    {IDM_REMOVESONGS, removeSongsFromIndex},
    {IDM_RENAMESONG, startRename},
    {IDM_ADDSONGS, addSongsToIndex},
    {IDM_DELETEFILES, deleteFiles},
    {IDM_RENAMEFILE, startRename},
    {IDM_SETFILETIME, setFileTimes},
    {IDM_OPEN, openCommand},
    {IDM_HELP, win::showHelp},
};

// Enter and double click: the focused row, when it is the first selected.
void openRow(FlopdexState& s) {
  int focused = int(SendMessageA(s.list, LVM_GETNEXTITEM, WPARAM(-1), MAKELPARAM(LVNI_FOCUSED, 0)));
  if (focused < 0 || nextSelectedRow(s.rows, -1) != focused) return beep();
  RowKind kind = s.rows[size_t(focused)].kind;
  if (kind == IndexPresent) return editDiskTitle(s.main);
  if (kind == SongPresent) return editSongProperties(s.main);
  beep();
}

// With no row selected the menu holds Help alone.
void contextMenu(FlopdexState& s) {
  std::vector<RowKind> kinds = selectedKinds(s.rows);
  HMENU menu = CreatePopupMenu();
  if (!menu) return;
  for (const MenuCommand& item : contextMenuItems(kinds))
    AppendMenuA(menu, item.text ? MF_STRING : MF_SEPARATOR, item.id, item.text);
  DWORD pos = GetMessagePos();
  TrackPopupMenu(menu, TPM_LEFTALIGN | TPM_RIGHTBUTTON, GET_X_LPARAM(pos), GET_Y_LPARAM(pos), 0,
                 s.main, nullptr);
  DestroyMenu(menu);
}

bool onListNotify(FlopdexState& s, NMHDR* nh, LRESULT& result) {
  HWND main = s.main;
  result = 0;
  switch (int(nh->code)) {
    case int(LVN_GETDISPINFOA):
      answerDisplayInfo(s, reinterpret_cast<NMLVDISPINFOA*>(nh));
      return true;
    case int(LVN_ITEMCHANGED):
      // Only mirrored into the rows, which the commands read; the
      // notification itself goes on unhandled.
      selectionChanged(s, reinterpret_cast<NMLISTVIEW*>(nh));
      return false;
    case int(LVN_BEGINLABELEDITA):
      result = beginLabelEdit(main, reinterpret_cast<NMLVDISPINFOA*>(nh)) ? FALSE : TRUE;
      return true;
    case int(LVN_ENDLABELEDITA):
      result = renameRow(main, reinterpret_cast<NMLVDISPINFOA*>(nh)) ? TRUE : FALSE;
      return true;
    case int(LVN_KEYDOWN):
      switch (reinterpret_cast<NMLVKEYDOWN*>(nh)->wVKey) {
        case VK_RETURN:
          openRow(s);
          return true;
        case VK_F5:
          refreshList(s);
          return true;
        case VK_ESCAPE:
          return dragCancel(main);
        default:
          return false;
      }
    case int(LVN_BEGINDRAG):
      dragStart(main, reinterpret_cast<NMLISTVIEW*>(nh)->iItem);
      return true;
    case int(NM_DBLCLK):
      openRow(s);
      return true;
    case int(NM_RCLICK):
      contextMenu(s);
      return true;
    default:
      return false;
  }
}

// ---- Messages ----

bool createChildren(FlopdexState& s) {
  HWND main = s.main;
  INITCOMMONCONTROLSEX icc{sizeof icc, ICC_BAR_CLASSES | ICC_LISTVIEW_CLASSES};
  InitCommonControlsEx(&icc);

  s.statusBar = CreateWindowExA(0, STATUSCLASSNAMEA, "",
                                WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | SBARS_SIZEGRIP, 0, 0, 0,
                                0, main, HMENU(IDW_STATUSBAR), s.instance, nullptr);
  TBBUTTON buttons[2] = {};
  buttons[0].fsStyle = TBSTYLE_SEP;
  buttons[1].iBitmap = STD_FILEOPEN;
  buttons[1].idCommand = IDM_OPEN;
  buttons[1].fsState = TBSTATE_ENABLED;
  buttons[1].fsStyle = TBSTYLE_BUTTON;
  s.toolbar = CreateToolbarEx(main, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | TBSTYLE_TOOLTIPS,
                              IDW_TOOLBAR, 15, HINST_COMMCTRL, IDB_STD_SMALL_COLOR, buttons, 2, 0,
                              0, 0, 0, sizeof(TBBUTTON));
  s.titleBar = CreateWindowExA(WS_EX_CLIENTEDGE, "STATIC", "",
                               WS_CHILD | WS_VISIBLE | SS_SIMPLE | SS_NOPREFIX, 0, 0, 0, 0, main,
                               HMENU(IDW_TITLEBAR), s.instance, nullptr);
  if (s.titleBar) SendMessageA(s.titleBar, WM_SETFONT, WPARAM(win::uiFont()), 0);
  if (!s.statusBar || !s.toolbar || !s.titleBar || !createListView(s)) return false;
  s.heap = GetProcessHeap();
  return s.heap != nullptr;
}

bool onCreate(HWND hwnd, WPARAM, LPARAM lParam, LRESULT& result) {
  auto* s = static_cast<FlopdexState*>(reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams);
  attachState(hwnd, *s);
  if (!createChildren(*s)) {
    result = -1;
    return true;
  }
  // The folder choice comes up as soon as the message loop runs.
  PostMessageA(hwnd, WM_COMMAND, IDM_OPEN, 0);
  result = 0;
  return true;
}

bool onDestroy(HWND hwnd, WPARAM, LPARAM, LRESULT& result) {
  if (FlopdexState* s = stateOf(hwnd)) {
    s->drag.dragging = false;
    s->statusBar = s->toolbar = s->titleBar = s->list = nullptr;
  }
  PostQuitMessage(0);
  result = 0;
  return true;
}

bool onSetFocus(HWND hwnd, WPARAM, LPARAM, LRESULT& result) {
  FlopdexState* s = stateOf(hwnd);
  if (!s) return false;
  SetFocus(s->list);
  result = 0;
  return true;
}

int heightOf(HWND w) {
  RECT r{};
  GetWindowRect(w, &r);
  return r.bottom - r.top;
}

// The title line holds one line of its font inside its sunken edge; at 96
// DPI that is the classic 18 pixels.
int titleBarHeight(HWND titleBar) {
  int text = 0;
  if (HDC dc = GetDC(titleBar)) {
    HGDIOBJ old = SelectObject(dc, HGDIOBJ(SendMessageA(titleBar, WM_GETFONT, 0, 0)));
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    text = tm.tmHeight;
    SelectObject(dc, old);
    ReleaseDC(titleBar, dc);
  }
  return std::max(18, text + 2 * GetSystemMetrics(SM_CYEDGE) + 1);
}

// Toolbar, title line 2 pixels below it, the list 3 below that down to
// the status bar; the bars' heights are measured, as they grow with the
// display's DPI and font.
bool onSize(HWND hwnd, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  FlopdexState* s = stateOf(hwnd);
  if (!s) return false;
  int w = LOWORD(lParam), h = HIWORD(lParam);
  SendMessageA(s->toolbar, TB_AUTOSIZE, 0, 0);
  SendMessageA(s->statusBar, WM_SIZE, wParam, lParam);
  layOutStatusBar(*s, w);
  int titleTop = heightOf(s->toolbar) + 2, titleHeight = titleBarHeight(s->titleBar);
  int listTop = titleTop + titleHeight + 3;
  MoveWindow(s->titleBar, 0, titleTop, w, titleHeight, TRUE);
  MoveWindow(s->list, 0, listTop, w, std::max(0, h - heightOf(s->statusBar) - listTop), TRUE);
  result = 0;
  return true;
}

bool onCancelMode(HWND hwnd, WPARAM, LPARAM, LRESULT& result) {
  result = 0;
  return dragCancel(hwnd);
}

bool onNotify(HWND hwnd, WPARAM, LPARAM lParam, LRESULT& result) {
  FlopdexState* s = stateOf(hwnd);
  if (!s) return false;
  NMHDR* nh = reinterpret_cast<NMHDR*>(lParam);
  if (nh->code == TTN_NEEDTEXTA) {
    auto* tip = reinterpret_cast<NMTTDISPINFOA*>(lParam);
    tip->hinst = s->instance;
    tip->lpszText = MAKEINTRESOURCEA(tip->hdr.idFrom);
    result = 0;
    return true;
  }
  if (nh->hwndFrom != s->list || !s->list) return false;
  return onListNotify(*s, nh, result);
}

bool onMenuSelect(HWND hwnd, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  FlopdexState* s = stateOf(hwnd);
  if (!s) return false;
  UINT ids[2] = {0, 0};
  MenuHelp(WM_MENUSELECT, wParam, lParam, nullptr, s->instance, s->statusBar, ids);
  result = 0;
  return true;
}

bool onCommand(HWND hwnd, WPARAM wParam, LPARAM, LRESULT& result) {
  result = 0;
  return win::dispatchCommand(kCommands, hwnd, LOWORD(wParam));
}

bool onLButtonUp(HWND hwnd, WPARAM, LPARAM lParam, LRESULT& result) {
  result = 0;
  return dragDrop(hwnd, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
}

bool onMouseMove(HWND hwnd, WPARAM, LPARAM lParam, LRESULT& result) {
  dragMoveTo(hwnd, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
  result = 0;
  return true;
}

bool onRButtonUp(HWND hwnd, WPARAM, LPARAM, LRESULT& result) {
  result = 0;
  return dragCancel(hwnd);
}

const win::MessageEntry kMessages[] = {
    {WM_CREATE, onCreate},         {WM_DESTROY, onDestroy},
    {WM_SETFOCUS, onSetFocus},     {WM_SIZE, onSize},
    {WM_CANCELMODE, onCancelMode}, {WM_NOTIFY, onNotify},
    {WM_MENUSELECT, onMenuSelect}, {WM_COMMAND, onCommand},
    {WM_LBUTTONUP, onLButtonUp},   {WM_MOUSEMOVE, onMouseMove},
    {WM_RBUTTONUP, onRButtonUp},
};

LRESULT CALLBACK mainWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  if (win::dispatchMessage(kMessages, hwnd, message, wParam, lParam, result)) return result;
  return DefWindowProcA(hwnd, message, wParam, lParam);
}

}  // namespace

bool mayStart() {
  while (FindWindowA(kMainClass, nullptr)) {
    int answer = MessageBoxA(nullptr, kAlreadyRunningText, kAppCaption, MB_ABORTRETRYIGNORE);
    if (answer == IDABORT) return false;
    if (answer == IDIGNORE) return true;
  }
  return true;
}

bool registerMainClass(HINSTANCE instance) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = mainWindowProc;
  wc.hInstance = instance;
  wc.hIcon = LoadIconA(instance, MAKEINTRESOURCEA(IDI_FLOPDEX));
  wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  wc.hbrBackground = HBRUSH(COLOR_BTNFACE + 1);
  wc.lpszClassName = kMainClass;
  WNDCLASSA existing;
  if (GetClassInfoA(instance, kMainClass, &existing)) return true;
  return RegisterClassA(&wc) != 0;
}

HWND createMainWindow(FlopdexState& state) {
  return CreateWindowExA(
      0, kMainClass, kMainTitle, WS_OVERLAPPEDWINDOW | WS_VISIBLE | WS_CLIPCHILDREN, CW_USEDEFAULT,
      CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, state.instance, &state);
}

bool openFolder(HWND main, const char* path) {
  FlopdexState* s = stateOf(main);
  if (!s) return false;
  // The place is only named here; every command finds its files through it.
  files::FileInfo info;
  files::Error error = 0;
  if (!s->files.info(s->files.ctx, path, info, error)) {
    s->host.reportError(s->host.ctx, {error, path});
    return false;
  }
  if (info.kind != files::Kind::Folder) {
    s->host.reportError(
        s->host.ctx,
        {info.kind == files::Kind::Missing ? files::kNotFound : files::kNotRegular, path});
    return false;
  }
  s->folder = path;
  s->host.folder = hostFolder(s->folder);
  std::string title(kTitlePrefix);
  title.append(path);
  SetWindowTextA(main, title.c_str());
  refreshList(*s);
  return true;
}

int runFlopdex(HINSTANCE instance) {
  if (!mayStart()) return kExitAborted;
  // The folder browser needs COM on this thread.
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  FlopdexState state(instance);
  if (!registerMainClass(instance) || !createMainWindow(state)) {
    CoUninitialize();
    return 0;
  }
  int code = win::runMessageLoop();
  CoUninitialize();
  return code;
}

}  // namespace flopdex
