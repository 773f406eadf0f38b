// The disk doctor over hostile disks: a sound image of two songs and their
// index with the input's bytes written over it (each 3 bytes: an offset of
// 2 bytes scaled over the image, and the byte put there), or, when the
// first byte is odd, a folder whose PIANODIR.FIL and one song are the
// input's bytes. The check runs, its repairs are written, and a second
// check may then find only what the repair leaves.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "diskcheck.h"
#include "diskindex.h"
#include "eseq.h"
#include "image_files.h"
#include "memory_files.h"

namespace {

using Bytes = std::vector<uint8_t>;

int64_t fixedClock() { return 0; }

Bytes song(uint32_t ticks) {
  auto h = eseq::newSongHeader();
  Bytes file(h.begin(), h.end());
  const Bytes stream = {
      0xF1, 0x00, 0xF3, uint8_t(ticks & 0x7F), 0x90, 0x3C, 0x40, 0x80, 0x3C, 0x00, 0xF0, 0x43, 0xF3,
      0x05, 0xF7, 0xF2};
  file.insert(file.end(), stream.begin(), stream.end());
  eseq::EseqHeader hdr(file.data());
  hdr.setFileLength(uint32_t(file.size()));
  hdr.setEventLength(uint32_t(file.size() - eseq::kHeaderSize));
  hdr.setSongTicks(ticks & 0x7F);
  return file;
}

void run(const files::FileOps& ops, const std::string& folder, files::ImageFiles* image) {
  const flopdex::DiskCheck first =
      flopdex::checkDisk(ops, folder, image ? &image->volume() : nullptr);
  if (first.repairs.empty()) return;
  if (!flopdex::writeRepairs(ops, folder, first).ok()) std::abort();
  if (image && !image->save().ok()) std::abort();
  const flopdex::DiskCheck second =
      flopdex::checkDisk(ops, folder, image ? &image->volume() : nullptr);
  // What the repair leaves, it cannot do on a second run either.
  if (!second.repairs.empty()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > 3 * 4096) return 0;
  files::MemoryFiles host;
  const files::FileOps hostOps = host.ops();
  if (data[0] & 1) {
    const size_t cut = std::min(size - 1, flopdex::kIndexSize);
    host.put("disk/PIANODIR.FIL", Bytes(data + 1, data + 1 + cut));
    host.put("disk/SONG.FIL", Bytes(data + 1 + cut, data + size));
    host.put("disk/OTHER.FIL", song(90));
    run(hostOps, "disk/", nullptr);
    return 0;
  }

  static const Bytes base = [] {
    files::MemoryFiles made;
    files::ImageFiles image(made.ops(), "DISK.IMG");
    image.clock = fixedClock;
    image.makeNew(files::fat12::Size::k720K, "", 1);
    flopdex::DiskIndex index;
    flopdex::newIndex(index);
    for (const char* name : {"ONE.FIL", "TWO.FIL"}) {
      const Bytes s = song(uint32_t(std::strlen(name) * 10));
      flopdex::HeaderBuffer header;
      std::memcpy(header.data(), s.data(), header.size());
      flopdex::addEntry(index, header, name, flopdex::plainText());
      files::createFile(image.ops(), name, s, false);
    }
    files::createFile(image.ops(), flopdex::kIndexFileName, index.bytes, false);
    image.save();
    return *made.bytes("DISK.IMG");
  }();
  Bytes bytes = base;
  // The offsets reach the whole image, most densely its system area and
  // the first clusters, where the files lie.
  for (size_t i = 1; i + 2 < size; i += 3) {
    const size_t at = (size_t(data[i]) << 8 | data[i + 1]) * (data[i] & 0x80 ? 11 : 1);
    if (at < bytes.size()) bytes[at] = data[i + 2];
  }
  host.put("DISK.IMG", std::move(bytes));
  files::ImageFiles image(hostOps, "DISK.IMG");
  image.clock = fixedClock;
  if (!image.load().ok()) return 0;
  run(image.ops(), "", &image);
  return 0;
}
