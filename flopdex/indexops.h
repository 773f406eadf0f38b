// The index commands that the window and the command line share: their
// bodies on DiskIndex in memory, and the jobs that run them on a folder,
// save PIANODIR.FIL and report through the host.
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

// "The Index is full", then how many songs were left out and the names of
// the first ten, then "and N more".
std::string indexFullText(std::span<const std::string> leftOut);

// Remove Song(s) from Index: empties the slots of the selected rows and
// moves the rest together.
void removeSongs(std::span<const Row> rows, DiskIndex& index);

// The disk title as typed, at most 64 characters, zero bytes behind it.
void setDiskTitle(DiskIndex& index, std::string_view text);

// ---- The jobs ----

// What an index command works on: the folder's index in memory, the header
// buffer, the list's rows with their selection, the files of the folder
// past the list (FolderRows::unlisted) and the host.
struct IndexScope {
  DiskIndex& index;
  HeaderBuffer& header;
  std::span<const Row> rows;
  std::span<const std::string> unlisted;
  const IndexHost& host;
};

// Each job saves PIANODIR.FIL whole and reports every failure through the
// host. When anything fails the index in memory is taken back to what it
// was before the job, so memory and disk agree. True when the index was
// saved; the caller then lists the folder again.
//
// Create Index (afresh) and Rebuild Index (slots cleared, the disk title
// kept) fill the index with every E-SEQ song of the folder, the rows in
// order, then the unlisted files. A song that cannot be read is reported
// and nothing is saved. The songs left out because the 60 slots were full
// are all named after the save ("The Index is full").
bool createIndexJob(const IndexScope& scope);
bool rebuildIndexJob(const IndexScope& scope);

// The commands below change the index as it stands, so they refuse a
// damaged one (refuseDamagedIndex).
bool addSongsJob(const IndexScope& scope);
bool removeSongsJob(const IndexScope& scope);
// Refused, too, when the folder has no PIANODIR.FIL.
bool diskTitleJob(const IndexScope& scope, std::string_view title);
// The selected rows moved after row `target` (0: to the top).
bool moveSongsJob(const IndexScope& scope, size_t target);

// True, after "PIANODIR.FIL is damaged: " and what is wrong, when the index
// is damaged; where the host can ask, Rebuild Index is offered, and runs
// on Yes. A window calls it before its dialog too.
bool refuseDamagedIndex(const IndexScope& scope);

// Delete Index: PIANODIR.FIL removed. True when it is gone.
bool deleteIndexJob(const IndexHost& host);

inline constexpr char kNoIndexText[] = "The folder has no PIANODIR.FIL: create it first";
// After "PIANODIR.FIL is damaged: ...", where the host can ask.
inline constexpr char kOfferRebuildText[] =
    "Rebuild Index starts it afresh from the songs of the folder, keeping the disk title. "
    "Rebuild it now?";

}  // namespace flopdex
