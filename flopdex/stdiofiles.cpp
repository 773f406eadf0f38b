/*
 * Implements the FileAccess operations with the C library and std::filesystem, and reports each
 * failure as an errno value in the caller's error word. Reads and in-place writes open the file by
 * the path given. replaceFile writes the whole content to a fresh ESEQnnnn.TMP beside the target
 * and flushes it to the device, then renames it over the target. When no temporary can be made, it
 * writes in place and truncates instead. stdioFiles bundles four adapters that ignore their
 * context pointer and forward the names to these path functions.
 */
#include "stdiofiles.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace flopdex {

namespace {

// Stores the code and returns false, so a failure path can end in a single return statement.
bool failWith(uint32_t& error, int code) {
  error = uint32_t(code);
  return false;
}

bool failWith(uint32_t& error, const std::error_code& ec) { return failWith(error, ec.value()); }

// fflush only hands stdio's buffer to the system; _commit or fsync then pushes it to the device,
// so the rename that follows installs bytes already written out.
bool flushToDisk(std::FILE* f) {
  if (std::fflush(f) != 0) return false;
#ifdef _WIN32
  return _commit(_fileno(f)) == 0;
#else
  return fsync(fileno(f)) == 0;
#endif
}

// A new file with the bytes, flushed to the disk.
bool writeNewFile(const fs::path& path, const uint8_t* data, size_t n) {
  std::FILE* f = std::fopen(path.string().c_str(), "wb");
  if (!f) return false;
  // The flush runs only when every byte was written.
  bool ok = std::fwrite(data, 1, n, f) == n && flushToDisk(f);
  // The file is closed even after a failed write, so the handle is released; a failed close also
  // fails the call.
  return std::fclose(f) == 0 && ok;
}

// The first of ESEQ0000.TMP .. ESEQ0099.TMP that the folder lacks, or empty.
fs::path unusedTempName(const fs::path& folder) {
  std::error_code ec;
  for (int i = 0; i < 100; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "ESEQ%04d.TMP", i);
    fs::path p = folder / name;
    // A name whose check reports an error is passed over like a taken one.
    if (!fs::exists(p, ec) && !ec) return p;
  }
  return {};
}

}  // namespace

bool readFileStart(const char* path, uint8_t* buf, size_t max, size_t& got, uint32_t& error) {
  got = 0;
  std::FILE* f = std::fopen(path, "rb");
  // got stays 0 when the file cannot be opened.
  if (!f) return failWith(error, errno);
  got = std::fread(buf, 1, max, f);
  bool ok = !std::ferror(f);
  // A read error that left errno at zero is still reported, as EIO.
  if (!ok) error = uint32_t(errno ? errno : EIO);
  std::fclose(f);
  return ok;
}

bool writeFileStart(const char* path, const uint8_t* data, size_t n, bool create, uint32_t& error) {
  // "r+b" keeps what lies behind the written bytes; "wb" only for a new file.
  std::FILE* f = std::fopen(path, "r+b");
  // Only a missing file is made anew, and only when create is set; any other open failure, such as
  // a refused permission, is reported with its errno.
  if (!f && create && errno == ENOENT) f = std::fopen(path, "wb");
  if (!f) return failWith(error, errno);
  bool ok = std::fwrite(data, 1, n, f) == n;
  if (!ok) error = uint32_t(errno ? errno : ENOSPC);
  // A close failure is reported only when the write succeeded, so the first error is the one kept.
  if (std::fclose(f) != 0 && ok) {
    ok = false;
    error = uint32_t(errno ? errno : EIO);
  }
  return ok;
}

bool replaceFile(const char* path, const uint8_t* data, size_t n, uint32_t& error) {
  // Refused, as the write in place would be, before anything is written.
  std::FILE* probe = std::fopen(path, "r+b");
  if (!probe) return failWith(error, errno);
  std::fclose(probe);

  const fs::path target(path);
  std::error_code ec;
  // The temporary goes into the target's own folder, so the rename stays within one file system.
  fs::path temp = unusedTempName(target.has_parent_path() ? target.parent_path() : fs::path("."));
  if (!temp.empty() && writeNewFile(temp, data, n)) {
    // The target's permissions are copied onto the temporary so the replaced file keeps its mode;
    // an error here is not reported.
    fs::permissions(temp, fs::status(target, ec).permissions(), ec);
    fs::rename(temp, target, ec);
    if (!ec) return true;
    // On a failed rename the temporary is removed, so no stray file stays behind.
    failWith(error, ec);
    fs::remove(temp, ec);
    return false;
  }
  if (!temp.empty()) fs::remove(temp, ec);

  // No new file could be made there (a full disk, most likely).
  if (!writeFileStart(path, data, n, false, error)) return false;
  fs::resize_file(target, n, ec);
  return ec ? failWith(error, ec) : true;
}

bool moveFile(const char* from, const char* to, uint32_t& error) {
  std::error_code ec;
  // equivalent is true when both names reach the same file (a change of letter case alone on a
  // case-insensitive folder), and then the rename goes ahead.
  if (fs::exists(to, ec) && !fs::equivalent(from, to, ec)) return failWith(error, EEXIST);
  fs::rename(from, to, ec);
  return ec ? failWith(error, ec) : true;
}

namespace {

// Each adapter ignores its context pointer.
bool readStart(void*, const char* name, uint8_t* buf, size_t max, size_t& got, uint32_t& error) {
  return readFileStart(name, buf, max, got, error);
}

bool writeStart(void*, const char* name, const uint8_t* data, size_t n, bool create,
                uint32_t& error) {
  return writeFileStart(name, data, n, create, error);
}

bool replace(void*, const char* name, const uint8_t* data, size_t n, uint32_t& error) {
  return replaceFile(name, data, n, error);
}

bool move(void*, const char* from, const char* to, uint32_t& error) {
  return moveFile(from, to, error);
}

}  // namespace

const FileAccess& stdioFiles() {
  // Built once, on the first call; every caller gets the same table.
  static const FileAccess files{readStart, writeStart, replace, move};
  return files;
}

}  // namespace flopdex
