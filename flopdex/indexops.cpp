#include "indexops.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace flopdex {

std::vector<std::string> fillIndexFromRows(std::span<const Row> rows, DiskIndex& index,
                                           HeaderBuffer& header, const IndexHost& host) {
  std::vector<std::string> leftOut;
  // Once the index is full the rest are only looked at, to name the songs
  // that did not fit: an unreadable file there is no error of this command.
  IndexHost quiet = host;
  quiet.reportError = [](void*, const files::Status&) {};
  bool full = false;
  for (const Row& row : rows) {
    // Only rows whose file exists; a missing song drops out.
    if (row.kind != SongPresent && row.kind != NotIndexed) continue;
    if (!readSongHeader(header, row.name, full ? quiet : host)) continue;
    if (!isEseqSong(header)) continue;
    if (full || !addEntry(index, header, row.name, host.text)) {
      full = true;
      leftOut.push_back(row.name);
      continue;
    }
    if (index.songCounter() >= kSlotCount + 1) full = true;
  }
  return leftOut;
}

bool addSongs(std::span<const Row> rows, DiskIndex& index, HeaderBuffer& header,
              const IndexHost& host, std::vector<std::string>* leftOut) {
  uint16_t before = index.songCounter();
  std::vector<std::string> notAdded;
  for (const Row& row : rows) {
    if (!row.selected) continue;
    if (!notAdded.empty()) {
      notAdded.push_back(row.name);
      continue;
    }
    if (!readSongHeader(header, row.name, host)) continue;
    if (!isEseqSong(header)) {
      host.showMessage(host.ctx, kNotEseqText, row.name.c_str());
      continue;
    }
    if (!addEntry(index, header, row.name, host.text)) notAdded.push_back(row.name);
  }
  if (!notAdded.empty()) host.showMessage(host.ctx, indexFullText(notAdded).c_str(), nullptr);
  if (leftOut) *leftOut = std::move(notAdded);
  return index.songCounter() != before;
}

std::string confirmDeleteText(std::span<const Row> rows) {
  std::string text = kConfirmDeleteText;
  size_t count = 0;
  const Row* one = nullptr;
  for (const Row& row : rows)
    if (row.selected) {
      ++count;
      one = &row;
    }
  if (count == 1) text += "\n\nAre you sure you want to delete '" + one->name + "'?";
  if (count > 1)
    text += "\n\nAre you sure you want to delete these " + std::to_string(count) + " files?";
  return text;
}

std::string indexFullText(std::span<const std::string> leftOut) {
  std::string text = kIndexFullText;
  text += "\n\n";
  text += std::to_string(leftOut.size());
  text += leftOut.size() == 1 ? " song left out:" : " songs left out:";
  for (size_t i = 0; i < leftOut.size(); ++i) {
    text += i ? ", " : " ";
    text += leftOut[i];
  }
  return text;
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
