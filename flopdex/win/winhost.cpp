// The platform under the index operations on Windows: code pages, file
// access in the current directory, the error box.
#include <cstring>

#include "app.h"
#include "winshared.h"

namespace flopdex {

namespace {

constexpr char kMeaninglessError[] =
    "Windows has returned a meaningless error code.\rIs the disk write-protected, perhaps?";

void oemToAnsi(char* text, size_t n) { OemToCharBuffA(text, text, DWORD(n)); }
void ansiToOem(char* text, size_t n) { CharToOemBuffA(text, text, DWORD(n)); }
void toUpper(char* text, size_t n) {
  if (n) CharUpperBuffA(text, DWORD(n));
}

bool readStart(void*, const char* name, uint8_t* buf, size_t max, size_t& got, uint32_t& error) {
  got = 0;
  win::FileHandle f(CreateFileA(name, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
  DWORD n = 0;
  if (!f.ok() || !ReadFile(f.get(), buf, DWORD(max), &n, nullptr)) {
    error = GetLastError();
    return false;
  }
  got = n;
  return true;
}

bool writeStart(void*, const char* name, const uint8_t* data, size_t n, bool create,
                uint32_t& error) {
  win::FileHandle f(CreateFileA(name, GENERIC_WRITE, 0, nullptr,
                                create ? OPEN_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                nullptr));
  DWORD written = 0;
  if (!f.ok() || !WriteFile(f.get(), data, DWORD(n), &written, nullptr)) {
    error = GetLastError();
    return false;
  }
  if (written != n) {
    error = ERROR_DISK_FULL;
    return false;
  }
  return true;
}

void hostReportError(void*, uint32_t code) { reportError(app().main, code); }

void hostIndexSaved(void*) {
  if (app().list) setRowFileInfo(0, kIndexFileName);
}

void hostShowMessage(void*, const char* text, const char* caption) {
  MessageBoxA(app().main, text, caption, MB_ICONERROR | MB_OK);
}

}  // namespace

AppState& app() {
  static AppState state;
  return state;
}

const TextConv& windowsText() {
  static const TextConv conv{oemToAnsi, ansiToOem, toUpper};
  return conv;
}

const IndexHost& indexHost() {
  static const IndexHost host{nullptr,         windowsText(),  {readStart, writeStart},
                              hostReportError, hostIndexSaved, hostShowMessage};
  return host;
}

std::string errorText(DWORD code) {
  // 120 characters at most; a text that does not fit counts as none.
  std::string text = win::systemErrorText(code, 120);
  return text.empty() ? std::string(kMeaninglessError) : text;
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
