// The suite's one way to files on disk. FileOps is a plain record of the
// operations the platform gives (one for POSIX, one for Win32; tests put an
// in-memory one or a fault-injecting wrapper in its place); the jobs below
// are built on it once, portably, and are what the programs call:
//
//   readWholeFile   a whole file into one block of its size (64 MB at most)
//   mapWholeFile    the same, mapped where that is faster
//   readFileStart   the first bytes of a file (index and song headers)
//   replaceFile     an existing file rewritten atomically
//   createFile      a new output, replacing an existing one only when told
//   OutputFile      the same, written in parts while it is made
//   replaceTogether several files changed as one (a song and its index)
//   renameFile, removeFile, setFileTime
//
// An existing file is never written in place. New content goes to a
// temporary file in the target's folder, made by exclusive create, written,
// flushed to disk and closed; it takes the original's permissions or
// attributes (and, on Windows, its creation time) and then replaces the
// original in one rename, after which the folder is flushed. Any failure
// removes the temporary file and leaves the original as it was. A symbolic
// link is followed and its target replaced; the link stays.
//
// Only regular files are read or written: a folder, a device or a pipe is
// refused before it is opened for data (so nothing ever blocks on a FIFO),
// and a file the process may not write is refused even when the process
// could (root, or Wine run by root): by the read-only attribute on Windows,
// by the write permission bit that applies to the process, root or not, on
// POSIX.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace files {

// errno on POSIX, GetLastError() on Windows, or one of the codes below.
using Error = uint32_t;

// The module's own codes. Bit 29 marks application codes on Windows, and
// no errno comes near it.
inline constexpr Error kOwnCode = 0x20000000;
// Shown with the system's own texts for the same condition.
inline constexpr Error kNotFound = kOwnCode + 1;
inline constexpr Error kExists = kOwnCode + 2;
inline constexpr Error kReadOnly = kOwnCode + 3;  // the system's access-denied text
inline constexpr Error kOutOfMemory = kOwnCode + 4;
// Shown with the module's texts (ownErrorText).
inline constexpr Error kIsFolder = kOwnCode + 5;
inline constexpr Error kNotRegular = kOwnCode + 6;
inline constexpr Error kTooLarge = kOwnCode + 7;
inline constexpr Error kNoTempName = kOwnCode + 8;
inline constexpr Error kNamedTwice = kOwnCode + 9;    // a file twice in one replaceTogether
inline constexpr Error kSameAsInput = kOwnCode + 10;  // an output that is the input itself
inline constexpr Error kFolderInUse = kOwnCode + 11;  // another program holds the folder's lock
inline constexpr Error kNotRemoved =
    kOwnCode + 12;  // a removal reported done, the file still there

// No E-SEQ song or MIDI file the suite handles comes near this; anything
// larger is refused before a byte of it is read.
inline constexpr uint64_t kMaxFileSize = 64u * 1024 * 1024;

// How many names a temporary file tries before the job gives up.
inline constexpr int kTempAttempts = 100;

enum class Kind : uint8_t { Missing, Regular, Folder, Other };

struct FileInfo {
  Kind kind = Kind::Missing;
  uint64_t size = 0;
  // Writing is forbidden: the read-only attribute, or on POSIX the write
  // bit that applies to the process as if it were not root.
  bool readOnly = false;
  // Last write, 100 ns units since 1 January 1601, UTC (0 where unknown).
  uint64_t modified = 0;
};

// What makes a file the same file under any name: device and inode on
// POSIX, volume serial number and file index on Windows. All zero for
// nothing there.
struct FileId {
  uint64_t volume = 0;
  uint64_t index = 0;
  bool found() const { return volume != 0 || index != 0; }
  bool operator==(const FileId&) const = default;
};

// An open file: a descriptor, a HANDLE, or an implementation's own number.
using Handle = intptr_t;
inline constexpr Handle kNoHandle = -1;

// The operations. Each returns false with the code in `error`. Paths are
// as the platform takes them (relative to the current folder or not).
struct FileOps {
  void* ctx = nullptr;
  // What stands at path, following symbolic links. Nothing there is not a
  // failure: kind Missing.
  bool (*info)(void* ctx, const char* path, FileInfo& info, Error& error) = nullptr;
  // Opens for reading without waiting for anything (a FIFO is refused, not
  // waited on); fails with kNotFound when nothing is there, kIsFolder or
  // kNotRegular for what is not a regular file. `info` describes the file
  // opened.
  bool (*openRead)(void* ctx, const char* path, Handle& h, FileInfo& info, Error& error) = nullptr;
  // Reads up to max bytes; got 0 at the end of the file.
  bool (*read)(void* ctx, Handle h, uint8_t* buf, size_t max, size_t& got, Error& error) = nullptr;
  // Creates a new file for writing; kExists when the name is taken.
  bool (*createNew)(void* ctx, const char* path, Handle& h, Error& error) = nullptr;
  // Writes all n bytes or fails (a short write is a full disk).
  bool (*write)(void* ctx, Handle h, const uint8_t* data, size_t n, Error& error) = nullptr;
  // Flushes the file's data to the disk (fsync, FlushFileBuffers).
  bool (*flush)(void* ctx, Handle h, Error& error) = nullptr;
  // Releases the handle even when it reports a failure.
  bool (*close)(void* ctx, Handle h, Error& error) = nullptr;
  // One atomic rename. Without `replace` an existing target is left alone
  // and the rename fails with kExists.
  bool (*rename)(void* ctx, const char* from, const char* to, bool replace, Error& error) = nullptr;
  bool (*remove)(void* ctx, const char* path, Error& error) = nullptr;
  // Gives `to` the permissions and owner (POSIX) or the attributes and
  // creation time (Windows) of `from`.
  bool (*copyAttributes)(void* ctx, const char* from, const char* to, Error& error) = nullptr;
  // Makes the folder's entries durable (POSIX fsync of the folder; Windows
  // needs none after a write-through move).
  bool (*flushFolder)(void* ctx, const char* folder, Error& error) = nullptr;
  // The file a chain of symbolic links ends at; path itself when it is no
  // link or nothing is there.
  bool (*resolveLink)(void* ctx, const char* path, std::string& target, Error& error) = nullptr;
  // Sets the last-write time: 100 ns units since 1 January 1601, UTC.
  bool (*setModified)(void* ctx, const char* path, uint64_t fileTime, Error& error) = nullptr;
  // The text for a code, without a trailing line break.
  std::string (*errorText)(void* ctx, Error error) = nullptr;
  // The names of what a folder holds ("" is the current folder), of any
  // kind, without "." and ".."; in no particular order. On Windows a file
  // with a long name is listed by its short (8.3) name.
  bool (*listFolder)(void* ctx, const char* folder, std::vector<std::string>& names,
                     Error& error) = nullptr;
  // Optional, null where a platform reads instead: maps the first `size`
  // bytes of a file opened by openRead, read-only and already paged in, or
  // fewer when the file has become shorter (`size` then says how many; at
  // 0 nothing is mapped); `unmap` releases them. The mapping outlives the
  // handle.
  bool (*map)(void* ctx, Handle h, size_t& size, const uint8_t*& view, Error& error) = nullptr;
  void (*unmap)(void* ctx, const uint8_t* view, size_t size) = nullptr;
  // Writes all n bytes at `offset` of a file opened by createNew; where the
  // next write goes stays as it was.
  bool (*writeAt)(void* ctx, Handle h, uint64_t offset, const uint8_t* data, size_t n,
                  Error& error) = nullptr;
  // Optional, a hint: starts writing those bytes to the disk now (Linux),
  // so that the flush at the end waits for little more than the last of
  // them. Null where the platform has nothing of the kind.
  void (*startWriteback)(void* ctx, Handle h, uint64_t offset, size_t size) = nullptr;
  // The file's identity, links followed; FileId{} when nothing is there.
  bool (*identity)(void* ctx, const char* path, FileId& id, Error& error) = nullptr;
  // Optional: opens the lock file `path` (made when missing) and takes its
  // exclusive lock without waiting; kFolderInUse when another holds it.
  // unlock releases the lock and the handle, and removes the file where
  // that cannot let two holders in.
  bool (*tryLock)(void* ctx, const char* path, Handle& h, Error& error) = nullptr;
  void (*unlock)(void* ctx, const char* path, Handle h) = nullptr;
  // Set where every job's changes reach the disk as one replacement (a disk
  // image): files changed together need no journal there, and the old
  // content is kept in memory, not in files beside them.
  bool oneReplacement = false;
};

// POSIX in the native build, Win32 ("A" functions) in the windows build.
const FileOps& systemFiles();

// The module's text for its codes from kIsFolder on; null for any other
// code.
const char* ownErrorText(Error error);
// The text of an errno value or of any of the module's codes, as the C
// library words it (the POSIX and the in-memory errorText).
std::string errnoText(Error error);

// ---- Jobs ----

// The outcome of a job: error 0, or the code and the file it concerns, named
// as the caller named it (never the temporary file's name). `saved` marks
// a failure after the new content took the file's place (the folder could
// not be flushed): the file is changed, but may not be on the disk yet.
struct Status {
  Error error = 0;
  std::string path;
  bool saved = false;
  bool ok() const { return error == 0; }
};

// Releases a mapped file's bytes (Block::mapped).
struct Unmapper {
  void (*unmap)(void* ctx, const uint8_t* view, size_t size) = nullptr;
  void* ctx = nullptr;
  size_t size = 0;
  void operator()(const uint8_t* view) const { unmap(ctx, view, size); }
};

// A block of exactly `size` bytes: in `data`, or, from mapWholeFile, the
// file's own pages in `mapped` (data is then null). bytes() is either.
struct Block {
  std::unique_ptr<uint8_t[]> data;
  size_t size = 0;
  std::unique_ptr<const uint8_t, Unmapper> mapped;
  std::span<const uint8_t> bytes() const { return {mapped ? mapped.get() : data.get(), size}; }
};

// The whole file in one uninitialised block of the size the open file has;
// a file larger than maxSize is refused (kTooLarge) before it is read, an
// allocation that fails gives kOutOfMemory. A file that grows meanwhile is
// read up to the size it had; one that shrinks gives what is there. The
// kTooLarge text names the 64 MB of kMaxFileSize.
Status readWholeFile(const FileOps& ops, const std::string& path, Block& out,
                     uint64_t maxSize = kMaxFileSize);

// readWholeFile for a reader that is done with the bytes before it writes
// anything: a file of kMapAtLeast bytes or more is mapped where the
// platform can (no copy and no fresh pages: for a song of megabytes, a
// fifth of the decode's time), anything else is read. The bytes are
// read-only.
// On POSIX a file another program cuts short while it is mapped ends the
// process (SIGBUS); the programs that keep a file open for long read it.
inline constexpr size_t kMapAtLeast = size_t(1) << 20;
Status mapWholeFile(const FileOps& ops, const std::string& path, Block& out,
                    uint64_t maxSize = kMaxFileSize);

// Up to max bytes from the file's start; `got` says how many there were.
Status readFileStart(const FileOps& ops, const std::string& path, uint8_t* buf, size_t max,
                     size_t& got);

// Rewrites an existing regular file atomically (see the top of this file).
// Refused before anything is written: a file that is missing (kNotFound),
// read-only (kReadOnly), a folder or not a regular file.
Status replaceFile(const FileOps& ops, const std::string& path, std::span<const uint8_t> bytes);

// Writes a new output the same way. Where a file stands already, without
// allowReplace nothing is written (kExists), and a file that appears while
// the new one is written is not replaced either; with allowReplace it is
// replaced as replaceFile does. An output that is the file `input` (under
// any name, through links or letter case) is refused first (kSameAsInput).
Status createFile(const FileOps& ops, const std::string& path, std::span<const uint8_t> bytes,
                  bool allowReplace, const std::string& input = {});

// kSameAsInput for `output` when it is the file `input` under another name;
// a missing output, or no identity to compare, passes.
Status checkNotInput(const FileOps& ops, const std::string& input, const std::string& output);

// createFile for content made while it is written: a long output goes to
// the disk in parts, and the disk is busy with the first while the rest
// is made. open() makes createFile's checks and the temporary file;
// append() adds bytes, writeAt() writes over bytes already appended (a
// length known at the end), and commit() flushes and renames as createFile
// does. Until commit succeeds the target is as it was; an output never
// committed, or one that failed, leaves no temporary file. After a
// failure every call returns that failure; open() on an open output
// returns at once.
class OutputFile {
 public:
  OutputFile(const FileOps& ops, std::string path, bool allowReplace, std::string input = {});
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  Status open();
  Status append(std::span<const uint8_t> bytes);
  Status writeAt(uint64_t offset, std::span<const uint8_t> bytes);
  Status commit();

 private:
  Status fail(Error error);
  void discard();

  const FileOps& ops_;
  std::string path_;    // as the caller named it
  std::string target_;  // the file replaced (a link followed)
  std::string temp_;
  std::string input_;  // the file the output must not be
  Handle handle_ = kNoHandle;
  uint64_t size_ = 0;
  bool allowReplace_;
  bool existing_ = false;
  Status status_;
};

// Renames a regular file, never onto an existing one (kExists).
Status renameFile(const FileOps& ops, const std::string& from, const std::string& to);

// Removes a regular file that is not read-only, and makes sure it is gone
// (kNotRemoved where the system said it was removed and it stands).
Status removeFile(const FileOps& ops, const std::string& path);

// Sets a regular file's last-write time (see FileOps::setModified); a
// read-only file is refused.
Status setFileTime(const FileOps& ops, const std::string& path, uint64_t fileTime);

// ---- Several files changed as one ----

enum class ChangeKind : uint8_t {
  Create,   // a new file; the name must be free (kExists otherwise)
  Replace,  // an existing file, as replaceFile
  Remove,   // an existing file goes
};

struct Change {
  ChangeKind kind;
  std::string path;
  std::span<const uint8_t> bytes;  // the new content of Create and Replace
  // A Create's permissions and owner come from this file (a file renamed
  // by writing it anew keeps them); none when empty.
  std::string attributesFrom = {};
};

// Applies the changes so that a failure leaves every file as it was. Each
// file is named once (kNamedTwice otherwise, by file identity):
//
// 1. Every check is made and every new content written to a temporary file
//    and flushed first; the old content of each file that a later step
//    could force back is copied to a temporary file too. A failure here
//    changes nothing.
// 2. Where more than one file changes, a journal (kJournalName) in their
//    folder then names those temporary files, their targets and the size
//    and checksum of each new content; it is flushed before the first step.
// 3. The changes are applied one atomic step each, creations first, then
//    replacements, then removals, each group in the order given. When a
//    step fails, the steps already made are undone in reverse order, each
//    by renaming its copy of the old content back (a created file is
//    removed).
// 4. The folders are flushed, then the journal and the temporary files are
//    removed.
//
// A kill (or a power cut, or an undo that fails too) between two steps
// leaves the journal; the next job in the folder (recoverFolder) finishes
// the steps from it, or, where a new content is missing or not whole,
// undoes those made. Song and index are then both old or both new.
Status replaceTogether(const FileOps& ops, std::span<const Change> changes);

// ---- A folder's own files, its lock and its recovery ----

// The suite's files in a folder: temporary files ESEQxxxx.TMP (four hex
// digits), the journal and the lock file. None is ever listed or indexed as
// a song.
inline constexpr char kJournalName[] = "ESEQJRNL.TMP";
inline constexpr char kLockName[] = "ESEQLOCK.LCK";
// Any of the three, by name, letter case ignored.
bool isOwnFile(std::string_view name);
// A temporary file's name alone.
bool isTempName(std::string_view name);

// How long a job waits for another one's lock on its folder.
inline constexpr int kLockWaitMs = 5000;

// A folder held by one job that changes it: the lock file's exclusive lock
// (flock, LockFileEx), from the reading of what it changes to its last
// rename. A second job waits up to waitMs and then fails with
// kFolderInUse, the folder as its path. Where no lock file can be made (a
// read-only folder or disk) the job goes on without one: its writes fail
// there anyway, each with its own reason.
class FolderLock {
 public:
  FolderLock() = default;
  ~FolderLock();
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

  // folder: "" for the current one, with or without a separator at the end.
  Status lock(const FileOps& ops, const std::string& folder, int waitMs = kLockWaitMs);
  void unlock();
  bool held() const { return handle_ != kNoHandle; }

 private:
  const FileOps* ops_ = nullptr;
  std::string path_;
  Handle handle_ = kNoHandle;
};

// The start of this process in file time: temporary files older than this
// are left from an earlier job.
uint64_t processStart();

// What recoverFolder did, one line each ("SONG.FIL, PIANODIR.FIL: an
// interrupted change was finished"), and its first failure.
struct Recovery {
  std::vector<std::string> notes;
  Status status;
};

// Run by a job that holds the folder's lock, before it reads anything: a
// journal left there is carried out (or its steps undone, see
// replaceTogether) and removed; then the suite's temporary files that are
// older than olderThan and that no journal names are removed.
Recovery recoverFolder(const FileOps& ops, const std::string& folder,
                       uint64_t olderThan = processStart());

// What every job that changes a folder does first: takes its lock (see
// FolderLock) and recovers it. A failure to recover is in the result; the
// lock is kept either way.
Recovery beginFolderChange(const FileOps& ops, const std::string& folder, FolderLock& lock,
                           int waitMs = kLockWaitMs);

// kSameAsInput for `path` when another name in its folder is the same file
// (a link to it, or it a link to that): what is written there would land
// on that file.
Status checkOwnName(const FileOps& ops, const std::string& path);

Status replaceTogether(const FileOps& ops, std::span<const Change> changes);

// ---- Messages ----

// One shape for every failure the user sees: the program's own text first,
// then the file's name, then the system's reason when there is one.
//   Box:     "Error writing file\nC:\SONGS\WALTZ.MID: Access is denied."
//   Console: "Error writing file: out/WALTZ.MID: Permission denied"
// (the command-line tool puts "eseq: " before it). An empty message or
// reason is left out with its separator. A status marked `saved` says so
// instead of the message: "out/WALTZ.MID: saved, but the folder could not
// be flushed: Input/output error"; kFolderInUse reads "FOLDER is in use by
// another program", and kSameAsInput stands without the message.
enum class Medium { Box, Console };

std::string failureText(std::string_view message, std::string_view path, std::string_view reason,
                        Medium medium);
// The same for a job's status, the reason from ops.errorText.
std::string failureText(const FileOps& ops, std::string_view message, const Status& status,
                        Medium medium);

}  // namespace files
