// A disk's songs back out as files of their own, as MIDI files or as the
// song files themselves: the one job that `eseq unpack` and Flopdex's Save
// Songs as MIDI Files run. The songs come in play order (the index's, then
// the songs it does not list, by file name), each named "NN Title.mid" by
// its place from 01 and its title; a song that cannot be read or converted
// is told and the others go on.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "files.h"

namespace flopdex {

struct DiskSong {
  std::string name;   // the file's name in the disk's folder
  std::string title;  // from its index entry, or its own header; may be empty
};

struct DiskSongs {
  std::vector<DiskSong> songs;
  std::string title;  // the disk title; empty without a usable index
  // Why the index was not followed, its songs then coming by name: it
  // could not be read (status), or it is damaged (the damage).
  files::Status indexFailure;
  std::string indexDamage;
};

// The songs of the disk in `folder` on `ops` ("" for the current folder or
// an image's root). A folder that cannot be listed fails with its path.
files::Status listDiskSongs(const files::FileOps& ops, const std::string& folder, DiskSongs& out);

// Text as a file name: what Windows or Linux names cannot hold becomes
// '_', trailing dots and spaces and leading spaces go, a zero byte ends it.
// Bytes outside ASCII are kept when they are the system's own text, and
// replaced when they come from a disk (its code page is not the system's).
std::string fileNameOf(std::string_view text, bool keepNonAscii);

// "NN Title.mid", or "NN Title.FIL" for the song file itself: NN the place
// from 01, the title as a file name, or the file's name without its
// extension when the title leaves nothing.
std::string unpackedName(size_t number, const DiskSong& song, bool asSong);

enum class UnpackEnd {
  Saved,
  ReadFailed,   // the song could not be read: status
  BadSong,      // the converter refused it: badSong
  Exists,       // the output stands and nobody was asked: status
  Declined,     // the output stands and the answer was No; nothing written
  WriteFailed,  // the output could not be written: status
};

struct UnpackOutcome {
  UnpackEnd end = UnpackEnd::Saved;
  std::string songPath;  // the song, as the disk's FileOps names it
  std::string outPath;
  files::Status status;
  const char* badSong = nullptr;
  bool ok() const { return end == UnpackEnd::Saved; }
};

// Asked when an output stands already as a file that may be written: true
// replaces it.
using AskReplaceOutput = std::function<bool(const std::string& outPath)>;

struct UnpackTarget {
  const files::FileOps* ops = nullptr;  // where the outputs go
  std::string folder;                   // with its separator, or "" for the current one
  bool asSongs = false;                 // the song files as they are, not MIDI files
  // Without it, an output that stands is kept (Exists); a read-only one
  // is refused without a question (WriteFailed, kReadOnly).
  AskReplaceOutput ask;
};

// Writes every song of `songs` (from the disk in `folder` on `disk`) into
// the target, numbered from 1 in their order; `each` is told every
// outcome as it ends. The number of songs saved.
size_t unpackSongs(const files::FileOps& disk, const std::string& folder,
                   const std::vector<DiskSong>& songs, const UnpackTarget& target,
                   const std::function<void(const UnpackOutcome&)>& each);

}  // namespace flopdex
