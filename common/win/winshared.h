// Windows code shared by the four programs: message and command tables,
// heap blocks and the conversion into them, file reads and writes, the
// system's error text, the wait cursor, file searches and upper-casing.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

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

// Gets, translates and dispatches until the quit message; its code.
int runMessageLoop();
// The same, with the keys of `accelerators` sent to `window` as commands.
int runMessageLoop(HWND window, HACCEL accelerators);

// ---- Heap blocks and handles ----

// One block from the process heap, freed on every path.
class HeapBlock {
 public:
  HeapBlock() = default;
  // Not zeroed unless asked: whoever fills the block whole needs no zeros.
  explicit HeapBlock(size_t size, bool zeroed = false);
  ~HeapBlock();
  HeapBlock(const HeapBlock&) = delete;
  HeapBlock& operator=(const HeapBlock&) = delete;
  HeapBlock(HeapBlock&& other) noexcept;
  HeapBlock& operator=(HeapBlock&& other) noexcept;

  bool ok() const { return data_ != nullptr; }
  uint8_t* data() const { return data_; }
  size_t size() const { return size_; }
  std::span<uint8_t> bytes() const { return {data_, size_}; }
  void reset();

 private:
  uint8_t* data_ = nullptr;
  size_t size_ = 0;
};

// Runs `convert` (given the block as a std::span<uint8_t>, giving a result
// with a `status`) into a new block of firstSize bytes and, when the result
// says the block was too small (status OutputFull), once more into one of
// retrySize bytes, which always suffices. False when a block cannot be
// had; otherwise `block` holds the output and `result` tells how it went.
template <class Convert, class Result>
bool convertIntoBlock(size_t firstSize, size_t retrySize, Convert&& convert, HeapBlock& block,
                      Result& result) {
  block = HeapBlock(firstSize);
  if (!block.ok()) return false;
  result = convert(block.bytes());
  if (result.status != decltype(result.status)::OutputFull) return true;
  block.reset();  // before the larger one is asked for
  block = HeapBlock(retrySize);
  if (!block.ok()) return false;
  result = convert(block.bytes());
  return true;
}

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

// The files that match a pattern, one after the other; the search is
// closed on every path, and closing it leaves the last error as it was.
class FindHandle {
 public:
  explicit FindHandle(const char* pattern) : h_(FindFirstFileA(pattern, &data_)) {}
  ~FindHandle();
  FindHandle(const FindHandle&) = delete;
  FindHandle& operator=(const FindHandle&) = delete;
  // False when nothing matched (or the search failed): see GetLastError.
  bool ok() const { return h_ != INVALID_HANDLE_VALUE; }
  // The file found last.
  const WIN32_FIND_DATAA& data() const { return data_; }
  // Moves to the next file; false at the end (ERROR_NO_MORE_FILES) or on failure.
  bool next() { return FindNextFileA(h_, &data_) != 0; }

 private:
  WIN32_FIND_DATAA data_{};
  HANDLE h_;
};

// Shows the wait cursor for its lifetime and puts the previous one back.
class WaitCursor {
 public:
  WaitCursor() : previous_(SetCursor(LoadCursorA(nullptr, MAKEINTRESOURCEA(32514)))) {}  // IDC_WAIT
  ~WaitCursor() { SetCursor(previous_); }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;

 private:
  HCURSOR previous_;
};

// ---- Files ----
// Each returns false with the last error as the system set it, or as named.

// Reads the file whole into a block of exactly its size (shared for
// reading, must exist). Files over 2 GiB: ERROR_NOT_ENOUGH_MEMORY; a file
// that shrinks while read: ERROR_HANDLE_EOF.
bool readWholeFile(const char* path, HeapBlock& block);

// The same into a block of blockSizeFor(the file's size) bytes, for content
// that grows in place; the bytes after the file's are zero, and fileSize
// tells how many came from the file.
bool readWholeFileWithRoom(const char* path, size_t (*blockSizeFor)(size_t fileSize),
                           HeapBlock& block, size_t& fileSize);

// Reads at most `capacity` bytes from the start of the file (shared for
// reading, must exist); `got` tells how many came.
bool readFileStart(const char* path, void* buffer, size_t capacity, size_t& got);

// Creates or replaces the file (normal attributes, no sharing) and writes
// the bytes in one write; a short write is reported as ERROR_DISK_FULL.
bool writeWholeFile(const char* path, const void* data, DWORD size);

// Writes the bytes over the start of the file (not shared, not truncated:
// the rest of a longer file stays), in one write. The file must exist
// unless `create`, which makes it when it does not.
bool writeFileStart(const char* path, const void* data, DWORD size, bool create = false);

// Replaces the last component of path (after the last ':', '\\' or '/') by the
// name under which the file system stores that file: a short name, or one
// typed in other letter case, becomes the stored long name. False, with
// path unchanged, when no file is found, the component holds a wildcard
// (which would pick some other file) or the result would not fit.
bool useStoredName(char* path, size_t capacity);

// A name given on the command line as a full path, made against the
// current folder at start (later, an Open dialog may have moved it). An
// empty name stays empty; one that cannot be made full stays as given.
std::string absolutePath(const std::string& name);
// The same for an argument that may name a file inside a disk image
// ("DISK.IMG::SONG.FIL"): the image's path is made full, the name kept.
std::string absoluteArgument(const std::string& argument);

// The question before an existing file is replaced: the file under the
// name its folder stores (nocturne.mid, not NOCTURNE.MID), with its size
// and date beside those of the new content.
std::string replaceQuestion(const std::string& path, uint64_t newSize);
// A file time as the user's short date and time ("12/13/2026 14:02").
std::string localTimeText(const FILETIME& utc);

// ---- Text ----

// Upper-cases text in place by the system's rules for the ANSI code page.
void upperCase(char* text, size_t length);
void upperCase(std::string& text);
// The characters of ANSI code page text as UTF-16 code units.
std::u32string decodeAnsi(std::string_view text);

// The system's text for an error code in the default language, without the
// trailing line break; empty when it has none, or none that fits a buffer
// of bufferSize characters (line break and terminator included).
std::string systemErrorText(DWORD code, size_t bufferSize = 1024);

// "E-SEQ disk suite, version 1.0.0": the product's name and version from
// the version resource of the module, so that the About box and the file's
// properties always agree. Empty when the module has none.
std::string suiteVersionText(HINSTANCE module);

// The dialog procedure of an About box whose control IDC_SUITE_ABOUT
// (dialogs.rc.h) shows suiteVersionText of the module passed as the
// dialog's parameter; any command (OK, Escape, the close box) ends it.
INT_PTR CALLBACK suiteAboutProc(HWND dlg, UINT message, WPARAM wParam, LPARAM lParam);

// How a program words the system's text for an error.
struct ErrorTextRule {
  size_t bufferSize;      // as for systemErrorText: a longer text counts as none
  size_t maxChars;        // a text that fits is then cut to this length
  const char* fallback;   // the text when the system has none
  bool fallbackWithCode;  // the fallback is followed by the code in decimal
};

// The system's text for the code, or the rule's fallback.
std::string errorText(DWORD code, const ErrorTextRule& rule);

}  // namespace win
