// FileOps over the Win32 "A" functions: the programs and the Windows eseq.exe.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "files.h"

namespace files {

namespace {

// Every handle opened to look at a file shares read, write and delete, so another program's open
// file is not locked out by it.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Stores the code and returns false, so a failing call can end with a single return.
bool fail(Error& error, Error code) {
  error = code;
  return false;
}

bool failLast(Error& error) { return fail(error, GetLastError()); }

HANDLE toHandle(Handle h) { return reinterpret_cast<HANDLE>(h); }

// Opens the file or folder itself (links followed) to look at it, with no
// access to its data: a file another program holds unshared opens all
// the same, and a pipe or device is not read from.
HANDLE openForAttributes(const char* path, DWORD access) {
  return CreateFileA(path, access, kShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                     nullptr);
}

bool describe(HANDLE h, FileInfo& info, Error& error) {
  info = FileInfo{};
  // A pipe or a character device such as NUL is not FILE_TYPE_DISK; it is reported as Other before
  // anything else is asked of it.
  if (GetFileType(h) != FILE_TYPE_DISK) {
    info.kind = Kind::Other;
    return true;
  }
  BY_HANDLE_FILE_INFORMATION fi;
  if (!GetFileInformationByHandle(h, &fi)) return failLast(error);
  info.kind = (fi.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? Kind::Folder : Kind::Regular;
  // The size comes in two 32-bit halves: high 1 and low 16 give 4294967312.
  info.size = uint64_t(fi.nFileSizeHigh) << 32 | fi.nFileSizeLow;
  info.readOnly = (fi.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
  info.modified =
      uint64_t(fi.ftLastWriteTime.dwHighDateTime) << 32 | fi.ftLastWriteTime.dwLowDateTime;
  return true;
}

// A missing file is not an error: an empty FileInfo is returned with success, and only other
// failures return false.
bool infoOf(void*, const char* path, FileInfo& info, Error& error) {
  HANDLE h = openForAttributes(path, FILE_READ_ATTRIBUTES);
  if (h == INVALID_HANDLE_VALUE) {
    if (GetLastError() != ERROR_FILE_NOT_FOUND) return failLast(error);
    info = FileInfo{};
    return true;
  }
  bool ok = describe(h, info, error);
  CloseHandle(h);
  return ok;
}

bool openRead(void*, const char* path, Handle& h, FileInfo& info, Error& error) {
  // Others may read the file meanwhile, not write to it; the sequential-scan hint suits a
  // whole-file read from start to end.
  HANDLE f = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (f == INVALID_HANDLE_VALUE) {
    DWORD e = GetLastError();
    // A folder does not open for reading: say what it is rather than
    // "Access is denied".
    DWORD attributes = GetFileAttributesA(path);
    // A folder opened without backup semantics fails with ERROR_ACCESS_DENIED; the attributes tell
    // the two cases apart.
    if (e == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & FILE_ATTRIBUTE_DIRECTORY))
      e = kIsFolder;
    return fail(error, e == ERROR_FILE_NOT_FOUND ? kNotFound : e);
  }
  // The handle is closed on every refusal here; a folder gives kIsFolder, anything not on disk
  // kNotRegular.
  if (!describe(f, info, error) || info.kind != Kind::Regular) {
    if (info.kind != Kind::Regular) error = info.kind == Kind::Folder ? kIsFolder : kNotRegular;
    CloseHandle(f);
    return false;
  }
  h = reinterpret_cast<Handle>(f);
  return true;
}

// ReadFile and WriteFile take a DWORD count.
constexpr size_t kChunk = size_t(1) << 30;

bool readSome(void*, Handle h, uint8_t* buf, size_t max, size_t& got, Error& error) {
  DWORD n = 0;
  // At most kChunk bytes per call; a shorter read is returned as is, so a caller keeps asking
  // until got is zero.
  if (!ReadFile(toHandle(h), buf, DWORD(std::min(max, kChunk)), &n, nullptr))
    return failLast(error);
  got = n;
  return true;
}

bool createNew(void*, const char* path, Handle& h, Error& error) {
  HANDLE f =
      CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) {
    DWORD e = GetLastError();
    return fail(error, e == ERROR_FILE_EXISTS || e == ERROR_ALREADY_EXISTS ? kExists : e);
  }
  h = reinterpret_cast<Handle>(f);
  return true;
}

bool writeAll(void*, Handle h, const uint8_t* data, size_t n, Error& error) {
  do {
    DWORD chunk = DWORD(std::min(n, kChunk)), written = 0;
    if (!WriteFile(toHandle(h), data, chunk, &written, nullptr)) return failLast(error);
    // A write that succeeds with fewer bytes than asked for is taken as a full disk.
    if (written != chunk) return fail(error, ERROR_DISK_FULL);
    data += written;
    n -= written;
  } while (n > 0);
  return true;
}

// Where the next write goes is put back afterwards.
bool writeAllAt(void* ctx, Handle h, uint64_t offset, const uint8_t* data, size_t n, Error& error) {
  // here keeps the current position, which is read by moving zero bytes from FILE_CURRENT. With
  // the position at 100, writing 5 bytes at offset 10 leaves it at 100 again, not 15.
  LARGE_INTEGER zero{}, here{}, at{};
  at.QuadPart = LONGLONG(offset);
  if (!SetFilePointerEx(toHandle(h), zero, &here, FILE_CURRENT) ||
      !SetFilePointerEx(toHandle(h), at, nullptr, FILE_BEGIN))
    return failLast(error);
  if (!writeAll(ctx, h, data, n, error)) return false;
  return SetFilePointerEx(toHandle(h), here, nullptr, FILE_BEGIN) || failLast(error);
}

bool flush(void*, Handle h, Error& error) {
  return FlushFileBuffers(toHandle(h)) || failLast(error);
}

bool closeFile(void*, Handle h, Error& error) {
  return CloseHandle(toHandle(h)) || failLast(error);
}

bool renameFile(void*, const char* from, const char* to, bool replace, Error& error) {
  // MOVEFILE_WRITE_THROUGH makes the call return only once the move is on disk, which is what lets
  // flushFolder do nothing.
  DWORD flags = MOVEFILE_WRITE_THROUGH | (replace ? MOVEFILE_REPLACE_EXISTING : 0);
  if (MoveFileExA(from, to, flags)) return true;
  DWORD e = GetLastError();
  // Only a move that may not replace reports an existing target as kExists.
  if (!replace && (e == ERROR_ALREADY_EXISTS || e == ERROR_FILE_EXISTS)) e = kExists;
  return fail(error, e);
}

bool removeFile(void*, const char* path, Error& error) {
  return DeleteFileA(path) || failLast(error);
}

// Carries the creation time and the kept attributes from one file to another, such as from the old
// file to the one replacing it.
bool copyAttributes(void*, const char* from, const char* to, Error& error) {
  DWORD attributes = GetFileAttributesA(from);
  if (attributes == INVALID_FILE_ATTRIBUTES) return failLast(error);
  HANDLE src = openForAttributes(from, FILE_READ_ATTRIBUTES);
  if (src == INVALID_HANDLE_VALUE) return failLast(error);
  FILETIME created;
  bool ok = GetFileTime(src, &created, nullptr, nullptr);
  // The error is recorded first, then the handle closed, then false returned, so no handle leaks
  // on failure.
  if (!ok) failLast(error);
  CloseHandle(src);
  if (!ok) return false;
  HANDLE dst = openForAttributes(to, FILE_WRITE_ATTRIBUTES);
  if (dst == INVALID_HANDLE_VALUE) return failLast(error);
  ok = SetFileTime(dst, &created, nullptr, nullptr);
  if (!ok) failLast(error);
  CloseHandle(dst);
  if (!ok) return false;
  DWORD keep =
      attributes & (FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                    FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
  // With none of the kept bits set the file gets FILE_ATTRIBUTE_NORMAL, which clears any others it
  // had.
  return SetFileAttributesA(to, keep ? keep : FILE_ATTRIBUTE_NORMAL) || failLast(error);
}

// MoveFileEx with MOVEFILE_WRITE_THROUGH returns once the move is on disk.
bool flushFolder(void*, const char*, Error&) { return true; }

bool resolveLink(void*, const char* path, std::string& target, Error& error) {
  DWORD attributes = GetFileAttributesA(path);
  // A path that does not exist or is no reparse point is its own target.
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    target = path;
    return true;
  }
  HANDLE h = openForAttributes(path, FILE_READ_ATTRIBUTES);
  if (h == INVALID_HANDLE_VALUE) return failLast(error);
  char buf[4 * MAX_PATH];
  // The final path is that of the file the link ends at, with DOS drive letters rather than volume
  // names.
  DWORD n = GetFinalPathNameByHandleA(h, buf, sizeof buf, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  if (n == 0) failLast(error);
  CloseHandle(h);
  if (n == 0) return false;
  // n at least the buffer size means the path did not fit; a partial path is never returned.
  if (n >= sizeof buf) return fail(error, ERROR_FILENAME_EXCED_RANGE);
  std::string final(buf, n);
  // "\\?\C:\..." and "\\?\UNC\server\..." back to the usual forms.
  if (final.rfind("\\\\?\\UNC\\", 0) == 0)
    final = "\\\\" + final.substr(8);
  else if (final.rfind("\\\\?\\", 0) == 0)
    final = final.substr(4);
  target = final;
  return true;
}

bool setModified(void*, const char* path, uint64_t fileTime, Error& error) {
  HANDLE h = openForAttributes(path, FILE_WRITE_ATTRIBUTES);
  if (h == INVALID_HANDLE_VALUE) return failLast(error);
  // The low 32 bits go in the first field, the high ones in the second. Only the last write time
  // is set; the creation and access times are passed as null and stay as they were.
  FILETIME t{DWORD(fileTime), DWORD(fileTime >> 32)};
  bool ok = SetFileTime(h, nullptr, nullptr, &t);
  if (!ok) failLast(error);
  CloseHandle(h);
  return ok;
}

std::string errorText(void*, Error error) {
  // The module's own texts come first; the remaining own codes are mapped to the system codes for
  // the same condition so FormatMessage words them as the system would.
  if (const char* own = ownErrorText(error)) return own;
  DWORD code = error;
  switch (error) {
    case kNotFound:
      code = ERROR_FILE_NOT_FOUND;
      break;
    case kExists:
      code = ERROR_FILE_EXISTS;
      break;
    case kReadOnly:
      code = ERROR_ACCESS_DENIED;
      break;
    case kOutOfMemory:
      code = ERROR_NOT_ENOUGH_MEMORY;
      break;
    default:
      break;
  }
  char buf[512];
  DWORD n =
      FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
                     MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), buf, sizeof buf, nullptr);
  std::string text(buf, n);
  // System messages end in a line break and often a space; they are trimmed off.
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
    text.pop_back();
  if (text.empty()) {
    // Where the system has no text for the code, the number is given instead.
    std::snprintf(buf, sizeof buf, "System error %lu", static_cast<unsigned long>(code));
    text = buf;
  }
  return text;
}

bool listFolder(void*, const char* folder, std::vector<std::string>& names, Error& error) {
  std::string pattern = folder;
  // "C:\SONGS" becomes "C:\SONGS\*", while "A:" or "C:\SONGS\" only gain the "*".
  if (!pattern.empty() && pattern.back() != '\\' && pattern.back() != '/' && pattern.back() != ':')
    pattern += '\\';
  pattern += '*';
  WIN32_FIND_DATAA found;
  HANDLE h = FindFirstFileA(pattern.c_str(), &found);
  names.clear();
  if (h == INVALID_HANDLE_VALUE)
    return GetLastError() == ERROR_FILE_NOT_FOUND || failLast(error);  // an empty drive
  do {
    // The short name where a long name has one: song disks are 8.3.
    const std::string_view name =
        found.cAlternateFileName[0] ? found.cAlternateFileName : found.cFileName;
    if (name != "." && name != "..") names.emplace_back(name);
  } while (FindNextFileA(h, &found));
  // The error is read before FindClose can change it; the loop has ended normally only on
  // ERROR_NO_MORE_FILES.
  const DWORD e = GetLastError();
  FindClose(h);
  return e == ERROR_NO_MORE_FILES || fail(error, e);
}

// Volume serial number and file index: the same file under any name,
// letter case or link.
bool identity(void*, const char* path, FileId& id, Error& error) {
  id = FileId{};
  // Access 0 asks for no rights at all, only enough to read the file's information.
  HANDLE h = openForAttributes(path, 0);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD e = GetLastError();
    return e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND || fail(error, e);
  }
  BY_HANDLE_FILE_INFORMATION fi;
  const bool ok = GetFileInformationByHandle(h, &fi) != 0;
  const DWORD e = GetLastError();
  CloseHandle(h);
  if (!ok) return fail(error, e);
  // The serial number is stored plus one, so a found file's volume is nonzero even where the
  // serial number itself is zero.
  id.volume = uint64_t(fi.dwVolumeSerialNumber) + 1;
  id.index = uint64_t(fi.nFileIndexHigh) << 32 | fi.nFileIndexLow;
  return true;
}

// The lock file stays, hidden: removing it could let two holders in.
bool tryLock(void*, const char* path, Handle& h, Error& error) {
  // OPEN_ALWAYS makes the lock file if it is missing and opens it if it is already there.
  HANDLE f = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr, OPEN_ALWAYS,
                         FILE_ATTRIBUTE_HIDDEN, nullptr);
  if (f == INVALID_HANDLE_VALUE) return failLast(error);
  OVERLAPPED at{};
  // One byte at offset 0 is locked exclusively and at once, without waiting; any wait is left to
  // the caller, which tries again.
  if (!LockFileEx(f, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
    const DWORD e = GetLastError();
    CloseHandle(f);
    return fail(error, e == ERROR_LOCK_VIOLATION || e == ERROR_IO_PENDING ? kFolderInUse : e);
  }
  h = reinterpret_cast<Handle>(f);
  return true;
}

// Unlocks the same single byte tryLock locked and then closes the handle; the file itself is left
// in the folder.
void unlock(void*, const char*, Handle h) {
  OVERLAPPED at{};
  UnlockFileEx(toHandle(h), 0, 1, 0, &at);
  CloseHandle(toHandle(h));
}

}  // namespace

const FileOps& systemFiles() {
  // The entries are positional, so their order must follow the members of FileOps; the table is
  // built once, on the first call.
  static const FileOps ops{nullptr, infoOf, openRead, readSome, createNew, writeAll, flush,
                           closeFile, renameFile, removeFile, copyAttributes, flushFolder,
                           resolveLink, setModified, errorText, listFolder,
                           // Files are read, not mapped; no writeback hint.
                           nullptr, nullptr, writeAllAt, nullptr, identity, tryLock, unlock};
  return ops;
}

}  // namespace files
