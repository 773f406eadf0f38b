// The bodies of the index commands that the window and the command line
// share: building the index from the rows, adding and removing songs, the
// disk title. Each works on DiskIndex in memory; the caller saves.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "diskindex.h"
#include "songlist.h"

namespace flopdex {

inline constexpr char kNotEseqText[] = "Not an E-SEQ file";
inline constexpr char kIndexFullText[] = "The Index is full";
inline constexpr char kConfirmDeleteText[] = "Confirm File Delete";
inline constexpr char kAppCaption[] = "Flopdex";

// The walk of Create and Rebuild Index over the rows in order: every E-SEQ
// song whose file exists goes into the next slot until 60 are filled (the
// index row and missing songs are passed over). Unreadable headers are
// reported and passed over, other files silently.
void fillIndexFromRows(std::span<const Row> rows, DiskIndex& index, HeaderBuffer& header,
                       const IndexHost& host);

// Add Song(s) to Index over the selected rows in order. Reports "Not an
// E-SEQ file" (caption: the file's name) and "The Index is full" (then
// stops). True when anything was added, so the index needs saving.
bool addSongs(std::span<const Row> rows, DiskIndex& index, HeaderBuffer& header,
              const IndexHost& host);

// Remove Song(s) from Index: empties the slots of the selected rows and
// moves the rest together.
void removeSongs(std::span<const Row> rows, DiskIndex& index);

// The disk title as typed, at most 64 characters, zero bytes behind it.
void setDiskTitle(DiskIndex& index, std::string_view text);

}  // namespace flopdex
