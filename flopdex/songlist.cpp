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
  uint32_t seconds = ticks / 750;
  char text[24];
  std::snprintf(text, sizeof text, "%u:%02u", unsigned(seconds / 60), unsigned(seconds % 60));
  return text;
}

}  // namespace

const char* rowKindName(RowKind kind) {
  static const char* const names[kRowKindCount] = {"IndexAbsent", "IndexPresent", "SongPresent",
                                                   "SongMissing", "NotIndexed"};
  return kind < kRowKindCount ? names[kind] : "?";
}

bool joinRows(std::span<const ScannedFile> scan, DiskIndex& index, const IndexHost& host,
              std::vector<Row>& rows) {
  rows.clear();
  if (scan.size() > kMaxScanFiles) scan = scan.first(kMaxScanFiles);
  // A name found for row 0 or an entry leaves the table, so each file is
  // listed once: a second entry naming the same file shows as missing.
  std::vector<bool> taken(scan.size(), false);
  std::vector<std::string> keys(scan.size());
  for (size_t i = 0; i < scan.size(); ++i) {
    keys[i] = scan[i].name;
    host.text.toUpper(keys[i].data(), keys[i].size());
  }
  auto take = [&](std::string_view name) -> const ScannedFile* {
    std::string key(name);
    host.text.toUpper(key.data(), key.size());
    for (size_t i = 0; i < scan.size(); ++i)
      if (!taken[i] && keys[i] == key) {
        taken[i] = true;
        return &scan[i];
      }
    return nullptr;
  };

  Row indexRow;
  indexRow.name = kIndexFileName;
  indexRow.entryRef = kIndexRef;
  if (const ScannedFile* f = take(kIndexFileName)) {
    if (!loadIndex(index, host)) return false;
    indexRow.kind = IndexPresent;
    indexRow.hasFileInfo = true;
    indexRow.size = f->size;
    indexRow.writeTime = f->writeTime;
  } else {
    newIndex(index);
    indexRow.kind = IndexAbsent;
  }
  rows.reserve(1 + kSlotCount + scan.size());
  rows.push_back(std::move(indexRow));

  for (size_t slot = 0; slot < kSlotCount; ++slot) {
    if (!index.slotFilled(slot)) continue;
    Row row;
    row.name = shortNameToText(
        std::span<const uint8_t, kShortNameSize>(index.slot(slot), kShortNameSize), host.text);
    row.entryRef = int(slot);
    if (const ScannedFile* f = take(row.name)) {
      row.kind = SongPresent;
      row.hasFileInfo = true;
      row.size = f->size;
      row.writeTime = f->writeTime;
    } else {
      row.kind = SongMissing;
    }
    rows.push_back(std::move(row));
  }

  for (size_t i = 0; i < scan.size(); ++i) {
    if (taken[i]) continue;
    Row row;
    row.name = scan[i].name;
    row.kind = NotIndexed;
    row.hasFileInfo = true;
    row.size = scan[i].size;
    row.writeTime = scan[i].writeTime;
    rows.push_back(std::move(row));
  }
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
  unsigned songs = index.songCounter() ? unsigned(index.songCounter() - 1) : 0u;
  uint32_t seconds = index.totalTicks() / 750;
  char text[80];
  std::snprintf(text, sizeof text, "Total Songs: %u   Total Duration: %u:%02u", songs,
                unsigned(seconds / 60), unsigned(seconds % 60));
  return text;
}

std::string columnText(const DiskIndex& index, int entryRef, int column) {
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
