#include "boxes.h"

#include <cstdio>

namespace enctest {

TempDir::TempDir() {
  char base[MAX_PATH];
  GetTempPathA(MAX_PATH, base);
  static int serial = 0;
  char name[MAX_PATH];
  // The tick count too: Wine reuses process ids, and a folder left by an
  // earlier run (or remembered by the open dialog) must not be taken for this one.
  std::snprintf(name, sizeof name, "%senc-test-%lu-%lu-%d", base, GetCurrentProcessId(),
                GetTickCount(), ++serial);
  CreateDirectoryA(name, nullptr);
  path_ = name;
}

namespace {
void removeTree(const std::string& dir) {
  WIN32_FIND_DATAA fd;
  HANDLE h = FindFirstFileA((dir + "\\*").c_str(), &fd);
  if (h != INVALID_HANDLE_VALUE) {
    do {
      std::string name = fd.cFileName;
      if (name == "." || name == "..") continue;
      std::string full = dir + "\\" + name;
      if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) removeTree(full);
      else DeleteFileA(full.c_str());
    } while (FindNextFileA(h, &fd));
    FindClose(h);
  }
  RemoveDirectoryA(dir.c_str());
}
}  // namespace

TempDir::~TempDir() { removeTree(path_); }

bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  BOOL ok = WriteFile(h, bytes.data(), DWORD(bytes.size()), &written, nullptr);
  CloseHandle(h);
  return ok && written == bytes.size();
}

std::vector<uint8_t> readFile(const std::string& path) {
  std::vector<uint8_t> out;
  HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return out;
  out.resize(GetFileSize(h, nullptr));
  DWORD got = 0;
  if (!ReadFile(h, out.data(), DWORD(out.size()), &got, nullptr)) got = 0;
  out.resize(got);
  CloseHandle(h);
  return out;
}

bool fileExists(const std::string& path) {
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string windowText(HWND hwnd) {
  char buf[1024] = {};
  GetWindowTextA(hwnd, buf, sizeof buf);
  return buf;
}

SeenBox readBox(HWND box) {
  SeenBox b;
  b.caption = windowText(box);
  // A message box keeps its text in static 0xFFFF and its icon in 0x440.
  if (HWND text = GetDlgItem(box, 0xFFFF)) b.text = windowText(text);
  if (HWND icon = GetDlgItem(box, 0x440))
    b.stopIcon = HICON(SendMessageA(icon, STM_GETICON, 0, 0)) == LoadIcon(nullptr, IDI_HAND);
  return b;
}

namespace {

HHOOK gHook = nullptr;
BoxWatcher* gWatcher = nullptr;

LRESULT CALLBACK cbtProc(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HCBT_ACTIVATE && gWatcher) {
    HWND w = reinterpret_cast<HWND>(wParam);
    char cls[64] = {};
    GetClassNameA(w, cls, sizeof cls);
    // Encodora's own main dialog (it holds control 101) is not a box to answer.
    if (std::string(cls) == "#32770" && !GetDlgItem(w, 101) && !GetPropA(w, "enctest.seen")) {
      // Marked, so that a second activation of the same box is not handled twice.
      SetPropA(w, "enctest.seen", HANDLE(1));
      gWatcher->boxes.push_back(readBox(w));
      if (gWatcher->onBox) gWatcher->onBox(w);
      else PostMessageA(w, WM_COMMAND, IDOK, 0);
    }
  }
  return CallNextHookEx(gHook, code, wParam, lParam);
}

}  // namespace

BoxWatcher::BoxWatcher() {
  gWatcher = this;
  gHook = SetWindowsHookExA(WH_CBT, cbtProc, nullptr, GetCurrentThreadId());
}

BoxWatcher::~BoxWatcher() {
  UnhookWindowsHookEx(gHook);
  gHook = nullptr;
  gWatcher = nullptr;
}

HWND waitForBoxOf(DWORD pid, DWORD timeoutMs) {
  struct Find {
    DWORD pid;
    HWND found;
  } find{pid, nullptr};
  const DWORD start = GetTickCount();
  while (GetTickCount() - start < timeoutMs) {
    EnumWindows(
        [](HWND w, LPARAM p) -> BOOL {
          auto* f = reinterpret_cast<Find*>(p);
          DWORD owner = 0;
          GetWindowThreadProcessId(w, &owner);
          char cls[64] = {};
          GetClassNameA(w, cls, sizeof cls);
          if (owner == f->pid && std::string(cls) == "#32770" && IsWindowVisible(w) &&
              GetDlgItem(w, 0xFFFF)) {
            f->found = w;
            return FALSE;
          }
          return TRUE;
        },
        reinterpret_cast<LPARAM>(&find));
    if (find.found) return find.found;
    Sleep(50);  // polling step of a bounded wait
  }
  return nullptr;
}

}  // namespace enctest
