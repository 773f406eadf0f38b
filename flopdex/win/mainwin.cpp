// The main window of Flopdex: start-up, children and layout, the folder
// choice, the command table, list notifications, keys and the context menu.
#include "mainwin.h"

#include <shlobj.h>
#include <windowsx.h>

#include <string>

#include "filecmds.h"
#include "indexops.h"
#include "menus.h"
#include "resource.h"
#include "winshared.h"

namespace flopdex {

namespace {

struct ColumnSpec {
  const char* header;
  int format;
  int width;
};

constexpr ColumnSpec kColumns[kColumnCount] = {
    {"Name", LVCFMT_LEFT, 110},  {"Title", LVCFMT_LEFT, 200},
    {"Type", LVCFMT_CENTER, 60}, {"Duration", LVCFMT_RIGHT, 60},
    {"Size", LVCFMT_RIGHT, 50},  {"Last Modified", LVCFMT_LEFT, 100},
};

void beep() { MessageBeep(MB_OK); }

// ---- Commands ----

void openCommand(HWND main) {
  AppState& a = app();
  BROWSEINFOA bi{};
  bi.hwndOwner = main;
  bi.pidlRoot = nullptr;
  bi.pszDisplayName = a.folder;
  bi.lpszTitle = kBrowsePrompt;
  bi.ulFlags = BIF_RETURNONLYFSDIRS;
  PIDLIST_ABSOLUTE item = SHBrowseForFolderA(&bi);
  if (!item) return;
  BOOL gotPath = SHGetPathFromIDListA(item, a.folder);
  CoTaskMemFree(item);
  if (!gotPath) return;
  openFolder(a.folder);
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
};

// Enter and double click: the focused row, when it is the first selected.
void openRow(HWND main) {
  int focused =
      int(SendMessageA(app().list, LVM_GETNEXTITEM, WPARAM(-1), MAKELPARAM(LVNI_FOCUSED, 0)));
  if (focused < 0 || nextSelectedRow(-1) != focused) return beep();
  RowInfo row;
  if (!getRow(focused, row)) return beep();
  if (row.kind == IndexPresent) return editDiskTitle(main);
  if (row.kind == SongPresent) return editSongProperties(main);
  beep();
}

void contextMenu(HWND main) {
  std::vector<RowInfo> rows = selectedRows();
  if (rows.empty()) return;
  std::vector<RowKind> kinds;
  for (const RowInfo& r : rows) kinds.push_back(r.kind);
  uint32_t mask = menuMask(kinds);
  HMENU menu = CreatePopupMenu();
  if (!menu) return;
  for (size_t bit = 0; bit < kMenuCommandCount; ++bit)
    if (mask & (1u << bit))
      AppendMenuA(menu, MF_STRING, kMenuCommands[bit].id, kMenuCommands[bit].text);
  DWORD pos = GetMessagePos();
  TrackPopupMenu(menu, TPM_LEFTALIGN | TPM_RIGHTBUTTON, GET_X_LPARAM(pos), GET_Y_LPARAM(pos), 0,
                 main, nullptr);
  DestroyMenu(menu);
}

bool onListNotify(HWND main, NMHDR* nh, LRESULT& result) {
  result = 0;
  switch (int(nh->code)) {
    case int(LVN_GETDISPINFOA):
      answerDisplayInfo(reinterpret_cast<NMLVDISPINFOA*>(nh));
      return true;
    case int(LVN_BEGINLABELEDITA):
      result = beginLabelEdit(main, reinterpret_cast<NMLVDISPINFOA*>(nh)) ? FALSE : TRUE;
      return true;
    case int(LVN_ENDLABELEDITA):
      result = renameRow(main, reinterpret_cast<NMLVDISPINFOA*>(nh)) ? TRUE : FALSE;
      return true;
    case int(LVN_KEYDOWN):
      switch (reinterpret_cast<NMLVKEYDOWN*>(nh)->wVKey) {
        case VK_RETURN:
          openRow(main);
          return true;
        case VK_F5:
          refreshList();
          return true;
        case VK_ESCAPE:
          return dragCancel();
        default:
          return false;
      }
    case int(LVN_BEGINDRAG):
      dragStart(main, reinterpret_cast<NMLISTVIEW*>(nh)->iItem);
      return true;
    case int(NM_DBLCLK):
      openRow(main);
      return true;
    case int(NM_RCLICK):
      contextMenu(main);
      return true;
    default:
      return false;
  }
}

// ---- Messages ----

bool createChildren(HWND main) {
  AppState& a = app();
  a.main = main;
  INITCOMMONCONTROLSEX icc{sizeof icc, ICC_BAR_CLASSES | ICC_LISTVIEW_CLASSES};
  InitCommonControlsEx(&icc);

  a.statusBar = CreateWindowExA(0, STATUSCLASSNAMEA, "",
                                WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | SBARS_SIZEGRIP, 0, 0, 0,
                                0, main, HMENU(IDW_STATUSBAR), a.instance, nullptr);
  TBBUTTON buttons[2] = {};
  buttons[0].fsStyle = TBSTYLE_SEP;
  buttons[1].iBitmap = STD_FILEOPEN;
  buttons[1].idCommand = IDM_OPEN;
  buttons[1].fsState = TBSTATE_ENABLED;
  buttons[1].fsStyle = TBSTYLE_BUTTON;
  a.toolbar = CreateToolbarEx(main, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | TBSTYLE_TOOLTIPS,
                              IDW_TOOLBAR, 15, HINST_COMMCTRL, IDB_STD_SMALL_COLOR, buttons, 2, 0,
                              0, 0, 0, sizeof(TBBUTTON));
  a.titleBar = CreateWindowExA(WS_EX_CLIENTEDGE, "STATIC", "",
                               WS_CHILD | WS_VISIBLE | SS_SIMPLE | SS_NOPREFIX, 0, 0, 0, 0, main,
                               HMENU(IDW_TITLEBAR), a.instance, nullptr);
  if (a.titleBar) SendMessageA(a.titleBar, WM_SETFONT, WPARAM(GetStockObject(ANSI_VAR_FONT)), 0);
  a.list = CreateWindowExA(
      WS_EX_CLIENTEDGE, WC_LISTVIEWA, "",
      WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | LVS_REPORT | LVS_EDITLABELS | LVS_NOSORTHEADER, 0,
      0, 0, 0, main, HMENU(IDW_LIST), a.instance, nullptr);
  if (!a.statusBar || !a.toolbar || !a.titleBar || !a.list) return false;

  HIMAGELIST images = ImageList_LoadImageA(a.instance, MAKEINTRESOURCEA(IDB_ROWIMAGES), 16, 0,
                                           CLR_NONE, IMAGE_BITMAP, LR_LOADTRANSPARENT);
  if (!images) return false;
  SendMessageA(a.list, LVM_SETIMAGELIST, LVSIL_SMALL, LPARAM(images));
  for (int c = 0; c < int(kColumnCount); ++c) {
    LVCOLUMNA col{};
    col.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
    col.fmt = kColumns[c].format;
    col.cx = kColumns[c].width;
    col.pszText = const_cast<char*>(kColumns[c].header);
    col.iSubItem = c;
    if (SendMessageA(a.list, LVM_INSERTCOLUMNA, WPARAM(c), LPARAM(&col)) < 0) return false;
  }
  a.heap = GetProcessHeap();
  return a.heap != nullptr;
}

bool onCreate(HWND hwnd, WPARAM, LPARAM, LRESULT& result) {
  if (!createChildren(hwnd)) {
    result = -1;
    return true;
  }
  // The folder choice comes up as soon as the message loop runs.
  PostMessageA(hwnd, WM_COMMAND, IDM_OPEN, 0);
  result = 0;
  return true;
}

bool onDestroy(HWND, WPARAM, LPARAM, LRESULT& result) {
  AppState& a = app();
  a.drag.dragging = false;
  a.main = a.statusBar = a.toolbar = a.titleBar = a.list = nullptr;
  PostQuitMessage(0);
  result = 0;
  return true;
}

bool onSetFocus(HWND, WPARAM, LPARAM, LRESULT& result) {
  SetFocus(app().list);
  result = 0;
  return true;
}

bool onSize(HWND, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  AppState& a = app();
  int w = LOWORD(lParam), h = HIWORD(lParam);
  SendMessageA(a.toolbar, TB_AUTOSIZE, 0, 0);
  SendMessageA(a.statusBar, WM_SIZE, wParam, lParam);
  MoveWindow(a.titleBar, 0, 28, w, 18, TRUE);
  MoveWindow(a.list, 0, 49, w, h - 68, TRUE);
  result = 0;
  return true;
}

bool onCancelMode(HWND, WPARAM, LPARAM, LRESULT& result) {
  result = 0;
  return dragCancel();
}

bool onNotify(HWND hwnd, WPARAM, LPARAM lParam, LRESULT& result) {
  NMHDR* nh = reinterpret_cast<NMHDR*>(lParam);
  if (nh->code == TTN_NEEDTEXTA) {
    auto* tip = reinterpret_cast<NMTTDISPINFOA*>(lParam);
    tip->hinst = app().instance;
    tip->lpszText = MAKEINTRESOURCEA(tip->hdr.idFrom);
    result = 0;
    return true;
  }
  if (nh->hwndFrom != app().list || !app().list) return false;
  return onListNotify(hwnd, nh, result);
}

bool onMenuSelect(HWND, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  UINT ids[2] = {0, 0};
  MenuHelp(WM_MENUSELECT, wParam, lParam, nullptr, app().instance, app().statusBar, ids);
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

bool onRButtonUp(HWND, WPARAM, LPARAM, LRESULT& result) {
  result = 0;
  return dragCancel();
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

HWND createMainWindow(HINSTANCE instance) {
  app().instance = instance;
  return CreateWindowExA(
      0, kMainClass, kMainTitle, WS_OVERLAPPEDWINDOW | WS_VISIBLE | WS_CLIPCHILDREN, CW_USEDEFAULT,
      CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, instance, nullptr);
}

bool openFolder(const char* path) {
  AppState& a = app();
  if (!SetCurrentDirectoryA(path)) return reportLastError(a.main);
  std::string title(kTitlePrefix);
  title.append(path);
  SetWindowTextA(a.main, title.c_str());
  refreshList();
  return true;
}

int runFlopdex(HINSTANCE instance) {
  if (!mayStart()) return kExitAborted;
  // The folder browser needs COM on this thread.
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  if (!registerMainClass(instance) || !createMainWindow(instance)) {
    CoUninitialize();
    return 0;
  }
  MSG msg;
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  CoUninitialize();
  return int(msg.wParam);
}

}  // namespace flopdex
