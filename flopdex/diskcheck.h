// The disk doctor: everything on a song disk that the instrument or the
// user would stumble on, as findings (the file, what is wrong, what a
// repair does about it), and the repaired files that a repair writes.
// Portable and without output of its own: the command line prints the
// findings, a window lists them. It reads through FileOps, so a folder and
// the root of an image (files::ImageFiles) are checked alike; an image's
// own volume is checked too when it is given.
//
// A repair changes only what it can without guessing: the lengths in a
// song's header set from the file and its stream, index entries refreshed
// from their songs, entries of missing songs and second entries of a song
// removed, the slots moved together, the totals recomputed. Everything
// else is left, and said so.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "fat12.h"
#include "files.h"

namespace flopdex {

struct Finding {
  std::string file;     // a file of the disk; empty for the disk (the image) itself
  std::string problem;  // what is wrong
  std::string remedy;   // what the repair does; empty when it leaves it
  bool repairable() const { return !remedy.empty(); }
};

struct RepairedFile {
  std::string name;  // in the disk's folder
  std::vector<uint8_t> bytes;
};

struct DiskCheck {
  std::vector<Finding> findings;
  // The new content of every file the repair changes (the songs, then
  // PIANODIR.FIL); empty when no finding can be repaired.
  std::vector<RepairedFile> repairs;
  // The reads that failed (the folder's listing, a file), each also a
  // finding: a repair made from such a check is not the whole one.
  std::vector<files::Status> failures;
  bool healthy() const { return findings.empty(); }
};

// Checks the disk in `folder` on `ops` ("" for the current folder or an
// image's root). `volume` is the image's volume when the disk is an image;
// null for a folder on the host.
DiskCheck checkDisk(const files::FileOps& ops, const std::string& folder,
                    const files::fat12::Volume* volume = nullptr);

// Writes the repairs together (files::replaceTogether): all or none. An
// image's ImageFiles must then be saved to replace the image.
files::Status writeRepairs(const files::FileOps& ops, const std::string& folder,
                           const DiskCheck& check);

// The path of a file of the disk for `ops`.
std::string diskPath(const std::string& folder, const std::string& name);

}  // namespace flopdex
