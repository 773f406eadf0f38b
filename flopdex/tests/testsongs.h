// Song files and index images for the Flopdex tests, built byte by byte.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "diskindex.h"
#include "eseq.h"

namespace flopdex::testing {

// A file name with a number in it: prefix, n, suffix.
inline std::string numbered(const char* prefix, const char* suffix, int n) {
  std::string name(prefix);
  name.append(std::to_string(n));
  name.append(suffix);
  return name;
}

struct SongSpec {
  std::string title1;  // at most 16 characters, space padded
  std::string title2;
  uint32_t ticks = 750;  // songTicks, and one wait of that length in the stream
  uint8_t type = eseq::Solo;
};

// A well-formed song: the header as a new song carries it, then
// F1 00 | F4 lo hi (repeated for long songs) | 90 3C 40 | 80 3C 00 | F2.
// fileName/fileExt say "STALE" so tests can see them rewritten.
inline std::vector<uint8_t> makeSong(const SongSpec& spec) {
  auto h = eseq::newSongHeader();
  std::vector<uint8_t> file(h.begin(), h.end());
  std::memcpy(file.data() + 0x27, "STALE   FIL", 11);
  std::memcpy(file.data() + 0x57, spec.title1.data(), std::min<size_t>(spec.title1.size(), 16));
  std::memcpy(file.data() + 0x67, spec.title2.data(), std::min<size_t>(spec.title2.size(), 16));
  std::vector<uint8_t> stream = {0xF1, 0x00};
  auto waits = eseq::encodeWait(spec.ticks);
  stream.insert(stream.end(), waits.begin(), waits.end());
  for (uint8_t b : {0x90, 0x3C, 0x40, 0x80, 0x3C, 0x00, 0xF2}) stream.push_back(b);
  file.insert(file.end(), stream.begin(), stream.end());
  eseq::EseqHeader hdr(file.data());
  hdr.setFileLength(uint32_t(file.size()));
  hdr.setEventLength(uint32_t(file.size() - eseq::kHeaderSize));
  hdr.setSongTicks(spec.ticks);
  hdr.setSongType(spec.type);
  hdr.setTailOffset(eseq::tailOffsetFor(uint32_t(file.size())));
  return file;
}

// A slot as Flopdex would fill it from such a song under `name`.
inline void fillSlot(DiskIndex& index, size_t slot, const std::string& name, const SongSpec& spec) {
  auto song = makeSong(spec);
  std::memcpy(index.slot(slot), song.data() + 0x27, kSlotSize);
  textToShortName(name, std::span<uint8_t, kShortNameSize>(index.slot(slot), kShortNameSize),
                  plainText());
}

}  // namespace flopdex::testing
