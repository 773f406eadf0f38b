// FileOps over POSIX calls: the native build and the Linux command-line tool.
#include "posix_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "files.h"

namespace files {

bool modeAllowsWrite(uint32_t mode, uint32_t fileUid, uint32_t fileGid, uint32_t uid,
                     std::span<const uint32_t> groups) {
  if (fileUid == uid) return (mode & S_IWUSR) != 0;
  if (std::find(groups.begin(), groups.end(), fileGid) != groups.end())
    return (mode & S_IWGRP) != 0;
  return (mode & S_IWOTH) != 0;
}

namespace {

bool fail(Error& error, int code) {
  error = Error(code);
  return false;
}

bool failErrno(Error& error) { return fail(error, errno); }

bool writableByProcess(const struct stat& st) {
  std::vector<uint32_t> groups{uint32_t(getegid())};
  int n = getgroups(0, nullptr);
  if (n > 0) {
    std::vector<gid_t> more(size_t(n), 0);
    n = getgroups(n, more.data());
    for (int i = 0; i < n; ++i) groups.push_back(uint32_t(more[size_t(i)]));
  }
  return modeAllowsWrite(uint32_t(st.st_mode), uint32_t(st.st_uid), uint32_t(st.st_gid),
                         uint32_t(geteuid()), groups);
}

// File times count 100 ns from 1601; Unix times seconds from 1970.
constexpr int64_t kUnixEpochIn1601 = 11644473600;

FileInfo infoFrom(const struct stat& st) {
  FileInfo info;
  info.kind = S_ISREG(st.st_mode)   ? Kind::Regular
              : S_ISDIR(st.st_mode) ? Kind::Folder
                                    : Kind::Other;
  info.size = st.st_size > 0 ? uint64_t(st.st_size) : 0;
  info.readOnly = !writableByProcess(st);
  // 100 ns units since 1601 from the seconds and nanoseconds since 1970.
  constexpr int64_t kUnixEpoch = 116444736000000000;
  const int64_t t = int64_t(st.st_mtim.tv_sec) * 10000000 + st.st_mtim.tv_nsec / 100 + kUnixEpoch;
  info.modified = t > 0 ? uint64_t(t) : 0;
  return info;
}

bool infoOf(void*, const char* path, FileInfo& info, Error& error) {
  struct stat st;
  if (::stat(path, &st) != 0) {
    if (errno != ENOENT) return failErrno(error);
    info = FileInfo{};
    return true;
  }
  info = infoFrom(st);
  return true;
}

bool openRead(void*, const char* path, Handle& h, FileInfo& info, Error& error) {
  // O_NONBLOCK: opening a FIFO must not wait for a writer. It changes
  // nothing for a regular file.
  int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  struct stat st;
  if (fd < 0) {
    int e = errno;
    if (e == ENOENT) return fail(error, int(kNotFound));
    // A socket does not open at all (ENXIO): say what stands there.
    if (::stat(path, &st) == 0 && !S_ISREG(st.st_mode))
      return fail(error, int(S_ISDIR(st.st_mode) ? kIsFolder : kNotRegular));
    return fail(error, e);
  }
  if (::fstat(fd, &st) != 0) {
    int e = errno;
    ::close(fd);
    return fail(error, e);
  }
  info = infoFrom(st);
  if (info.kind != Kind::Regular) {
    ::close(fd);
    return fail(error, int(info.kind == Kind::Folder ? kIsFolder : kNotRegular));
  }
  h = fd;
  return true;
}

// One call moves at most this much, as Linux does anyway.
constexpr size_t kChunk = size_t(1) << 30;

bool readSome(void*, Handle h, uint8_t* buf, size_t max, size_t& got, Error& error) {
  for (;;) {
    ssize_t n = ::read(int(h), buf, std::min(max, kChunk));
    if (n >= 0) {
      got = size_t(n);
      return true;
    }
    if (errno != EINTR) return failErrno(error);
  }
}

bool mapFile(void*, Handle h, size_t& size, const uint8_t*& view, Error& error) {
  // The size again: a file cut short since it was opened has fewer pages,
  // and touching a page past its end would end the process.
  struct stat st;
  if (::fstat(int(h), &st) != 0) return failErrno(error);
  if (uint64_t(st.st_size) < size) size = size_t(st.st_size);
  if (size == 0) return true;
  void* p = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, int(h), 0);
  if (p == MAP_FAILED) return failErrno(error);
  view = static_cast<const uint8_t*>(p);
  return true;
}

void unmapFile(void*, const uint8_t* view, size_t size) {
  ::munmap(const_cast<uint8_t*>(view), size);
}

bool createNew(void*, const char* path, Handle& h, Error& error) {
  int fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666);
  if (fd < 0) return fail(error, errno == EEXIST ? int(kExists) : errno);
  h = fd;
  return true;
}

bool writeAll(void*, Handle h, const uint8_t* data, size_t n, Error& error) {
  while (n > 0) {
    ssize_t done = ::write(int(h), data, std::min(n, kChunk));
    if (done < 0) {
      if (errno == EINTR) continue;
      return failErrno(error);
    }
    if (done == 0) return fail(error, ENOSPC);
    data += done;
    n -= size_t(done);
  }
  return true;
}

// Where the next write goes is put back afterwards.
bool writeAllAt(void* ctx, Handle h, uint64_t offset, const uint8_t* data, size_t n, Error& error) {
  const off_t here = ::lseek(int(h), 0, SEEK_CUR);
  if (here < 0 || ::lseek(int(h), off_t(offset), SEEK_SET) < 0) return failErrno(error);
  if (!writeAll(ctx, h, data, n, error)) return false;
  return ::lseek(int(h), here, SEEK_SET) >= 0 || failErrno(error);
}

#ifdef __linux__
void startWriteback(void*, Handle h, uint64_t offset, size_t size) {
  // A hint: whatever this does not write, the flush at the end does.
  ::sync_file_range(int(h), off_t(offset), off_t(size), SYNC_FILE_RANGE_WRITE);
}
#else
constexpr void (*startWriteback)(void*, Handle, uint64_t, size_t) = nullptr;
#endif

bool flush(void*, Handle h, Error& error) { return ::fsync(int(h)) == 0 || failErrno(error); }

bool closeFile(void*, Handle h, Error& error) {
  // Linux releases the descriptor even when close reports EINTR.
  return ::close(int(h)) == 0 || errno == EINTR || failErrno(error);
}

bool renameFile(void*, const char* from, const char* to, bool replace, Error& error) {
  if (replace) return ::rename(from, to) == 0 || failErrno(error);
  if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return true;
  if (errno == EEXIST) return fail(error, int(kExists));
  if (errno != EINVAL && errno != ENOSYS) return failErrno(error);
  // A file system without RENAME_NOREPLACE: a hard link fails on an
  // existing name just as atomically.
  if (::link(from, to) == 0) {
    ::unlink(from);
    return true;
  }
  if (errno == EEXIST) return fail(error, int(kExists));
  if (errno != EPERM && errno != ENOTSUP) return failErrno(error);
  // Nor hard links (FAT): look, then rename; a file appearing in between
  // is the one case left to chance.
  struct stat st;
  if (::lstat(to, &st) == 0) return fail(error, int(kExists));
  return ::rename(from, to) == 0 || failErrno(error);
}

bool removeFile(void*, const char* path, Error& error) {
  return ::unlink(path) == 0 || failErrno(error);
}

bool copyAttributes(void*, const char* from, const char* to, Error& error) {
  struct stat src, dst;
  if (::stat(from, &src) != 0 || ::stat(to, &dst) != 0) return failErrno(error);
  // The owner first: chown clears the set-id bits that chmod then puts
  // back. A process that may not give the file away keeps it its own.
  if ((src.st_uid != dst.st_uid || src.st_gid != dst.st_gid) &&
      ::chown(to, src.st_uid, src.st_gid) != 0 && errno != EPERM)
    return failErrno(error);
  return ::chmod(to, src.st_mode & 07777) == 0 || failErrno(error);
}

bool flushFolder(void*, const char* folder, Error& error) {
  int fd = ::open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return failErrno(error);
  // Some file systems cannot sync a folder (EINVAL); their renames are as
  // durable as they get.
  bool ok = ::fsync(fd) == 0 || errno == EINVAL;
  int e = errno;
  ::close(fd);
  return ok || fail(error, e);
}

bool resolveLink(void*, const char* path, std::string& target, Error& error) {
  std::string p = path;
  for (int hop = 0;; ++hop) {
    struct stat st;
    if (::lstat(p.c_str(), &st) != 0) {
      if (errno != ENOENT) return failErrno(error);
      break;  // nothing there: the name itself
    }
    if (!S_ISLNK(st.st_mode)) break;
    if (hop == 40) return fail(error, ELOOP);
    std::vector<char> buf(size_t(st.st_size > 0 ? st.st_size : 255) + 1);
    ssize_t n = ::readlink(p.c_str(), buf.data(), buf.size());
    if (n < 0) return failErrno(error);
    if (size_t(n) >= buf.size()) return fail(error, ENAMETOOLONG);
    std::string link(buf.data(), size_t(n));
    if (link.empty() || link[0] != '/') link = p.substr(0, p.rfind('/') + 1) + link;
    p = link;
  }
  target = p;
  return true;
}

bool setModified(void*, const char* path, uint64_t fileTime, Error& error) {
  struct timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;  // the access time stays
  times[1].tv_sec = time_t(int64_t(fileTime / 10000000) - kUnixEpochIn1601);
  times[1].tv_nsec = long(fileTime % 10000000) * 100;
  return ::utimensat(AT_FDCWD, path, times, 0) == 0 || failErrno(error);
}

std::string errorText(void*, Error error) { return errnoText(error); }

bool listFolder(void*, const char* folder, std::vector<std::string>& names, Error& error) {
  DIR* dir = ::opendir(*folder ? folder : ".");
  if (!dir) return failErrno(error);
  names.clear();
  errno = 0;
  while (const dirent* e = ::readdir(dir)) {
    const std::string_view name = e->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
    errno = 0;
  }
  const int e = errno;
  ::closedir(dir);
  return e == 0 || fail(error, e);
}

bool identity(void*, const char* path, FileId& id, Error& error) {
  struct stat st;
  id = FileId{};
  if (::stat(path, &st) != 0) return errno == ENOENT || errno == ENOTDIR || failErrno(error);
  // The inode plus one: device 0 with inode 0 must not read as nothing.
  id.volume = uint64_t(st.st_dev);
  id.index = uint64_t(st.st_ino) + 1;
  return true;
}

bool tryLock(void*, const char* path, Handle& h, Error& error) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    int fd = ::open(path, O_RDWR | O_CREAT | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0) return failErrno(error);
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      int e = errno;
      ::close(fd);
      return fail(error, e == EWOULDBLOCK ? int(kFolderInUse) : e);
    }
    // The holder before removed the file as it let go: this lock is on a
    // file no longer in the folder, and a newcomer may hold the new one.
    struct stat mine, there;
    if (::fstat(fd, &mine) == 0 && ::stat(path, &there) == 0 && mine.st_dev == there.st_dev &&
        mine.st_ino == there.st_ino) {
      h = fd;
      return true;
    }
    ::close(fd);
  }
  return fail(error, int(kFolderInUse));
}

// Removed while still locked, so that no lock file stays in the folder:
// whoever opened it meanwhile finds, once locked, that it is gone (above).
void unlock(void*, const char* path, Handle h) {
  ::unlink(path);
  ::close(int(h));
}

}  // namespace

const FileOps& systemFiles() {
  static const FileOps ops{nullptr,        infoOf,      openRead,    readSome,    createNew,
                           writeAll,       flush,       closeFile,   renameFile,  removeFile,
                           copyAttributes, flushFolder, resolveLink, setModified, errorText,
                           listFolder,     mapFile,     unmapFile,   writeAllAt,  startWriteback,
                           identity,       tryLock,     unlock};
  return ops;
}

}  // namespace files
