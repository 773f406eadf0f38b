// Arbitrary PIANODIR.FIL bytes joined with a folder listing: the index is
// read as loadIndex would read it, the rows are built and every column
// text produced, then the song jobs and the index commands run over the
// rows in memory.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "diskindex.h"
#include "indexops.h"
#include "menus.h"
#include "reorder.h"
#include "songjobs.h"
#include "songlist.h"

namespace {

struct Input {
  const uint8_t* data;
  size_t size;
};

bool readStart(void* ctx, const char* name, uint8_t* buf, size_t max, size_t& got,
               uint32_t& error) {
  const Input& in = *static_cast<const Input*>(ctx);
  if (std::strcmp(name, flopdex::kIndexFileName) != 0) {
    // Song files: the first bytes of the input after the index image.
    if (in.size <= flopdex::kIndexSize) {
      error = 2;
      return false;
    }
    got = std::min(max, in.size - flopdex::kIndexSize);
    std::memcpy(buf, in.data + flopdex::kIndexSize, got);
    return true;
  }
  got = std::min(max, in.size);
  std::memcpy(buf, in.data, got);
  return true;
}

bool writeStart(void*, const char*, const uint8_t*, size_t, bool, uint32_t&) { return true; }
bool replace(void*, const char*, const uint8_t*, size_t, uint32_t&) { return true; }
bool move(void*, const char*, const char*, uint32_t&) { return true; }
void reportError(void*, uint32_t) {}
void showMessage(void*, const char*, const char*) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 2 * flopdex::kIndexSize) return 0;
  Input in{data, size};
  const flopdex::IndexHost host{.ctx = &in,
                                .text = flopdex::plainText(),
                                .files = {readStart, writeStart, replace, move},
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

  // The song jobs on every row, the song's header taken from the input.
  flopdex::HeaderBuffer header{};
  for (const auto& r : rows) {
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
