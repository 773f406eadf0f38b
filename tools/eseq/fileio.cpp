#include "fileio.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace cli {

bool readWholeFile(const std::string& path, std::vector<uint8_t>& out, std::string& errorText) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    errorText = std::strerror(errno);
    return false;
  }
  out.clear();
  uint8_t buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.insert(out.end(), buf, buf + n);
  bool ok = !std::ferror(f);
  if (!ok) errorText = std::strerror(errno);
  std::fclose(f);
  return ok;
}

bool writeWholeFile(const std::string& path, std::span<const uint8_t> data,
                    std::string& errorText) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    errorText = std::strerror(errno);
    return false;
  }
  bool ok = std::fwrite(data.data(), 1, data.size(), f) == data.size();
  if (std::fclose(f) != 0) ok = false;
  if (!ok) errorText = std::strerror(errno);
  return ok;
}

}  // namespace cli
