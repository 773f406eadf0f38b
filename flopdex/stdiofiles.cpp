#include "stdiofiles.h"

#include <cerrno>
#include <cstdio>

namespace flopdex {

bool readFileStart(const char* path, uint8_t* buf, size_t max, size_t& got, uint32_t& error) {
  got = 0;
  std::FILE* f = std::fopen(path, "rb");
  if (!f) {
    error = uint32_t(errno);
    return false;
  }
  got = std::fread(buf, 1, max, f);
  bool ok = !std::ferror(f);
  if (!ok) error = uint32_t(errno ? errno : EIO);
  std::fclose(f);
  return ok;
}

bool writeFileStart(const char* path, const uint8_t* data, size_t n, bool create, uint32_t& error) {
  // "r+b" keeps what lies behind the written bytes; "wb" only for a new file.
  std::FILE* f = std::fopen(path, "r+b");
  if (!f && create && errno == ENOENT) f = std::fopen(path, "wb");
  if (!f) {
    error = uint32_t(errno);
    return false;
  }
  bool ok = std::fwrite(data, 1, n, f) == n;
  if (!ok) error = uint32_t(errno ? errno : ENOSPC);
  if (std::fclose(f) != 0 && ok) {
    ok = false;
    error = uint32_t(errno ? errno : EIO);
  }
  return ok;
}

namespace {

bool readStart(void*, const char* name, uint8_t* buf, size_t max, size_t& got, uint32_t& error) {
  return readFileStart(name, buf, max, got, error);
}

bool writeStart(void*, const char* name, const uint8_t* data, size_t n, bool create,
                uint32_t& error) {
  return writeFileStart(name, data, n, create, error);
}

}  // namespace

const FileAccess& stdioFiles() {
  static const FileAccess files{readStart, writeStart};
  return files;
}

}  // namespace flopdex
