/*
 * Wraps each operation of an inner FileOps in a function that first passes through failHere, which
 * logs the call, runs the test's `before` hook, counts it when its kind is in `kinds`, and decides
 * whether to fail it instead of forwarding. All of them reach the FaultFiles record through the
 * `ctx` pointer that ops() hands out, so the counters, log and handle names are shared by every
 * operation. Handles get their names when opened or created, so later handle operations can be
 * logged by file. Failures that leave partial effects (write, close) still call the inner
 * operation before reporting the injected code.
 */
#include "fault_files.h"

#include <string>

namespace files {

// Takes a single bit; a mask of several kinds, or kAllOps, matches no case and gives "?".
const char* faultOpName(uint32_t op) {
  switch (op) {
    case kOpInfo:
      return "info";
    case kOpOpenRead:
      return "openRead";
    case kOpRead:
      return "read";
    case kOpCreate:
      return "createNew";
    case kOpWrite:
      return "write";
    case kOpFlush:
      return "flush";
    case kOpClose:
      return "close";
    case kOpRename:
      return "rename";
    case kOpRemove:
      return "remove";
    case kOpCopyAttributes:
      return "copyAttributes";
    case kOpFlushFolder:
      return "flushFolder";
    case kOpResolveLink:
      return "resolveLink";
    case kOpSetModified:
      return "setModified";
    case kOpListFolder:
      return "listFolder";
    case kOpMap:
      return "map";
    default:
      return "?";
  }
}

namespace {

// The `ctx` of every operation is the FaultFiles that ops() was called on.
FaultFiles& self(void* ctx) { return *static_cast<FaultFiles*>(ctx); }

// Gives "" for an unknown handle, which is every handle when `record` is off, since names are
// stored only then.
std::string nameOf(const FaultFiles& f, Handle h) {
  auto it = f.handleNames.find(h);
  return it == f.handleNames.end() ? std::string() : it->second;
}

// Counts the call; true (with the code set) when it is to fail.
bool failHere(FaultFiles& f, uint32_t op, Error& error, const std::string& what = {}) {
  // Logging and the hook come before the kind test, so uncounted kinds are logged and hooked too.
  if (f.record) f.log.push_back(std::string(faultOpName(op)) + " " + what);
  if (f.before) f.before(op);
  if (!(f.kinds & op)) return false;
  ++f.calls;
  // A call fails when its count lies in [failAt, failAt + failCount). With failAt 3 and failCount
  // 2, calls 3 and 4 fail; call 5 gives 5 - 3 = 2, not below 2, and passes.
  if (f.failAt == 0 || f.calls < f.failAt || f.calls - f.failAt >= f.failCount) return false;
  ++f.injected;
  f.lastFailed = op;
  error = f.code;
  return true;
}

bool infoOf(void* ctx, const char* path, FileInfo& info, Error& error) {
  FaultFiles& f = self(ctx);
  return !failHere(f, kOpInfo, error, path) && f.inner.info(f.inner.ctx, path, info, error);
}

bool openRead(void* ctx, const char* path, Handle& h, FileInfo& info, Error& error) {
  FaultFiles& f = self(ctx);
  // An injected failure returns before the inner open, so no handle exists and none is named.
  if (failHere(f, kOpOpenRead, error, path) || !f.inner.openRead(f.inner.ctx, path, h, info, error))
    return false;
  if (f.record) f.handleNames[h] = path;
  return true;
}

bool readSome(void* ctx, Handle h, uint8_t* buf, size_t max, size_t& got, Error& error) {
  FaultFiles& f = self(ctx);
  return !failHere(f, kOpRead, error, nameOf(f, h)) &&
         f.inner.read(f.inner.ctx, h, buf, max, got, error);
}

bool createNew(void* ctx, const char* path, Handle& h, Error& error) {
  FaultFiles& f = self(ctx);
  if (failHere(f, kOpCreate, error, path) || !f.inner.createNew(f.inner.ctx, path, h, error))
    return false;
  if (f.record) f.handleNames[h] = path;
  return true;
}

bool writeAll(void* ctx, Handle h, const uint8_t* data, size_t n, Error& error) {
  FaultFiles& f = self(ctx);
  if (failHere(f, kOpWrite, error, nameOf(f, h))) {
    // The inner error is dropped so the caller sees the injected `code`. n / 2 rounds down: a
    // 7-byte write leaves 3 bytes.
    Error ignored = 0;
    f.inner.write(f.inner.ctx, h, data, n / 2, ignored);
    return false;
  }
  return f.inner.write(f.inner.ctx, h, data, n, error);
}

// Counted as a write, and failing like one.
bool writeAllAt(void* ctx, Handle h, uint64_t offset, const uint8_t* data, size_t n, Error& error) {
  FaultFiles& f = self(ctx);
  if (failHere(f, kOpWrite, error, nameOf(f, h))) {
    Error ignored = 0;
    f.inner.writeAt(f.inner.ctx, h, offset, data, n / 2, ignored);
    return false;
  }
  return f.inner.writeAt(f.inner.ctx, h, offset, data, n, error);
}

// Neither counted, logged nor passed to `before`: it never calls failHere.
void startWriteback(void* ctx, Handle h, uint64_t offset, size_t size) {
  FaultFiles& f = self(ctx);
  f.inner.startWriteback(f.inner.ctx, h, offset, size);
}

bool flush(void* ctx, Handle h, Error& error) {
  FaultFiles& f = self(ctx);
  return !failHere(f, kOpFlush, error, nameOf(f, h)) && f.inner.flush(f.inner.ctx, h, error);
}

bool closeFile(void* ctx, Handle h, Error& error) {
  FaultFiles& f = self(ctx);
  // The inner close still runs so the handle is released even though failure is reported.
  if (failHere(f, kOpClose, error, nameOf(f, h))) {
    Error ignored = 0;
    f.inner.close(f.inner.ctx, h, ignored);
    return false;
  }
  return f.inner.close(f.inner.ctx, h, error);
}

bool renameFile(void* ctx, const char* from, const char* to, bool replace, Error& error) {
  FaultFiles& f = self(ctx);
  return !failHere(f, kOpRename, error, std::string(from) + " -> " + to) &&
         f.inner.rename(f.inner.ctx, from, to, replace, error);
}

bool removeFile(void* ctx, const char* path, Error& error) {
  FaultFiles& f = self(ctx);
  return !failHere(f, kOpRemove, error, path) && f.inner.remove(f.inner.ctx, path, error);
}

bool copyAttributes(void* ctx, const char* from, const char* to, Error& error) {
  FaultFiles& f = self(ctx);
  return !failHere(f, kOpCopyAttributes, error, std::string(from) + " -> " + to) &&
         f.inner.copyAttributes(f.inner.ctx, from, to, error);
}

bool flushFolder(void* ctx, const char* folder, Error& error) {
  FaultFiles& f = self(ctx);
  return !failHere(f, kOpFlushFolder, error, folder) &&
         f.inner.flushFolder(f.inner.ctx, folder, error);
}

bool resolveLink(void* ctx, const char* path, std::string& target, Error& error) {
  FaultFiles& f = self(ctx);
  return !failHere(f, kOpResolveLink, error, path) &&
         f.inner.resolveLink(f.inner.ctx, path, target, error);
}

bool setModified(void* ctx, const char* path, uint64_t fileTime, Error& error) {
  FaultFiles& f = self(ctx);
  return !failHere(f, kOpSetModified, error, path) &&
         f.inner.setModified(f.inner.ctx, path, fileTime, error);
}

bool listFolder(void* ctx, const char* folder, std::vector<std::string>& names, Error& error) {
  FaultFiles& f = self(ctx);
  return !failHere(f, kOpListFolder, error, folder) &&
         f.inner.listFolder(f.inner.ctx, folder, names, error);
}

bool mapFile(void* ctx, Handle h, size_t& size, const uint8_t*& view, Error& error) {
  FaultFiles& f = self(ctx);
  return !failHere(f, kOpMap, error, nameOf(f, h)) &&
         f.inner.map(f.inner.ctx, h, size, view, error);
}

// Like startWriteback, errorText, tryLock and unlock, this bypasses failHere and so never appears
// in the log.
void unmapFile(void* ctx, const uint8_t* view, size_t size) {
  FaultFiles& f = self(ctx);
  f.inner.unmap(f.inner.ctx, view, size);
}

std::string errorText(void* ctx, Error error) {
  FaultFiles& f = self(ctx);
  return f.inner.errorText(f.inner.ctx, error);
}

// Looked at like info, and failing like it.
bool identity(void* ctx, const char* path, FileId& id, Error& error) {
  FaultFiles& f = self(ctx);
  // Counted and logged under kOpInfo, so a test that fails the Nth info call may hit an identity
  // call instead.
  return !failHere(f, kOpInfo, error, path) && f.inner.identity(f.inner.ctx, path, id, error);
}

// The lock is not a file operation a job could lose data by: passed on.
bool tryLock(void* ctx, const char* path, Handle& h, Error& error) {
  FaultFiles& f = self(ctx);
  return f.inner.tryLock(f.inner.ctx, path, h, error);
}

void unlock(void* ctx, const char* path, Handle h) {
  FaultFiles& f = self(ctx);
  f.inner.unlock(f.inner.ctx, path, h);
}

}  // namespace

// The positional initializer must follow the field order of FileOps. The optional members are left
// unset unless the inner operations provide them, so a caller testing them for null sees the same
// capabilities as the inner FileOps; writeAt is set unconditionally.
FileOps FaultFiles::ops() {
  FileOps ops{this,        infoOf,      openRead,   readSome,   createNew,      writeAll,
              flush,       closeFile,   renameFile, removeFile, copyAttributes, flushFolder,
              resolveLink, setModified, errorText,  listFolder};
  ops.writeAt = writeAllAt;
  // Mapped, and hinted, only where the operations under it are.
  if (inner.map) {
    ops.map = mapFile;
    ops.unmap = unmapFile;
  }
  if (inner.startWriteback) ops.startWriteback = startWriteback;
  if (inner.identity) ops.identity = identity;
  ops.oneReplacement = inner.oneReplacement;
  if (inner.tryLock) {
    ops.tryLock = tryLock;
    ops.unlock = unlock;
  }
  return ops;
}

}  // namespace files
