// A FAT12 floppy image as one more FileOps: paths are names in the image's
// root ("" or "." is the root itself), and a job run on these operations
// works inside the image as it would in a folder, not knowing the
// difference. The image is read whole from the host's files, changed in
// memory, and written back by save(): one atomic replacement of the image
// file for everything the job changed, so that a job changing several files
// (a song and PIANODIR.FIL, a rename) changes all of them or none.
//
// A file being written (a job's temporary file) is held apart from the
// volume until it is renamed onto its name; only then does it take
// clusters, the replaced file's own counted as free. So a song saved into
// a full disk needs room for the difference only.
//
// Paths:  "SONG.FIL", "song.fil" (the same file), "" (the root)
// Names that are no 8.3 names are refused with the reason; subfolders are
// listed and left alone.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "fat12.h"
#include "files.h"

namespace files {

// The image's own codes; their texts name the image and say what is wrong:
//   "DISK.IMG is damaged: the cluster chain of SONG.FIL loops at cluster 7"
//   "DISK.IMG is full: SONG.FIL needs 5120 bytes, 1024 are free"
//   "SONG NAME.FIL is not an 8.3 name: an 8.3 name holds no spaces"
inline constexpr Error kImageDamaged = kOwnCode + 0x40;
inline constexpr Error kImageFull = kOwnCode + 0x41;
inline constexpr Error kImageRefused = kOwnCode + 0x42;

class ImageFiles {
 public:
  // `image` is the image file's path on `host`, and the name messages use.
  ImageFiles(const FileOps& host, std::string image);
  ImageFiles(const ImageFiles&) = delete;
  ImageFiles& operator=(const ImageFiles&) = delete;

  // Reads the image. Fails with kImageDamaged when not even its boot
  // sector can be used; an image with damage elsewhere opens, its sound
  // files readable, every change refused.
  Status load();
  // A new blank image in memory, not yet written (save creates the file).
  void makeNew(fat12::Size size, std::string_view label, uint32_t serial);

  // The operations over this image; it must outlive them.
  const FileOps& ops() const { return ops_; }
  const FileOps& host() const { return host_; }
  const std::string& imagePath() const { return image_; }
  const fat12::Volume& volume() const { return volume_; }

  // The time files get when written; null for the system's clock. Tests
  // that compare images set a fixed one.
  int64_t (*clock)() = nullptr;

  // For a front end that tells of damage once per image.
  bool damageTold = false;

  // Handles not yet closed.
  size_t openCount() const;
  // True once a change has been made since load.
  bool changed() const { return changed_; }
  // Writes the image back when it changed (replaceFile), or creates it
  // (createFile, replacing one that stands only with allowReplace) when it
  // was made new.
  Status save(bool allowReplace = false);

  // The text of an error of ops(): the image's own codes as above, any
  // other as the host words it.
  std::string errorText(Error error) const;

 private:
  struct Pending {
    std::vector<uint8_t> bytes;
    uint8_t attributes = 0;
  };
  struct Open {
    std::vector<uint8_t> bytes;  // a file read, as it was when opened
    std::string pending;         // the file written, by its upper-case name
    size_t position = 0;
    bool writing = false;
    bool open = true;
  };

  static ImageFiles& self(void* ctx) { return *static_cast<ImageFiles*>(ctx); }
  bool fail(Error& error, Error code, std::string detail = {});
  bool refusedName(std::string_view name, Error& error);
  bool damaged(Error& error);
  bool changeResult(fat12::Result result, std::string_view name, Error& error);
  Open* handle(Handle h);

  static bool info(void* ctx, const char* path, FileInfo& info, Error& error);
  static bool openRead(void* ctx, const char* path, Handle& h, FileInfo& info, Error& error);
  static bool read(void* ctx, Handle h, uint8_t* buf, size_t max, size_t& got, Error& error);
  static bool createNew(void* ctx, const char* path, Handle& h, Error& error);
  static bool write(void* ctx, Handle h, const uint8_t* data, size_t n, Error& error);
  static bool writeAt(void* ctx, Handle h, uint64_t offset, const uint8_t* data, size_t n,
                      Error& error);
  static bool flush(void* ctx, Handle h, Error& error);
  static bool close(void* ctx, Handle h, Error& error);
  static bool rename(void* ctx, const char* from, const char* to, bool replace, Error& error);
  static bool remove(void* ctx, const char* path, Error& error);
  static bool copyAttributes(void* ctx, const char* from, const char* to, Error& error);
  static bool flushFolder(void* ctx, const char* folder, Error& error);
  static bool resolveLink(void* ctx, const char* path, std::string& target, Error& error);
  static bool setModified(void* ctx, const char* path, uint64_t fileTime, Error& error);
  static std::string errorTextOf(void* ctx, Error error);
  static bool listFolder(void* ctx, const char* folder, std::vector<std::string>& names,
                         Error& error);

  FileOps host_;  // a copy: a record of pointers
  std::string image_;
  FileOps ops_;
  fat12::Volume volume_;
  std::map<std::string, Pending> pending_;  // by upper-case name
  std::vector<Open> handles_;
  std::string detail_;  // the text of the last image error
  bool changed_ = false;
  bool made_ = false;
};

// ---- Places named on a command line ----

// What one command works on: files and folders named by its arguments,
// each on the host or inside an image. "IMAGE::NAME" names a file in an
// image's root; an image named where a folder is expected means its root;
// anything else is the host's. Every argument naming the same image (by
// the file's identity, or as typed where the host has none) shares one
// copy of it, read under the lock of the image's folder (FolderLock), held
// until the Places go, so that two jobs changing one image never write
// back over each other's change; commit() writes each changed image back
// once:
//
//   files::Places places(files::systemFiles());
//   files::Place song;
//   if (Status s = places.file(argument, song); !s.ok()) ... places.failureText(s)
//   ... the job on *song.ops, song.path ...
//   Status s = places.commit();
struct Place {
  const FileOps* ops = nullptr;
  std::string path;             // the file's or folder's path for ops
  ImageFiles* image = nullptr;  // the image it lies in; null on the host
};

class Places {
 public:
  explicit Places(const FileOps& host) : host_(host) {}

  // A file: "IMAGE::NAME", or a host path.
  Status file(std::string_view argument, Place& place);
  // A folder: a host folder, or an image file (its root); "IMAGE::" too.
  Status folder(std::string_view argument, Place& place);
  // Writes back every image that changed, each in one replacement.
  Status commit();
  // A failure of file(), folder() or commit() in the console's words: the
  // image's own messages as they stand, any other as failureText gives it
  // ("PATH: reason"). A job's failures inside an image are worded by its
  // ops' errorText, as on the host.
  std::string failureText(const Status& status) const;

  // Splits "IMAGE::NAME"; false when the argument holds no "::".
  static bool splitImagePath(std::string_view argument, std::string& image, std::string& name);

 private:
  Status imageAt(const std::string& path, ImageFiles*& image);

  FileOps host_;
  std::vector<std::unique_ptr<FolderLock>> locks_;  // one per image's folder
  std::vector<std::string> lockedFolders_;          // by identity where known, else as typed
  std::vector<std::unique_ptr<ImageFiles>> images_;
  std::vector<FileId> ids_;  // each image's file identity, as far as known
  std::string lastImageError_;
};

}  // namespace files
