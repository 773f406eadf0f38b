#include "editor.h"

#include <commdlg.h>
#include <shellapi.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <span>
#include <string>
#include <utility>

#include "cmdline.h"
#include "files.h"
#include "image_files.h"
#include "midiplayback.h"
#include "player.h"
#include "resource.h"
#include "velocity.h"
#include "walk.h"
#include "winshared.h"

namespace dynatune {

namespace {

constexpr const char kCaptionPrefix[] = "Dynatune - ";
constexpr const char kProgramName[] = "Dynatune";
constexpr const char kLoadFailed[] = "The song could not be opened";
constexpr const char kOpenFilter[] =
    "MIDI / ESEQ (*.MID;*.FIL;*.YFD;*.ESQ)\0*.MID;*.FIL;*.YFD;*.ESQ\0"
    "MIDI (*.MID)\0*.MID\0"
    "ESEQ (*.FIL;*.YFD;*.ESQ)\0*.FIL;*.YFD;*.ESQ\0"
    "All Files (*.*)\0*.*\0";
constexpr size_t kTitleSize = 64;
// The count scale: lighter than the grid, darker than the white bars.
constexpr COLORREF kScaleColour = RGB(160, 160, 160);

// A song's path and the title the caption shows.
struct SongName {
  char path[MAX_PATH] = "";
  char title[kTitleSize] = "";
};

struct Editor {
  HINSTANCE instance = nullptr;
  HWND window = nullptr, minBar = nullptr, maxBar = nullptr, graph = nullptr;
  SongName song;
  files::Block songData;  // the file as read; Save works on a copy
  VelocityEditor model;
  winmidi::Playback playback;  // the song as the bars set it, while Play is down
};

constexpr UINT_PTR kPositionTimer = 1;
constexpr UINT kPositionPeriodMs = 200;

Editor* editorOf(HWND window) {
  return reinterpret_cast<Editor*>(GetWindowLongPtrA(window, GWLP_USERDATA));
}

void showMessage(HWND owner, const std::string& text) {
  MessageBoxA(owner, text.c_str(), nullptr, MB_OK | MB_ICONSTOP);
}

// ---- The window's side of the model ----

void updateControls(void* context) {
  auto& e = *static_cast<Editor*>(context);
  const VelocityHistogram& h = e.model.currentHistogram;
  SetDlgItemInt(e.window, IDC_LOWEST, h.lowest, FALSE);
  SetDlgItemInt(e.window, IDC_HIGHEST, h.highest, FALSE);
  SetDlgItemInt(e.window, IDC_NOTES, h.total, FALSE);
  // 127 for an empty song: the bar keeps it within its range, at the bottom.
  SetScrollPos(e.minBar, SB_CTL, barPosition(h.lowest), TRUE);
  SetScrollPos(e.maxBar, SB_CTL, barPosition(h.highest), TRUE);
  EnableWindow(GetDlgItem(e.window, IDC_RESTORE), restoreEnabled(e.model));
  EnableWindow(GetDlgItem(e.window, IDC_SAVE), saveEnabled(e.model));
  EnableWindow(GetDlgItem(e.window, IDC_PLAY), e.songData.size > 0);
}

bool smoothedChecked(void* context) {
  auto& e = *static_cast<Editor*>(context);
  return IsDlgButtonChecked(e.window, IDC_SMOOTHED) == BST_CHECKED;
}

void repaintGraph(void* context) {
  // The paint fills the whole area, so no erase first.
  InvalidateRect(static_cast<Editor*>(context)->graph, nullptr, FALSE);
}

// ---- File names ----

void takeTitle(SongName& name) {
  if (GetFileTitleA(name.path, name.title, WORD(sizeof name.title)) == 0) return;
  // No title from the system (or one too long): the last component, cut to fit.
  std::snprintf(name.title, sizeof name.title, "%s", name.path + lastComponentIndex(name.path));
}

void refuseLongName(Editor& e) {
  static constexpr win::ErrorTextRule kRule{kMessageSize, kMessageSize - 1, "Windows error ", true};
  SetForegroundWindow(e.window);
  showMessage(e.window, win::errorText(ERROR_FILENAME_EXCED_RANGE, kRule));
}

bool nameFromDialog(Editor& e, SongName& name) {
  // The dialog opens on the song's name and fills a copy, so that a
  // cancelled dialog, or a load that fails, leaves the song's path as it was.
  std::memcpy(name.path, e.song.path, sizeof name.path);
  OPENFILENAMEA ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = e.window;
  ofn.lpstrFilter = kOpenFilter;
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = name.path;
  ofn.nMaxFile = sizeof name.path;
  ofn.lpstrTitle = "Select MIDI file";
  ofn.Flags = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;
  ofn.lpstrDefExt = "MID";
  if (!GetOpenFileNameA(&ofn)) return false;
  takeTitle(name);
  return true;
}

bool nameFromDrop(Editor& e, HDROP drop, SongName& name) {
  bool got = false;
  UINT length = DragQueryFileA(drop, 0, nullptr, 0);
  if (length >= MAX_PATH) {
    // A cut name could be another file, which Save would then overwrite.
    DragFinish(drop);
    refuseLongName(e);
    return false;
  }
  if (length > 0 && DragQueryFileA(drop, 0, name.path, sizeof name.path) > 0) got = true;
  DragFinish(drop);
  if (got) takeTitle(name);
  return got;
}

bool nameFromCommandLine(Editor& e, const char* argumentText, SongName& name) {
  if (!firstArgument(argumentText, name.path, sizeof name.path)) {
    refuseLongName(e);
    return false;
  }
  if (name.path[0] == '\0') return false;
  // Made full against the current folder now, as every program does.
  const std::string full = win::absoluteArgument(name.path);
  if (full.size() + 1 > sizeof name.path) {
    refuseLongName(e);
    return false;
  }
  std::memcpy(name.path, full.c_str(), full.size() + 1);
  std::string image, inImage;
  if (files::Places::splitImagePath(full, image, inImage)) {
    // A song inside a disk image: the caption shows DISK.IMG::SONG.FIL.
    std::snprintf(name.title, sizeof name.title, "%s",
                  name.path + lastComponentIndex(image.c_str()));
    return true;
  }
  // A short name or other letter case becomes the name the folder stores;
  // when nothing is found the path stays as typed and the read reports it.
  win::useStoredName(name.path, sizeof name.path);
  takeTitle(name);
  return true;
}

// ---- Play ----

void showPlaying(Editor& e, bool playing) {
  SetDlgItemTextA(e.window, IDC_PLAY, playing ? "Stop" : "Play");
  SetDlgItemTextA(e.window, IDC_POSITION, playing ? "0:00" : "");
  if (playing)
    SetTimer(e.window, kPositionTimer, kPositionPeriodMs, nullptr);
  else
    KillTimer(e.window, kPositionTimer);
}

// Stop, the end of the song, another song and the window's end: every
// note released, the button back to Play.
void stopPlaying(Editor& e) {
  if (!e.playback.active()) return;
  e.playback.stop();
  showPlaying(e, false);
}

// ---- Load and Save ----

// The song with the velocities as the bars set them now: what Save writes
// and Play plays. False when it cannot be made (the reason shown, if any).
bool remappedCopy(Editor& e, files::Block& copy) {
  if (!e.songData.data) return false;
  copy.data.reset(new (std::nothrow) uint8_t[e.songData.size]);
  if (!copy.data) return false;  // no memory: nothing happens, as there is nothing to say
  copy.size = e.songData.size;
  std::memcpy(copy.data.get(), e.songData.data.get(), copy.size);
  const VelocityHistogram& loaded = e.model.loadedHistogram;
  const VelocityHistogram& current = e.model.currentHistogram;
  char message[kMessageSize];
  if (!walkSongRemap(std::span<uint8_t>(copy.data.get(), copy.size), message,
                     {loaded.lowest, loaded.highest}, {current.lowest, current.highest})) {
    showMessage(e.window, files::failureText(message, e.song.path, "", files::Medium::Box));
    return false;
  }
  return true;
}

// The song written back into its disk image: the image read afresh under
// its folder's lock (files::Places), the song replaced in it, the image
// replaced whole. The failure's text, naming the image and the reason.
std::string saveIntoImage(const std::string& path, std::span<const uint8_t> bytes) {
  files::Places places(files::systemFiles());
  files::Place place;
  files::Status st = places.file(path, place);
  if (!st.ok()) return places.failureText(st);
  if (st = files::replaceFile(*place.ops, place.path, bytes); !st.ok()) {
    if (st.error == files::kImageDamaged || st.error == files::kImageFull ||
        st.error == files::kImageRefused)
      return place.image->errorText(st.error);
    return files::failureText(*place.ops, "", {st.error, path}, files::Medium::Box);
  }
  if (st = places.commit(); !st.ok()) return "Error writing file\n" + places.failureText(st);
  return {};
}

bool saveSong(Editor& e) {
  files::Block copy;
  if (!remappedCopy(e, copy)) return false;
  std::string failure;
  {
    win::WaitCursor wait;
    // Only the velocity bytes differ, yet the whole file goes to a new one
    // that replaces it: a failure halfway leaves the song as it was.
    std::string image, name;
    if (files::Places::splitImagePath(e.song.path, image, name)) {
      failure = saveIntoImage(e.song.path, copy.bytes());
    } else if (files::Status st =
                   files::replaceFile(files::systemFiles(), e.song.path, copy.bytes());
               !st.ok()) {
      failure = files::failureText(files::systemFiles(), "", st, files::Medium::Box);
    }
  }
  if (!failure.empty()) {
    showMessage(e.window, failure);
    return false;
  }
  songSaved(e.model);
  return true;
}

// Before an action that drops the song on screen: true when it may go on,
// with nothing unsaved, saved on Yes, or left unsaved on No. Cancel, and
// a Save that fails, stop the action.
bool settleChanges(Editor& e) {
  if (!e.songData.data || !unsavedChanges(e.model)) return true;
  std::string question = std::string("Save changes to ") + e.song.title + "?";
  int answer =
      MessageBoxA(e.window, question.c_str(), kProgramName, MB_YESNOCANCEL | MB_ICONQUESTION);
  if (answer == IDNO) return true;
  return answer == IDYES && saveSong(e);
}

// Loads the named song into a state of its own, which takes the window's
// place only when the file was read and walked: a load that fails leaves
// the song, its bars, graph, text and caption as they were.
void loadSong(Editor& e, const SongName& name) {
  if (!settleChanges(e)) return;
  const files::FileOps& host = files::systemFiles();
  files::Places places(host);
  files::Place place;
  files::Block block;
  std::string failure;
  {
    win::WaitCursor wait;
    // A song inside a disk image is read out of it (files::Places).
    if (files::Status st = places.file(name.path, place); !st.ok()) {
      failure = st.error == files::kImageDamaged || st.error == files::kImageRefused
                    ? places.failureText(st)
                    : files::failureText(host, kLoadFailed, st, files::Medium::Box);
    } else if (st = files::readWholeFile(place.image ? *place.ops : host, place.path, block);
               !st.ok()) {
      failure = files::failureText(place.image ? *place.ops : host, kLoadFailed,
                                   {st.error, name.path}, files::Medium::Box);
    }
  }
  if (!failure.empty()) {
    SetForegroundWindow(e.window);
    showMessage(e.window, failure);
    return;
  }
  char message[kMessageSize];
  char songText[kSongTextSize];
  VelocityHistogram histogram{};
  if (!walkSongLoad(block.bytes(), message, histogram, songText)) {
    SetForegroundWindow(e.window);
    showMessage(e.window, files::failureText(message, name.path, "", files::Medium::Box));
    return;
  }
  stopPlaying(e);
  e.songData = std::move(block);
  e.song = name;
  e.model.loadedHistogram = histogram;
  songLoaded(e.model);
  SetDlgItemTextA(e.window, IDC_SONGTEXT, songText);
  updateControls(&e);
  refreshDisplay(e.model);
  std::string caption = std::string(kCaptionPrefix) + e.song.title;
  SetWindowTextA(e.window, caption.c_str());
}

void startPlaying(Editor& e) {
  files::Block copy;
  if (!remappedCopy(e, copy)) return;
  decodora::PlaySchedule schedule;
  if (const char* m = decodora::buildSchedule(copy.bytes(), schedule)) {
    showMessage(e.window, files::failureText(m, e.song.path, "", files::Medium::Box));
    return;
  }
  std::string error;
  if (!e.playback.start(std::move(schedule), winmidi::kMidiMapper, error, 0, e.window,
                        WM_DYNATUNE_PLAYED)) {
    showMessage(e.window, error);
    return;
  }
  showPlaying(e, true);
}

// ---- Commands ----

void onOpen(HWND window) {
  Editor* e = editorOf(window);
  SongName name;
  if (e && nameFromDialog(*e, name)) loadSong(*e, name);
}

void onRestore(HWND window) {
  if (Editor* e = editorOf(window)) restoreVelocities(e->model);
}

// The Close button, and the close box or system menu (WM_CLOSE).
void onClose(HWND window) {
  Editor* e = editorOf(window);
  if (!e || settleChanges(*e)) DestroyWindow(window);
}

void onSave(HWND window) {
  if (Editor* e = editorOf(window)) saveSong(*e);
}

void onPlay(HWND window) {
  Editor* e = editorOf(window);
  if (!e) return;
  if (e->playback.active())
    stopPlaying(*e);
  else
    startPlaying(*e);
}

void onSmoothed(HWND window) {
  if (Editor* e = editorOf(window)) refreshDisplay(e->model);
}

INT_PTR CALLBACK aboutProc(HWND box, UINT message, WPARAM, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    SetDlgItemTextA(box, IDC_ABOUT_SUITE,
                    win::suiteVersionText(reinterpret_cast<HINSTANCE>(lParam)).c_str());
    return TRUE;
  }
  if (message != WM_COMMAND) return FALSE;
  EndDialog(box, 0);  // OK, Enter or Esc
  return TRUE;
}

void onAbout(HWND window) {
  Editor* e = editorOf(window);
  const HINSTANCE instance = e ? e->instance : nullptr;
  DialogBoxParamA(instance, MAKEINTRESOURCEA(IDD_ABOUT), nullptr, aboutProc,
                  reinterpret_cast<LPARAM>(instance));
}

const win::CommandEntry kCommands[] = {
    {IDC_OPEN, onOpen},         {IDC_RESTORE, onRestore}, {IDC_CLOSE, onClose}, {IDC_SAVE, onSave},
    {IDC_SMOOTHED, onSmoothed}, {IDC_ABOUT, onAbout},     {IDC_PLAY, onPlay},
};

// ---- Messages ----

bool onDestroy(HWND window, WPARAM, LPARAM, LRESULT& result) {
  Editor* e = editorOf(window);
  if (e) stopPlaying(*e);
  SetWindowLongPtrA(window, GWLP_USERDATA, 0);
  delete e;  // releases the song bytes
  PostQuitMessage(0);
  result = 0;
  return true;
}

bool onCloseMessage(HWND window, WPARAM, LPARAM, LRESULT& result) {
  onClose(window);
  result = 0;
  return true;
}

bool onVScroll(HWND window, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  result = 0;
  Editor* e = editorOf(window);
  if (!e) return true;
  HWND bar = reinterpret_cast<HWND>(lParam);
  BarRequest request = BarRequest::Other;
  switch (LOWORD(wParam)) {
    case SB_LINEUP:
      request = BarRequest::LineUp;
      break;
    case SB_LINEDOWN:
      request = BarRequest::LineDown;
      break;
    case SB_THUMBTRACK:
      request = BarRequest::ThumbTrack;
      break;
    default:
      break;
  }
  if (bar != e->minBar && bar != e->maxBar) return true;
  int target;
  if (!barTarget(request, GetScrollPos(bar, SB_CTL), int(HIWORD(wParam)), target)) return true;
  if (bar == e->minBar)
    shiftRange(e->model, target);
  else
    setHighest(e->model, target);
  return true;
}

bool onCommand(HWND window, WPARAM wParam, LPARAM, LRESULT& result) {
  // The whole word: a control's notification other than a click does nothing.
  if (wParam > 0xFFFFFFFFu || !win::dispatchCommand(kCommands, window, UINT(wParam))) return false;
  result = 0;
  return true;
}

bool onDropFiles(HWND window, WPARAM wParam, LPARAM, LRESULT& result) {
  result = 0;
  HDROP drop = reinterpret_cast<HDROP>(wParam);
  Editor* e = editorOf(window);
  if (!e) {
    DragFinish(drop);
    return true;
  }
  SongName name;
  if (nameFromDrop(*e, drop, name)) loadSong(*e, name);
  return true;
}

bool onOpenMessage(HWND window, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  if (wParam != DYNATUNE_OPEN_TAG) return false;
  result = 0;
  Editor* e = editorOf(window);
  const char* text = reinterpret_cast<const char*>(lParam);
  SongName name;
  if (e && text && nameFromCommandLine(*e, text, name)) loadSong(*e, name);
  return true;
}

bool onPlayed(HWND window, WPARAM, LPARAM, LRESULT& result) {
  result = 0;
  if (Editor* e = editorOf(window)) stopPlaying(*e);
  return true;
}

bool onTimer(HWND window, WPARAM wParam, LPARAM, LRESULT& result) {
  result = 0;
  Editor* e = editorOf(window);
  if (!e || wParam != kPositionTimer || !e->playback.active()) return true;
  SetDlgItemTextA(window, IDC_POSITION, decodora::formatPosition(e->playback.positionUs()).data());
  return true;
}

const win::MessageEntry kMessages[] = {
    {WM_DYNATUNE_PLAYED, onPlayed},    {WM_TIMER, onTimer},        {WM_DESTROY, onDestroy},
    {WM_VSCROLL, onVScroll},           {WM_COMMAND, onCommand},    {WM_DROPFILES, onDropFiles},
    {WM_DYNATUNE_OPEN, onOpenMessage}, {WM_CLOSE, onCloseMessage},
};

LRESULT CALLBACK editorProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  if (win::dispatchMessage(kMessages, window, message, wParam, lParam, result)) return result;
  return DefWindowProcA(window, message, wParam, lParam);
}

// ---- The graph ----

void paintGraph(HWND graph) {
  RECT rc;
  GetClientRect(graph, &rc);
  const int w = rc.right, h = rc.bottom;
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(graph, &ps);
  FillRect(dc, &rc, static_cast<HBRUSH>(GetStockObject(DKGRAY_BRUSH)));
  HGDIOBJ kept = SelectObject(dc, GetStockObject(BLACK_PEN));
  for (uint32_t v = kGridStep; v <= 12 * kGridStep; v += kGridStep) {
    int x = graphColumn(w, v);
    MoveToEx(dc, x, 0, nullptr);
    LineTo(dc, x, h);
  }
  Editor* e = editorOf(GetParent(graph));
  if (e && e->model.displayHistogram.peak != 0) {
    const VelocityHistogram& d = e->model.displayHistogram;
    // The count scale under the bars: a line at each step, its count above
    // it at the left.
    const uint32_t step = countScaleStep(d.peak);
    HPEN scalePen = CreatePen(PS_SOLID, 1, kScaleColour);
    SelectObject(dc, scalePen);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, kScaleColour);
    HGDIOBJ font =
        SelectObject(dc, reinterpret_cast<HFONT>(SendMessageA(GetParent(graph), WM_GETFONT, 0, 0)));
    for (uint32_t count = step; count <= d.peak; count += step) {
      // The peak's line is the top row; its label goes under it.
      const int y = std::max(0, h - 1 - barHeight(count, h, d.peak));
      MoveToEx(dc, 0, y, nullptr);
      LineTo(dc, w, y);
      const std::string label = std::to_string(count);
      SIZE size{};
      GetTextExtentPoint32A(dc, label.c_str(), int(label.size()), &size);
      TextOutA(dc, 2, y >= size.cy ? y - size.cy : y + 1, label.c_str(), int(label.size()));
      if (count > d.peak - step) break;  // the next step would wrap past the peak
    }
    SelectObject(dc, font);
    SelectObject(dc, GetStockObject(WHITE_PEN));
    DeleteObject(scalePen);
    for (uint32_t v = 1; v <= kVelocities; ++v) {
      uint32_t c = d.counts[v - 1];
      if (c == 0) continue;
      int x = graphColumn(w, v);
      MoveToEx(dc, x, h - 1, nullptr);
      LineTo(dc, x, h - 1 - barHeight(c, h, d.peak));
    }
  }
  SelectObject(dc, kept);
  EndPaint(graph, &ps);
}

LRESULT CALLBACK graphProc(HWND graph, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_PAINT) {
    paintGraph(graph);
    return 0;
  }
  return DefWindowProcA(graph, message, wParam, lParam);
}

}  // namespace

bool registerEditorClass(HINSTANCE instance) {
  WNDCLASSA existing;
  if (GetClassInfoA(instance, DYNATUNE_CLASS, &existing)) return true;
  WNDCLASSA wc{};
  wc.lpfnWndProc = editorProc;
  wc.cbWndExtra = DLGWINDOWEXTRA;  // a window built from a dialog template needs them
  wc.hInstance = instance;
  wc.hIcon = LoadIconA(instance, MAKEINTRESOURCEA(IDI_DYNATUNE));
  wc.hCursor = LoadCursorA(nullptr, MAKEINTRESOURCEA(32512));  // IDC_ARROW
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  wc.lpszClassName = DYNATUNE_CLASS;
  return RegisterClassA(&wc) != 0;
}

HWND createEditorWindow(HINSTANCE instance, const char* argumentText) {
  Editor* e = new (std::nothrow) Editor;
  if (!e) return nullptr;
  e->instance = instance;
  HWND window = CreateDialogParamA(instance, MAKEINTRESOURCEA(IDD_MAIN), nullptr, nullptr, 0);
  if (!window) {
    delete e;
    return nullptr;
  }
  e->window = window;
  e->model.view = {e, smoothedChecked, updateControls, repaintGraph};
  SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(e));
  e->minBar = GetDlgItem(window, IDC_MINBAR);
  e->maxBar = GetDlgItem(window, IDC_MAXBAR);
  for (HWND bar : {e->minBar, e->maxBar}) {
    SetScrollRange(bar, SB_CTL, 0, kBarMax, TRUE);
    SetScrollPos(bar, SB_CTL, kBarMax, TRUE);
  }
  e->graph = GetDlgItem(window, IDC_GRAPH);
  SetWindowLongPtrA(e->graph, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(graphProc));
  InvalidateRect(e->graph, nullptr, FALSE);
  if (argumentText && *argumentText)
    PostMessageA(window, WM_DYNATUNE_OPEN, DYNATUNE_OPEN_TAG,
                 reinterpret_cast<LPARAM>(argumentText));
  return window;
}

}  // namespace dynatune
