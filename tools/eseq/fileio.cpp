#include "fileio.h"

#include <sys/stat.h>
#ifdef __linux__
#include <sys/mman.h>
#endif

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace cli {

namespace {

// An open file closed on every path.
struct File {
  std::FILE* f;
  explicit File(std::FILE* file) : f(file) {}
  ~File() {
    if (f) std::fclose(f);
  }
  File(const File&) = delete;
  File& operator=(const File&) = delete;
};

// The size of an open regular file of at most maxSize bytes; false with
// errorText set otherwise.
bool regularFileSize(std::FILE* f, size_t maxSize, size_t& size, std::string& errorText) {
#ifdef _WIN32
  struct _stat64 st;
  const bool known = _fstat64(_fileno(f), &st) == 0;
#else
  struct stat st;
  const bool known = fstat(fileno(f), &st) == 0;
#endif
  if (!known) {
    errorText = std::strerror(errno);
    return false;
  }
  if ((st.st_mode & S_IFMT) == S_IFDIR) {
    errorText = std::strerror(EISDIR);
    return false;
  }
  if ((st.st_mode & S_IFMT) != S_IFREG) {
    errorText = "not a regular file";
    return false;
  }
  if (uint64_t(st.st_size) > maxSize) {
    errorText = std::strerror(EFBIG);
    return false;
  }
  size = size_t(st.st_size);
  return true;
}

// Reads the file's size first, then the bytes into the block that
// `allocate` makes for that size, with one read.
template <class Allocate>
bool readRegularFile(const std::string& path, size_t maxSize, std::string& errorText,
                     Allocate allocate) {
  File file(std::fopen(path.c_str(), "rb"));
  if (!file.f) {
    errorText = std::strerror(errno);
    return false;
  }
  size_t size = 0;
  if (!regularFileSize(file.f, maxSize, size, errorText)) return false;
  uint8_t* data = allocate(size);
  // Unbuffered, so that the bytes go straight into the block.
  std::setvbuf(file.f, nullptr, _IONBF, 0);
  if (size == 0 || std::fread(data, 1, size, file.f) == size) return true;
  errorText = std::ferror(file.f) ? std::strerror(errno) : "the file became shorter while read";
  return false;
}

}  // namespace

Block::Block(size_t size) : data_(std::make_unique_for_overwrite<uint8_t[]>(size)), size_(size) {
#ifdef __linux__
  // A song of megabytes would otherwise cost a page fault per 4 KiB read or
  // written, more than its conversion; huge pages take a few hundred times
  // fewer. Only the whole 2 MiB pages inside the block are asked for.
  constexpr uintptr_t kHugePage = uintptr_t(2) << 20;
  const uintptr_t start = reinterpret_cast<uintptr_t>(data_.get());
  const uintptr_t first = (start + kHugePage - 1) & ~(kHugePage - 1);
  const uintptr_t end = (start + size) & ~(kHugePage - 1);
  if (end > first) madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
#endif
}

bool readWholeFile(const std::string& path, Block& out, std::string& errorText, size_t maxSize) {
  return readRegularFile(path, maxSize, errorText, [&](size_t size) {
    out = Block(size);
    return out.bytes().data();
  });
}

bool readWholeFile(const std::string& path, std::vector<uint8_t>& out, std::string& errorText,
                   size_t maxSize) {
  return readRegularFile(path, maxSize, errorText, [&](size_t size) {
    out.resize(size);
    return out.data();
  });
}

bool writeWholeFile(const std::string& path, std::span<const uint8_t> data,
                    std::string& errorText) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    errorText = std::strerror(errno);
    return false;
  }
  std::setvbuf(f, nullptr, _IONBF, 0);
  bool ok = data.empty() || std::fwrite(data.data(), 1, data.size(), f) == data.size();
  if (std::fclose(f) != 0) ok = false;
  if (!ok) errorText = std::strerror(errno);
  return ok;
}

}  // namespace cli
