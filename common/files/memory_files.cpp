/*
 * Keeps an in-memory file system: a map from exact path strings to shared MemoryFile objects,
 * served through the FileOps callbacks built by ops(). Handles index the handles vector, and each
 * holds a shared pointer to its file, so a file removed or renamed while open remains usable
 * through that handle. Folders exist either as keys of kind Folder or implicitly through keys
 * below them, and listFolder derives them from the map's ordered keys. identity uses the object's
 * address, so one object placed under two paths acts as a link.
 */
#include "memory_files.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace files {

namespace {

MemoryFiles& self(void* ctx) { return *static_cast<MemoryFiles*>(ctx); }

bool fail(Error& error, Error code) {
  error = code;
  return false;
}

// Paths are matched as exact strings, with no case folding or normalisation of separators.
std::shared_ptr<MemoryFile> find(MemoryFiles& m, const char* path) {
  auto it = m.files.find(path);
  return it == m.files.end() ? nullptr : it->second;
}

MemoryFiles::Open* openHandle(MemoryFiles& m, Handle h) {
  // A handle is closed when its file pointer is null. Slots are never reused.
  if (h < 0 || size_t(h) >= m.handles.size() || !m.handles[size_t(h)].file) return nullptr;
  return &m.handles[size_t(h)];
}

Handle newHandle(MemoryFiles& m, std::shared_ptr<MemoryFile> file, bool writing) {
  m.handles.push_back({std::move(file), 0, writing});
  return Handle(m.handles.size() - 1);
}

bool infoOf(void* ctx, const char* path, FileInfo& info, Error&) {
  info = FileInfo{};
  // A missing path gives the default FileInfo with a true result. The caller reads absence from
  // the kind.
  if (auto f = find(self(ctx), path)) info = {f->kind, f->bytes.size(), f->readOnly, f->modified};
  return true;
}

bool openRead(void* ctx, const char* path, Handle& h, FileInfo& info, Error& error) {
  auto f = find(self(ctx), path);
  if (!f) return fail(error, kNotFound);
  if (f->kind != Kind::Regular)
    return fail(error, f->kind == Kind::Folder ? kIsFolder : kNotRegular);
  info = {f->kind, f->bytes.size(), f->readOnly, f->modified};
  // The handle shares the file object itself, so each read sees the bytes as they are at that
  // moment, not a copy taken at open.
  h = newHandle(self(ctx), f, false);
  return true;
}

bool readSome(void* ctx, Handle h, uint8_t* buf, size_t max, size_t& got, Error& error) {
  MemoryFiles::Open* o = openHandle(self(ctx), h);
  if (!o || o->writing) return fail(error, EBADF);
  const std::vector<uint8_t>& b = o->file->bytes;
  // For 4 bytes at position 3 with max 8, got is 1. At or past the end it is 0.
  got = o->position < b.size() ? std::min(max, b.size() - o->position) : 0;
  if (got) std::memcpy(buf, b.data() + o->position, got);
  o->position += got;
  return true;
}

bool createNew(void* ctx, const char* path, Handle& h, Error& error) {
  MemoryFiles& m = self(ctx);
  // Any existing key, whether file or folder, blocks the name.
  if (find(m, path)) return fail(error, kExists);
  auto f = std::make_shared<MemoryFile>();
  m.files[path] = f;
  h = newHandle(m, f, true);
  return true;
}

bool writeAll(void* ctx, Handle h, const uint8_t* data, size_t n, Error& error) {
  MemoryFiles::Open* o = openHandle(self(ctx), h);
  if (!o || !o->writing) return fail(error, EBADF);
  std::vector<uint8_t>& b = o->file->bytes;
  // Writing past the end pads the gap with zero bytes before copying.
  if (b.size() < o->position + n) b.resize(o->position + n);
  if (n) std::memcpy(b.data() + o->position, data, n);
  o->position += n;
  return true;
}

bool writeAllAt(void* ctx, Handle h, uint64_t offset, const uint8_t* data, size_t n, Error& error) {
  MemoryFiles::Open* o = openHandle(self(ctx), h);
  if (!o || !o->writing) return fail(error, EBADF);
  std::vector<uint8_t>& b = o->file->bytes;
  if (b.size() < offset + n) b.resize(offset + n);
  if (n) std::memcpy(b.data() + offset, data, n);
  // Unlike writeAll, this leaves position unchanged.
  return true;
}

bool flush(void* ctx, Handle h, Error& error) {
  return openHandle(self(ctx), h) || fail(error, EBADF);
}

bool closeFile(void* ctx, Handle h, Error& error) {
  MemoryFiles::Open* o = openHandle(self(ctx), h);
  if (!o) return fail(error, EBADF);
  // Only the handle's reference is dropped. The file lives on while it is still in the map.
  o->file.reset();
  return true;
}

bool renameFile(void* ctx, const char* from, const char* to, bool replace, Error& error) {
  MemoryFiles& m = self(ctx);
  auto f = find(m, from);
  if (!f) return fail(error, ENOENT);
  if (auto there = find(m, to)) {
    if (!replace) return fail(error, kExists);
    if (there->kind == Kind::Folder) return fail(error, EISDIR);
  }
  // Only this one key moves, so paths below a renamed folder keep their old names. When from
  // equals to, the assignment below puts the same object back.
  m.files.erase(from);
  m.files[to] = f;
  return true;
}

bool removeFile(void* ctx, const char* path, Error& error) {
  MemoryFiles& m = self(ctx);
  auto f = find(m, path);
  if (!f) return fail(error, ENOENT);
  if (f->kind == Kind::Folder) return fail(error, EISDIR);
  m.files.erase(path);
  return true;
}

bool copyAttributes(void* ctx, const char* from, const char* to, Error& error) {
  auto src = find(self(ctx), from), dst = find(self(ctx), to);
  if (!src || !dst) return fail(error, ENOENT);
  dst->attributes = src->attributes;
  dst->readOnly = src->readOnly;
  return true;
}

bool flushFolder(void*, const char*, Error&) { return true; }

bool resolveLink(void*, const char* path, std::string& target, Error&) {
  target = path;
  return true;
}

bool setModified(void* ctx, const char* path, uint64_t fileTime, Error& error) {
  auto f = find(self(ctx), path);
  if (!f) return fail(error, ENOENT);
  f->modified = fileTime;
  return true;
}

// Codes are worded as errno values by errnoText.
std::string errorText(void*, Error error) { return errnoText(error); }

// What a folder holds are the keys one level below it; the folder is there
// when it is a key of kind Folder or holds anything.
bool listFolder(void* ctx, const char* folder, std::vector<std::string>& names, Error& error) {
  MemoryFiles& m = self(ctx);
  std::string prefix = folder;
  // "d/" names the folder d, as it does on a disk.
  if (prefix.size() > 1 && prefix.back() == '/') prefix.pop_back();
  auto f = prefix.empty() ? nullptr : find(m, prefix.c_str());
  // A path naming a non-folder gives ENOTDIR.
  if (f && f->kind != Kind::Folder) return fail(error, ENOTDIR);
  if (!prefix.empty() && prefix.back() != '/') prefix += '/';
  names.clear();
  bool below = false;
  for (const auto& [path, file] : m.files) {
    // Keys are matched against the prefix; an empty prefix lists the top level. With keys "d/a"
    // and "d/e/f", listing "d" gives only "a". "e" is not named unless "d/e" is a key itself.
    if (path.size() <= prefix.size() || path.compare(0, prefix.size(), prefix) != 0) continue;
    below = true;
    if (path.find('/', prefix.size()) == std::string::npos)
      names.push_back(path.substr(prefix.size()));
  }
  // The folder exists if it has its own key, has anything below it, or is the top level. Otherwise
  // the result is ENOENT.
  return f || below || prefix.empty() || fail(error, ENOENT);
}

// A file is the object its name maps to; the same object under two names
// stands for a link.
bool identity(void* ctx, const char* path, FileId& id, Error&) {
  id = FileId{};
  // A missing path leaves id empty. Otherwise index is the object's address and volume stays at
  // its default.
  if (auto f = find(self(ctx), path)) id.index = uint64_t(reinterpret_cast<uintptr_t>(f.get()));
  return true;
}

}  // namespace

FileOps MemoryFiles::ops() {
  FileOps ops{this,           infoOf,      openRead,    readSome,    createNew,
              writeAll,       flush,       closeFile,   renameFile,  removeFile,
              copyAttributes, flushFolder, resolveLink, setModified, errorText,
              listFolder,     nullptr,     nullptr,     writeAllAt};
  // identity is set after construction, since it is not among the positional slots.
  ops.identity = identity;
  return ops;
}

MemoryFile& MemoryFiles::put(const std::string& path, std::vector<uint8_t> content, Kind kind) {
  auto f = std::make_shared<MemoryFile>();
  f->kind = kind;
  f->bytes = std::move(content);
  // An existing entry at path is replaced. Handles to the old object keep it alive.
  files[path] = f;
  return *f;
}

const std::vector<uint8_t>* MemoryFiles::bytes(const std::string& path) const {
  auto it = files.find(path);
  // Null both for a missing path and for a folder or other non-regular entry.
  if (it == files.end() || it->second->kind != Kind::Regular) return nullptr;
  return &it->second->bytes;
}

size_t MemoryFiles::openCount() const {
  return size_t(std::count_if(handles.begin(), handles.end(),
                              [](const Open& o) { return o.file != nullptr; }));
}

}  // namespace files
