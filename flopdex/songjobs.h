// The song jobs that Flopdex's window and the command line share: renaming
// a row's file, with an indexed song's header and slot following the new
// name, and saving Song Properties, the song file first and then its slot
// and the index. Each reports its failures through the host and stops at
// the first; what was done before stays done.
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
// refuses it. An indexed song's header then takes the new name and the
// write-protect bit, its slot takes the header's entry, and PIANODIR.FIL is
// saved. Rows of other kinds are refused before any step.
SongJobResult renameSong(DiskIndex& index, HeaderBuffer& header, const Row& row,
                         std::string_view newName, const IndexHost& host);

// Song Properties' Save: the first fileLength bytes of the edited song
// replace the row's file; for a SongPresent row the slot then takes the
// song's entry, totalTicks follows its songTicks, and PIANODIR.FIL is saved.
SongJobResult saveSongProperties(DiskIndex& index, std::span<const uint8_t> song, const Row& row,
                                 const IndexHost& host);

}  // namespace flopdex
