#include "fault_files.h"

namespace files {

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

FaultFiles& self(void* ctx) { return *static_cast<FaultFiles*>(ctx); }

// Counts the call; true (with the code set) when it is to fail.
bool failHere(FaultFiles& f, uint32_t op, Error& error) {
  if (f.before) f.before(op);
  if (!(f.kinds & op)) return false;
  ++f.calls;
  if (f.failAt == 0 || f.calls < f.failAt || f.calls - f.failAt >= f.failCount) return false;
  ++f.injected;
  f.lastFailed = op;
  error = f.code;
  return true;
}

bool infoOf(void* ctx, const char* path, FileInfo& info, Error& error) {
  FaultFiles& f = self(ctx);
  return !failHere(f, kOpInfo, error) && f.inner.info(f.inner.ctx, path, info, error);
}

bool openRead(void* ctx, const char* path, Handle& h, FileInfo& info, Error& error) {
  FaultFiles& f = self(ctx);
  return !failHere(f, kOpOpenRead, error) && f.inner.openRead(f.inner.ctx, path, h, info, error);
}

bool readSome(void* ctx, Handle h, uint8_t* buf, size_t max, size_t& got, Error& error) {
  FaultFiles& f = self(ctx);
  return !failHere(f, kOpRead, error) && f.inner.read(f.inner.ctx, h, buf, max, got, error);
}

bool createNew(void* ctx, const char* path, Handle& h, Error& error) {
  FaultFiles& f = self(ctx);
  return !failHere(f, kOpCreate, error) && f.inner.createNew(f.inner.ctx, path, h, error);
}

bool writeAll(void* ctx, Handle h, const uint8_t* data, size_t n, Error& error) {
  FaultFiles& f = self(ctx);
  if (failHere(f, kOpWrite, error)) {
    Error ignored = 0;
    f.inner.write(f.inner.ctx, h, data, n / 2, ignored);
    return false;
  }
  return f.inner.write(f.inner.ctx, h, data, n, error);
}

// Counted as a write, and failing like one.
bool writeAllAt(void* ctx, Handle h, uint64_t offset, const uint8_t* data, size_t n, Error& error) {
  FaultFiles& f = self(ctx);
  if (failHere(f, kOpWrite, error)) {
    Error ignored = 0;
    f.inner.writeAt(f.inner.ctx, h, offset, data, n / 2, ignored);
    return false;
  }
  return f.inner.writeAt(f.inner.ctx, h, offset, data, n, error);
}

void startWriteback(void* ctx, Handle h, uint64_t offset, size_t size) {
  FaultFiles& f = self(ctx);
  f.inner.startWriteback(f.inner.ctx, h, offset, size);
}

bool flush(void* ctx, Handle h, Error& error) {
  FaultFiles& f = self(ctx);
  return !failHere(f, kOpFlush, error) && f.inner.flush(f.inner.ctx, h, error);
}

bool closeFile(void* ctx, Handle h, Error& error) {
  FaultFiles& f = self(ctx);
  if (failHere(f, kOpClose, error)) {
    Error ignored = 0;
    f.inner.close(f.inner.ctx, h, ignored);
    return false;
  }
  return f.inner.close(f.inner.ctx, h, error);
}

bool renameFile(void* ctx, const char* from, const char* to, bool replace, Error& error) {
  FaultFiles& f = self(ctx);
  return !failHere(f, kOpRename, error) && f.inner.rename(f.inner.ctx, from, to, replace, error);
}

bool removeFile(void* ctx, const char* path, Error& error) {
  FaultFiles& f = self(ctx);
  return !failHere(f, kOpRemove, error) && f.inner.remove(f.inner.ctx, path, error);
}

bool copyAttributes(void* ctx, const char* from, const char* to, Error& error) {
  FaultFiles& f = self(ctx);
  return !failHere(f, kOpCopyAttributes, error) &&
         f.inner.copyAttributes(f.inner.ctx, from, to, error);
}

bool flushFolder(void* ctx, const char* folder, Error& error) {
  FaultFiles& f = self(ctx);
  return !failHere(f, kOpFlushFolder, error) && f.inner.flushFolder(f.inner.ctx, folder, error);
}

bool resolveLink(void* ctx, const char* path, std::string& target, Error& error) {
  FaultFiles& f = self(ctx);
  return !failHere(f, kOpResolveLink, error) &&
         f.inner.resolveLink(f.inner.ctx, path, target, error);
}

bool setModified(void* ctx, const char* path, uint64_t fileTime, Error& error) {
  FaultFiles& f = self(ctx);
  return !failHere(f, kOpSetModified, error) &&
         f.inner.setModified(f.inner.ctx, path, fileTime, error);
}

bool listFolder(void* ctx, const char* folder, std::vector<std::string>& names, Error& error) {
  FaultFiles& f = self(ctx);
  return !failHere(f, kOpListFolder, error) &&
         f.inner.listFolder(f.inner.ctx, folder, names, error);
}

bool mapFile(void* ctx, Handle h, size_t& size, const uint8_t*& view, Error& error) {
  FaultFiles& f = self(ctx);
  return !failHere(f, kOpMap, error) && f.inner.map(f.inner.ctx, h, size, view, error);
}

void unmapFile(void* ctx, const uint8_t* view, size_t size) {
  FaultFiles& f = self(ctx);
  f.inner.unmap(f.inner.ctx, view, size);
}

std::string errorText(void* ctx, Error error) {
  FaultFiles& f = self(ctx);
  return f.inner.errorText(f.inner.ctx, error);
}

}  // namespace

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
  return ops;
}

}  // namespace files
