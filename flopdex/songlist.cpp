/*
 * Builds the list's rows by joining a folder scan with the disk index. Row 0 is the index file,
 * then comes one row for each filled slot in play order, then the scanned files that no row has
 * claimed. Each scanned name is matched once, ignoring case. The remaining functions turn index
 * and song entry fields into the texts that the list, title bar and status bar show, counting
 * durations at 750 ticks a second.
 */
#include "songlist.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace flopdex {

namespace {

// Up to the first zero byte, without leading and trailing spaces.
std::string_view trimmedLine(std::span<const uint8_t, 16> line) {
  const char* p = reinterpret_cast<const char*>(line.data());
  size_t n = 0;
  while (n < line.size() && p[n] != '\0') ++n;
  std::string_view s(p, n);
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

std::string minutesSeconds(uint32_t ticks) {
  // Example: 100000 ticks are 133 whole seconds, shown as "2:13".
  uint32_t seconds = ticks / 750;
  char text[24];
  std::snprintf(text, sizeof text, "%u:%02u", unsigned(seconds / 60), unsigned(seconds % 60));
  return text;
}

}  // namespace

const char* rowKindName(RowKind kind) {
  static const char* const names[kRowKindCount] = {"IndexAbsent", "IndexPresent", "SongPresent",
                                                   "SongMissing", "NotIndexed"};
  // A value past the last kind gives "?" rather than reading past the table.
  return kind < kRowKindCount ? names[kind] : "?";
}

int nextSelectedRow(std::span<const Row> rows, int after) {
  // A negative `after` starts the search at row 0. The result is -1 when no selected row follows.
  for (size_t r = after < 0 ? 0 : size_t(after) + 1; r < rows.size(); ++r)
    if (rows[r].selected) return int(r);
  return -1;
}

std::vector<RowKind> selectedKinds(std::span<const Row> rows) {
  std::vector<RowKind> kinds;
  for (const Row& r : rows)
    if (r.selected) kinds.push_back(r.kind);
  return kinds;
}

namespace {

// The scan's names, each of which can be taken once (case-insensitive): a
// name found for row 0 or an entry leaves the table, so each file is listed
// once and a second entry naming the same file shows as missing.
class ScanTable {
 public:
  ScanTable(std::span<const ScannedFile> scan, const TextConv& text)
      : scan_(scan), text_(text), taken_(scan.size(), false), keys_(scan.size()) {
    // Each file's upper-cased key is built once here, so take converts only the name it looks for.
    for (size_t i = 0; i < scan.size(); ++i) keys_[i] = upper(scan[i].name);
  }

  // A linear search for the first untaken file with an equal key. Marking it taken sends two
  // entries with the same name to one present row and one missing row.
  const ScannedFile* take(std::string_view name) {
    std::string key = upper(name);
    for (size_t i = 0; i < scan_.size(); ++i)
      if (!taken_[i] && keys_[i] == key) {
        taken_[i] = true;
        return &scan_[i];
      }
    return nullptr;
  }

  // The files no row has taken, in listing order.
  template <class F>
  void forEachLeft(F&& f) const {
    for (size_t i = 0; i < scan_.size(); ++i)
      if (!taken_[i]) f(scan_[i]);
  }

 private:
  std::string upper(std::string_view name) const {
    std::string s(name);
    text_.toUpper(s.data(), s.size());
    return s;
  }

  std::span<const ScannedFile> scan_;
  const TextConv& text_;
  std::vector<bool> taken_;
  std::vector<std::string> keys_;
};

void addRow(std::vector<Row>& rows, std::string name, RowKind kind, int entryRef,
            const ScannedFile* file) {
  Row& row = rows.emplace_back();
  row.name = std::move(name);
  row.kind = kind;
  row.entryRef = entryRef;
  // Size and write time are set only when a scanned file backs the row; a missing song keeps the
  // Row defaults.
  if (file) {
    row.hasFileInfo = true;
    row.size = file->size;
    row.writeTime = file->writeTime;
  }
}

// Row 0: PIANODIR.FIL loaded when the folder has it, else a new index.
// False when it is there but cannot be read (reported by loadIndex).
bool addIndexRow(ScanTable& table, DiskIndex& index, const IndexHost& host,
                 std::vector<Row>& rows) {
  // Taking the index name first keeps PIANODIR.FIL out of the unindexed rows.
  const ScannedFile* file = table.take(kIndexFileName);
  if (file) {
    if (!loadIndex(index, host)) return false;
  } else {
    newIndex(index);
  }
  addRow(rows, kIndexFileName, file ? IndexPresent : IndexAbsent, kIndexRef, file);
  return true;
}

// The filled slots in play order, each present or missing; an empty slot
// between filled ones is passed over.
void addEntryRows(ScanTable& table, const DiskIndex& index, const TextConv& text,
                  std::vector<Row>& rows) {
  for (size_t slot = 0; slot < kSlotCount; ++slot) {
    if (!index.slotFilled(slot)) continue;
    std::string name = shortNameToText(nameField(eseq::ConstSongEntry(index.slot(slot))), text);
    const ScannedFile* file = table.take(name);
    // entryRef keeps the slot number, not the row's position, because empty slots add no row.
    addRow(rows, std::move(name), file ? SongPresent : SongMissing, int(slot), file);
  }
}

void addUnindexedRows(const ScanTable& table, std::vector<Row>& rows) {
  table.forEachLeft([&](const ScannedFile& f) { addRow(rows, f.name, NotIndexed, kNoEntry, &f); });
}

}  // namespace

bool joinRows(std::span<const ScannedFile> scan, DiskIndex& index, const IndexHost& host,
              std::vector<Row>& rows) {
  rows.clear();
  // At most kMaxScanFiles names are joined; the rest of the scan is ignored.
  if (scan.size() > kMaxScanFiles) scan = scan.first(kMaxScanFiles);
  ScanTable table(scan, host.text);
  // Room for row 0, every slot and every scanned file, the most rows that the three passes can
  // add.
  rows.reserve(1 + kSlotCount + scan.size());
  // The index row comes first because loading fills `index`, which the slot pass then reads.
  if (!addIndexRow(table, index, host, rows)) return false;
  addEntryRows(table, index, host.text, rows);
  addUnindexedRows(table, rows);
  return true;
}

std::string joinedTitle(eseq::ConstSongEntry entry) {
  std::string_view line1 = trimmedLine(entry.titleLine1());
  std::string_view line2 = trimmedLine(entry.titleLine2());
  std::string out(line1);
  // A second line that starts in lower case continues the first line's
  // last word; an empty line adds nothing, not even the blank.
  if (!line1.empty() && !line2.empty() && entry.titleLine2()[0] < 0x61) out.push_back(' ');
  out.append(line2);
  return out;
}

const char* typeName(uint8_t songType) {
  static const char* const names[4] = {"Solo", "L-R", "Ensemble", "???"};
  return names[songType & 3];
}

std::string durationText(uint32_t ticks) { return minutesSeconds(ticks); }

std::string diskTitleText(const DiskIndex& index) {
  auto title = index.diskTitle();
  const char* p = reinterpret_cast<const char*>(title.data());
  size_t n = 0;
  while (n < title.size() && p[n] != '\0') ++n;
  return std::string(p, n);
}

std::string titleLineText(const DiskIndex& index) {
  std::string line(1, ' ');
  line.append(diskTitleText(index));
  return line;
}

std::string totalsText(const DiskIndex& index) {
  // Shows songCounter less one, and 0 when the counter is 0, so the count never wraps.
  unsigned songs = index.songCounter() ? unsigned(index.songCounter() - 1) : 0u;
  uint32_t seconds = index.totalTicks() / 750;
  char text[80];
  std::snprintf(text, sizeof text, "Total Songs: %u   Total Duration: %u:%02u", songs,
                unsigned(seconds / 60), unsigned(seconds % 60));
  return text;
}

std::string shownFilesText(size_t shown, size_t inFolder) {
  // Empty when the whole folder is shown. Example: 2000 shown of 2500 gives "Showing 2000 of 2500
  // files".
  if (inFolder <= shown) return {};
  return "Showing " + std::to_string(shown) + " of " + std::to_string(inFolder) + " files";
}

std::string columnText(const DiskIndex& index, int entryRef, int column) {
  // Row 0 shows only the disk title and "Index". A row without a slot shows no columns.
  if (entryRef == kIndexRef) {
    if (column == ColTitle) return diskTitleText(index);
    if (column == ColType) return "Index";
    return {};
  }
  if (entryRef < 0 || entryRef >= int(kSlotCount)) return {};
  eseq::ConstSongEntry e(index.slot(size_t(entryRef)));
  switch (column) {
    case ColTitle:
      return joinedTitle(e);
    case ColType:
      return typeName(e.songType());
    case ColDuration:
      return durationText(e.songTicks());
    default:
      return {};
  }
}

bool isPlainShortName(std::string_view name) {
  // Each part must be non-empty, within its limit, and of printable ASCII without blanks or the
  // listed signs. "NAME." fails on its empty extension, and "A.B.C" fails because its extension
  // "B.C" holds a dot.
  auto part = [](std::string_view s, size_t maxLen) {
    if (s.empty() || s.size() > maxLen) return false;
    for (char c : s) {
      unsigned char u = static_cast<unsigned char>(c);
      if (u <= 0x20 || u >= 0x7F) return false;
      if (std::strchr("+,;=[].\\/:*?\"<>|", c)) return false;
    }
    return true;
  };
  size_t dot = name.find('.');
  if (dot == std::string_view::npos) return part(name, 8);
  return part(name.substr(0, dot), 8) && part(name.substr(dot + 1), 3);
}

}  // namespace flopdex
