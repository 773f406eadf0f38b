/*
 * Implements the shared Windows helpers: message loops, ownership of process-heap blocks and
 * search handles, whole and partial file reads and writes, path and file-name fixing, the replace
 * question, the suite's version text, upper-casing and the system's error texts. readWholeFile
 * runs through readWholeFileWithRoom with exactSize, which opens the file, checks its size,
 * allocates and reads it in one ReadFile call. Both write calls go through writeFileAs and differ
 * only in how the file is opened. Each failing path leaves an error code for GetLastError, set by
 * the system or named here, so callers can word it with errorText.
 */
#include "winshared.h"

#include <cstdio>
#include <cstring>
#include <utility>

#include "dialogs.rc.h"

namespace win {

int runMessageLoop() {
  MSG msg;
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  // The loop ends when GetMessageA returns 0 for WM_QUIT, and that message's wParam carries the
  // code given to PostQuitMessage.
  return int(msg.wParam);
}

int runMessageLoop(HWND window, HACCEL accelerators) {
  MSG msg;
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
    // An accelerator key is turned into a WM_COMMAND sent to `window`, so the message must not
    // also be translated and dispatched.
    if (accelerators && TranslateAcceleratorA(window, accelerators, &msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  return int(msg.wParam);
}

// A size of 0 still asks for one byte, so an empty file gets a non-null block and ok() holds,
// while size_ stays 0. A failed allocation also leaves size_ at 0.
HeapBlock::HeapBlock(size_t size, bool zeroed)
    : data_(static_cast<uint8_t*>(
          HeapAlloc(GetProcessHeap(), zeroed ? HEAP_ZERO_MEMORY : 0, size ? size : 1))),
      size_(data_ ? size : 0) {}

HeapBlock::~HeapBlock() { reset(); }

HeapBlock::HeapBlock(HeapBlock&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

HeapBlock& HeapBlock::operator=(HeapBlock&& other) noexcept {
  // Without this check, moving a block into itself would free it and then take back a null
  // pointer.
  if (this != &other) {
    reset();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

void HeapBlock::reset() {
  if (data_) HeapFree(GetProcessHeap(), 0, data_);
  data_ = nullptr;
  size_ = 0;
}

FindHandle::~FindHandle() {
  if (!ok()) return;
  // FindClose may change the last error, so the error of the failed search is saved and put back
  // for callers that read it after the handle is gone.
  const DWORD error = GetLastError();
  FindClose(h_);
  SetLastError(error);
}

namespace {

FileHandle openForReading(const char* path) {
  return FileHandle(CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
}

// Reads exactly `size` bytes; a file that ends sooner is ERROR_HANDLE_EOF.
bool readExactly(const FileHandle& f, void* buffer, DWORD size) {
  DWORD got = 0;
  if (!ReadFile(f.get(), buffer, size, &got, nullptr)) return false;
  // A short read happens when the file shrank between GetFileSizeEx and ReadFile.
  if (got != size) {
    SetLastError(ERROR_HANDLE_EOF);
    return false;
  }
  return true;
}

// The size of an open file, refused over 2 GiB: every program reads files
// whole and counts their sizes in a DWORD.
bool sizeOf(const FileHandle& f, size_t& size) {
  LARGE_INTEGER s;
  if (!GetFileSizeEx(f.get(), &s)) return false;
  // Sizes up to 0x7FFFFFFF pass, so the DWORD cast before ReadFile cannot lose bits.
  if (s.QuadPart > 0x7FFFFFFF) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return false;
  }
  size = size_t(s.QuadPart);
  return true;
}

// readWholeFile passes this as blockSizeFor, so its block is exactly the file's size and is not
// zeroed.
size_t exactSize(size_t fileSize) { return fileSize; }

// Writes all of `data` to `path`, opened with `disposition`.
bool writeFileAs(const char* path, DWORD disposition, const void* data, DWORD size) {
  FileHandle f(
      CreateFileA(path, GENERIC_WRITE, 0, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!f.ok()) return false;
  DWORD written = 0;
  if (!WriteFile(f.get(), data, size, &written, nullptr)) return false;
  if (written != size) {
    SetLastError(ERROR_DISK_FULL);
    return false;
  }
  return true;
}

}  // namespace

bool readWholeFileWithRoom(const char* path, size_t (*blockSizeFor)(size_t fileSize),
                           HeapBlock& block, size_t& fileSize) {
  const FileHandle f = openForReading(path);
  size_t size = 0;
  if (!f.ok() || !sizeOf(f, size)) return false;
  // For a 100-byte file, a blockSizeFor result of 150 gives a zeroed 150-byte block. A result of
  // 80 is raised to 100, unzeroed, since the file is always read whole.
  const size_t blockSize = blockSizeFor(size);
  // Only a block with room after the file's bytes needs zeros.
  HeapBlock b(blockSize < size ? size : blockSize, blockSize > size);
  if (!b.ok()) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return false;
  }
  if (!readExactly(f, b.data(), DWORD(size))) return false;
  // The caller's block is replaced only after a full read, so on any failure it keeps what it
  // held.
  block = std::move(b);
  fileSize = size;
  return true;
}

bool readWholeFile(const char* path, HeapBlock& block) {
  size_t size = 0;
  return readWholeFileWithRoom(path, exactSize, block, size);
}

bool readFileStart(const char* path, void* buffer, size_t capacity, size_t& got) {
  got = 0;
  const FileHandle f = openForReading(path);
  DWORD n = 0;
  // This is a single ReadFile call, so `got` is below capacity when the file is shorter, and zero
  // for an empty file.
  if (!f.ok() || !ReadFile(f.get(), buffer, DWORD(capacity), &n, nullptr)) return false;
  got = n;
  return true;
}

bool writeWholeFile(const char* path, const void* data, DWORD size) {
  return writeFileAs(path, CREATE_ALWAYS, data, size);
}

bool writeFileStart(const char* path, const void* data, DWORD size, bool create) {
  // OPEN_ALWAYS and OPEN_EXISTING do not truncate, which is why the tail of a longer file
  // survives.
  return writeFileAs(path, create ? OPEN_ALWAYS : OPEN_EXISTING, data, size);
}

bool useStoredName(char* path, size_t capacity) {
  size_t start = 0, length = 0;
  // The system takes '/' as a separator too, so a name typed with it keeps its folder.
  for (; path[length]; ++length)
    if (path[length] == ':' || path[length] == '\\' || path[length] == '/') start = length + 1;
  // `start` is the index after the last separator. For "C:\DIR\SONG~1.MID" it is 7. An empty path,
  // or one ending in a separator, has no name to look up.
  if (start == length || std::strpbrk(path + start, "*?")) return false;
  const FindHandle found(path);
  if (!found.ok()) return false;
  const size_t nameLength = std::strlen(found.data().cFileName);
  // The count includes the terminator: the stored name must fit from `start` up to `capacity`.
  if (start + nameLength + 1 > capacity) return false;
  std::memcpy(path + start, found.data().cFileName, nameLength + 1);
  return true;
}

std::string absolutePath(const std::string& name) {
  if (name.empty()) return name;
  const DWORD needed = GetFullPathNameA(name.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return name;
  std::string full(needed, '\0');
  const DWORD got = GetFullPathNameA(name.c_str(), needed, full.data(), nullptr);
  // The first call gives the size including the terminator and the second gives the length without
  // it. A result that is not smaller means the buffer no longer sufficed, so the name is kept as
  // given.
  if (got == 0 || got >= needed) return name;
  full.resize(got);
  return full;
}

std::string absoluteArgument(const std::string& argument) {
  const size_t at = argument.find("::");
  // "DISK.IMG::SONG.FIL" becomes absolutePath("DISK.IMG") + "::SONG.FIL". A leading "::" has no
  // image part, so the whole argument is treated as a path.
  if (at == std::string::npos || at == 0) return absolutePath(argument);
  return absolutePath(argument.substr(0, at)) + argument.substr(at);
}

std::string localTimeText(const FILETIME& utc) {
  FILETIME local;
  SYSTEMTIME t;
  if (!FileTimeToLocalFileTime(&utc, &local) || !FileTimeToSystemTime(&local, &t)) return {};
  char date[64], time[64];
  if (!GetDateFormatA(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &t, nullptr, date, sizeof date) ||
      !GetTimeFormatA(LOCALE_USER_DEFAULT, TIME_NOSECONDS, &t, nullptr, time, sizeof time))
    return {};
  return std::string(date) + " " + time;
}

std::string replaceQuestion(const std::string& path, uint64_t newSize) {
  const size_t cut = path.find_last_of(":\\/");
  // The folder keeps its trailing separator. "C:\music\a.mid" gives folder "C:\music\" and name
  // "a.mid"; a bare name gives no folder and no " in " part.
  const std::string folder = cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
  std::string name = cut == std::string::npos ? path : path.substr(cut + 1);
  std::string text;
  const FindHandle found(path.c_str());
  // The existing-file line appears only when the file is found and the name is no wildcard
  // pattern, whose match could be another file.
  if (found.ok() && !std::strpbrk(name.c_str(), "*?")) {
    const WIN32_FIND_DATAA& d = found.data();
    name = d.cFileName;
    const uint64_t size = uint64_t(d.nFileSizeHigh) << 32 | d.nFileSizeLow;
    text = "\n\nExisting file: " + std::to_string(size) + " bytes, " +
           localTimeText(d.ftLastWriteTime);
  }
  // The new content is dated with the current time, converted like the existing file's.
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  text += "\nNew file: " + std::to_string(newSize) + " bytes, " + localTimeText(now);
  return name + " already exists" + (folder.empty() ? "" : " in " + folder) + "." + text +
         "\n\nReplace it?";
}

INT_PTR CALLBACK suiteAboutProc(HWND dlg, UINT message, WPARAM, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      // WM_INITDIALOG's lParam is the value given to DialogBoxParam, which must be the module
      // whose version resource is shown.
      SetDlgItemTextA(dlg, IDC_SUITE_ABOUT,
                      suiteVersionText(reinterpret_cast<HINSTANCE>(lParam)).c_str());
      return TRUE;
    case WM_COMMAND:
      EndDialog(dlg, 0);
      return TRUE;
    default:
      return FALSE;
  }
}

std::string suiteVersionText(HINSTANCE module) {
  char path[MAX_PATH];
  const DWORD n = GetModuleFileNameA(module, path, sizeof path);
  // A result equal to the buffer size means the path was cut off.
  if (n == 0 || n >= sizeof path) return {};
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeA(path, &ignored);
  if (size == 0) return {};
  std::string info(size, '\0');
  if (!GetFileVersionInfoA(path, 0, size, info.data())) return {};
  auto value = [&](const char* key) -> std::string {
    char* text = nullptr;
    UINT length = 0;
    // Only this one string-table block is queried; a resource whose strings sit under another
    // block gives empty text.
    const std::string query = std::string("\\StringFileInfo\\040904E4\\") + key;
    if (!VerQueryValueA(info.data(), query.c_str(), reinterpret_cast<void**>(&text), &length) ||
        !text || length == 0)
      return {};
    // The length may count the terminator, so strnlen trims it without reading past the value.
    return std::string(text, strnlen(text, length));
  };
  const std::string product = value("ProductName"), version = value("ProductVersion");
  if (product.empty() || version.empty()) return {};
  return product + ", version " + version;
}

void upperCase(char* text, size_t length) {
  if (length) CharUpperBuffA(text, DWORD(length));
}

void upperCase(std::string& text) { upperCase(text.data(), text.size()); }

std::u32string decodeAnsi(std::string_view text) {
  std::u32string out;
  if (text.empty()) return out;
  // The first call counts UTF-16 units. Each unit then becomes one char32_t, so a character beyond
  // 0xFFFF yields two surrogate values.
  const int n = MultiByteToWideChar(CP_ACP, 0, text.data(), int(text.size()), nullptr, 0);
  if (n <= 0) return out;
  std::wstring wide(size_t(n), L'\0');
  MultiByteToWideChar(CP_ACP, 0, text.data(), int(text.size()), wide.data(), n);
  for (wchar_t c : wide) out.push_back(char32_t(c));  // a surrogate half is no letter
  return out;
}

std::string systemErrorText(DWORD code, size_t bufferSize) {
  std::string text(bufferSize, '\0');
  DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                           code, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), text.data(),
                           DWORD(bufferSize), nullptr);
  // FormatMessageA returns 0 when there is no text or it does not fit, which leaves the text
  // empty.
  text.resize(n);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

std::string errorText(DWORD code, const ErrorTextRule& rule) {
  std::string text = systemErrorText(code, rule.bufferSize);
  if (text.empty()) {
    text = rule.fallback;
    if (rule.fallbackWithCode) text += std::to_string(code);
  }
  // The cut also applies to the fallback and the code appended to it.
  if (text.size() > rule.maxChars) text.resize(rule.maxChars);
  return text;
}

}  // namespace win
