// The song list's rows: the join of one folder listing with the index, the
// kinds of the rows, and the texts of the columns and totals. Portable; the
// window layer puts the rows into the list control.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "diskindex.h"

namespace flopdex {

// A row's kind, also its image number in the list's image strip.
enum RowKind : uint8_t {
  IndexAbsent = 0,
  IndexPresent = 1,
  SongPresent = 2,
  SongMissing = 3,
  NotIndexed = 4
};
inline constexpr size_t kRowKindCount = 5;
const char* rowKindName(RowKind kind);

// entryRef of a row: a slot number 0..59, the index row's marker, or none.
inline constexpr int kIndexRef = -1;
inline constexpr int kNoEntry = -2;

inline constexpr size_t kMaxScanFiles = 64;

// One file of the folder listing: its (short) name, the low 32 bits of its
// size, its last write time as a 64-bit file time.
struct ScannedFile {
  std::string name;
  uint32_t size = 0;
  uint64_t writeTime = 0;
};

// One row of the song list. The list's rows and their selection are this
// model; the window's list control and the command line only show it.
struct Row {
  std::string name;
  RowKind kind = NotIndexed;
  int entryRef = kNoEntry;
  bool hasFileInfo = false;  // size and time known (the file is there)
  uint32_t size = 0;
  uint64_t writeTime = 0;
  bool selected = false;
};

// The next selected row after `after` (-1: from the top), or -1.
int nextSelectedRow(std::span<const Row> rows, int after);
// The kinds of the selected rows, in row order.
std::vector<RowKind> selectedKinds(std::span<const Row> rows);

// Rebuilds the rows from a listing (at most 64 files, in listing order) and
// the folder's index: row 0 for PIANODIR.FIL (loaded through the host when
// listed, else a new index), the filled slots in order as present or
// missing, then the other files. No row is selected. False when the index
// cannot be read (the host has reported it); the rows are empty then.
bool joinRows(std::span<const ScannedFile> scan, DiskIndex& index, const IndexHost& host,
              std::vector<Row>& rows);

// ---- Column texts ----

enum Column {
  ColName = 0,
  ColTitle = 1,
  ColType = 2,
  ColDuration = 3,
  ColSize = 4,
  ColModified = 5
};
inline constexpr size_t kColumnCount = 6;

// Both title lines trimmed of spaces and joined by one space unless line 2
// starts with a byte of 0x61 or above; a zero byte ends a line.
std::string joinedTitle(eseq::ConstSongEntry entry);
// "Solo", "L-R", "Ensemble" or "???" by the two low bits.
const char* typeName(uint8_t songType);
// "%u:%02u" of whole seconds at 750 ticks a second.
std::string durationText(uint32_t ticks);
// diskTitle up to its first zero byte.
std::string diskTitleText(const DiskIndex& index);
// The title line above the list: one space and the disk title.
std::string titleLineText(const DiskIndex& index);
// "Total Songs: %u   Total Duration: %u:%02u".
std::string totalsText(const DiskIndex& index);
// "Showing 64 of 70 files" when the folder holds more files than the list
// shows; empty when it shows them all.
std::string shownFilesText(size_t shown, size_t inFolder);
// Title, Type and Duration of a row, produced when the list asks; empty for
// rows without an entry and for other columns.
std::string columnText(const DiskIndex& index, int entryRef, int column);

// True for a name that is a valid 8.3 name as it stands (1 to 8 characters,
// optionally a dot and 1 to 3 more; no blank, no +,;=[] and no byte outside
// 0x21..0x7E). Such a name is its own short name.
bool isPlainShortName(std::string_view name);

}  // namespace flopdex
