// Windows code shared by the four programs: message and command tables,
// whole-file reads and writes on the process heap, the system's error text.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace win {

// ---- Message and command tables ----

// A handler returns true when it handled the message and put the result in
// `result`; false sends the message on to the default procedure.
using MessageHandler = bool (*)(HWND hwnd, WPARAM wParam, LPARAM lParam, LRESULT& result);

struct MessageEntry {
  UINT message;
  MessageHandler handler;
};

template <size_t N>
bool dispatchMessage(const MessageEntry (&table)[N], HWND hwnd, UINT message, WPARAM wParam,
                     LPARAM lParam, LRESULT& result) {
  for (const auto& e : table)
    if (e.message == message) return e.handler(hwnd, wParam, lParam, result);
  return false;
}

using CommandHandler = void (*)(HWND hwnd);

struct CommandEntry {
  UINT id;
  CommandHandler handler;
};

// Runs the handler for id; false when the table has none.
template <size_t N>
bool dispatchCommand(const CommandEntry (&table)[N], HWND hwnd, UINT id) {
  for (const auto& e : table)
    if (e.id == id) {
      e.handler(hwnd);
      return true;
    }
  return false;
}

// ---- Heap blocks and handles ----

// One block from the process heap, freed on every path.
class HeapBlock {
 public:
  HeapBlock() = default;
  explicit HeapBlock(size_t size);
  ~HeapBlock();
  HeapBlock(const HeapBlock&) = delete;
  HeapBlock& operator=(const HeapBlock&) = delete;
  HeapBlock(HeapBlock&& other) noexcept;
  HeapBlock& operator=(HeapBlock&& other) noexcept;

  bool ok() const { return data_ != nullptr; }
  uint8_t* data() const { return data_; }
  size_t size() const { return size_; }
  void reset();

 private:
  uint8_t* data_ = nullptr;
  size_t size_ = 0;
};

class FileHandle {
 public:
  explicit FileHandle(HANDLE h = INVALID_HANDLE_VALUE) : h_(h) {}
  ~FileHandle() { close(); }
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  bool ok() const { return h_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return h_; }
  void close() {
    if (ok()) CloseHandle(h_);
    h_ = INVALID_HANDLE_VALUE;
  }

 private:
  HANDLE h_;
};

// ---- Whole files ----

// Reads the file whole into a block of exactly its size (shared for
// reading, must exist). On failure the last error is left as the system set it.
bool readWholeFile(const char* path, HeapBlock& block);

// Creates or replaces the file (normal attributes, no sharing) and writes
// the bytes in one write.
bool writeWholeFile(const char* path, const void* data, DWORD size);

// Opens an existing file for writing (not shared; neither created nor
// truncated) and writes the bytes from its start in one write.
bool writeExistingFile(const char* path, const void* data, DWORD size);

// Replaces the last component of path (after the last ':' or '\\') by the
// name under which the file system stores that file: a short name, or one
// typed in other letter case, becomes the stored long name. False, with
// path unchanged, when no file is found, the component holds a wildcard
// (which would pick some other file) or the result would not fit.
bool useStoredName(char* path, size_t capacity);

// ---- Errors ----

// The system's text for an error code in the default language, without the
// trailing line break; empty when the system has none that fits maxChars.
std::string systemErrorText(DWORD code, size_t maxChars = 1024);

}  // namespace win
