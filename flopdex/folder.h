// A song disk's folder as both front ends see it: the listing through the
// files module, joined with PIANODIR.FIL into the list's rows, and a song
// read whole for editing. Portable; the folder is the host's.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "diskindex.h"
#include "songlist.h"

namespace flopdex {

// The regular files of the host's folder whose names are valid 8.3 names
// as they stand (on Windows the listing gives each file's short name), in
// the order of their upper-cased names, with size and last-write time.
// False, with the folder's name in `status`, when it cannot be listed.
bool scanFolder(const IndexHost& host, std::vector<ScannedFile>& found, files::Status& status);

// What the list shows of a folder, and what it holds beyond that.
struct FolderRows {
  std::vector<Row> rows;
  // The files past the list's 64, in name order: not shown, but counted by
  // the status bar and taken by Create and Rebuild Index.
  std::vector<std::string> unlisted;
  size_t listedFiles = 0;  // files behind the rows (at most 64)
};

// The folder scanned and joined with its index (see joinRows). False, the
// failure reported through the host, when the folder or its index cannot
// be read; the rows are empty then.
bool listFolderRows(const IndexHost& host, DiskIndex& index, FolderRows& out);

// A song read for Song Properties: the file, at most 64 MB, in a zeroed
// block with the room the compaction needs, its fileLength and name set
// from the file (prepareSong). Empty, the failure reported, when it cannot
// be read.
bool loadSongForEditing(const IndexHost& host, std::string_view name, std::vector<uint8_t>& song);

}  // namespace flopdex
