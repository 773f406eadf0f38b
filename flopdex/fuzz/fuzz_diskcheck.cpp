// The disk doctor over hostile disks: a sound image of two songs and their
// index with the input's bytes written over it (each 3 bytes: an offset of
// 2 bytes into the image, and the byte put there), or, when the
// first byte is odd, a folder whose PIANODIR.FIL and one song are the
// input's bytes. The check runs, its repairs are written, and a second
// check may then find only what the repair leaves.
#include <cstdint>
#include <cstdio>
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
  // A repair is refused only for a read-only file or a disk without room.
  if (files::Status st = flopdex::writeRepairs(ops, folder, first); !st.ok()) {
    if (st.error == files::kReadOnly || (image && st.error == files::kImageFull)) return;
    std::fprintf(stderr, "repair refused: %s: %s\n", st.path.c_str(),
                 image ? image->errorText(st.error).c_str() : "");
    std::abort();
  }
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

  // A small FAT12 volume (80 KB: 156 clusters of 512 bytes, 16 root
  // entries), so that a run copies little; its size is always a finding.
  static const Bytes base = [] {
    constexpr files::fat12::Format kSmall{512, 1, 16, 160, 1, 0xF0, 18};
    files::fat12::Volume volume;
    volume.open(files::fat12::newImage(kSmall, "", 1, 0, 0));
    flopdex::DiskIndex index;
    flopdex::newIndex(index);
    uint64_t needed = 0, free = 0;
    for (const char* name : {"ONE.FIL", "TWO.FIL"}) {
      const Bytes s = song(uint32_t(std::strlen(name) * 10));
      flopdex::HeaderBuffer header;
      std::memcpy(header.data(), s.data(), header.size());
      flopdex::addEntry(index, header, name, flopdex::plainText());
      volume.write(name, s, files::fat12::kAttrArchive, 0, 0, needed, free);
    }
    volume.write(flopdex::kIndexFileName, index.bytes, files::fat12::kAttrArchive, 0, 0, needed,
                 free);
    return volume.image();
  }();
  Bytes bytes = base;
  for (size_t i = 1; i + 2 < size; i += 3)
    bytes[(size_t(data[i]) << 8 | data[i + 1]) % bytes.size()] = data[i + 2];
  host.put("DISK.IMG", std::move(bytes));
  files::ImageFiles image(hostOps, "DISK.IMG");
  image.clock = fixedClock;
  if (!image.load().ok()) return 0;
  run(image.ops(), "", &image);
  return 0;
}
