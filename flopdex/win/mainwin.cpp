#include "mainwin.h"

#include <commctrl.h>
#include <shlobj.h>
#include <windowsx.h>

#include <algorithm>
#include <string>

#include "diskcmds.h"
#include "filecmds.h"
#include "helpwindow.h"
#include "imagecmds.h"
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

// The folder browser's start, the folder open now.
struct Browse {
  char start[MAX_PATH] = {};
  const files::FileOps* files = nullptr;
};

std::string selectedFolderName(HWND dlg) {
  HWND tree = FindWindowExA(dlg, nullptr, WC_TREEVIEWA, nullptr);
  char name[MAX_PATH] = {};
  TVITEMA item{};
  item.mask = TVIF_TEXT;
  item.hItem = HTREEITEM(SendMessageA(tree, TVM_GETNEXTITEM, TVGN_CARET, 0));
  item.pszText = name;
  item.cchTextMax = sizeof name;
  if (!tree || !item.hItem || !SendMessageA(tree, TVM_GETITEMA, 0, LPARAM(&item))) return {};
  return name;
}

// OK with a path typed in the browser's Folder field: a folder (absolute,
// or relative to the folder open now) is selected and taken; anything else
// is named in a box and the browser stays. Wine's browser takes only the
// selected item, whatever the field says, and Windows' accepts a path that
// is no item of the tree only through a callback: so both go this way.
LRESULT CALLBACK browseDialogProc(HWND dlg, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                  DWORD_PTR data) {
  if (message == WM_NCDESTROY) RemoveWindowSubclass(dlg, browseDialogProc, id);
  if (message != WM_COMMAND || LOWORD(wParam) != IDOK)
    return DefSubclassProc(dlg, message, wParam, lParam);
  char typed[MAX_PATH] = {}, full[MAX_PATH] = {};
  HWND field = FindWindowExA(dlg, nullptr, WC_EDITA, nullptr);
  if (field) GetWindowTextA(field, typed, sizeof typed);
  if (typed[0] && typed != selectedFolderName(dlg)) {
    const Browse& b = *reinterpret_cast<const Browse*>(data);
    files::FileInfo info;
    files::Error error = 0;
    // Relative to the open folder, not to the process's current one.
    const char* start = b.start;
    const bool relative = typed[0] != '\\' && typed[0] != '/' && typed[1] != ':';
    std::string path = relative && start[0] ? std::string(start) + "\\" + typed : typed;
    DWORD n = GetFullPathNameA(path.c_str(), sizeof full, full, nullptr);
    if (n == 0 || n >= sizeof full || !b.files->info(b.files->ctx, full, info, error) ||
        info.kind != files::Kind::Folder) {
      std::string text = fileErrorText(typed, kNotAFolderText);
      MessageBoxA(dlg, text.c_str(), kAppCaption, MB_ICONERROR | MB_OK);
      if (field) SetFocus(field);
      return 0;
    }
    SendMessageA(dlg, BFFM_SETSELECTIONA, TRUE, LPARAM(full));
  }
  return DefSubclassProc(dlg, message, wParam, lParam);
}

// Opens at the folder open now, with OK watched for a typed path.
int CALLBACK browseCallback(HWND dlg, UINT message, LPARAM, LPARAM data) {
  const Browse& b = *reinterpret_cast<const Browse*>(data);
  if (message != BFFM_INITIALIZED) return 0;
  if (b.start[0]) SendMessageA(dlg, BFFM_SETSELECTIONA, TRUE, LPARAM(b.start));
  SetWindowSubclass(dlg, browseDialogProc, 0, reinterpret_cast<DWORD_PTR>(&b));
  return 0;
}

void openCommand(HWND main) {
  if (FlopdexState* s = stateOf(main)) {
    const std::string chosen = chooseFolder(*s, kBrowsePrompt);
    if (!chosen.empty()) openFolder(main, chosen.c_str());
  }
}

void refreshCommand(HWND main) {
  if (FlopdexState* s = stateOf(main)) refreshList(*s);  // an image read again too
}

void exitCommand(HWND main) { DestroyWindow(main); }

void aboutCommand(HWND main) {
  if (FlopdexState* s = stateOf(main))
    DialogBoxParamA(s->instance, MAKEINTRESOURCEA(IDD_ABOUT), main, win::suiteAboutProc,
                    reinterpret_cast<LPARAM>(s->instance));
}

const win::CommandEntry kCommands[] = {
    {IDM_CREATEINDEX, createIndex},
    {IDM_DISKTITLE, editDiskTitle},
    {IDM_REBUILDINDEX, rebuildIndex},
    {IDM_DELETEINDEX, deleteIndex},
    {IDM_SONGPROPERTIES, editSongProperties},
    {IDM_PLAYSONG, playSong},
    {IDM_STOPSONG, [](HWND main) { stopSong(main); }},
    {IDM_REMOVESONGS, removeSongsFromIndex},
    {IDM_RENAMESONG, startRename},
    {IDM_ADDSONGS, addSongsToIndex},
    {IDM_DELETEFILES, deleteFiles},
    {IDM_RENAMEFILE, startRename},
    {IDM_SETFILETIME, setFileTimes},
    {IDM_OPEN, openCommand},
    {IDM_OPENIMAGE, openImageCommand},
    {IDM_NEWIMAGE, newImageCommand},
    {IDM_HELP, win::showHelp},
    {IDM_REFRESH, refreshCommand},
    {IDM_EXIT, exitCommand},
    {IDM_ABOUT, aboutCommand},
    {IDM_CHECKDISK, checkDisk},
    {IDM_SAVEMIDI, saveSongsAsMidi},
};

// Delete and F2: the command the selection allows, as its menus offer it.
void keyOnSelection(FlopdexState& s, ListKey key) {
  uint16_t id = keyCommand(key, menuMask(selectedKinds(s.rows)));
  if (!id) return beep();
  if (!freshPlace(s)) return;
  win::dispatchCommand(kCommands, s.main, id);
}

// Ctrl and a letter: the menu bar's command of that key.
bool controlKey(HWND main, uint16_t id) {
  if (GetKeyState(VK_CONTROL) >= 0) return false;
  return win::dispatchCommand(kCommands, main, id);
}

// Enter and double click: the focused row, when it is the first selected.
void openRow(FlopdexState& s) {
  if (!freshPlace(s)) return;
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
  if (s.playback.active()) {
    InsertMenuA(menu, 0, MF_BYPOSITION | MF_SEPARATOR, 0, nullptr);
    InsertMenuA(menu, 0, MF_BYPOSITION | MF_STRING, IDM_STOPSONG, "Stop Song");
  }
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
        case VK_DELETE:
          keyOnSelection(s, ListKey::Delete);
          return true;
        case VK_F2:
          keyOnSelection(s, ListKey::F2);
          return true;
        case 'O':
          return controlKey(main, IDM_OPEN);
        case 'K':
          return controlKey(main, IDM_CHECKDISK);
        case 'M':
          return controlKey(main, IDM_SAVEMIDI);
        case VK_SPACE:
          if (freshPlace(s)) playSong(main);
          return true;
        case VK_ESCAPE: {
          const bool stopped = stopSong(main);
          return dragCancel(main) || stopped;
        }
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
  // Open Folder, then Open Disk Image with the diskette of the standard
  // bitmaps.
  TBBUTTON buttons[3] = {};
  buttons[0].fsStyle = TBSTYLE_SEP;
  buttons[1].iBitmap = STD_FILEOPEN;
  buttons[1].idCommand = IDM_OPEN;
  buttons[2].iBitmap = STD_FILESAVE;
  buttons[2].idCommand = IDM_OPENIMAGE;
  for (int b : {1, 2}) {
    buttons[b].fsState = TBSTATE_ENABLED;
    buttons[b].fsStyle = TBSTYLE_BUTTON;
  }
  s.toolbar = CreateToolbarEx(main, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | TBSTYLE_TOOLTIPS,
                              IDW_TOOLBAR, 15, HINST_COMMCTRL, IDB_STD_SMALL_COLOR, buttons, 3, 0,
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
  // Files dropped from the shell are copied into the open place.
  DragAcceptFiles(hwnd, TRUE);
  // The folder choice comes up as soon as the message loop runs, unless
  // the command line named the place.
  if (s->startPlace.empty())
    PostMessageA(hwnd, WM_COMMAND, IDM_OPEN, 0);
  else
    PostMessageA(hwnd, WM_FLOPDEX_OPENSTART, 0, 0);
  result = 0;
  return true;
}

bool onDestroy(HWND hwnd, WPARAM, LPARAM, LRESULT& result) {
  stopSong(hwnd);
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

// A popup of the menu bar: each command enabled as the context menu would
// offer it for the selection.
bool onInitMenuPopup(HWND hwnd, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  FlopdexState* s = stateOf(hwnd);
  if (!s || HIWORD(lParam)) return false;  // the system menu
  HMENU popup = HMENU(wParam);
  uint32_t mask = menuMask(selectedKinds(s->rows));
  for (int i = 0, n = GetMenuItemCount(popup); i < n; ++i) {
    UINT id = GetMenuItemID(popup, i);
    if (id == 0 || id == UINT(-1)) continue;
    EnableMenuItem(popup, id,
                   MF_BYCOMMAND | (commandEnabled(uint16_t(id), mask) ? MF_ENABLED : MF_GRAYED));
  }
  result = 0;
  return true;
}

// The menu bar's own commands do not touch the open place.
bool placeCommand(UINT id) {
  for (UINT own : {IDM_OPEN, IDM_OPENIMAGE, IDM_NEWIMAGE, IDM_REFRESH, IDM_EXIT, IDM_HELP,
                   IDM_ABOUT, IDM_STOPSONG})
    if (id == own) return false;
  return true;
}

// A command on the place works on the image as it is now on disk.
bool onCommand(HWND hwnd, WPARAM wParam, LPARAM, LRESULT& result) {
  result = 0;
  FlopdexState* s = stateOf(hwnd);
  if (s && placeCommand(LOWORD(wParam)) && !freshPlace(*s)) return true;
  return win::dispatchCommand(kCommands, hwnd, LOWORD(wParam));
}

bool onDropFiles(HWND hwnd, WPARAM wParam, LPARAM, LRESULT& result) {
  dropFiles(hwnd, HDROP(wParam));
  result = 0;
  return true;
}

// The place named on the command line; the folder choice when it cannot
// be opened.
bool onOpenStart(HWND hwnd, WPARAM, LPARAM, LRESULT& result) {
  result = 0;
  FlopdexState* s = stateOf(hwnd);
  if (s && !openFolder(hwnd, s->startPlace.c_str())) openCommand(hwnd);
  return true;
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

bool onPlayed(HWND hwnd, WPARAM, LPARAM, LRESULT& result) {
  stopSong(hwnd);
  result = 0;
  return true;
}

const win::MessageEntry kMessages[] = {
    {WM_FLOPDEX_PLAYED, onPlayed},
    {WM_FLOPDEX_OPENSTART, onOpenStart},
    {WM_DROPFILES, onDropFiles},
    {WM_CREATE, onCreate},
    {WM_DESTROY, onDestroy},
    {WM_SETFOCUS, onSetFocus},
    {WM_SIZE, onSize},
    {WM_CANCELMODE, onCancelMode},
    {WM_NOTIFY, onNotify},
    {WM_MENUSELECT, onMenuSelect},
    {WM_COMMAND, onCommand},
    {WM_LBUTTONUP, onLButtonUp},
    {WM_MOUSEMOVE, onMouseMove},
    {WM_RBUTTONUP, onRButtonUp},
    {WM_INITMENUPOPUP, onInitMenuPopup},
};

LRESULT CALLBACK mainWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  if (win::dispatchMessage(kMessages, hwnd, message, wParam, lParam, result)) return result;
  return DefWindowProcA(hwnd, message, wParam, lParam);
}

}  // namespace

std::string startPlaceOf(std::string_view commandLine) {
  while (!commandLine.empty() && commandLine.front() == ' ') commandLine.remove_prefix(1);
  while (!commandLine.empty() && commandLine.back() == ' ') commandLine.remove_suffix(1);
  // A path with blanks comes quoted.
  if (commandLine.size() >= 2 && commandLine.front() == '"' && commandLine.back() == '"')
    commandLine = commandLine.substr(1, commandLine.size() - 2);
  return std::string(commandLine);
}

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

HMENU createMenuBar() {
  HMENU bar = CreateMenu();
  if (!bar) return nullptr;
  for (const MenuPopup& p : kMenuBar) {
    HMENU popup = CreatePopupMenu();
    if (!popup) break;
    for (const MenuCommand& item : p.items)
      AppendMenuA(popup, item.text ? MF_STRING : MF_SEPARATOR, item.id, item.text);
    AppendMenuA(bar, MF_POPUP, UINT_PTR(popup), p.title);
  }
  return bar;
}

HWND createMainWindow(FlopdexState& state) {
  HMENU bar = createMenuBar();
  HWND main = CreateWindowExA(0, kMainClass, kMainTitle, WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN,
                              CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr,
                              bar, state.instance, &state);
  if (!main) {
    if (bar) DestroyMenu(bar);
    return nullptr;
  }
  fitToColumns(state);
  ShowWindow(main, SW_SHOWDEFAULT);
  return main;
}

void fitToColumns(FlopdexState& s) {
  // The default size, at 96 DPI, grows with the DPI as the columns do;
  // never narrower than the columns, never past the work area.
  int dpi = displayDpi();
  RECT work{0, 0, 1024, 768};
  SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
  int columns = GetSystemMetrics(SM_CXVSCROLL) + 2 * GetSystemMetrics(SM_CXEDGE);
  for (int c = 0; c < int(kColumnCount); ++c)
    columns += int(SendMessageA(s.list, LVM_GETCOLUMNWIDTH, WPARAM(c), 0));
  RECT frame{0, 0, std::max(columns, MulDiv(kDefaultWidth96, dpi, 96)),
             MulDiv(kDefaultHeight96, dpi, 96)};
  AdjustWindowRectEx(&frame, DWORD(GetWindowLongA(s.main, GWL_STYLE)), TRUE, 0);
  int w = std::min<int>(frame.right - frame.left, work.right - work.left);
  int h = std::min<int>(frame.bottom - frame.top, work.bottom - work.top);
  RECT now{};
  GetWindowRect(s.main, &now);
  int x = std::max<int>(work.left, std::min<int>(now.left, work.right - w));
  int y = std::max<int>(work.top, std::min<int>(now.top, work.bottom - h));
  SetWindowPos(s.main, nullptr, x, y, w, h, SWP_NOZORDER | SWP_NOACTIVATE);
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
  if (info.kind == files::Kind::Regular) return openImage(main, path);
  if (info.kind != files::Kind::Folder) {
    s->host.reportError(
        s->host.ctx,
        {info.kind == files::Kind::Missing ? files::kNotFound : files::kNotRegular, path});
    return false;
  }
  usePlace(*s, path, false);
  std::string title(kTitlePrefix);
  title.append(path);
  SetWindowTextA(main, title.c_str());
  refreshList(*s);
  return true;
}

bool openImage(HWND main, const char* path) {
  FlopdexState* s = stateOf(main);
  if (!s) return false;
  // Tried before it takes the place of the one open.
  files::ImageFiles tried(s->files, path);
  if (const files::Status st = tried.load(); !st.ok()) {
    const std::string text =
        st.error == files::kImageDamaged ? tried.errorText(st.error) : reportText(s->files, st);
    s->host.showMessage(s->host.ctx, text.c_str(), nullptr);
    return false;
  }
  usePlace(*s, path, true);
  std::string title(kTitlePrefix);
  const std::string p(path);
  const size_t cut = p.find_last_of(":\\/");
  title.append(cut == std::string::npos ? p : p.substr(cut + 1));
  SetWindowTextA(main, title.c_str());
  refreshList(*s);
  // Damage is told once: the list shows what can be read, and every change
  // is refused with the same words.
  if (const std::string& damage = s->image->volume().damage(); !damage.empty()) {
    const std::string text = p + " is damaged: " + damage + "\n" + kDamagedImageText;
    s->host.showMessage(s->host.ctx, text.c_str(), nullptr);
  }
  return true;
}

std::string chooseFolder(FlopdexState& s, const char* prompt) {
  Browse b;
  b.files = &s.files;
  // The open folder made full: relative to the current folder before one
  // is chosen.
  DWORD n =
      GetFullPathNameA(s.folder.empty() ? "." : s.folder.c_str(), sizeof b.start, b.start, nullptr);
  if (n == 0 || n >= sizeof b.start) b.start[0] = '\0';
  char chosen[MAX_PATH] = {};
  BROWSEINFOA bi{};
  bi.hwndOwner = s.main;
  bi.pidlRoot = nullptr;
  bi.pszDisplayName = chosen;
  bi.lpszTitle = prompt;
  bi.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE | BIF_EDITBOX;
  bi.lpfn = browseCallback;
  bi.lParam = reinterpret_cast<LPARAM>(&b);
  PIDLIST_ABSOLUTE item = SHBrowseForFolderA(&bi);
  if (!item) return {};
  BOOL gotPath = SHGetPathFromIDListA(item, chosen);
  CoTaskMemFree(item);
  return gotPath ? std::string(chosen) : std::string();
}

int runFlopdex(HINSTANCE instance, const char* commandLine) {
  if (!mayStart()) return kExitAborted;
  // The folder browser, with its Folder field, needs OLE on this thread.
  OleInitialize(nullptr);
  FlopdexState state(instance);
  state.startPlace = startPlaceOf(commandLine ? commandLine : "");
  if (!registerMainClass(instance) || !createMainWindow(state)) {
    OleUninitialize();
    return 0;
  }
  int code = win::runMessageLoop();
  OleUninitialize();
  return code;
}

}  // namespace flopdex
