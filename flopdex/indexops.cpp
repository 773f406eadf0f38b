#include "indexops.h"

#include <algorithm>
#include <cstring>

namespace flopdex {

void fillIndexFromRows(std::span<const Row> rows, DiskIndex& index, HeaderBuffer& header,
                       const IndexHost& host) {
  for (const Row& row : rows) {
    // Only rows whose file exists; a missing song drops out.
    if (row.kind != SongPresent && row.kind != NotIndexed) continue;
    if (!readSongHeader(header, row.name, host)) continue;
    if (!isEseqSong(header)) continue;
    if (!addEntry(index, header, row.name, host.text)) break;
    if (index.songCounter() >= kSlotCount + 1) break;
  }
}

bool addSongs(std::span<const Row> rows, DiskIndex& index, HeaderBuffer& header,
              const IndexHost& host) {
  uint16_t before = index.songCounter();
  for (const Row& row : rows) {
    if (!row.selected) continue;
    if (!readSongHeader(header, row.name, host)) continue;
    if (!isEseqSong(header)) {
      host.showMessage(host.ctx, kNotEseqText, row.name.c_str());
      continue;
    }
    if (!addEntry(index, header, row.name, host.text)) {
      host.showMessage(host.ctx, kIndexFullText, nullptr);
      break;
    }
  }
  return index.songCounter() != before;
}

void removeSongs(std::span<const Row> rows, DiskIndex& index) {
  for (const Row& row : rows)
    if (row.selected && row.entryRef >= 0 && row.entryRef < int(kSlotCount))
      removeEntry(index, size_t(row.entryRef));
  compactEntries(index);
}

void setDiskTitle(DiskIndex& index, std::string_view text) {
  auto title = index.diskTitle();
  std::fill(title.begin(), title.end(), uint8_t(0));
  size_t n = std::min(text.size(), title.size());
  for (size_t i = 0; i < n && text[i] != '\0'; ++i) title[i] = uint8_t(text[i]);
}

}  // namespace flopdex
