#include "winhost.h"

#include <cstring>

#include "listview.h"
#include "state.h"
#include "winshared.h"

namespace flopdex {

namespace {

constexpr char kMeaninglessError[] =
    "Windows has returned a meaningless error code.\rIs the disk write-protected, perhaps?";

void oemToAnsi(char* text, size_t n) { OemToCharBuffA(text, text, DWORD(n)); }
void ansiToOem(char* text, size_t n) { CharToOemBuffA(text, text, DWORD(n)); }
void toUpper(char* text, size_t n) { win::upperCase(text, n); }

bool failWithLastError(uint32_t& error) {
  error = GetLastError();
  return false;
}

bool readStart(void*, const char* name, uint8_t* buf, size_t max, size_t& got, uint32_t& error) {
  got = 0;
  win::FileHandle f(CreateFileA(name, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
  DWORD n = 0;
  if (!f.ok() || !ReadFile(f.get(), buf, DWORD(max), &n, nullptr)) return failWithLastError(error);
  got = n;
  return true;
}

bool writeStart(void*, const char* name, const uint8_t* data, size_t n, bool create,
                uint32_t& error) {
  win::FileHandle f(CreateFileA(name, GENERIC_WRITE, 0, nullptr,
                                create ? OPEN_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                nullptr));
  DWORD written = 0;
  if (!f.ok() || !WriteFile(f.get(), data, DWORD(n), &written, nullptr))
    return failWithLastError(error);
  if (written != n) {
    error = ERROR_DISK_FULL;
    return false;
  }
  return true;
}

bool replace(void*, const char* name, const uint8_t* data, size_t n, uint32_t& error) {
  DWORD code = ERROR_NOT_ENOUGH_MEMORY;
  if (n <= MAXDWORD && replaceFile(name, data, DWORD(n), code)) return true;
  error = code;
  return false;
}

bool move(void*, const char* from, const char* to, uint32_t& error) {
  return MoveFileA(from, to) || failWithLastError(error);
}

FlopdexState& stateIn(void* ctx) { return *static_cast<FlopdexState*>(ctx); }

HWND boxOwner(const FlopdexState& s) { return s.dialog ? s.dialog : s.main; }

void hostReportError(void* ctx, uint32_t code) { reportError(boxOwner(stateIn(ctx)), code); }

void hostIndexSaved(void* ctx) {
  FlopdexState& s = stateIn(ctx);
  if (s.list) setRowFileInfo(s, 0, kIndexFileName);
}

void hostShowMessage(void* ctx, const char* text, const char* caption) {
  MessageBoxA(boxOwner(stateIn(ctx)), text, caption, MB_ICONERROR | MB_OK);
}

}  // namespace

const TextConv& windowsText() {
  static const TextConv conv{oemToAnsi, ansiToOem, toUpper};
  return conv;
}

const FileAccess& windowsFiles() {
  static const FileAccess files{readStart, writeStart, replace, move};
  return files;
}

IndexHost makeIndexHost(FlopdexState& state) {
  return {&state, windowsText(), windowsFiles(), hostReportError, hostIndexSaved, hostShowMessage};
}

bool replaceFile(const char* name, const uint8_t* data, DWORD size, DWORD& error,
                 const char* newFileFolder) {
  // Opening the original as the in-place write would refuses a read-only
  // file or one that another program holds, before anything is written.
  // The read-only attribute is tested as well: Wine run by root opens such
  // a file for writing all the same.
  DWORD attributes = GetFileAttributesA(name);
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
    return error = ERROR_ACCESS_DENIED, false;
  win::FileHandle original(CreateFileA(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!original.ok()) return error = GetLastError(), false;
  FILETIME created{};
  bool haveCreated = GetFileTime(original.get(), &created, nullptr, nullptr);

  char temp[MAX_PATH];
  if (GetTempFileNameA(newFileFolder, "FDX", 0, temp)) {
    bool written = false;
    {
      win::FileHandle t(CreateFileA(temp, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
      DWORD n = 0;
      written = t.ok() && WriteFile(t.get(), data, size, &n, nullptr) && n == size &&
                (!haveCreated || SetFileTime(t.get(), &created, nullptr, nullptr)) &&
                FlushFileBuffers(t.get());
    }
    if (written) {
      original.close();
      // Keeps the original until the new file stands in its place (Wine's
      // ReplaceFile without a backup deletes it first).
      if (!MoveFileExA(temp, name, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        error = GetLastError();
        DeleteFileA(temp);
        return false;
      }
      if (attributes != INVALID_FILE_ATTRIBUTES) SetFileAttributesA(name, attributes);
      return true;
    }
    DeleteFileA(temp);  // a full disk, most likely: write in place instead
  }

  DWORD n = 0;
  if (SetFilePointer(original.get(), 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER ||
      !WriteFile(original.get(), data, size, &n, nullptr) || !SetEndOfFile(original.get()))
    return error = GetLastError(), false;
  if (n != size) return error = ERROR_DISK_FULL, false;
  return true;
}

std::string errorText(DWORD code) {
  // 120 characters at most; a text that does not fit counts as none.
  static constexpr win::ErrorTextRule kRule{120, 120, kMeaninglessError, false};
  return win::errorText(code, kRule);
}

void reportError(HWND owner, DWORD code) {
  std::string text = errorText(code);
  MessageBoxA(owner, text.c_str(), nullptr, MB_ICONERROR | MB_OK);
}

bool reportLastError(HWND owner) {
  reportError(owner, GetLastError());
  return false;
}

}  // namespace flopdex
