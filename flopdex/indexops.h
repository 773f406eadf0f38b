// The bodies of the index commands that the window and the command line
// share: building the index from the rows, adding and removing songs, the
// disk title. Each works on DiskIndex in memory; the caller saves.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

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
// reported and passed over, other files silently. Returns the names of the
// E-SEQ songs left out because the index was full, in row order; the rows
// after the 60th song are read for that without reporting their errors.
std::vector<std::string> fillIndexFromRows(std::span<const Row> rows, DiskIndex& index,
                                           HeaderBuffer& header, const IndexHost& host);

// Add Song(s) to Index over the selected rows in order. Reports "Not an
// E-SEQ file" (caption: the file's name) and "The Index is full" naming
// the selected rows not added (then stops: the rows after the one that did
// not fit are not read). True when anything was added, so the index needs
// saving. `leftOut`, when given, receives those names.
bool addSongs(std::span<const Row> rows, DiskIndex& index, HeaderBuffer& header,
              const IndexHost& host, std::vector<std::string>* leftOut = nullptr);

// The Delete Index and Delete File(s) question: "Confirm File Delete", then
// the name of the one selected row, or how many rows are selected.
std::string confirmDeleteText(std::span<const Row> rows);

// "The Index is full", then how many songs were left out and their names.
std::string indexFullText(std::span<const std::string> leftOut);

// Remove Song(s) from Index: empties the slots of the selected rows and
// moves the rest together.
void removeSongs(std::span<const Row> rows, DiskIndex& index);

// The disk title as typed, at most 64 characters, zero bytes behind it.
void setDiskTitle(DiskIndex& index, std::string_view text);

}  // namespace flopdex
