/*
 * Presents a FAT12 floppy image held in memory as a FileOps table whose static callbacks recover
 * the ImageFiles object from ctx. Names are turned into 11-byte short-name fields, so every
 * spelling that yields the same field reaches one file. A file created through createNew lives
 * only in pending_ until rename writes it into the volume, and the volume's bytes reach the host
 * only when save runs. Places maps command-line arguments to host paths or to files inside such
 * images. It keeps one ImageFiles per image file, found by path or host identity, loads it under a
 * lock on its folder, and commit saves each one.
 */
#include "image_files.h"

#include <algorithm>
#include <cstring>
#include <ctime>

namespace files {

namespace {

using Field = std::string;  // an 11-byte name field, the key of a name in any case

// An empty problem text from shortNameField means the name fits. On failure the text is passed
// back through why, when it is given, and field is left untouched.
bool fieldOf(std::string_view name, Field& field, std::string* why = nullptr) {
  uint8_t f[fat12::kNameSize];
  std::string problem = fat12::shortNameField(name, f);
  if (why) *why = problem;
  if (!problem.empty()) return false;
  field.assign(reinterpret_cast<const char*>(f), fat12::kNameSize);
  return true;
}

bool inRoot(std::string_view path) { return path.find_first_of("/\\") == std::string_view::npos; }
bool isRoot(std::string_view path) { return path.empty() || path == "."; }

// Packed date and time words in the form the volume keeps in its entries, built by fat12::dosDate
// and fat12::dosTime.
struct DosStamp {
  uint16_t date = 0, time = 0;
};

// A moment as the entry keeps it: local time, 1980 to 2107.
bool dosStamp(std::time_t t, DosStamp& stamp) {
  std::tm local{};
#ifdef _WIN32
  if (localtime_s(&local, &t) != 0) return false;
#else
  if (!localtime_r(&t, &local)) return false;
#endif
  const int year = local.tm_year + 1900;
  if (year < 1980 || year > 2107) return false;
  stamp.date = fat12::dosDate(year, local.tm_mon + 1, local.tm_mday);
  // tm_sec can be 60 on a leap second, so it is clamped to 59 before packing.
  stamp.time = fat12::dosTime(local.tm_hour, local.tm_min, std::min(local.tm_sec, 59));
  return true;
}

// An entry's local time as a file time (UTC), as the host's files give
// it; 0 for a stamp no calendar holds.
uint64_t fileTimeOf(uint16_t date, uint16_t time) {
  // File times count units of 1/kUnitsPerSecond seconds, which is 100 ns. Adding kSecondsTo1970
  // moves a Unix time onto the file-time epoch.
  constexpr uint64_t kUnitsPerSecond = 10000000, kSecondsTo1970 = 11644473600;
  std::tm local{};
  // Bits 9 to 15 of the date hold years since 1980, so a field of 44 gives tm_year 124. Bits 5 to
  // 8 hold the month from 1 and bits 0 to 4 the day. In the time word, hour sits in bits 11 to 15,
  // minute in bits 5 to 10, and bits 0 to 4 hold seconds halved, so a field of 15 gives 30
  // seconds.
  local.tm_year = 80 + (date >> 9);
  local.tm_mon = ((date >> 5) & 15) - 1;
  local.tm_mday = date & 31;
  local.tm_hour = time >> 11;
  local.tm_min = (time >> 5) & 63;
  local.tm_sec = (time & 31) * 2;
  // -1 lets mktime decide whether daylight saving applies to that local moment.
  local.tm_isdst = -1;
  // A month field of 0 or 13 to 15, or a day of 0, returns 0 before mktime can normalise it into
  // some other day.
  if (local.tm_mon < 0 || local.tm_mon > 11 || local.tm_mday == 0) return 0;
  const std::time_t t = std::mktime(&local);
  if (t == std::time_t(-1) || t < 0) return 0;
  return (uint64_t(t) + kSecondsTo1970) * kUnitsPerSecond;
}

DosStamp now(int64_t (*clock)()) {
  DosStamp stamp;
  // When the clock gives a moment outside 1980 to 2107, or one localtime cannot convert, the stamp
  // falls back to the earliest date an entry holds, at time 0.
  if (!dosStamp(clock ? std::time_t(clock()) : std::time(nullptr), stamp))
    stamp.date = fat12::dosDate(1980, 1, 1);
  return stamp;
}

}  // namespace

ImageFiles::ImageFiles(const FileOps& host, std::string image)
    : host_(host), image_(std::move(image)) {
  // ctx is this, so each static callback reaches this object through self(). A nullptr fills each
  // slot this image does not provide.
  ops_ = FileOps{this,           info,        openRead,    read,        createNew,
                 write,          flush,       close,       rename,      remove,
                 copyAttributes, flushFolder, resolveLink, setModified, errorTextOf,
                 listFolder,     nullptr,     nullptr,     writeAt,     nullptr};
  ops_.oneReplacement = true;  // the image is written back whole
}

Status ImageFiles::load() {
  // Copied at once into the volume's own block: mapped where that saves a copy.
  Block block;
  Status st = mapWholeFile(host_, image_, block);
  if (!st.ok()) return st;
  const std::span<const uint8_t> b = block.bytes();
  // The volume takes its own vector, so the bytes are copied out of the block before the block is
  // released on return.
  if (!volume_.open(std::vector<uint8_t>(b.begin(), b.end()))) {
    detail_ = image_ + " is damaged: " + volume_.damage();
    return Status{kImageDamaged, image_};
  }
  // A fresh load drops all pending files and marks nothing to save.
  changed_ = made_ = false;
  pending_.clear();
  return {};
}

void ImageFiles::makeNew(fat12::Size size, std::string_view label, uint32_t serial) {
  const DosStamp stamp = now(clock);
  // The return value of open is not checked here. made_ makes the next save create the image file
  // instead of replacing one.
  volume_.open(fat12::newImage(size, label, serial, stamp.date, stamp.time));
  pending_.clear();
  made_ = true;
}

Status ImageFiles::save(bool allowReplace) {
  Status st;
  // made_ is checked before changed_. When neither is set, st stays a default Status and nothing
  // is written. Both flags are cleared only after a successful write, so a failed save can be run
  // again.
  if (made_)
    st = createFile(host_, image_, volume_.image(), allowReplace);
  else if (changed_)
    st = replaceFile(host_, image_, volume_.image());
  if (st.ok()) changed_ = made_ = false;
  return st;
}

size_t ImageFiles::openCount() const {
  return size_t(
      std::count_if(handles_.begin(), handles_.end(), [](const Open& o) { return o.open; }));
}

std::string ImageFiles::errorText(Error error) const {
  // detail_ holds only the text of the latest image error, so these three codes always report the
  // most recent failure.
  if (error == kImageDamaged || error == kImageFull || error == kImageRefused) return detail_;
  // A job names files by their names in the image: the reason says where.
  return host_.errorText(host_.ctx, error) + " (in " + image_ + ")";
}

// Returns false so callers can write return fail(...). An empty detail keeps the previous detail_.
bool ImageFiles::fail(Error& error, Error code, std::string detail) {
  error = code;
  if (!detail.empty()) detail_ = std::move(detail);
  return false;
}

// Returns true when the name is refused, after setting error to kImageRefused with the reason. A
// name containing a separator is refused before its 8.3 form is checked.
bool ImageFiles::refusedName(std::string_view name, Error& error) {
  std::string why;
  Field field;
  if (!inRoot(name))
    why = "only the files of the image's root folder are used";
  else if (fieldOf(name, field, &why))
    return false;
  return !fail(error, kImageRefused, std::string(name) + " is not an 8.3 name: " + why);
}

// Any damage recorded by the volume blocks changes, which is why createNew and rename call this
// first.
bool ImageFiles::damaged(Error& error) {
  if (volume_.damage().empty()) return false;
  return !fail(error, kImageDamaged, image_ + " is damaged: " + volume_.damage());
}

bool ImageFiles::changeResult(fat12::Result result, std::string_view name, Error& error) {
  switch (result) {
    case fat12::Result::Ok:
      // Only a successful volume change marks the image for writing back.
      changed_ = true;
      return true;
    case fat12::Result::Damaged:
      damaged(error);
      return false;
    case fat12::Result::Full:
      return fail(error, kImageFull,
                  image_ + " is full: " + std::string(name) + " needs more room");
    case fat12::Result::RootFull:
      return fail(error, kImageFull,
                  image_ + " is full: its root folder holds " +
                      std::to_string(volume_.geometry().rootEntries) + " entries at most");
    case fat12::Result::Exists:
      return fail(error, kExists);
    case fat12::Result::NotFound:
      return fail(error, kNotFound);
    case fat12::Result::IsFolder:
      return fail(error, kIsFolder);
  }
  // Reached only for a Result value that none of the cases above names.
  return fail(error, kNotFound);
}

// Closed handles stay in handles_ with open cleared, so each Handle remains an index into that
// vector. Indexes are never reused.
ImageFiles::Open* ImageFiles::handle(Handle h) {
  if (h < 0 || size_t(h) >= handles_.size() || !handles_[size_t(h)].open) return nullptr;
  return &handles_[size_t(h)];
}

bool ImageFiles::info(void* ctx, const char* path, FileInfo& info, Error&) {
  ImageFiles& m = self(ctx);
  info = FileInfo{};
  if (isRoot(path)) {
    info.kind = Kind::Folder;
    return true;
  }
  Field field;
  // Returns true with the default FileInfo for names that are not 8.3 or that contain a separator.
  // A missing file is reported the same way.
  if (!inRoot(path) || !fieldOf(path, field)) return true;  // nothing can stand there
  // A pending file comes first: it reports the size written so far, is not read-only, and has
  // modified left at 0.
  if (auto p = m.pending_.find(field); p != m.pending_.end()) {
    info = {Kind::Regular, p->second.bytes.size(), false};
  } else if (const fat12::Entry* e = m.volume_.find(path)) {
    info.kind = e->folder() ? Kind::Folder : Kind::Regular;
    info.size = e->folder() ? 0 : e->size;
    info.readOnly = e->attributes & fat12::kAttrReadOnly;
    info.modified = fileTimeOf(e->date, e->time);
  }
  return true;
}

bool ImageFiles::openRead(void* ctx, const char* path, Handle& h, FileInfo& info, Error& error) {
  ImageFiles& m = self(ctx);
  if (isRoot(path)) return m.fail(error, kIsFolder);
  Field field;
  if (!inRoot(path) || !fieldOf(path, field)) return m.fail(error, kNotFound);
  Open o;
  if (auto p = m.pending_.find(field); p != m.pending_.end()) {
    // The handle keeps its own copy of the bytes. Later writes or renames do not change what it
    // reads.
    o.bytes = p->second.bytes;
  } else {
    const fat12::Entry* e = m.volume_.find(path);
    if (!e) return m.fail(error, kNotFound);
    if (e->folder()) return m.fail(error, kIsFolder);
    std::string why;
    if (!m.volume_.read(*e, o.bytes, why))
      return m.fail(error, kImageDamaged, m.image_ + " is damaged: " + why);
  }
  info = {Kind::Regular, o.bytes.size(), false};
  m.handles_.push_back(std::move(o));
  h = Handle(m.handles_.size() - 1);
  return true;
}

bool ImageFiles::read(void* ctx, Handle h, uint8_t* buf, size_t max, size_t& got, Error& error) {
  ImageFiles& m = self(ctx);
  Open* o = m.handle(h);
  if (!o || o->writing) return m.fail(error, kNotFound);
  // Reads past the end return got 0. For example, with 10 bytes, position 8 and max 5, got is 2.
  got = o->position < o->bytes.size() ? std::min(max, o->bytes.size() - o->position) : 0;
  if (got) std::memcpy(buf, o->bytes.data() + o->position, got);
  o->position += got;
  return true;
}

bool ImageFiles::createNew(void* ctx, const char* path, Handle& h, Error& error) {
  ImageFiles& m = self(ctx);
  if (m.refusedName(path, error) || m.damaged(error)) return false;
  Field field;
  // The name has already passed refusedName, so this conversion cannot fail.
  fieldOf(path, field);
  // A name is taken if it exists either as a pending file or as a volume entry.
  if (m.pending_.count(field) || m.volume_.find(path)) return m.fail(error, kExists);
  m.pending_[field] = Pending{};
  Open o;
  o.pending = field;
  o.writing = true;
  m.handles_.push_back(std::move(o));
  h = Handle(m.handles_.size() - 1);
  return true;
}

bool ImageFiles::writeAt(void* ctx, Handle h, uint64_t offset, const uint8_t* data, size_t n,
                         Error& error) {
  ImageFiles& m = self(ctx);
  Open* o = m.handle(h);
  if (!o || !o->writing) return m.fail(error, kNotFound);
  auto p = m.pending_.find(o->pending);
  if (p == m.pending_.end()) return m.fail(error, kNotFound);
  // Held in memory until it takes its clusters, which tells how many are
  // missing; past the largest file the suite handles it is cut off here.
  if (offset > kMaxFileSize || n > kMaxFileSize - offset)
    return m.fail(error, kImageFull,
                  m.image_ + " is full: a file of more than " + std::to_string(kMaxFileSize) +
                      " bytes is larger than any disk");
  std::vector<uint8_t>& b = p->second.bytes;
  // resize fills any gap before offset with zero bytes.
  if (b.size() < offset + n) b.resize(size_t(offset + n));
  if (n) std::memcpy(b.data() + offset, data, n);
  return true;
}

bool ImageFiles::write(void* ctx, Handle h, const uint8_t* data, size_t n, Error& error) {
  ImageFiles& m = self(ctx);
  Open* o = m.handle(h);
  // When writeAt fails on a valid handle, its error is returned unchanged and position does not
  // move.
  if (!o || !writeAt(ctx, h, o->position, data, n, error))
    return o ? false : m.fail(error, kNotFound);
  o->position += n;
  return true;
}

bool ImageFiles::flush(void* ctx, Handle h, Error& error) {
  // Nothing is buffered, so flushing only checks that the handle is open.
  return self(ctx).handle(h) || self(ctx).fail(error, kNotFound);
}

bool ImageFiles::close(void* ctx, Handle h, Error& error) {
  Open* o = self(ctx).handle(h);
  if (!o) return self(ctx).fail(error, kNotFound);
  o->open = false;
  // The bytes are released, but a pending file stays in pending_ until it is renamed or removed.
  o->bytes = {};
  return true;
}

bool ImageFiles::rename(void* ctx, const char* from, const char* to, bool replace, Error& error) {
  ImageFiles& m = self(ctx);
  if (m.refusedName(to, error) || m.damaged(error)) return false;
  Field fromField, toField;
  if (!inRoot(from) || !fieldOf(from, fromField)) return m.fail(error, kNotFound);
  // to has already passed refusedName, so toField is always filled in.
  fieldOf(to, toField);
  const fat12::Entry* target = m.volume_.find(to);
  if (target && target->folder()) return m.fail(error, kIsFolder);
  // A pending file stored under the source's own field does not count as taking the target.
  const bool taken = target || (m.pending_.count(toField) && toField != fromField);
  if (taken && !replace) return m.fail(error, kExists);

  auto p = m.pending_.find(fromField);
  if (p != m.pending_.end()) {
    // The written file takes its clusters now, the replaced file's freed.
    const DosStamp stamp = now(m.clock);
    // needed and free are filled in by volume_.write and are used only in the Full message below.
    uint64_t needed = 0, free = 0;
    auto result = m.volume_.write(to, p->second.bytes, p->second.attributes, stamp.date, stamp.time,
                                  needed, free);
    if (result == fat12::Result::Full)
      return m.fail(error, kImageFull,
                    m.image_ + " is full: " + std::string(to) + " needs " + std::to_string(needed) +
                        " bytes, " + std::to_string(free) + " are free");
    if (!m.changeResult(result, to, error)) return false;
    // Once the bytes are in the volume, the source's pending entry goes. Any other pending file
    // under the target name is also dropped, since it has been replaced.
    m.pending_.erase(p);
    m.pending_.erase(toField);
    return true;
  }
  if (!m.volume_.find(from)) return m.fail(error, kNotFound);
  // When both names give the same field, the target entry is the source itself, for example a
  // change of case only. Removing it would delete the file, so the removal is skipped.
  if (target && fromField != toField && !m.changeResult(m.volume_.remove(to), to, error))
    return false;
  m.pending_.erase(toField);
  return m.changeResult(m.volume_.rename(from, to), to, error);
}

bool ImageFiles::remove(void* ctx, const char* path, Error& error) {
  ImageFiles& m = self(ctx);
  Field field;
  if (!inRoot(path) || !fieldOf(path, field)) return m.fail(error, kNotFound);
  // Dropping a pending file leaves the volume and changed_ as they are.
  if (m.pending_.erase(field)) return true;
  return m.changeResult(m.volume_.remove(path), path, error);
}

bool ImageFiles::copyAttributes(void* ctx, const char* from, const char* to, Error& error) {
  ImageFiles& m = self(ctx);
  // The source is looked up only in the volume. A pending source is not found here.
  const fat12::Entry* source = m.volume_.find(from);
  Field toField;
  if (!source || !fieldOf(to, toField)) return m.fail(error, kNotFound);
  // The folder bit is masked out so a copied file cannot become a folder.
  const uint8_t attributes = source->attributes & ~fat12::kAttrFolder;
  if (auto p = m.pending_.find(toField); p != m.pending_.end()) {
    // A pending file keeps these attributes until its rename writes them into its entry.
    p->second.attributes = attributes;
    return true;
  }
  return m.changeResult(m.volume_.setAttributes(to, attributes), to, error);
}

bool ImageFiles::flushFolder(void*, const char*, Error&) { return true; }

bool ImageFiles::resolveLink(void*, const char* path, std::string& target, Error&) {
  target = path;
  return true;
}

bool ImageFiles::setModified(void* ctx, const char* path, uint64_t fileTime, Error& error) {
  ImageFiles& m = self(ctx);
  constexpr uint64_t kUnitsPerSecond = 10000000, kSecondsTo1970 = 11644473600;
  DosStamp stamp;
  const uint64_t seconds = fileTime / kUnitsPerSecond;
  // Times before 1970 are refused here. dosStamp refuses any year outside 1980 to 2107, so
  // 116444736000000000, which is 1970, is refused too.
  if (seconds < kSecondsTo1970 || !dosStamp(std::time_t(seconds - kSecondsTo1970), stamp))
    return m.fail(error, kImageRefused, m.image_ + " holds file times from 1980 to 2107 only");
  return m.changeResult(m.volume_.setTime(path, stamp.date, stamp.time), path, error);
}

std::string ImageFiles::errorTextOf(void* ctx, Error error) { return self(ctx).errorText(error); }

bool ImageFiles::listFolder(void* ctx, const char* folder, std::vector<std::string>& names,
                            Error& error) {
  ImageFiles& m = self(ctx);
  if (!isRoot(folder)) return m.fail(error, kNotFound);
  names.clear();
  // Only volume entries are named, by their stored names. Pending files are not listed.
  for (const fat12::Entry& e : m.volume_.entries()) names.push_back(e.name);
  return true;
}

namespace {

// Keeps the trailing separator, so "a/b/DISK.IMG" gives "a/b/". A bare name gives "".
std::string imageFolder(const std::string& image) {
  const size_t sep = image.find_last_of("/\\");
  return sep == std::string::npos ? std::string() : image.substr(0, sep + 1);
}

}  // namespace

// ---- Places ----

bool Places::splitImagePath(std::string_view argument, std::string& image, std::string& name) {
  // Only the first "::" splits, so "DISK.IMG::SONG.FIL" gives the image "DISK.IMG" and the name
  // "SONG.FIL". A leading "::" leaves the argument a host path.
  const size_t at = argument.find("::");
  if (at == std::string_view::npos || at == 0) return false;
  image = argument.substr(0, at);
  name = argument.substr(at + 2);
  return true;
}

Status Places::imageAt(const std::string& path, ImageFiles*& image) {
  // One copy per image file, however it is named: two copies would each be
  // written back, the second undoing the first's changes.
  FileId id;
  Error e = 0;
  // identity is optional on the host. Without it id stays empty, and images are matched only by
  // path as typed.
  if (host_.identity && !host_.identity(host_.ctx, path.c_str(), id, e)) return Status{e, path};
  for (size_t i = 0; i < images_.size(); ++i)
    if (images_[i]->imagePath() == path || (id.found() && ids_[i] == id)) {
      image = images_[i].get();
      return {};
    }
  // Two images of one folder share its lock, however the folder is
  // spelled: a second lock of it would wait for the first.
  std::string folder = imageFolder(path);
  FileId folderId;
  const std::string named = folder.empty() ? std::string(".") : folder;
  if (host_.identity && !host_.identity(host_.ctx, named.c_str(), folderId, e))
    return Status{e, named};
  if (folderId.found())
    folder = "id:" + std::to_string(folderId.volume) + ":" + std::to_string(folderId.index);
  if (std::find(lockedFolders_.begin(), lockedFolders_.end(), folder) == lockedFolders_.end()) {
    auto lock = std::make_unique<FolderLock>();
    // The lock is taken before load and stays in locks_ even when load then fails.
    if (Status st = lock->lock(host_, imageFolder(path)); !st.ok()) return st;
    locks_.push_back(std::move(lock));
    lockedFolders_.push_back(folder);
  }
  auto made = std::make_unique<ImageFiles>(host_, path);
  Status st = made->load();
  if (!st.ok()) {
    // made is destroyed on return, so its error text is saved in lastImageError_ first.
    lastImageError_ = made->errorText(st.error);
    return st;
  }
  image = made.get();
  images_.push_back(std::move(made));
  // ids_ runs parallel to images_ and is indexed the same way in the loop above.
  ids_.push_back(id);
  return {};
}

Status Places::file(std::string_view argument, Place& place) {
  std::string image, name;
  if (!splitImagePath(argument, image, name)) {
    place = Place{&host_, std::string(argument), nullptr};
    return {};
  }
  ImageFiles* open = nullptr;
  if (Status st = imageAt(image, open); !st.ok()) return st;
  // The image is loaded, and locked, before a missing or nested name is refused.
  if (name.empty() || !inRoot(name)) {
    lastImageError_ = std::string(argument) + ": name a file in the image's root folder";
    return Status{kImageRefused, std::string(argument)};
  }
  place = Place{&open->ops(), name, open};
  return {};
}

Status Places::folder(std::string_view argument, Place& place) {
  std::string image, name;
  if (splitImagePath(argument, image, name)) {
    if (!name.empty()) {
      lastImageError_ = std::string(argument) + ": an image's only folder here is its root";
      return Status{kImageRefused, std::string(argument)};
    }
  } else {
    image = argument;
    FileInfo info;
    Error error = 0;
    // A path that names nothing gives a default kind, which is not Regular, so it is passed on as
    // a host folder.
    if (!host_.info(host_.ctx, image.c_str(), info, error)) return Status{error, image};
    if (info.kind != Kind::Regular) {
      place = Place{&host_, image, nullptr};
      return {};
    }
  }
  ImageFiles* open = nullptr;
  if (Status st = imageAt(image, open); !st.ok()) {
    // A file that is no image at all, named where a folder belongs, is
    // told as that rather than as a damaged image.
    uint8_t start[512];
    size_t got = 0;
    // The message is replaced only when the first bytes also fail the boot-sector check. A damaged
    // image that still has a boot sector keeps its damage message.
    if (st.error == kImageDamaged && name.empty() &&
        readFileStart(host_, image, start, sizeof start, got).ok() &&
        !fat12::looksLikeBootSector({start, got}))
      lastImageError_ = image + ": not a folder, nor a disk image";
    return st;
  }
  place = Place{&open->ops(), std::string(), open};
  return {};
}

Status Places::commit() {
  Status first;
  // Every image is saved even after one fails, and the first failure is returned. Images with no
  // changes write nothing.
  for (auto& image : images_) {
    Status st = image->save();
    if (first.ok() && !st.ok()) first = st;
  }
  return first;
}

std::string Places::failureText(const Status& status) const {
  if (status.error == kImageDamaged || status.error == kImageFull || status.error == kImageRefused)
    return lastImageError_;
  return files::failureText(host_, "", status, Medium::Console);
}

}  // namespace files
