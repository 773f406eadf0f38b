#include "files.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

namespace files {

const char* ownErrorText(Error error) {
  switch (error) {
    case kIsFolder:
      return "Is a folder, not a file";
    case kNotRegular:
      return "Not a regular file (a device, a pipe or a socket)";
    case kTooLarge:
      return "Larger than 64 MB, more than any song or MIDI file has";
    case kNoTempName:
      return "No temporary file could be made in its folder: every name tried is taken";
    case kNamedTwice:
      return "Named twice among the files to change together";
    default:
      return nullptr;
  }
}

std::string errnoText(Error error) {
  if (const char* own = ownErrorText(error)) return own;
  int code = int(error);
  switch (error) {
    case kNotFound:
      code = ENOENT;
      break;
    case kExists:
      code = EEXIST;
      break;
    case kReadOnly:
      code = EACCES;
      break;
    case kOutOfMemory:
      code = ENOMEM;
      break;
    default:
      break;
  }
  return std::strerror(code);
}

namespace {

Status failed(Error error, const std::string& path) { return Status{error, path}; }

bool isSeparator(char c) {
#ifdef _WIN32
  return c == '/' || c == '\\' || c == ':';
#else
  return c == '/';
#endif
}

// "dir/" of "dir/name"; "" for a bare name.
std::string folderPrefix(const std::string& path) {
  size_t i = path.size();
  while (i > 0 && !isSeparator(path[i - 1])) --i;
  return path.substr(0, i);
}

std::string folderOf(const std::string& path) {
  std::string folder = folderPrefix(path);
  return folder.empty() ? std::string(".") : folder;
}

// Numbers for temporary names: a different sequence in every process, so
// that names left by a killed run, or taken by another process at work in
// the same folder, are rarely tried twice.
unsigned nextTempNumber() {
  static std::atomic<uint32_t> counter{
      uint32_t(std::chrono::steady_clock::now().time_since_epoch().count()) ^
      uint32_t(reinterpret_cast<uintptr_t>(&counter) >> 4)};
  uint32_t x = counter.fetch_add(0x9E3779B9u);
  x ^= x >> 16;
  x *= 0x7FEB352Du;
  x ^= x >> 15;
  return x & 0xFFFF;
}

// A new file beside `near`, under the first free 8.3 name tried.
bool createTemp(const FileOps& ops, const std::string& near, std::string& temp, Handle& h,
                Error& error) {
  std::string folder = folderPrefix(near);
  for (int attempt = 0; attempt < kTempAttempts; ++attempt) {
    char name[16];
    std::snprintf(name, sizeof name, "ESEQ%04X.TMP", nextTempNumber());
    temp = folder + name;
    if (ops.createNew(ops.ctx, temp.c_str(), h, error)) return true;
    if (error != kExists) return false;
  }
  error = kNoTempName;
  return false;
}

void removeQuietly(const FileOps& ops, const std::string& path) {
  Error ignored = 0;
  ops.remove(ops.ctx, path.c_str(), ignored);
}

// Bytes at `offset` of a file being written, sent on to the disk where
// the platform can start that at once.
bool writeData(const FileOps& ops, Handle h, uint64_t offset, std::span<const uint8_t> bytes,
               Error& error) {
  if (!ops.write(ops.ctx, h, bytes.data(), bytes.size(), error)) return false;
  if (ops.startWriteback && !bytes.empty()) ops.startWriteback(ops.ctx, h, offset, bytes.size());
  return true;
}

// A temporary file written in full: on the disk, closed, and with the
// attributes of `attributesFrom` when it is given. The handle is released
// on every path.
bool finishTemp(const FileOps& ops, Handle h, const std::string& temp,
                const std::string* attributesFrom, Error& error) {
  bool ok = ops.flush(ops.ctx, h, error);
  Error closeError = 0;
  if (!ops.close(ops.ctx, h, closeError) && ok) {
    ok = false;
    error = closeError;
  }
  return ok && (!attributesFrom ||
                ops.copyAttributes(ops.ctx, attributesFrom->c_str(), temp.c_str(), error));
}

// The bytes in a new temporary file beside `target`, finished as above. On
// failure nothing of it remains.
bool writeTemp(const FileOps& ops, const std::string& target, std::span<const uint8_t> bytes,
               const std::string* attributesFrom, std::string& temp, Error& error) {
  Handle h = kNoHandle;
  if (!createTemp(ops, target, temp, h, error)) return false;
  bool ok = writeData(ops, h, 0, bytes, error);
  if (!ok) {
    Error ignored = 0;
    ops.close(ops.ctx, h, ignored);
  } else {
    ok = finishTemp(ops, h, temp, attributesFrom, error);
  }
  if (!ok) removeQuietly(ops, temp);
  return ok;
}

// The temporary file takes the target's place.
bool writeAndRename(const FileOps& ops, const std::string& target, std::span<const uint8_t> bytes,
                    bool existing, bool replace, Error& error) {
  std::string temp;
  if (!writeTemp(ops, target, bytes, existing ? &target : nullptr, temp, error)) return false;
  if (!ops.rename(ops.ctx, temp.c_str(), target.c_str(), replace, error)) {
    removeQuietly(ops, temp);
    return false;
  }
  return true;
}

// 0 when a file of this kind may be read.
Error readableKind(Kind kind) {
  switch (kind) {
    case Kind::Regular:
      return 0;
    case Kind::Missing:
      return kNotFound;
    case Kind::Folder:
      return kIsFolder;
    case Kind::Other:
      break;
  }
  return kNotRegular;
}

// 0 when the file may be rewritten.
Error writableFile(const FileInfo& info) {
  if (Error e = readableKind(info.kind)) return e;
  return info.readOnly ? kReadOnly : 0;
}

// Follows a link and looks at its target.
bool lookAt(const FileOps& ops, const std::string& path, std::string& target, FileInfo& info,
            Error& error) {
  return ops.resolveLink(ops.ctx, path.c_str(), target, error) &&
         ops.info(ops.ctx, target.c_str(), info, error);
}

// Reads from an open file until max bytes or its end.
bool readUpTo(const FileOps& ops, Handle h, uint8_t* buf, size_t max, size_t& total, Error& error) {
  total = 0;
  while (total < max) {
    size_t got = 0;
    if (!ops.read(ops.ctx, h, buf + total, max - total, got, error)) return false;
    if (got == 0) break;
    total += got;
  }
  return true;
}

Status readOpened(const FileOps& ops, const std::string& path, Handle h, const FileInfo& info,
                  Block& out, uint64_t maxSize, bool mayMap) {
  if (Error e = readableKind(info.kind)) return failed(e, path);
  static_assert(sizeof(size_t) >= sizeof(uint64_t), "any size under the limit fits a block");
  if (info.size > maxSize) return failed(kTooLarge, path);
  size_t size = size_t(info.size);
  if (mayMap && ops.map && size >= kMapAtLeast) {
    const uint8_t* view = nullptr;
    Error e = 0;
    if (!ops.map(ops.ctx, h, size, view, e)) return failed(e, path);
    if (size > 0)
      out.mapped =
          std::unique_ptr<const uint8_t, Unmapper>(view, Unmapper{ops.unmap, ops.ctx, size});
    out.size = size;
    return {};
  }
  // Uninitialised: every byte kept is read from the file.
  std::unique_ptr<uint8_t[]> data(new (std::nothrow) uint8_t[size ? size : 1]);
  if (!data) return failed(kOutOfMemory, path);
  size_t total = 0;
  Error e = 0;
  if (!readUpTo(ops, h, data.get(), size, total, e)) return failed(e, path);
  out.data = std::move(data);
  out.size = total;
  return {};
}

}  // namespace

namespace {

Status readWhole(const FileOps& ops, const std::string& path, Block& out, uint64_t maxSize,
                 bool mayMap) {
  out = Block{};
  Handle h = kNoHandle;
  FileInfo info;
  Error e = 0;
  if (!ops.openRead(ops.ctx, path.c_str(), h, info, e)) return failed(e, path);
  Status status = readOpened(ops, path, h, info, out, maxSize, mayMap);
  // A close that fails after a read loses nothing, but says the device is
  // in trouble: the caller hears of it like of any other failure.
  if (!ops.close(ops.ctx, h, e) && status.ok()) status = failed(e, path);
  if (!status.ok()) out = Block{};
  return status;
}

}  // namespace

Status readWholeFile(const FileOps& ops, const std::string& path, Block& out, uint64_t maxSize) {
  return readWhole(ops, path, out, maxSize, false);
}

Status mapWholeFile(const FileOps& ops, const std::string& path, Block& out, uint64_t maxSize) {
  return readWhole(ops, path, out, maxSize, true);
}

Status readFileStart(const FileOps& ops, const std::string& path, uint8_t* buf, size_t max,
                     size_t& got) {
  got = 0;
  Handle h = kNoHandle;
  FileInfo info;
  Error e = 0;
  if (!ops.openRead(ops.ctx, path.c_str(), h, info, e)) return failed(e, path);
  Error readError = readableKind(info.kind);
  if (!readError) readUpTo(ops, h, buf, max, got, readError);
  if (!ops.close(ops.ctx, h, e) && !readError) readError = e;
  return readError ? failed(readError, path) : Status{};
}

Status replaceFile(const FileOps& ops, const std::string& path, std::span<const uint8_t> bytes) {
  std::string target;
  FileInfo info;
  Error e = 0;
  if (!lookAt(ops, path, target, info, e)) return failed(e, path);
  if ((e = writableFile(info)) != 0) return failed(e, path);
  if (!writeAndRename(ops, target, bytes, true, true, e) ||
      !ops.flushFolder(ops.ctx, folderOf(target).c_str(), e))
    return failed(e, path);
  return {};
}

Status createFile(const FileOps& ops, const std::string& path, std::span<const uint8_t> bytes,
                  bool allowReplace) {
  OutputFile out(ops, path, allowReplace);
  Status s = out.open();
  if (s.ok()) s = out.append(bytes);
  return s.ok() ? out.commit() : s;
}

OutputFile::OutputFile(const FileOps& ops, std::string path, bool allowReplace)
    : ops_(ops), path_(std::move(path)), allowReplace_(allowReplace) {}

OutputFile::~OutputFile() { discard(); }

Status OutputFile::open() {
  if (!status_.ok() || handle_ != kNoHandle) return status_;
  FileInfo info;
  Error e = 0;
  if (!lookAt(ops_, path_, target_, info, e)) return fail(e);
  existing_ = info.kind != Kind::Missing;
  if (existing_) {
    if (Error kindError = readableKind(info.kind)) return fail(kindError);
    if (!allowReplace_) return fail(kExists);
    if (info.readOnly) return fail(kReadOnly);
  }
  if (!createTemp(ops_, target_, temp_, handle_, e)) {
    handle_ = kNoHandle;
    temp_.clear();
    return fail(e);
  }
  return {};
}

Status OutputFile::append(std::span<const uint8_t> bytes) {
  if (!status_.ok()) return status_;
  Error e = 0;
  if (!writeData(ops_, handle_, size_, bytes, e)) return fail(e);
  size_ += bytes.size();
  return {};
}

Status OutputFile::writeAt(uint64_t offset, std::span<const uint8_t> bytes) {
  if (!status_.ok()) return status_;
  Error e = 0;
  if (!ops_.writeAt(ops_.ctx, handle_, offset, bytes.data(), bytes.size(), e)) return fail(e);
  return {};
}

Status OutputFile::commit() {
  if (!status_.ok()) return status_;
  Error e = 0;
  const Handle h = handle_;
  handle_ = kNoHandle;  // released by finishTemp, whatever it returns
  if (!finishTemp(ops_, h, temp_, existing_ ? &target_ : nullptr, e) ||
      !ops_.rename(ops_.ctx, temp_.c_str(), target_.c_str(), allowReplace_, e))
    return fail(e);
  temp_.clear();
  if (!ops_.flushFolder(ops_.ctx, folderOf(target_).c_str(), e)) return fail(e);
  return {};
}

Status OutputFile::fail(Error error) {
  discard();
  status_ = failed(error, path_);
  return status_;
}

void OutputFile::discard() {
  Error ignored = 0;
  if (handle_ != kNoHandle) ops_.close(ops_.ctx, handle_, ignored);
  handle_ = kNoHandle;
  if (!temp_.empty()) removeQuietly(ops_, temp_);
  temp_.clear();
}

Status renameFile(const FileOps& ops, const std::string& from, const std::string& to) {
  FileInfo info;
  Error e = 0;
  if (!ops.info(ops.ctx, from.c_str(), info, e)) return failed(e, from);
  if ((e = readableKind(info.kind)) != 0) return failed(e, from);
  // Looked at first so that a taken name is refused without a try; the
  // rename itself refuses one that appears meanwhile.
  if (!ops.info(ops.ctx, to.c_str(), info, e)) return failed(e, to);
  if (info.kind != Kind::Missing) return failed(kExists, to);
  if (!ops.rename(ops.ctx, from.c_str(), to.c_str(), false, e))
    return failed(e, e == kExists ? to : from);
  std::string fromFolder = folderOf(from), toFolder = folderOf(to);
  if (!ops.flushFolder(ops.ctx, toFolder.c_str(), e) ||
      (fromFolder != toFolder && !ops.flushFolder(ops.ctx, fromFolder.c_str(), e)))
    return failed(e, to);
  return {};
}

Status removeFile(const FileOps& ops, const std::string& path) {
  FileInfo info;
  Error e = 0;
  if (!ops.info(ops.ctx, path.c_str(), info, e)) return failed(e, path);
  if ((e = writableFile(info)) != 0) return failed(e, path);
  if (!ops.remove(ops.ctx, path.c_str(), e) || !ops.flushFolder(ops.ctx, folderOf(path).c_str(), e))
    return failed(e, path);
  return {};
}

Status setFileTime(const FileOps& ops, const std::string& path, uint64_t fileTime) {
  FileInfo info;
  Error e = 0;
  if (!ops.info(ops.ctx, path.c_str(), info, e)) return failed(e, path);
  if ((e = writableFile(info)) != 0) return failed(e, path);
  if (!ops.setModified(ops.ctx, path.c_str(), fileTime, e)) return failed(e, path);
  return {};
}

// ---- Several files changed as one ----

namespace {

struct Step {
  const Change* change;
  std::string target;  // the file the step changes (a link followed)
  bool keepOld = false;
  Block old;         // the content before, when a later step may fail
  std::string temp;  // the new content, until it takes its place
};

// Looks at what the step changes; nothing is written.
Status checkStep(const FileOps& ops, Step& step) {
  const Change& c = *step.change;
  FileInfo info;
  Error e = 0;
  if (c.kind == ChangeKind::Remove) {
    // The name goes, whatever it stands for.
    step.target = c.path;
    if (!ops.info(ops.ctx, c.path.c_str(), info, e)) return failed(e, c.path);
  } else if (!lookAt(ops, c.path, step.target, info, e)) {
    return failed(e, c.path);
  }
  if (c.kind == ChangeKind::Create) {
    if (info.kind != Kind::Missing) {
      Error kindError = readableKind(info.kind);
      return failed(kindError ? kindError : kExists, c.path);
    }
  } else if ((e = writableFile(info)) != 0) {
    return failed(e, c.path);
  }
  return {};
}

// Keeps the old content where it may be needed and writes the new one.
Status prepareStep(const FileOps& ops, Step& step) {
  const Change& c = *step.change;
  if (step.keepOld) {
    Status read = readWholeFile(ops, step.target, step.old);
    if (!read.ok()) return failed(read.error, c.path);
  }
  Error e = 0;
  if (c.kind != ChangeKind::Remove &&
      !writeTemp(ops, step.target, c.bytes, c.kind == ChangeKind::Replace ? &step.target : nullptr,
                 step.temp, e))
    return failed(e, c.path);
  return {};
}

bool applyStep(const FileOps& ops, Step& step, Error& error) {
  const Change& c = *step.change;
  if (c.kind == ChangeKind::Remove) return ops.remove(ops.ctx, step.target.c_str(), error);
  if (!ops.rename(ops.ctx, step.temp.c_str(), step.target.c_str(), c.kind == ChangeKind::Replace,
                  error))
    return false;
  step.temp.clear();
  return true;
}

// Puts back what an applied step changed.
void undoStep(const FileOps& ops, const Step& step) {
  Error ignored = 0;
  switch (step.change->kind) {
    case ChangeKind::Create:
      ops.remove(ops.ctx, step.target.c_str(), ignored);
      break;
    case ChangeKind::Replace:
      writeAndRename(ops, step.target, step.old.bytes(), true, true, ignored);
      break;
    case ChangeKind::Remove:
      writeAndRename(ops, step.target, step.old.bytes(), false, false, ignored);
      break;
  }
}

}  // namespace

Status replaceTogether(const FileOps& ops, std::span<const Change> changes) {
  std::vector<Step> steps;
  steps.reserve(changes.size());
  for (ChangeKind kind : {ChangeKind::Create, ChangeKind::Replace, ChangeKind::Remove})
    for (const Change& c : changes)
      if (c.kind == kind) steps.push_back(Step{&c, {}, false, {}, {}});
  // The last step is never undone: nothing after it can fail.
  for (size_t i = 0; i + 1 < steps.size(); ++i)
    steps[i].keepOld = steps[i].change->kind != ChangeKind::Create;

  Status status;
  for (size_t i = 0; i < steps.size() && status.ok(); ++i) {
    status = checkStep(ops, steps[i]);
    for (size_t j = 0; j < i && status.ok(); ++j)
      if (steps[j].target == steps[i].target) status = failed(kNamedTwice, steps[i].change->path);
  }
  if (status.ok())
    for (Step& step : steps)
      if (!(status = prepareStep(ops, step)).ok()) break;
  if (status.ok()) {
    for (size_t i = 0; i < steps.size(); ++i) {
      Error e = 0;
      if (applyStep(ops, steps[i], e)) continue;
      status = failed(e, steps[i].change->path);
      while (i-- > 0) undoStep(ops, steps[i]);
      break;
    }
  }
  for (const Step& step : steps)
    if (!step.temp.empty()) removeQuietly(ops, step.temp);
  if (!status.ok()) return status;

  std::vector<std::string> folders;
  for (const Step& step : steps) {
    std::string folder = folderOf(step.target);
    if (std::find(folders.begin(), folders.end(), folder) != folders.end()) continue;
    folders.push_back(folder);
    Error e = 0;
    if (!ops.flushFolder(ops.ctx, folder.c_str(), e)) return failed(e, step.change->path);
  }
  return {};
}

// ---- Messages ----

std::string failureText(std::string_view message, std::string_view path, std::string_view reason,
                        Medium medium) {
  std::string where(path);
  if (!reason.empty()) {
    if (!where.empty()) where += ": ";
    where += reason;
  }
  if (message.empty()) return where;
  std::string text(message);
  if (!where.empty()) text += (medium == Medium::Box ? "\n" : ": ") + where;
  return text;
}

std::string failureText(const FileOps& ops, std::string_view message, const Status& status,
                        Medium medium) {
  std::string reason = status.error ? ops.errorText(ops.ctx, status.error) : std::string();
  return failureText(message, status.path, reason, medium);
}

}  // namespace files
