#include "winshared.h"

#include <cstring>
#include <utility>

namespace win {

HeapBlock::HeapBlock(size_t size)
    : data_(static_cast<uint8_t*>(HeapAlloc(GetProcessHeap(), 0, size ? size : 1))),
      size_(data_ ? size : 0) {}

HeapBlock::~HeapBlock() { reset(); }

HeapBlock::HeapBlock(HeapBlock&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

HeapBlock& HeapBlock::operator=(HeapBlock&& other) noexcept {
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

bool readWholeFile(const char* path, HeapBlock& block) {
  FileHandle f(CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!f.ok()) return false;
  LARGE_INTEGER size;
  if (!GetFileSizeEx(f.get(), &size)) return false;
  if (size.QuadPart > 0x7FFFFFFF) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return false;
  }
  HeapBlock b(size_t(size.QuadPart));
  if (!b.ok()) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return false;
  }
  DWORD got = 0;
  if (!ReadFile(f.get(), b.data(), DWORD(b.size()), &got, nullptr)) return false;
  if (got != b.size()) {
    SetLastError(ERROR_HANDLE_EOF);
    return false;
  }
  block = std::move(b);
  return true;
}

namespace {
// Writes all of `data` to `path`, opened with `disposition`; a short write
// is reported as a full disk.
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

bool writeWholeFile(const char* path, const void* data, DWORD size) {
  return writeFileAs(path, CREATE_ALWAYS, data, size);
}

bool writeExistingFile(const char* path, const void* data, DWORD size) {
  return writeFileAs(path, OPEN_EXISTING, data, size);
}

bool useStoredName(char* path, size_t capacity) {
  size_t start = 0, length = 0;
  for (; path[length]; ++length)
    if (path[length] == ':' || path[length] == '\\') start = length + 1;
  if (start == length || std::strpbrk(path + start, "*?")) return false;
  WIN32_FIND_DATAA found;
  HANDLE h = FindFirstFileA(path, &found);
  if (h == INVALID_HANDLE_VALUE) return false;
  FindClose(h);
  size_t nameLength = std::strlen(found.cFileName);
  if (start + nameLength + 1 > capacity) return false;
  std::memcpy(path + start, found.cFileName, nameLength + 1);
  return true;
}

std::string systemErrorText(DWORD code, size_t maxChars) {
  std::string text(maxChars, '\0');
  DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                           code, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), text.data(),
                           DWORD(maxChars), nullptr);
  text.resize(n);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

}  // namespace win
