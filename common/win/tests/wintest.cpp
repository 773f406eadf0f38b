/*
 * Helpers for the Windows tests: pumping this thread's messages, answering modal boxes from a
 * thread timer, polling for windows of other processes, running programs, reading control texts,
 * and temporary folders and files. BoxAnswerer objects form a stack through gAnswerer. Each one
 * pushes itself and starts a 15 ms thread timer, whose tick reads the topmost usable dialog once
 * and then posts the default reply or hands the dialog to the next queued step. Searches across
 * processes re-enumerate top-level windows every 20 ms until one matches or the time runs out.
 */
#include "wintest.h"

#include <algorithm>
#include <cstdio>
#include <thread>

#include "winshared.h"

namespace wintest {

// ---- This thread's messages ----

void pump() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    // WM_QUIT is dropped rather than ending the loop or being dispatched, so the queue is always
    // emptied in full.
    if (msg.message == WM_QUIT) continue;
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}

bool pumpUntil(const std::function<bool()>& done, DWORD timeoutMs) {
  const ULONGLONG end = GetTickCount64() + timeoutMs;
  while (!done()) {
    // done is tested before the deadline, so a condition that is already true succeeds even with a
    // timeout of 0.
    if (GetTickCount64() > end) return false;
    pump();
    // Sleeps at most 10 ms unless input arrives, so done is checked at least that often even when
    // no message comes.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  }
  return true;
}

// ---- Modal boxes of this thread ----

bool Box::stopIcon() const { return icon && icon == LoadIconA(nullptr, MAKEINTRESOURCEA(32513)); }

Box readBox(HWND box) {
  Box b;
  b.caption = windowText(box);
  b.text = staticTexts(box);
  // The button drawn as the default one; Wine's message boxes answer no DM_GETDEFID.
  for (HWND c = GetWindow(box, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
    if (_stricmp(className(c).c_str(), "Button") == 0 &&
        (GetWindowLongA(c, GWL_STYLE) & BS_TYPEMASK) == BS_DEFPUSHBUTTON)
      b.defaultButton = GetDlgCtrlID(c);
  // Stops at the first static control that returns an icon.
  for (HWND c = GetWindow(box, GW_CHILD); c && !b.icon; c = GetWindow(c, GW_HWNDNEXT))
    if (_stricmp(className(c).c_str(), "Static") == 0)
      b.icon = reinterpret_cast<HICON>(SendMessageA(c, STM_GETICON, 0, 0));
  return b;
}

namespace {

// The answerer whose timer runs; an inner one stands in for an outer one
// while it lives.
BoxAnswerer* gAnswerer = nullptr;

struct DialogSearch {
  const std::function<bool(HWND)>* ignore;
  HWND found;
};

BOOL CALLBACK findTopDialog(HWND w, LPARAM lParam) {
  auto* s = reinterpret_cast<DialogSearch*>(lParam);
  // Only visible, enabled dialog-class windows count, so a box disabled by a modal box above it is
  // passed over.
  if (className(w) != "#32770" || !IsWindowVisible(w) || !IsWindowEnabled(w)) return TRUE;
  // An empty ignore function ignores nothing.
  if (*s->ignore && (*s->ignore)(w)) return TRUE;
  s->found = w;  // the windows come in z-order, the one on top first
  return FALSE;
}

}  // namespace

// Pushes this answerer onto the stack; the destructor restores the previous one, so answerers must
// be destroyed in the reverse order of their construction. The timer has no window, so tick runs
// only from this thread's message loops.
BoxAnswerer::BoxAnswerer(WPARAM reply) : reply_(reply) {
  previous_ = gAnswerer;
  gAnswerer = this;
  timer_ = SetTimer(nullptr, 0, 15, tick);
}

BoxAnswerer::~BoxAnswerer() {
  KillTimer(nullptr, timer_);
  gAnswerer = previous_;
}

HWND BoxAnswerer::topBox() const {
  DialogSearch s{&ignore_, nullptr};
  EnumThreadWindows(GetCurrentThreadId(), findTopDialog, reinterpret_cast<LPARAM>(&s));
  return s.found;
}

void CALLBACK BoxAnswerer::tick(HWND, UINT, UINT_PTR, DWORD) {
  BoxAnswerer* a = gAnswerer;
  // A step may run a modal loop of its own, which dispatches this timer.
  if (!a || a->busy_) return;
  // Handles of windows gone may come again for new ones.
  const auto gone = [](HWND w) { return !IsWindow(w); };
  std::erase_if(a->seen_, gone);
  std::erase_if(a->answered_, gone);
  const HWND box = a->topBox();
  const auto in = [box](const std::vector<HWND>& list) {
    return std::find(list.begin(), list.end(), box) != list.end();
  };
  // A box that has already been answered is waiting for its reply to be handled, so nothing more
  // is done with it until it is gone.
  if (!box || in(a->answered_)) return;
  a->busy_ = true;
  // A box is read only once, the first time it is on top, even when a step takes several ticks
  // with it.
  if (!in(a->seen_)) {
    a->seen_.push_back(box);
    a->boxes.push_back(readBox(box));
  }
  if (a->steps_.empty()) {
    // A step not done with a box stays queued, so this box is new.
    a->boxes.back().byDefault = true;
    // With no steps queued, reply_ is posted to the box as its WM_COMMAND wParam.
    PostMessageA(box, WM_COMMAND, a->reply_, 0);
    a->answered_.push_back(box);
  } else if (a->steps_.front()(box)) {
    a->steps_.pop_front();
    a->answered_.push_back(box);
  }
  a->busy_ = false;
}

// ---- Windows of other processes ----

namespace {

struct Search {
  DWORD pid;
  const char* className;
  HWND exclude;
  bool messageBox;
  HWND found;
};

BOOL CALLBACK findWindow(HWND hwnd, LPARAM lParam) {
  auto* s = reinterpret_cast<Search*>(lParam);
  DWORD pid = 0;
  GetWindowThreadProcessId(hwnd, &pid);
  // Only visible windows of the given process count, never the excluded one, and the class name
  // must match exactly, case included.
  if (pid != s->pid || hwnd == s->exclude || !IsWindowVisible(hwnd)) return TRUE;
  if (className(hwnd) != s->className) return TRUE;
  // A message box keeps its text in static 0xFFFF.
  if (s->messageBox && !GetDlgItem(hwnd, 0xFFFF)) return TRUE;
  s->found = hwnd;
  return FALSE;
}

// s is taken by value so that found can be reset before each round. One search always runs, even
// with a timeout of 0.
HWND waitFor(Search s, DWORD timeoutMs) {
  const ULONGLONG end = GetTickCount64() + timeoutMs;
  for (;;) {
    s.found = nullptr;
    EnumWindows(findWindow, reinterpret_cast<LPARAM>(&s));
    if (s.found) return s.found;
    if (GetTickCount64() > end) return nullptr;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

BOOL CALLBACK collectStatic(HWND hwnd, LPARAM lParam) {
  auto* out = reinterpret_cast<std::string*>(lParam);
  if (_stricmp(className(hwnd).c_str(), "Static") != 0) return TRUE;
  const LONG type = GetWindowLongA(hwnd, GWL_STYLE) & SS_TYPEMASK;
  if (type == SS_ICON || type == SS_BITMAP) return TRUE;  // their text is a resource id
  const std::string text = windowText(hwnd);
  if (text.empty()) return TRUE;
  // Texts are joined with "|" in enumeration order; empty ones add no separator.
  if (!out->empty()) *out += "|";
  *out += text;
  return TRUE;
}

}  // namespace

HWND waitForWindow(DWORD pid, const char* cls, DWORD timeoutMs, HWND exclude) {
  return waitFor({pid, cls, exclude, false, nullptr}, timeoutMs);
}

HWND waitForMessageBox(DWORD pid, DWORD timeoutMs) {
  return waitFor({pid, "#32770", nullptr, true, nullptr}, timeoutMs);
}

bool waitGone(HWND hwnd, DWORD timeoutMs) {
  const ULONGLONG end = GetTickCount64() + timeoutMs;
  while (IsWindow(hwnd)) {
    if (GetTickCount64() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

Process::Process(std::string commandLine) {
  STARTUPINFOA si{};
  si.cb = sizeof si;
  started_ = CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                            nullptr, &si, &info_) != 0;
}

Process::~Process() {
  if (!started_) return;
  // A process that is still running and was not released is ended with exit code 99. Both handles
  // are closed whenever the process started.
  if (!released_ && WaitForSingleObject(info_.hProcess, 0) == WAIT_TIMEOUT)
    TerminateProcess(info_.hProcess, 99);
  CloseHandle(info_.hThread);
  CloseHandle(info_.hProcess);
}

DWORD Process::waitExit(DWORD timeoutMs, DWORD timedOut) {
  // timedOut is returned both when the process never started and when it has not exited within
  // timeoutMs.
  if (!started_ || WaitForSingleObject(info_.hProcess, timeoutMs) != WAIT_OBJECT_0) return timedOut;
  DWORD code = timedOut;
  GetExitCodeProcess(info_.hProcess, &code);
  return code;
}

std::string besideThisProgram(const std::string& name) {
  char self[MAX_PATH];
  const DWORD n = GetModuleFileNameA(nullptr, self, MAX_PATH);
  std::string path(self, n);
  // Keeps everything up to and including the last backslash, so the name is joined onto the test
  // program's folder.
  path.resize(path.find_last_of('\\') + 1);
  return path + name;
}

std::string commandLine(const std::string& program, const std::string& arguments,
                        bool quoteProgram) {
  // Built by appending: GCC 12 at -O3 warns falsely on operator+ here.
  std::string line;
  if (quoteProgram) line += '"';
  line += program;
  if (quoteProgram) line += '"';
  if (!arguments.empty()) {
    line += ' ';
    line += arguments;
  }
  return line;
}

// ---- Controls ----

std::string windowText(HWND hwnd) {
  // Texts longer than 2047 characters are cut. A window that does not answer within 5 s leaves the
  // zeroed buffer, and so an empty string.
  char buf[2048] = {};
  // WM_GETTEXT rather than GetWindowText, which does not ask windows of
  // other processes.
  SendMessageTimeoutA(hwnd, WM_GETTEXT, sizeof buf, reinterpret_cast<LPARAM>(buf), SMTO_NORMAL,
                      5000, nullptr);
  return buf;
}

std::string className(HWND hwnd) {
  char buf[256] = {};
  GetClassNameA(hwnd, buf, sizeof buf);
  return buf;
}

std::string staticTexts(HWND box) {
  std::string out;
  EnumChildWindows(box, collectStatic, reinterpret_cast<LPARAM>(&out));
  return out;
}

namespace {
// Explorer-style Open dialogs keep the name in combo box cmb13, older ones
// (and Wine's) in edit edt1.
HWND openDialogNameField(HWND dlg) {
  for (int id : {0x47C, 0x480})
    if (HWND field = GetDlgItem(dlg, id)) return field;
  return nullptr;
}
}  // namespace

std::string openDialogFileName(HWND dlg) {
  HWND field = openDialogNameField(dlg);
  return field ? windowText(field) : "<no file name field>";
}

void setOpenDialogFileName(HWND dlg, const std::string& name) {
  // When there is no name field, the text goes to a null window and nothing changes.
  SetWindowTextA(openDialogNameField(dlg), name.c_str());
}

void pressButton(HWND dlg, int id) {
  // Posted with BN_CLICKED and the button's handle, as the button itself notifies its parent, so
  // the dialog acts on it only after this returns.
  PostMessageA(dlg, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(dlg, id)));
}

// ---- Files ----

TempDir::TempDir(const char* prefix) {
  char base[MAX_PATH];
  GetTempPathA(MAX_PATH, base);
  static int serial = 0;
  char name[MAX_PATH];
  // Process id, tick count and a running serial keep names apart, even for folders made by one
  // process within the same tick.
  std::snprintf(name, sizeof name, "%s%s-%lu-%lu-%d", base, prefix, GetCurrentProcessId(),
                GetTickCount(), ++serial);
  CreateDirectoryA(name, nullptr);
  path_ = name;
}

TempDir::~TempDir() { removeTree(path_); }

void removeTree(const std::string& dir) {
  win::FindHandle find((dir + "\\*").c_str());
  for (bool more = find.ok(); more; more = find.next()) {
    const std::string name = find.data().cFileName;
    // The search also lists the folder itself and its parent, which must not be removed.
    if (name == "." || name == "..") continue;
    const std::string full = dir + "\\" + name;
    // Tests leave read-only files behind on purpose.
    SetFileAttributesA(full.c_str(), FILE_ATTRIBUTE_NORMAL);
    if (find.data().dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
      removeTree(full);
    else
      DeleteFileA(full.c_str());
  }
  // The folder can only be removed once everything in it has been deleted.
  RemoveDirectoryA(dir.c_str());
}

std::string lastWriteText(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  // A file that cannot be read yields a marker text instead of a time.
  if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return "<no file>";
  return win::localTimeText(data.ftLastWriteTime);
}

bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  return win::writeWholeFile(path.c_str(), bytes.data(), DWORD(bytes.size()));
}

bool readFile(const std::string& path, std::vector<uint8_t>& bytes) {
  win::HeapBlock block;
  if (!win::readWholeFile(path.c_str(), block)) return false;
  bytes.assign(block.data(), block.data() + block.size());
  return true;
}

// Any failure gives an empty vector, so a missing file and an empty one look alike here.
std::vector<uint8_t> readFile(const std::string& path) {
  std::vector<uint8_t> bytes;
  readFile(path, bytes);
  return bytes;
}

bool fileExists(const std::string& path) {
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace wintest
