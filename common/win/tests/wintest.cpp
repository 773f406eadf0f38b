#include "wintest.h"

#include <cstdio>
#include <thread>

namespace wintest {

bool pumpUntil(const std::function<bool()>& done, DWORD timeoutMs) {
  const ULONGLONG end = GetTickCount64() + timeoutMs;
  while (!done()) {
    if (GetTickCount64() > end) return false;
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) continue;
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  }
  return true;
}

namespace {

struct Search {
  DWORD pid;
  const char* className;
  HWND exclude;
  HWND found;
};

BOOL CALLBACK findWindow(HWND hwnd, LPARAM lParam) {
  auto* s = reinterpret_cast<Search*>(lParam);
  DWORD pid = 0;
  GetWindowThreadProcessId(hwnd, &pid);
  if (pid != s->pid || hwnd == s->exclude || !IsWindowVisible(hwnd)) return TRUE;
  if (className(hwnd) != s->className) return TRUE;
  s->found = hwnd;
  return FALSE;
}

BOOL CALLBACK collectStatic(HWND hwnd, LPARAM lParam) {
  auto* out = reinterpret_cast<std::string*>(lParam);
  if (_stricmp(className(hwnd).c_str(), "Static") != 0) return TRUE;
  const LONG type = GetWindowLongA(hwnd, GWL_STYLE) & SS_TYPEMASK;
  if (type == SS_ICON || type == SS_BITMAP) return TRUE;  // their text is a resource id
  const std::string text = windowText(hwnd);
  if (text.empty()) return TRUE;
  if (!out->empty()) *out += "|";
  *out += text;
  return TRUE;
}

}  // namespace

HWND waitForWindow(DWORD pid, const char* cls, DWORD timeoutMs, HWND exclude) {
  const ULONGLONG end = GetTickCount64() + timeoutMs;
  for (;;) {
    Search s{pid, cls, exclude, nullptr};
    EnumWindows(findWindow, reinterpret_cast<LPARAM>(&s));
    if (s.found) return s.found;
    if (GetTickCount64() > end) return nullptr;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

bool waitGone(HWND hwnd, DWORD timeoutMs) {
  const ULONGLONG end = GetTickCount64() + timeoutMs;
  while (IsWindow(hwnd)) {
    if (GetTickCount64() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

std::string windowText(HWND hwnd) {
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

std::string openDialogFileName(HWND dlg) {
  // Explorer-style dialogs keep the name in combo box cmb13, older ones in edt1.
  for (int id : {0x47C, 0x480})
    if (HWND field = GetDlgItem(dlg, id)) return windowText(field);
  return "<no file name field>";
}

void pressButton(HWND dlg, int id) {
  PostMessageA(dlg, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(dlg, id)));
}

TempDir::TempDir(const char* prefix) {
  char base[MAX_PATH];
  GetTempPathA(MAX_PATH, base);
  static int serial = 0;
  char name[MAX_PATH];
  std::snprintf(name, sizeof name, "%s%s-%lu-%lu-%d", base, prefix, GetCurrentProcessId(),
                GetTickCount(), ++serial);
  CreateDirectoryA(name, nullptr);
  path_ = name;
}

void removeTree(const std::string& dir) {
  WIN32_FIND_DATAA fd;
  HANDLE h = FindFirstFileA((dir + "\\*").c_str(), &fd);
  if (h != INVALID_HANDLE_VALUE) {
    do {
      const std::string name = fd.cFileName;
      if (name == "." || name == "..") continue;
      const std::string full = dir + "\\" + name;
      // Tests leave read-only files behind on purpose.
      SetFileAttributesA(full.c_str(), FILE_ATTRIBUTE_NORMAL);
      if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        removeTree(full);
      else
        DeleteFileA(full.c_str());
    } while (FindNextFileA(h, &fd));
    FindClose(h);
  }
  RemoveDirectoryA(dir.c_str());
}

TempDir::~TempDir() { removeTree(path_); }

bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  HANDLE f = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  DWORD n = 0;
  BOOL ok = WriteFile(f, bytes.data(), DWORD(bytes.size()), &n, nullptr);
  CloseHandle(f);
  return ok && n == bytes.size();
}

bool readFile(const std::string& path, std::vector<uint8_t>& bytes) {
  HANDLE f = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  bytes.assign(GetFileSize(f, nullptr), 0);
  DWORD n = 0;
  BOOL ok = ReadFile(f, bytes.data(), DWORD(bytes.size()), &n, nullptr);
  CloseHandle(f);
  return ok && n == bytes.size();
}

std::vector<uint8_t> readFile(const std::string& path) {
  std::vector<uint8_t> out;
  HANDLE f = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return out;
  out.resize(GetFileSize(f, nullptr));
  DWORD n = 0;
  if (!ReadFile(f, out.data(), DWORD(out.size()), &n, nullptr)) n = 0;
  out.resize(n);
  CloseHandle(f);
  return out;
}

bool fileExists(const std::string& path) {
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace wintest
