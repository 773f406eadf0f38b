// The song jobs that Flopdex's window and the command line share: renaming
// a row's file, with an indexed song's header and slot following the new
// name, and saving Song Properties, the song file and then its slot and the
// index. The files that one job changes change as one: a failure, or a kill
// of the process, leaves them all old or all new (see each job), and is
// reported through the host.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "diskindex.h"
#include "songlist.h"

namespace flopdex {

struct SongJobResult {
  bool renamed = false;  // the file has its new name
  bool written = false;  // the song file's bytes were rewritten
  bool ok = false;       // every step was done
};

// Renames the file of a NotIndexed or SongPresent row to newName, a name
// that has passed validateShortName; a file of that name already there
// refuses it. An indexed song's header takes the new name and the
// write-protect bit, its slot takes the header's entry, and PIANODIR.FIL is
// saved: the renamed song is written whole under the new name, and the new
// file, the new index and the removal of the old file are applied together
// (files::replaceTogether). `index` and `header` change only when all did.
// Rows of other kinds are refused before any step.
SongJobResult renameSong(DiskIndex& index, HeaderBuffer& header, const Row& row,
                         std::string_view newName, const IndexHost& host);

// Song Properties' Save: the first fileLength bytes of the edited song
// replace the row's file; for a SongPresent row the slot takes the song's
// entry, totalTicks follows its songTicks, and the song and PIANODIR.FIL
// are replaced together. `index` changes only when both were written.
SongJobResult saveSongProperties(DiskIndex& index, std::span<const uint8_t> song, const Row& row,
                                 const IndexHost& host);

}  // namespace flopdex
