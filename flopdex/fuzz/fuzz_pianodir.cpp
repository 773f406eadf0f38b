// Arbitrary PIANODIR.FIL bytes joined with a folder listing: the index is
// read as loadIndex reads it, the rows are built and every column text
// produced, then the song jobs and the index commands run over the rows,
// on files in memory.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "diskindex.h"
#include "indexops.h"
#include "memory_files.h"
#include "menus.h"
#include "reorder.h"
#include "songjobs.h"
#include "songlist.h"

namespace {

void reportError(void*, const files::Status&) {}
void showMessage(void*, const char*, const char*) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 2 * flopdex::kIndexSize) return 0;
  // The index image first, every song file the bytes after it.
  files::MemoryFiles disk;
  disk.put(flopdex::kIndexFileName,
           std::vector<uint8_t>(data, data + std::min(size, flopdex::kIndexSize)));
  const std::vector<uint8_t> song(data + std::min(size, flopdex::kIndexSize), data + size);
  const files::FileOps ops = disk.ops();
  const flopdex::IndexHost host{.text = flopdex::plainText(),
                                .files = &ops,
                                .reportError = reportError,
                                .showMessage = showMessage};

  // A listing with the index, names that may or may not match entries, a
  // duplicate and a name of 12 characters.
  std::vector<flopdex::ScannedFile> scan = {{"song1.fil", 1, 1},    {"PIANODIR.FIL", 6144, 2},
                                            {"README", 3, 3},       {"SONG1.FIL", 4, 4},
                                            {"ABCDEFGH.XYZ", 5, 5}, {"A", 6, 6}};
  if (size > 0) {
    // Also names taken from the index's own slots.
    flopdex::DiskIndex probe;
    size_t n = std::min(size, flopdex::kIndexSize);
    std::memcpy(probe.bytes.data(), data, n);
    for (size_t s = 0; s < 4; ++s)
      scan.push_back({flopdex::shortNameToText(
                          flopdex::nameField(eseq::ConstSongEntry(probe.slot(s))), host.text),
                      7, 7});
  }

  if (size > flopdex::kIndexSize)
    for (const auto& f : scan)
      if (f.name != flopdex::kIndexFileName) disk.put(f.name, song);

  flopdex::DiskIndex index;
  std::vector<flopdex::Row> rows;
  if (!flopdex::joinRows(scan, index, host, rows)) return 0;
  std::vector<flopdex::RowKind> kinds;
  for (const auto& r : rows) {
    for (int c = 0; c < int(flopdex::kColumnCount); ++c)
      (void)flopdex::columnText(index, r.entryRef, c);
    kinds.push_back(r.kind);
  }
  (void)flopdex::totalsText(index);
  (void)flopdex::titleLineText(index);
  (void)flopdex::menuMask(kinds);

  // The song jobs, the song's header taken from the input, on two rows of
  // each kind: further rows of a kind take the same paths, and an index of
  // 60 songs would otherwise spend most of the run copying files in memory.
  flopdex::HeaderBuffer header{};
  std::array<int, flopdex::kRowKindCount> jobsOfKind{};
  for (const auto& r : rows) {
    if (size_t(r.kind) >= jobsOfKind.size() || jobsOfKind[r.kind]++ >= 2) continue;
    flopdex::renameSong(index, header, r, "NEW.FIL", host);
    flopdex::saveSongProperties(index, header, r, host);
  }

  for (size_t i = 0; i < rows.size(); ++i) rows[i].selected = i % 2 == 1;
  flopdex::reorderEntries(index, rows, rows.size() / 2);
  for (auto& r : rows) r.selected = true;
  flopdex::addSongs(rows, index, header, host);
  flopdex::removeSongs(rows, index);
  flopdex::fillIndexFromRows(rows, index, header, host);
  return 0;
}
