// Scans and compacts arbitrary bytes as a song stream, or as a whole song
// file when they carry the signature. A stream that scans must compact
// within the room compactCapacity names, and the result must scan again,
// end F4 lo hi F2 and hold no more ticks than before. The raw input is also
// taken as a whole block, header fields and all, so that lying lengths are
// tried against the block's edges.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "eseq.h"
#include "stream.h"

namespace {

void check(bool ok) {
  if (!ok) __builtin_trap();
}

void asWholeBlock(const uint8_t* data, size_t size) {
  std::vector<uint8_t> block(data, data + size);
  flopdex::scanEvents(block);
  flopdex::compactCapacity(block);
  flopdex::delayBefore(block);
  flopdex::delayAfter(block);
  flopdex::setDelayAfter(block, 1);
  flopdex::compactEvents(block);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;
  asWholeBlock(data, size);

  // A whole song file (the seeds are the demo songs) is taken as Song
  // Properties takes it, with fileLength set to its size; anything else is
  // a stream behind a fresh header.
  std::vector<uint8_t> song;
  if (size >= eseq::kHeaderSize &&
      eseq::classify(std::span<const uint8_t>(data, size)) == eseq::FileKind::Song) {
    song.assign(data, data + size);
  } else {
    auto header = eseq::newSongHeader();
    song.assign(header.begin(), header.end());
    song.insert(song.end(), data, data + size);
  }
  eseq::EseqHeader(song.data()).setFileLength(uint32_t(song.size()));
  eseq::EseqHeader(song.data()).setEventLength(uint32_t(song.size() - eseq::kHeaderSize));

  auto scan = flopdex::scanEvents(song);
  size_t capacity = flopdex::compactCapacity(song);
  check(scan.has_value() == (capacity != 0));
  if (!scan) {
    std::vector<uint8_t> before = song;
    check(!flopdex::compactEvents(song));
    check(song == before);
    return 0;
  }
  check(capacity >= scan->end);
  // Exactly the room the bound names (the file itself may be longer, with
  // bytes after the end mark).
  if (capacity > song.size()) song.resize(capacity, 0);
  // A stream that scans may still compact into one that conversion would
  // read otherwise (the two part on the bytes that the undefined statuses
  // take); compaction refuses those and leaves the song as it was.
  const std::vector<uint8_t> before = song;
  auto end = flopdex::compactEvents(song);
  if (!end) {
    check(song == before);
    return 0;
  }
  check(*end <= capacity);
  check(*end >= eseq::kHeaderSize + 4);
  check(song[*end - 4] == eseq::kLongWait && song[*end - 1] == eseq::kEndMark);

  eseq::EseqHeader hdr(song.data());
  hdr.setFileLength(uint32_t(*end));
  hdr.setEventLength(uint32_t(*end - eseq::kHeaderSize));
  auto again = flopdex::scanEvents(song);
  check(again.has_value());
  check(again->end == *end);
  check(again->ticks <= scan->ticks);
  check(flopdex::delayAfter(song).has_value());
  return 0;
}
