/*
 * Gives the program's file reading and writing, with each disk operation made through the
 * callbacks in a FileOps table and its ctx pointer. Reads take a whole file into memory, or map
 * it, under a size limit. Each write goes to a temporary file beside the target, which is flushed,
 * closed, given the old file's attributes and renamed over the target before the folder is
 * flushed. Several changes made together are checked, prepared with backups, recorded in a journal
 * in their folder, then applied in order and undone in reverse if one fails. A folder lock and a
 * recovery pass finish or undo a journal left behind and remove stale temporary files, and Status
 * values carry the error, the path and a saved flag into the message text.
 */
#include "files.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <new>
#include <thread>
#include <utility>
#include <vector>

namespace files {

// Texts for the errors this module defines itself. Any other code gives nullptr, and errnoText
// then looks up a system text for it.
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
    case kSameAsInput:
      return "Output file selected as input";
    case kFolderInUse:
      return "In use by another program";
    case kNotRemoved:
      return "Not removed: the file is still there (a read-only disk?)";
    default:
      return nullptr;
  }
}

// A code with its own text returns that text. The four portable codes are mapped to their errno
// values. Any other Error is passed to strerror as an errno value, unchanged.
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

// The new content is in place, only the folder's flush failed.
Status savedOnly(Error error, const std::string& path) { return Status{error, path, true}; }

// On Windows ':' counts as a separator too, so "C:song.mid" splits after the drive letter.
bool isSeparator(char c) {
#ifdef _WIN32
  return c == '/' || c == '\\' || c == ':';
#else
  return c == '/';
#endif
}

// "dir/" of "dir/name"; "" for a bare name.
std::string folderPrefix(const std::string& path) {
  // Scans back to the last separator: "a/b/c.mid" gives "a/b/", and "c.mid" gives "".
  size_t i = path.size();
  while (i > 0 && !isSeparator(path[i - 1])) --i;
  return path.substr(0, i);
}

std::string folderOf(const std::string& path) {
  std::string folder = folderPrefix(path);
  // "." stands in for the current folder, so flushFolder always receives a non-empty path.
  return folder.empty() ? std::string(".") : folder;
}

// Numbers for temporary names: a different sequence in every process, so
// that names left by a killed run, or taken by another process at work in
// the same folder, are rarely tried twice.
unsigned nextTempNumber() {
  // Seeded once per process from the steady clock, mixed with the counter's own address.
  static std::atomic<uint32_t> counter{
      uint32_t(std::chrono::steady_clock::now().time_since_epoch().count()) ^
      uint32_t(reinterpret_cast<uintptr_t>(&counter) >> 4)};
  // fetch_add gives each call its own x, even across threads. The shifts and the multiply spread
  // the bits before only the low 16 are kept, so there are 65536 possible names.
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
    // %04X of a 16-bit number always gives four hex digits. The name is therefore always 12
    // characters, the form isTempName accepts.
    std::snprintf(name, sizeof name, "ESEQ%04X.TMP", nextTempNumber());
    temp = folder + name;
    if (ops.createNew(ops.ctx, temp.c_str(), h, error)) return true;
    // Only a taken name is retried. Any other error, such as a missing folder, ends the search at
    // once with that error.
    if (error != kExists) return false;
  }
  // Reached only after kTempAttempts names in a row were all taken.
  error = kNoTempName;
  return false;
}

// Used only on cleanup paths, where the first failure is the one the caller gets, so a second
// error is dropped.
void removeQuietly(const FileOps& ops, const std::string& path) {
  Error ignored = 0;
  ops.remove(ops.ctx, path.c_str(), ignored);
}

// Bytes at `offset` of a file being written, sent on to the disk where
// the platform can start that at once.
bool writeData(const FileOps& ops, Handle h, uint64_t offset, std::span<const uint8_t> bytes,
               Error& error) {
  if (!ops.write(ops.ctx, h, bytes.data(), bytes.size(), error)) return false;
  // The offset only feeds the writeback hint. The write itself goes wherever the handle stands. An
  // empty write asks for no writeback.
  if (ops.startWriteback && !bytes.empty()) ops.startWriteback(ops.ctx, h, offset, bytes.size());
  return true;
}

// A temporary file written in full: on the disk, closed, and with the
// attributes of `attributesFrom` when it is given. The handle is released
// on every path.
bool finishTemp(const FileOps& ops, Handle h, const std::string& temp,
                const std::string* attributesFrom, Error& error) {
  // The flush comes before the rename, so the new content is on the disk before it takes the
  // target's name. Close is still tried after a failed flush so the handle is not leaked, and a
  // flush error is kept over a close error.
  bool ok = ops.flush(ops.ctx, h, error);
  Error closeError = 0;
  if (!ops.close(ops.ctx, h, closeError) && ok) {
    ok = false;
    error = closeError;
  }
  // Attributes are copied by path after the close, from the old file onto the temporary one.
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
  // The write failed before finishTemp, so the handle has to be closed here.
  if (!ok) {
    Error ignored = 0;
    ops.close(ops.ctx, h, ignored);
  } else {
    ok = finishTemp(ops, h, temp, attributesFrom, error);
  }
  // On either failure temp holds the name createTemp made, so the partial file is removed.
  if (!ok) removeQuietly(ops, temp);
  return ok;
}

// The temporary file takes the target's place.
bool writeAndRename(const FileOps& ops, const std::string& target, std::span<const uint8_t> bytes,
                    bool existing, bool replace, Error& error) {
  std::string temp;
  // Only an existing target lends its attributes. A new file gets none.
  if (!writeTemp(ops, target, bytes, existing ? &target : nullptr, temp, error)) return false;
  // With replace false the rename refuses a target that exists.
  if (!ops.rename(ops.ctx, temp.c_str(), target.c_str(), replace, error)) {
    removeQuietly(ops, temp);
    return false;
  }
  return true;
}

// 0 when a file of this kind may be read.
Error readableKind(Kind kind) {
  // Other breaks out to kNotRegular. So does any value the switch does not list.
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
  // The kind is checked first, so a missing file reports kNotFound rather than kReadOnly.
  return info.readOnly ? kReadOnly : 0;
}

// Follows a link and looks at its target.
bool lookAt(const FileOps& ops, const std::string& path, std::string& target, FileInfo& info,
            Error& error) {
  // info describes the file the link points at, and target receives that file's path. A
  // replacement therefore changes the linked file and leaves the link itself alone.
  return ops.resolveLink(ops.ctx, path.c_str(), target, error) &&
         ops.info(ops.ctx, target.c_str(), info, error);
}

// Reads from an open file until max bytes or its end.
bool readUpTo(const FileOps& ops, Handle h, uint8_t* buf, size_t max, size_t& total, Error& error) {
  total = 0;
  // Short reads are repeated until max is reached or a read returns 0. A file that shrank since it
  // was opened ends with total under max.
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
  // The build requires size_t to hold 64 bits, so the cast below never truncates.
  static_assert(sizeof(size_t) >= sizeof(uint64_t), "any size under the limit fits a block");
  // info.size was taken when the file was opened.
  if (info.size > maxSize) return failed(kTooLarge, path);
  size_t size = size_t(info.size);
  // The file is mapped only when the caller allows it, the platform offers map, and the file is at
  // least kMapAtLeast bytes. Anything smaller is read into memory.
  if (mayMap && ops.map && size >= kMapAtLeast) {
    const uint8_t* view = nullptr;
    Error e = 0;
    if (!ops.map(ops.ctx, h, size, view, e)) return failed(e, path);
    // No view is kept for an empty file, so Unmapper is never called for one.
    if (size > 0)
      out.mapped =
          std::unique_ptr<const uint8_t, Unmapper>(view, Unmapper{ops.unmap, ops.ctx, size});
    out.size = size;
    return {};
  }
  // Uninitialised: every byte kept is read from the file.
  std::unique_ptr<uint8_t[]> data(new (std::nothrow) uint8_t[size ? size : 1]);
  // A size of 0 still allocates one byte, so a null result from nothrow new always means memory
  // ran out.
  if (!data) return failed(kOutOfMemory, path);
  size_t total = 0;
  Error e = 0;
  if (!readUpTo(ops, h, data.get(), size, total, e)) return failed(e, path);
  out.data = std::move(data);
  // Uses total, not size. A file that shrank gives fewer bytes, and one that grew is cut off at
  // the size taken at open.
  out.size = total;
  return {};
}

}  // namespace

namespace {

Status readWhole(const FileOps& ops, const std::string& path, Block& out, uint64_t maxSize,
                 bool mayMap) {
  // Cleared first, so every failure leaves the caller an empty block.
  out = Block{};
  Handle h = kNoHandle;
  FileInfo info;
  Error e = 0;
  if (!ops.openRead(ops.ctx, path.c_str(), h, info, e)) return failed(e, path);
  Status status = readOpened(ops, path, h, info, out, maxSize, mayMap);
  // A close that fails after a read loses nothing, but says the device is
  // in trouble: the caller hears of it like of any other failure.
  if (!ops.close(ops.ctx, h, e) && status.ok()) status = failed(e, path);
  // Data already read is dropped when the close fails, so a failed Status never comes with
  // content.
  if (!status.ok()) out = Block{};
  return status;
}

}  // namespace

// Never maps: the content always ends up in owned memory.
Status readWholeFile(const FileOps& ops, const std::string& path, Block& out, uint64_t maxSize) {
  return readWhole(ops, path, out, maxSize, false);
}

// May map the file when it is large enough and the platform supports it.
Status mapWholeFile(const FileOps& ops, const std::string& path, Block& out, uint64_t maxSize) {
  return readWhole(ops, path, out, maxSize, true);
}

Status readFileStart(const FileOps& ops, const std::string& path, uint8_t* buf, size_t max,
                     size_t& got) {
  // got is reset first. After a read error it holds the bytes that arrived before the failure.
  got = 0;
  Handle h = kNoHandle;
  FileInfo info;
  Error e = 0;
  if (!ops.openRead(ops.ctx, path.c_str(), h, info, e)) return failed(e, path);
  Error readError = readableKind(info.kind);
  if (!readError) readUpTo(ops, h, buf, max, got, readError);
  // A close error is reported only when nothing failed before it.
  if (!ops.close(ops.ctx, h, e) && !readError) readError = e;
  return readError ? failed(readError, path) : Status{};
}

// Follows a link, copies the old file's attributes, and replaces in place. A failed folder flush
// is reported as saved-only, because the new content is already in place.
Status replaceFile(const FileOps& ops, const std::string& path, std::span<const uint8_t> bytes) {
  std::string target;
  FileInfo info;
  Error e = 0;
  if (!lookAt(ops, path, target, info, e)) return failed(e, path);
  if ((e = writableFile(info)) != 0) return failed(e, path);
  if (!writeAndRename(ops, target, bytes, true, true, e)) return failed(e, path);
  // Flushes the folder of the resolved target, because that is where the rename happened.
  if (!ops.flushFolder(ops.ctx, folderOf(target).c_str(), e)) return savedOnly(e, path);
  return {};
}

Status checkNotInput(const FileOps& ops, const std::string& input, const std::string& output) {
  // Without an identity callback, or with no input named, nothing is compared.
  if (!ops.identity || input.empty()) return {};
  FileId in, out;
  Error e = 0;
  if (!ops.identity(ops.ctx, output.c_str(), out, e)) return failed(e, output);
  // A missing output cannot be the input, so the input's identity is not asked for.
  if (!out.found()) return {};
  if (!ops.identity(ops.ctx, input.c_str(), in, e)) return failed(e, input);
  return in == out ? failed(kSameAsInput, output) : Status{};
}

// Runs OutputFile in one go. Any failure goes through fail and discard, so no temporary file is
// left behind.
Status createFile(const FileOps& ops, const std::string& path, std::span<const uint8_t> bytes,
                  bool allowReplace, const std::string& input) {
  OutputFile out(ops, path, allowReplace, input);
  Status s = out.open();
  if (s.ok()) s = out.append(bytes);
  return s.ok() ? out.commit() : s;
}

// Does no disk work. open makes the temporary file.
OutputFile::OutputFile(const FileOps& ops, std::string path, bool allowReplace, std::string input)
    : ops_(ops), path_(std::move(path)), input_(std::move(input)), allowReplace_(allowReplace) {}

// Closes and removes a temporary file that was never committed.
OutputFile::~OutputFile() { discard(); }

Status OutputFile::open() {
  // A second call while the handle is open changes nothing. Once the object has failed, it keeps
  // returning that failure.
  if (!status_.ok() || handle_ != kNoHandle) return status_;
  if (Status same = checkNotInput(ops_, input_, path_); !same.ok()) return fail(same.error);
  FileInfo info;
  Error e = 0;
  if (!lookAt(ops_, path_, target_, info, e)) return fail(e);
  // existing_ decides at commit whether the old file's attributes are copied.
  existing_ = info.kind != Kind::Missing;
  if (existing_) {
    if (Error kindError = readableKind(info.kind)) return fail(kindError);
    // Refused before any temporary file is made.
    if (!allowReplace_) return fail(kExists);
    if (info.readOnly) return fail(kReadOnly);
  }
  // After a failure createTemp may leave temp_ holding a name that belongs to another file. temp_
  // is cleared so discard never removes that file.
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
  // size_ is the offset where these bytes land, since appends follow one another at the end.
  if (!writeData(ops_, handle_, size_, bytes, e)) return fail(e);
  size_ += bytes.size();
  return {};
}

Status OutputFile::writeAt(uint64_t offset, std::span<const uint8_t> bytes) {
  if (!status_.ok()) return status_;
  Error e = 0;
  // Writes at the given offset and leaves size_ unchanged.
  if (!ops_.writeAt(ops_.ctx, handle_, offset, bytes.data(), bytes.size(), e)) return fail(e);
  return {};
}

Status OutputFile::commit() {
  if (!status_.ok()) return status_;
  Error e = 0;
  const Handle h = handle_;
  // Cleared before finishTemp, so fail's discard does not close the handle a second time.
  handle_ = kNoHandle;  // released by finishTemp, whatever it returns
  // temp_ is still set if the finish or the rename fails, so fail removes the file. When replacing
  // is not allowed, allowReplace_ makes the rename refuse a target that appeared after open.
  if (!finishTemp(ops_, h, temp_, existing_ ? &target_ : nullptr, e) ||
      !ops_.rename(ops_.ctx, temp_.c_str(), target_.c_str(), allowReplace_, e))
    return fail(e);
  // After the rename temp_ names the target. Clearing it keeps discard from removing the new file.
  temp_.clear();
  if (!ops_.flushFolder(ops_.ctx, folderOf(target_).c_str(), e)) {
    // Kept in status_, so later calls return this result.
    status_ = savedOnly(e, path_);
    return status_;
  }
  return {};
}

Status OutputFile::fail(Error error) {
  // Discards first, so the handle and temporary file are gone before the failure is recorded.
  discard();
  status_ = failed(error, path_);
  return status_;
}

// Calling it again finds nothing left to close or remove.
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
  // from is not resolved through a link, and only a regular file may be renamed.
  if (!ops.info(ops.ctx, from.c_str(), info, e)) return failed(e, from);
  if ((e = readableKind(info.kind)) != 0) return failed(e, from);
  // Looked at first so that a taken name is refused without a try; the
  // rename itself refuses one that appears meanwhile.
  if (!ops.info(ops.ctx, to.c_str(), info, e)) return failed(e, to);
  // On a disk that ignores letter case the new name may be the file itself.
  if (info.kind != Kind::Missing && checkNotInput(ops, from, to).error != kSameAsInput)
    return failed(kExists, to);
  // With replace false, a name taken after the check above is still refused. A kExists error is
  // reported against the new name and any other error against the old one.
  if (!ops.rename(ops.ctx, from.c_str(), to.c_str(), false, e))
    return failed(e, e == kExists ? to : from);
  // Both folders are flushed, because the entry leaves one and appears in the other. The
  // destination comes first.
  std::string fromFolder = folderOf(from), toFolder = folderOf(to);
  if (!ops.flushFolder(ops.ctx, toFolder.c_str(), e) ||
      (fromFolder != toFolder && !ops.flushFolder(ops.ctx, fromFolder.c_str(), e)))
    return savedOnly(e, to);
  return {};
}

Status removeFile(const FileOps& ops, const std::string& path) {
  FileInfo info;
  Error e = 0;
  if (!ops.info(ops.ctx, path.c_str(), info, e)) return failed(e, path);
  // A read-only, missing or non-regular file is refused before the removal is tried.
  if ((e = writableFile(info)) != 0) return failed(e, path);
  if (!ops.remove(ops.ctx, path.c_str(), e)) return failed(e, path);
  // Some systems report a removal from a read-only disk as done.
  if (!ops.info(ops.ctx, path.c_str(), info, e)) return failed(e, path);
  if (info.kind != Kind::Missing) return failed(kNotRemoved, path);
  // Unlike replaceFile, a failed folder flush here is reported as a plain failure.
  if (!ops.flushFolder(ops.ctx, folderOf(path).c_str(), e)) return failed(e, path);
  return {};
}

Status setFileTime(const FileOps& ops, const std::string& path, uint64_t fileTime) {
  FileInfo info;
  Error e = 0;
  if (!ops.info(ops.ctx, path.c_str(), info, e)) return failed(e, path);
  // Only a writable regular file may have its time changed.
  if ((e = writableFile(info)) != 0) return failed(e, path);
  if (!ops.setModified(ops.ctx, path.c_str(), fileTime, e)) return failed(e, path);
  return {};
}

// ---- Several files changed as one ----

namespace {

// FNV-1a: enough to tell a whole new content from a torn or stale one.
uint64_t checksum(std::span<const uint8_t> bytes) {
  uint64_t h = 0xCBF29CE484222325u;
  // Example: for empty input the result is the starting value itself.
  for (uint8_t b : bytes) h = (h ^ b) * 0x100000001B3u;
  return h;
}

// `name` in `folder` ("" for the current one, a separator at its end or not).
std::string inFolder(const std::string& folder, std::string_view name) {
  // ("", "x") gives "x"; ("a", "x") gives "a/x"; ("a/", "x") gives "a/x".
  std::string path = folder;
  if (!path.empty() && !isSeparator(path.back())) path += '/';
  return path.append(name);
}

// "a/b.mid" gives "b.mid". A path ending in a separator gives "".
std::string baseName(const std::string& path) { return path.substr(folderPrefix(path).size()); }

bool sameNameIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           // Folds ASCII letters only. All other bytes must match exactly.
           auto up = [](char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; };
           return up(x) == up(y);
         });
}

// One per Change, in the order replaceTogether applies them.
struct Step {
  const Change* change;
  std::string target;  // the file the step changes (a link followed)
  // Set for every step except the last and every Create, so the step's old content is saved and it
  // can be undone.
  bool keepOld = false;
  std::string backup;  // a copy of the old content, while a later step may fail
  Block old;           // or the old content itself (oneReplacement)
  std::string temp;    // the new content, until it takes its place
  bool applied = false;
};

// Looks at what the step changes; nothing is written.
Status checkStep(const FileOps& ops, Step& step) {
  // target is filled here and used by every later stage.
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
      // An existing folder or special file reports its kind. An existing regular file reports
      // kExists.
      Error kindError = readableKind(info.kind);
      return failed(kindError ? kindError : kExists, c.path);
    }
  } else if ((e = writableFile(info)) != 0) {
    return failed(e, c.path);
  }
  return {};
}

// Two steps on one file: the same name, or the same file under two.
Status checkDistinct(const FileOps& ops, const Step& a, const Step& b) {
  // The resolved paths are compared first. Without identity, the string check is the only one.
  if (a.target == b.target) return failed(kNamedTwice, b.change->path);
  if (!ops.identity) return {};
  FileId ia, ib;
  Error e = 0;
  if (!ops.identity(ops.ctx, a.target.c_str(), ia, e) ||
      !ops.identity(ops.ctx, b.target.c_str(), ib, e))
    return failed(e, b.change->path);
  // Two missing files both fail found(), so they are never taken for one file.
  return ia.found() && ia == ib ? failed(kNamedTwice, b.change->path) : Status{};
}

// Copies the old content where it may be needed and writes the new one.
Status prepareStep(const FileOps& ops, Step& step) {
  const Change& c = *step.change;
  Error e = 0;
  // The old content is read into memory. Without oneReplacement it is copied to a backup file
  // carrying the target's attributes, and the memory is freed. With oneReplacement it stays in
  // memory for undoStep.
  if (step.keepOld) {
    Status read = readWholeFile(ops, step.target, step.old);
    if (!read.ok()) return failed(read.error, c.path);
    if (!ops.oneReplacement) {
      if (!writeTemp(ops, step.target, step.old.bytes(), &step.target, step.backup, e))
        return failed(e, c.path);
      step.old = {};
    }
  }
  // A Replace keeps the attributes of the file it replaces. A Create takes them from
  // attributesFrom when one is given.
  const std::string* attributesFrom = c.kind == ChangeKind::Replace ? &step.target
                                      : c.attributesFrom.empty()    ? nullptr
                                                                    : &c.attributesFrom;
  // A Remove writes no temporary file.
  if (c.kind != ChangeKind::Remove &&
      !writeTemp(ops, step.target, c.bytes, attributesFrom, step.temp, e))
    return failed(e, c.path);
  return {};
}

bool applyStep(const FileOps& ops, Step& step, Error& error) {
  const Change& c = *step.change;
  if (c.kind == ChangeKind::Remove) return ops.remove(ops.ctx, step.target.c_str(), error);
  // Only a Replace may overwrite, so a Create whose name appeared since checkStep fails here.
  if (!ops.rename(ops.ctx, step.temp.c_str(), step.target.c_str(), c.kind == ChangeKind::Replace,
                  error))
    return false;
  // The temporary name is now the target, so cleanup must not remove it.
  step.temp.clear();
  return true;
}

// Puts back what an applied step changed.
bool undoStep(const FileOps& ops, Step& step) {
  Error ignored = 0;
  // A Create is undone by removing the file it made.
  if (step.change->kind == ChangeKind::Create)
    return ops.remove(ops.ctx, step.target.c_str(), ignored);
  // With no backup file, the in-memory old content is written back through a new temporary file.
  // For a Remove the file is recreated without attributes and without replacing.
  if (step.backup.empty())
    return writeAndRename(ops, step.target, step.old.bytes(),
                          step.change->kind == ChangeKind::Replace,
                          step.change->kind == ChangeKind::Replace, ignored);
  if (!ops.rename(ops.ctx, step.backup.c_str(), step.target.c_str(), true, ignored)) return false;
  // Cleared so cleanup does not remove the restored file.
  step.backup.clear();
  return true;
}

// ---- The journal ----

// One line a step, in the order the steps are made:
//   KIND TARGET TEMP SIZE CHECKSUM BACKUP
// KIND C, R or D; names bare, in the journal's folder, with "%", blanks and
// control characters written as %XX; "-" for none; the size and checksum
// those of the new content. The last line is "END".
constexpr char kJournalMagic[] = "ESEQ JOURNAL 1";

std::string journalName(std::string_view name) {
  std::string out;
  // Blanks, '%', control bytes and DEL are escaped, and all other bytes pass through. "My
  // Song.mid" becomes "My%20Song.mid", so no field ever holds a blank.
  for (unsigned char c : name) {
    if (c <= ' ' || c == '%' || c == 0x7f) {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      out += hex;
    } else {
      out.push_back(char(c));
    }
  }
  return out;
}

// The name journalName wrote; false for a field it cannot have written.
bool nameFromJournal(std::string_view field, std::string& name) {
  name.clear();
  for (size_t i = 0; i < field.size(); ++i) {
    if (field[i] != '%') {
      name.push_back(field[i]);
      continue;
    }
    // Two hex digits must follow the '%'.
    if (i + 2 >= field.size()) return false;
    unsigned value = 0;
    for (char h : field.substr(i + 1, 2)) {
      // Accepts upper-case digits only, as %02X writes them.
      const int d = h >= '0' && h <= '9' ? h - '0' : h >= 'A' && h <= 'F' ? h - 'A' + 10 : -1;
      if (d < 0) return false;
      value = value * 16 + unsigned(d);
    }
    // A decoded zero byte is refused, as is an empty name below.
    if (value == 0) return false;
    name.push_back(char(value));
    i += 2;
  }
  return !name.empty();
}

struct JournalStep {
  char kind = 0;
  std::string target, temp, backup;
  uint64_t size = 0, sum = 0;
};

std::string journalText(const std::vector<JournalStep>& steps) {
  std::string text = std::string(kJournalMagic) + "\n";
  for (const JournalStep& s : steps) {
    // Gives " SIZE SUM " with SUM as 16 lower-case hex digits. A size of 5 gives " 5 " followed by
    // the 16 digits.
    char numbers[48];
    std::snprintf(numbers, sizeof numbers, " %llu %016llx ", (unsigned long long)s.size,
                  (unsigned long long)s.sum);
    text += s.kind;
    text += ' ';
    text += journalName(s.target);
    text += ' ';
    // "-" marks a step with no temporary file, as for a Remove.
    text += s.temp.empty() ? std::string("-") : journalName(s.temp);
    text += numbers;
    text += s.backup.empty() ? std::string("-") : journalName(s.backup);
    text += '\n';
  }
  return text + "END\n";
}

// Strict: any deviation gives false, and recoverFolder then treats the journal as unfinished.
bool parseJournal(std::string_view text, std::vector<JournalStep>& steps) {
  steps.clear();
  // Each call takes one line through its newline. A last line without a newline is never returned,
  // so a journal cut off mid-write fails.
  auto line = [&text](std::string_view& out) {
    size_t end = text.find('\n');
    if (end == std::string_view::npos) return false;
    out = text.substr(0, end);
    text.remove_prefix(end + 1);
    return true;
  };
  std::string_view l;
  if (!line(l) || l != kJournalMagic) return false;
  while (line(l)) {
    // Requires at least one step, and nothing after END.
    if (l == "END") return !steps.empty() && text.empty();
    // Six fields, one blank between each.
    std::vector<std::string_view> fields;
    for (size_t from = 0;;) {
      const size_t blank = l.find(' ', from);
      // Two blanks in a row make an empty extra field, which then fails the count.
      fields.push_back(l.substr(from, blank == std::string_view::npos ? blank : blank - from));
      if (blank == std::string_view::npos) break;
      from = blank + 1;
    }
    if (fields.size() != 6 || fields[0].size() != 1) return false;
    JournalStep s;
    s.kind = fields[0][0];
    if (s.kind != 'C' && s.kind != 'R' && s.kind != 'D') return false;
    if (!nameFromJournal(fields[1], s.target)) return false;
    if (fields[2] != "-" && !nameFromJournal(fields[2], s.temp)) return false;
    if (fields[5] != "-" && !nameFromJournal(fields[5], s.backup)) return false;
    const std::string size(fields[3]), sum(fields[4]);
    char* end = nullptr;
    // The characters are checked first, because strtoull alone would accept blanks, signs and
    // prefixes.
    if (size.empty() || sum.empty() || size.find_first_not_of("0123456789") != std::string::npos ||
        sum.find_first_not_of("0123456789abcdef") != std::string::npos || sum.size() > 16)
      return false;
    s.size = std::strtoull(size.c_str(), &end, 10);
    s.sum = std::strtoull(sum.c_str(), &end, 16);
    for (const std::string* name : {&s.target, &s.temp, &s.backup})
      if (name->find_first_of("/\\:") != std::string::npos) return false;
    steps.push_back(std::move(s));
  }
  // The text ran out before END.
  return false;
}

// Writes the journal for the steps, all in one folder, and flushes it.
// Empty `journal` when the steps span folders (then there is none).
bool writeJournal(const FileOps& ops, const std::vector<Step>& steps, std::string& journal,
                  Error& error) {
  journal.clear();
  const std::string folder = folderPrefix(steps.front().target);
  std::vector<JournalStep> entries;
  for (const Step& step : steps) {
    // Steps spread over several folders return true with no journal, and the change goes ahead
    // without one.
    if (folderPrefix(step.target) != folder) return true;
    const Change& c = *step.change;
    JournalStep j;
    j.kind = c.kind == ChangeKind::Create ? 'C' : c.kind == ChangeKind::Replace ? 'R' : 'D';
    j.target = baseName(step.target);
    // A target with no base name cannot be written as a journal line, so again there is no
    // journal.
    if (j.target.empty()) return true;
    j.temp = baseName(step.temp);
    j.backup = baseName(step.backup);
    j.size = c.bytes.size();
    j.sum = checksum(c.bytes);
    entries.push_back(std::move(j));
  }
  const std::string text = journalText(entries);
  const std::string path = folder + kJournalName;
  std::string temp;
  // The journal is written through its own temporary file and a rename, so it appears either whole
  // or not at all.
  if (!writeTemp(ops, path, {reinterpret_cast<const uint8_t*>(text.data()), text.size()}, nullptr,
                 temp, error))
    return false;
  if (!ops.rename(ops.ctx, temp.c_str(), path.c_str(), true, error)) {
    removeQuietly(ops, temp);
    return false;
  }
  // Set before the flush, so the caller removes the journal if the flush fails.
  journal = path;
  return ops.flushFolder(ops.ctx, folderOf(path).c_str(), error);
}

}  // namespace

Status replaceTogether(const FileOps& ops, std::span<const Change> changes) {
  std::vector<Step> steps;
  steps.reserve(changes.size());
  // Steps run Creates first, then Replaces, then Removes, each kind in the order given. [Remove a,
  // Create b] gives [Create b, Remove a].
  for (ChangeKind kind : {ChangeKind::Create, ChangeKind::Replace, ChangeKind::Remove})
    for (const Change& c : changes)
      if (c.kind == kind) steps.push_back(Step{&c, {}, false, {}, {}, {}, false});
  // No changes: nothing is touched and the result is success.
  if (steps.empty()) return {};
  // The last step is never undone: nothing after it can fail.
  for (size_t i = 0; i + 1 < steps.size(); ++i)
    steps[i].keepOld = steps[i].change->kind != ChangeKind::Create;

  Status status;
  // Each step is checked on its own, then against every step before it.
  for (size_t i = 0; i < steps.size() && status.ok(); ++i) {
    status = checkStep(ops, steps[i]);
    for (size_t j = 0; j < i && status.ok(); ++j) status = checkDistinct(ops, steps[j], steps[i]);
  }
  // Every temporary file and backup is written before any target is touched. A failure here leaves
  // all targets as they were, and cleanup below removes what was written.
  if (status.ok())
    for (Step& step : steps)
      if (!(status = prepareStep(ops, step)).ok()) break;
  std::string journal;
  // A journal is written only for two or more steps, and only when oneReplacement is absent.
  if (status.ok() && steps.size() > 1 && !ops.oneReplacement) {
    Error e = 0;
    if (!writeJournal(ops, steps, journal, e)) {
      status = failed(e, steps.front().change->path);
      // The journal is removed, so recovery never acts on it.
      if (!journal.empty()) removeQuietly(ops, journal);
      journal.clear();
    }
  }
  bool undone = true;
  if (status.ok()) {
    for (size_t i = 0; i < steps.size(); ++i) {
      Error e = 0;
      // Applied in order. A failure undoes the steps already applied, in reverse, and undone turns
      // false if any undo fails.
      if (applyStep(ops, steps[i], e)) {
        steps[i].applied = true;
        continue;
      }
      status = failed(e, steps[i].change->path);
      while (i-- > 0) undone = undoStep(ops, steps[i]) && undone;
      break;
    }
  }
  // The folders first: the journal goes only once the steps are durable.
  Error flushError = 0;
  const Change* flushFailed = nullptr;
  if (status.ok()) {
    std::vector<std::string> folders;
    for (const Step& step : steps) {
      // Each folder is flushed once, however many steps touch it.
      std::string folder = folderOf(step.target);
      if (std::find(folders.begin(), folders.end(), folder) != folders.end()) continue;
      folders.push_back(folder);
      if (!ops.flushFolder(ops.ctx, folder.c_str(), flushError)) {
        flushFailed = step.change;
        break;
      }
    }
  }
  // An undo that failed leaves the journal, and what it names, to the
  // next job in the folder; so does a journal that cannot be removed.
  Error journalError = 0;
  // The journal is removed only when nothing was left half done. This includes a failed apply that
  // was fully undone.
  if (undone && !journal.empty() && !ops.remove(ops.ctx, journal.c_str(), journalError)) {
    undone = false;
    // A journal that cannot be removed counts as a flush failure only when nothing else failed.
    if (status.ok() && !flushFailed) {
      flushFailed = steps.front().change;
      flushError = journalError;
    }
  }
  // Leftover files are removed only when undone is true. Otherwise the journal still names them
  // for recovery.
  if (undone) {
    for (const Step& step : steps) {
      if (!step.temp.empty()) removeQuietly(ops, step.temp);
      if (!step.backup.empty()) removeQuietly(ops, step.backup);
    }
  }
  if (!status.ok()) return status;
  // The changes are in place, but a folder or the journal was not flushed or removed.
  if (flushFailed) return savedOnly(flushError, flushFailed->path);
  return {};
}

// ---- A folder's own files, its lock and its recovery ----

namespace {

bool isHexDigit(char c) {
  // Both cases are accepted, since isTempName ignores the case of the name.
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// File time now: 100 ns units since 1601.
uint64_t fileTimeNow() {
  using namespace std::chrono;
  constexpr uint64_t kUnixEpochIn1601 = 116444736000000000u;
  const auto since1970 = duration_cast<nanoseconds>(system_clock::now().time_since_epoch());
  // At Unix time 0 the result is the constant itself. Each further second adds 10,000,000.
  return kUnixEpochIn1601 + uint64_t(since1970.count() / 100);
}

// Taken once, during static initialisation.
const uint64_t gProcessStart = fileTimeNow();

// Uses readWholeFile's default size limit, and fills status on failure.
bool readText(const FileOps& ops, const std::string& path, std::string& text, Status& status) {
  Block block;
  status = readWholeFile(ops, path, block);
  if (!status.ok()) return false;
  text.assign(reinterpret_cast<const char*>(block.bytes().data()), block.size);
  return true;
}

// The new content of a step as the journal describes it, in a file.
bool holdsContent(const FileOps& ops, const std::string& path, const JournalStep& s) {
  Block block;
  // A missing or unreadable file counts as not holding the content.
  if (!readWholeFile(ops, path, block).ok()) return false;
  return block.size == s.size && checksum(block.bytes()) == s.sum;
}

bool exists(const FileOps& ops, const std::string& path) {
  FileInfo info;
  Error e = 0;
  return ops.info(ops.ctx, path.c_str(), info, e) && info.kind != Kind::Missing;
}

// Carries out or undoes the journal's steps; the temporary files it names
// are added to `named`.
Status replayJournal(const FileOps& ops, const std::string& folder,
                     const std::vector<JournalStep>& steps, std::vector<std::string>& named,
                     bool& finished) {
  auto at = [&folder](const std::string& name) { return inFolder(folder, name); };
  // done[i] means step i's target is already in its new state.
  std::vector<bool> done(steps.size());
  bool forward = true;
  for (size_t i = 0; i < steps.size(); ++i) {
    const JournalStep& s = steps[i];
    if (!s.temp.empty()) named.push_back(s.temp);
    if (!s.backup.empty()) named.push_back(s.backup);
    if (s.kind == 'D') {
      // A Remove is done once its name is gone.
      done[i] = !exists(ops, at(s.target));
      continue;
    }
    const bool tempThere = !s.temp.empty() && exists(ops, at(s.temp));
    // A Create or Replace is done when its temporary file is gone and the target matches the
    // recorded size and checksum.
    done[i] = !tempThere && holdsContent(ops, at(s.target), s);
    // Recovery goes forward only if each unfinished step still has a whole new content in its
    // temporary file. For R a, R b with a done and b's temporary file torn, a is put back from its
    // backup instead.
    if (!done[i] && !(tempThere && holdsContent(ops, at(s.temp), s))) forward = false;
  }
  finished = forward;
  Error e = 0;
  if (forward) {
    for (size_t i = 0; i < steps.size(); ++i) {
      if (done[i]) continue;
      const JournalStep& s = steps[i];
      const std::string target = at(s.target);
      if (s.kind == 'D' ? !ops.remove(ops.ctx, target.c_str(), e)
                        : !ops.rename(ops.ctx, at(s.temp).c_str(), target.c_str(), true, e))
        return failed(e, target);
    }
  } else {
    // Undoes the done steps in reverse. A Create is removed. Any other step needs its backup, and
    // without one recovery fails with kNotFound.
    for (size_t i = steps.size(); i-- > 0;) {
      if (!done[i]) continue;
      const JournalStep& s = steps[i];
      const std::string target = at(s.target);
      if (s.kind == 'C' ? !ops.remove(ops.ctx, target.c_str(), e)
                        : s.backup.empty() ||
                              !ops.rename(ops.ctx, at(s.backup).c_str(), target.c_str(), true, e))
        return failed(e ? e : kNotFound, target);
    }
  }
  // Flushes the journal's folder so the replayed or undone state is on the disk before the journal
  // is removed.
  if (!ops.flushFolder(ops.ctx, folderOf(at(kJournalName)).c_str(), e))
    return failed(e, at(kJournalName));
  return {};
}

}  // namespace

bool isTempName(std::string_view name) {
  // Matches createTemp's names, such as "ESEQ1A2F.TMP", ignoring case.
  if (name.size() != 12 || !sameNameIgnoringCase(name.substr(0, 4), "ESEQ") ||
      !sameNameIgnoringCase(name.substr(8), ".TMP"))
    return false;
  return std::all_of(name.begin() + 4, name.begin() + 8, isHexDigit);
}

bool isOwnFile(std::string_view name) {
  return isTempName(name) || sameNameIgnoringCase(name, kJournalName) ||
         sameNameIgnoringCase(name, kLockName);
}

uint64_t processStart() { return gProcessStart; }

FolderLock::~FolderLock() { unlock(); }

Status FolderLock::lock(const FileOps& ops, const std::string& folder, int waitMs) {
  // Any lock already held is released first. Without tryLock the call succeeds without locking.
  unlock();
  if (!ops.tryLock) return {};
  const std::string path = inFolder(folder, kLockName);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
  for (;;) {
    Handle h = kNoHandle;
    Error e = 0;
    if (ops.tryLock(ops.ctx, path.c_str(), h, e)) {
      ops_ = &ops;
      path_ = path;
      handle_ = h;
      return {};
    }
    if (e != kFolderInUse) return {};  // no lock file here: see the header
    if (std::chrono::steady_clock::now() >= deadline)
      return failed(kFolderInUse, folder.empty() ? std::string(".") : folder);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

void FolderLock::unlock() {
  // Does nothing when no lock is held, so the destructor and repeated calls are harmless.
  if (handle_ == kNoHandle) return;
  ops_->unlock(ops_->ctx, path_.c_str(), handle_);
  handle_ = kNoHandle;
}

Recovery recoverFolder(const FileOps& ops, const std::string& folder, uint64_t olderThan) {
  Recovery r;
  std::vector<std::string> names;
  Error e = 0;
  const std::string listed = folder.empty() ? std::string() : folder;
  if (!ops.listFolder(ops.ctx, listed.c_str(), names, e)) {
    r.status = failed(e, folder.empty() ? std::string(".") : folder);
    return r;
  }
  std::vector<std::string> named;
  for (const std::string& name : names) {
    // Every entry matching the journal name, in any case, is handled.
    if (!sameNameIgnoringCase(name, kJournalName)) continue;
    const std::string journal = inFolder(folder, name);
    std::string text;
    std::vector<JournalStep> steps;
    // A journal that cannot be read stops recovery with that status.
    if (!readText(ops, journal, text, r.status)) return r;
    if (!parseJournal(text, steps)) {
      // Never complete, so never acted on: nothing was changed by it.
      r.notes.push_back(journal + ": an unfinished journal was removed");
    } else {
      bool finished = false;
      r.status = replayJournal(ops, folder, steps, named, finished);
      if (!r.status.ok()) return r;
      std::string which;
      for (const JournalStep& s : steps) which += (which.empty() ? "" : ", ") + s.target;
      r.notes.push_back(inFolder(folder, which) + ": an interrupted change was " +
                        (finished ? "finished" : "undone"));
    }
    // The journal is removed only after its steps were replayed or undone, or when it was found
    // unfinished.
    if (!ops.remove(ops.ctx, journal.c_str(), e)) {
      r.status = failed(e, journal);
      return r;
    }
  }
  for (const std::string& name : names) {
    if (!isTempName(name)) continue;
    const std::string path = inFolder(folder, name);
    // Temporary files named by a journal are removed whatever their age. Others are removed only
    // if they are regular and were last modified before olderThan.
    const bool inJournal = std::find(named.begin(), named.end(), name) != named.end();
    FileInfo info;
    if (!inJournal && (!ops.info(ops.ctx, path.c_str(), info, e) || info.kind != Kind::Regular ||
                       info.modified >= olderThan))
      continue;
    removeQuietly(ops, path);
  }
  return r;
}

Recovery beginFolderChange(const FileOps& ops, const std::string& folder, FolderLock& lock,
                           int waitMs) {
  Recovery r;
  // Recovery runs only once the lock is held, with recoverFolder's default age limit.
  r.status = lock.lock(ops, folder, waitMs);
  if (!r.status.ok()) return r;
  return recoverFolder(ops, folder);
}

Status checkOwnName(const FileOps& ops, const std::string& path) {
  // Fails with kSameAsInput when another entry in the path's folder, not differing from it only by
  // ASCII case, is the same file.
  if (!ops.identity) return {};
  FileId id;
  Error e = 0;
  if (!ops.identity(ops.ctx, path.c_str(), id, e)) return failed(e, path);
  if (!id.found()) return {};
  const std::string folder = folderPrefix(path), own = baseName(path);
  std::vector<std::string> names;
  if (!ops.listFolder(ops.ctx, folder.c_str(), names, e))
    return failed(e, folder.empty() ? std::string(".") : folder);
  for (const std::string& name : names) {
    if (sameNameIgnoringCase(name, own)) continue;
    FileId other;
    if (!ops.identity(ops.ctx, (folder + name).c_str(), other, e)) return failed(e, folder + name);
    if (other == id) return failed(kSameAsInput, path);
  }
  return {};
}

// ---- Messages ----

std::string failureText(std::string_view message, std::string_view path, std::string_view reason,
                        Medium medium) {
  // ("Could not save", "a.mid", "Access denied", Line) gives "Could not save: a.mid: Access
  // denied". Box puts a line break before the path.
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
  // The path is the folder in use, so it goes into the reason rather than after the message.
  if (status.error == kFolderInUse)
    return failureText(message, "", status.path + " is in use by another program", medium);
  // A refusal, not a failure of what the message names.
  if (status.error == kSameAsInput) message = {};
  // Error 0 gives no reason text.
  std::string reason = status.error ? ops.errorText(ops.ctx, status.error) : std::string();
  // The message is dropped, because the content itself was saved.
  if (status.saved)
    return failureText("", status.path, "saved, but the folder could not be flushed: " + reason,
                       medium);
  return failureText(message, status.path, reason, medium);
}

}  // namespace files
