// The image reader and jobs inside an image. The input is an image of its
// own (first byte even), or patches to a 32 KB image holding three files
// (first byte odd), so that the fuzzer reaches the FATs and the root
// folder without having to find a boot sector first. Then a few jobs run
// inside it. Whatever the bytes: nothing is read past the image, a damaged
// image is never changed, and a sound one stays sound, holding exactly the
// files the jobs that succeeded say.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "fat12.h"
#include "files.h"
#include "fuzz_input.h"
#include "image_files.h"
#include "memory_files.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Disk = std::map<std::string, Bytes>;

using fuzzing::Input;

const char* const kNames[] = {"A.FIL", "B.FIL", "PIANODIR.FIL", "C.MID", "NEW.FIL"};

std::string pickName(Input& in) { return kNames[in.next() % 5]; }

Bytes content(Input& in) {
  // Up to six clusters, and now and then more than the disk holds.
  size_t n = size_t(in.next()) * 12;
  if (in.next() == 0xFF) n = 40000;
  Bytes b(n);
  const uint8_t seed = in.next();
  for (size_t i = 0; i < n; ++i) b[i] = uint8_t(seed + i * 3);
  return b;
}

const Bytes& baseImage() {
  static const Bytes image = [] {
    files::fat12::Volume v;
    // 64 sectors: 59 clusters of 512 bytes, a root of 16 entries.
    constexpr files::fat12::Format kSmall{512, 1, 16, 64, 1, 0xF8, 8};
    v.open(files::fat12::newImage(kSmall, "FUZZ", 1, 0x5A21, 0x4800));
    uint64_t needed = 0, free = 0;
    const Bytes a(1500, 0xA1), b(40, 0xB2), index(6144, 0x1D);  // 3, 1 and 12 clusters
    v.write("A.FIL", a, 0, 0x5A21, 0x4800, needed, free);
    v.write("B.FIL", b, 0, 0x5A21, 0x4800, needed, free);
    v.write("PIANODIR.FIL", index, 0, 0x5A21, 0x4800, needed, free);
    return v.image();
  }();
  return image;
}

// The regular files of the image as the volume reads them.
Disk filesOf(const files::fat12::Volume& v) {
  Disk disk;
  for (const files::fat12::Entry& e : v.entries()) {
    if (e.folder()) continue;
    std::string why;
    Bytes b;
    if (!v.read(e, b, why)) __builtin_trap();  // a sound volume reads whole
    disk[e.name] = std::move(b);
  }
  return disk;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  Input in{data + 1, size - 1};
  Bytes image;
  if (data[0] & 1) {
    image = baseImage();
    // Patches over the boot sector, the FATs and the root: (offset, byte).
    for (int n = in.next() % 8; n > 0; --n) {
      const size_t at = (size_t(in.next()) << 8 | in.next()) % 2048;
      image[at] = in.next();
    }
  } else {
    const size_t n = in.next() | size_t(in.next()) << 8;
    const size_t take = n < in.size ? n : in.size;
    image.assign(in.data, in.data + take);
    in.data += take;
    in.size -= take;
  }

  files::MemoryFiles host;
  host.put("D.IMG", image);
  files::ImageFiles disk(host.ops(), "D.IMG");
  disk.clock = [] { return int64_t(1700000000); };
  if (!disk.load().ok()) {
    if (*host.bytes("D.IMG") != image) __builtin_trap();
    return 0;
  }
  // Two entries of one name (which no sound tool writes) leave the second
  // out of reach: the model then holds only for damaged-image rules.
  std::map<std::string, int> seen;
  for (const files::fat12::Entry& e : disk.volume().entries()) ++seen[e.name];
  bool unique = true;
  for (const auto& [name, count] : seen) unique &= count == 1;
  const bool sound = disk.volume().damage().empty() && unique;
  Disk model;
  if (sound) model = filesOf(disk.volume());
  for (const files::fat12::Entry& e : disk.volume().entries()) {
    std::string why;
    Bytes b;
    disk.volume().read(e, b, why);
  }

  const files::FileOps& ops = disk.ops();
  for (int jobs = 1 + in.next() % 4; jobs > 0; --jobs) {
    const std::string a = pickName(in), b = pickName(in);
    const Bytes bytes = content(in);
    files::Block block;
    Disk after = model;
    files::Status st;
    switch (in.next() % 7) {
      case 0:
        st = files::replaceFile(ops, a, bytes);
        after[a] = bytes;
        break;
      case 1:
        st = files::createFile(ops, a, bytes, in.next() & 1);
        after[a] = bytes;
        break;
      case 2: {
        const Bytes second = content(in);
        const files::Change changes[] = {{files::ChangeKind::Replace, a, bytes},
                                         {files::ChangeKind::Create, b, second}};
        st = files::replaceTogether(ops, changes);
        after[a] = bytes;
        after[b] = second;
        break;
      }
      case 3:
        st = files::renameFile(ops, a, b);
        if (after.count(a)) {
          const Bytes moved = after[a];
          after.erase(a);
          after[b] = moved;
        }
        break;
      case 4:
        st = files::removeFile(ops, a);
        after.erase(a);
        break;
      case 5:
        st = files::setFileTime(ops, a, 130000000000000000u + in.next() * 10000000000u);
        break;
      default:
        st = files::readWholeFile(ops, a, block);
        if (st.ok() && sound && Bytes(block.bytes().begin(), block.bytes().end()) != model[a])
          __builtin_trap();
        break;
    }
    if (st.ok()) model = after;
    if (disk.openCount() != 0) __builtin_trap();
  }

  if (!disk.save().ok()) __builtin_trap();
  if (!disk.volume().damage().empty() && *host.bytes("D.IMG") != image) __builtin_trap();
  if (!sound) return 0;
  files::fat12::Volume again;
  if (!again.open(*host.bytes("D.IMG")) || !again.damage().empty()) __builtin_trap();
  if (filesOf(again) != model) __builtin_trap();
  return 0;
}
