/*
 * Builds hostile test inputs byte by byte instead of producing them with the code under test. MIDI
 * files are assembled from a header and track chunks with big-endian helpers, and each case bends
 * one length, count or byte. truncations and hostileIndexes derive many inputs from one good file
 * by cutting it or inverting bytes. smallImage lays out a 16 KB FAT12 volume with little-endian
 * fields at fixed offsets. damagedImages then spoils one boot field, FAT entry or root-entry field
 * per copy; its offsets assume root entry 0 starts at cluster 2 and entry 1 follows it.
 */
#include "hostile_files.h"

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <iterator>

namespace cli::testing {

namespace {

using Bytes = std::vector<uint8_t>;

void append(Bytes& b, std::initializer_list<uint8_t> more) { b.insert(b.end(), more); }
// Most significant byte first, as MIDI chunk lengths are stored: 6 becomes 00 00 00 06.
void appendU32(Bytes& b, uint32_t v) {
  append(b, {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)});
}

// The length field is written as given even when it disagrees with the six bytes that always
// follow, which is how the header length 0, 5, 7 and 0xFFFFFFFF cases are made.
Bytes header(uint32_t length, uint16_t format, uint16_t tracks, uint16_t division) {
  Bytes b{'M', 'T', 'h', 'd'};
  appendU32(b, length);
  append(b, {uint8_t(format >> 8), uint8_t(format), uint8_t(tracks >> 8), uint8_t(tracks),
             uint8_t(division >> 8), uint8_t(division)});
  return b;
}

// A track chunk around `events`, its length as given or the true one.
Bytes track(const Bytes& events, int64_t length = -1) {
  Bytes b{'M', 'T', 'r', 'k'};
  // A negative length means the true size of `events`; any other value, even 0xFFFFFFFF or
  // 0x10000, is written unchecked so the chunk can claim more bytes than it holds.
  appendU32(b, length < 0 ? uint32_t(events.size()) : uint32_t(length));
  b.insert(b.end(), events.begin(), events.end());
  return b;
}

// Delta 0, note on key 0x3C at velocity 0x40, then delta 0x60 (96 ticks, one quarter at the
// division 96 used throughout) and the note off; kEnd is the End of Track meta event with its zero
// length.
const Bytes kNotes = {0x00, 0x90, 0x3C, 0x40, 0x60, 0x80, 0x3C, 0x00};
const Bytes kEnd = {0x00, 0xFF, 0x2F, 0x00};

Bytes events(std::initializer_list<Bytes> parts) {
  Bytes b;
  for (const Bytes& p : parts) b.insert(b.end(), p.begin(), p.end());
  return b;
}

Bytes file(const Bytes& head, std::initializer_list<Bytes> tracks) {
  Bytes b = head;
  for (const Bytes& t : tracks) b.insert(b.end(), t.begin(), t.end());
  return b;
}

}  // namespace

std::vector<HostileFile> hostileMidiFiles() {
  const Bytes good = events({kNotes, kEnd});
  // Format 1 with two tracks, the first holding only a three-byte tempo event; every truncation of
  // it is appended at the end of the list.
  const Bytes twoTracks =
      file(header(6, 1, 2, 96),
           {track(events({{0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20}, kEnd})), track(good)});
  std::vector<HostileFile> out = {
      {"header length 0", file(header(0, 0, 1, 96), {track(good)})},
      {"header length 5", file(header(5, 0, 1, 96), {track(good)})},
      {"header length 7", file(header(7, 0, 1, 96), {track(good)})},
      {"header length 0xFFFFFFFF", file(header(0xFFFFFFFF, 0, 1, 96), {track(good)})},
      {"0 tracks", file(header(6, 1, 0, 96), {})},
      {"257 tracks, one there", file(header(6, 1, 257, 96), {track(good)})},
      {"65535 tracks, one there", file(header(6, 1, 65535, 96), {track(good)})},
      {"division 0", file(header(6, 0, 1, 0), {track(good)})},
      {"track length past the end", file(header(6, 0, 1, 96), {track(good, 1000)})},
      {"track length 0xFFFFFFFF", file(header(6, 0, 1, 96), {track(good, 0xFFFFFFFF)})},
      {"unknown chunk length past the end",
       file(header(6, 0, 1, 96), {{'X', 'Y', 'Z', 'W', 0x7F, 0xFF, 0xFF, 0xFF}})},
      {"5-byte delta time",
       file(header(6, 0, 1, 96),
            {track(events({{0x81, 0x80, 0x80, 0x80, 0x00, 0x90, 0x3C, 0x40}, kEnd}))})},
      {"5-byte meta length",
       file(header(6, 0, 1, 96),
            {track(events({{0x00, 0xFF, 0x01, 0x80, 0x80, 0x80, 0x80, 0x01, 'a'}, kEnd}))})},
      {"5-byte system exclusive length",
       file(header(6, 0, 1, 96),
            {track(events({{0x00, 0xF0, 0x80, 0x80, 0x80, 0x80, 0x01, 0xF7}, kEnd}))})},
      {"delta time of continuation bytes only",
       file(header(6, 0, 1, 96), {track(Bytes(64, 0xFF))})},
      {"system exclusive length past the chunk",
       file(header(6, 0, 1, 96),
            {track(events({{0x00, 0xF0, 0x8F, 0xFF, 0xFF, 0x7F, 0x01}, kEnd}))})},
      {"system exclusive length 0",
       file(header(6, 0, 1, 96), {track(events({{0x00, 0xF0, 0x00}, kNotes, kEnd}))})},
      {"escape length past the chunk",
       file(header(6, 0, 1, 96), {track(events({{0x00, 0xF7, 0x7F, 0x01}, kEnd}))})},
      {"meta length past the chunk",
       file(header(6, 0, 1, 96), {track(events({{0x00, 0xFF, 0x01, 0x7F, 'a'}, kEnd}))})},
      {"meta length 0xFFFFFFF",
       file(header(6, 0, 1, 96),
            {track(events({{0x00, 0xFF, 0x01, 0xFF, 0xFF, 0xFF, 0x7F}, kEnd}))})},
      {"running status at a track's start",
       file(header(6, 0, 1, 96), {track(events({{0x00, 0x3C, 0x40}, kEnd}))})},
      {"running status after a meta event",
       file(header(6, 0, 1, 96),
            {track(events({{0x00, 0x90, 0x3C, 0x40, 0x00, 0xFF, 0x01, 0x01, 'a', 0x00, 0x3C, 0x00},
                           kEnd}))})},
      {"running status after system exclusive",
       file(header(6, 0, 1, 96),
            {track(events(
                {{0x00, 0x90, 0x3C, 0x40, 0x00, 0xF0, 0x01, 0xF7, 0x00, 0x3C, 0x00}, kEnd}))})},
      {"tempo of length 0",
       file(header(6, 0, 1, 96), {track(events({{0x00, 0xFF, 0x51, 0x00}, kNotes, kEnd}))})},
      {"tempo of length 2",
       file(header(6, 0, 1, 96),
            {track(events({{0x00, 0xFF, 0x51, 0x02, 0x07, 0xA1}, kNotes, kEnd}))})},
      {"tempo of length 255", file(header(6, 0, 1, 96), {track([] {
                                     // The meta length 255 needs two variable-length bytes: 0x81
                                     // 0x7F is 1 × 128 + 127.
                                     Bytes b{0x00, 0xFF, 0x51, 0x81, 0x7F};
                                     b.insert(b.end(), 255, 0x07);
                                     return events({b, kNotes, kEnd});
                                   }())})},
      {"delta times summing past 2^32",
       file(header(6, 0, 1, 96), {track([] {
              // 17 times the largest 4-byte number, 0x0FFFFFFF, is past 2^32.
              Bytes b;
              // Each event adds the delta 0x0FFFFFFF (FF FF FF 7F) and alternates velocity 0x40
              // and 0, a note on then its note off; 16 such deltas sum to 4294967280, 16 below
              // 2^32, so the running time wraps within these 20 events.
              for (int i = 0; i < 20; ++i)
                append(b, {0xFF, 0xFF, 0xFF, 0x7F, 0x90, 0x3C, uint8_t(i % 2 ? 0x00 : 0x40)});
              return events({b, kEnd});
            }())})},
      {"missing End of Track", file(header(6, 0, 1, 96), {track(kNotes)})},
      {"End of Track without its length",
       file(header(6, 0, 1, 96), {track(events({kNotes, {0x00, 0xFF, 0x2F}}))})},
      {"second track past the end, first whole",
       file(header(6, 1, 2, 96), {track(good), track(good, 0x10000)})},
  };
  // The truncations follow the named cases, so they share one list and one test loop.
  for (HostileFile& cut : truncations("two-track file", twoTracks)) out.push_back(std::move(cut));
  return out;
}

// Lengths 0 up to size - 1 only, never the whole file; an empty input yields no cases.
std::vector<HostileFile> truncations(const std::string& what, const std::vector<uint8_t>& bytes) {
  std::vector<HostileFile> out;
  for (size_t n = 0; n < bytes.size(); ++n)
    out.push_back({what + " cut to " + std::to_string(n) + " bytes",
                   Bytes(bytes.begin(), bytes.begin() + std::ptrdiff_t(n))});
  return out;
}

std::vector<HostileFile> hostileIndexes(const std::vector<uint8_t>& index) {
  std::vector<HostileFile> out = truncations("index", index);
  // Every byte of the 16-byte header the index starts with.
  for (size_t at = 0; at < 16 && at < index.size(); ++at) {
    HostileFile f{"index with byte " + std::to_string(at) + " flipped", index};
    // XOR with 0xFF inverts every bit of that byte, so the value always differs from the original.
    f.bytes[at] ^= 0xFF;
    out.push_back(std::move(f));
  }
  return out;
}

namespace {

// Sector 0 is the boot sector, 1 and 2 the two FATs, 3 the root folder (16 entries × 32 bytes),
// and 4 to 31 the 28 one-sector clusters.
constexpr size_t kSector = 512;
constexpr size_t kFat0 = 512, kFat1 = 1024, kRoot = 1536, kData = 2048;
constexpr uint32_t kClusters = 28;

// Little-endian, as all FAT fields are.
void put16(Bytes& b, size_t at, uint16_t v) {
  b[at] = uint8_t(v);
  b[at + 1] = uint8_t(v >> 8);
}

// A FAT12 entry: two in three bytes. copy -1 sets both FATs.
void setFat(Bytes& b, uint32_t cluster, uint16_t value, int copy = -1) {
  for (size_t fat : {kFat0, kFat1}) {
    // With copy 0 or 1 only that FAT is written, leaving the other to disagree.
    if (copy >= 0 && fat != (copy == 0 ? kFat0 : kFat1)) continue;
    const size_t at = fat + cluster + cluster / 2;
    uint16_t pair = uint16_t(b[at] | b[at + 1] << 8);
    pair = cluster & 1 ? uint16_t((pair & 0x000F) | (value << 4))
                       : uint16_t((pair & 0xF000) | (value & 0xFFF));
    put16(b, at, pair);
  }
}

}  // namespace

Bytes smallImage(const std::vector<ImageFile>& files) {
  Bytes b(32 * kSector, 0);
  const uint8_t boot[] = {0xEB, 0x3C, 0x90, 'H', 'O',  'S',  'T',
                          'I',  'L',  'E',  ' ', 0x00, 0x02,  // 512 bytes per sector
                          0x01,                               // 1 sector per cluster
                          0x01, 0x00,                         // 1 reserved sector
                          0x02,                               // 2 FATs
                          0x10, 0x00,                         // 16 root entries
                          0x20, 0x00,                         // 32 sectors
                          0xF8,                               // media
                          0x01, 0x00,                         // 1 sector per FAT
                          0x01, 0x00, 0x01, 0x00};            // geometry
  std::copy(std::begin(boot), std::end(boot), b.begin());
  // The boot sector signature at bytes 510 and 511.
  b[510] = 0x55;
  b[511] = 0xAA;
  // Entries 0 and 1 are reserved; entry 0 carries the media byte 0xF8 set in the boot sector.
  setFat(b, 0, 0xFF8);
  setFat(b, 1, 0xFFF);
  // Cluster 2 is the first data cluster; each file takes the next run, so files lie end to end.
  uint32_t next = 2;
  for (size_t i = 0; i < files.size(); ++i) {
    const ImageFile& f = files[i];
    uint8_t* e = b.data() + kRoot + 32 * i;
    // The 8.3 name, padded with spaces: the part before the dot at 0 and the extension at 8.
    std::fill(e, e + 11, uint8_t(' '));
    const size_t dot = f.name.find('.');
    std::copy(f.name.begin(), f.name.begin() + std::ptrdiff_t(std::min(dot, f.name.size())), e);
    if (dot != std::string::npos)
      std::copy(f.name.begin() + std::ptrdiff_t(dot + 1), f.name.end(), e + 8);
    // Attribute 0x20 marks an archive file, neither folder nor volume label.
    e[11] = 0x20;
    // Whole sectors rounded up: 600 bytes take 2 clusters, and an empty file takes none and gets
    // start cluster 0.
    const uint32_t count = uint32_t((f.bytes.size() + kSector - 1) / kSector);
    put16(b, kRoot + 32 * i + 26, uint16_t(count ? next : 0));
    // The 32-bit size is split across offsets 28 (low half) and 30 (high half).
    put16(b, kRoot + 32 * i + 28, uint16_t(f.bytes.size()));
    put16(b, kRoot + 32 * i + 30, uint16_t(f.bytes.size() >> 16));
    for (uint32_t c = 0; c < count; ++c) {
      // Each cluster points to the next; the last gets 0xFFF, end of chain.
      setFat(b, next + c, c + 1 < count ? uint16_t(next + c + 1) : 0xFFF);
      // The last cluster copies only the remainder, 88 bytes for a 600-byte file; the rest of it
      // stays zero.
      const size_t from = c * kSector, n = std::min(kSector, f.bytes.size() - from);
      // Cluster c lies at kData + (c - 2) × 512, since numbering starts at 2.
      std::copy_n(f.bytes.begin() + std::ptrdiff_t(from), n,
                  b.begin() + std::ptrdiff_t(kData + (next + c - 2) * kSector));
    }
    next += count;
  }
  return b;
}

std::vector<HostileFile> damagedImages(const Bytes& image) {
  // 2048 + 28 × 512 = 16384 = 32 × 512: the clusters end exactly at the image's end.
  static_assert(kData + kClusters * kSector == 32 * kSector);
  // Each damage is one write. The 65536-sector case clears the 16-bit total and puts 00 00 01 00
  // in the 32-bit total at offset 32. The last case leaves a one-sector FAT of 128 bytes, 85
  // entries, for 121 clusters: 128 sectors less 1 reserved, 2 FAT and 4 root sectors.
  const struct {
    const char* what;
    void (*damage)(Bytes&);
  } cases[] = {
      {"A.FIL's chain looping", [](Bytes& b) { setFat(b, 3, 2); }},
      {"A.FIL's chain leaving the volume", [](Bytes& b) { setFat(b, 3, 30); }},
      {"A.FIL starting past the volume", [](Bytes& b) { put16(b, kRoot + 26, 0xFF0); }},
      {"A.FIL's chain into a free cluster", [](Bytes& b) { setFat(b, 2, 0); }},
      {"A.FIL's chain into a bad cluster", [](Bytes& b) { setFat(b, 2, 0xFF7); }},
      {"A.FIL's chain shorter than its size", [](Bytes& b) { setFat(b, 2, 0xFFF); }},
      {"A.FIL's chain longer than its size", [](Bytes& b) { put16(b, kRoot + 28, 100); }},
      {"A.FIL's size without clusters", [](Bytes& b) { put16(b, kRoot + 26, 0); }},
      {"B.FIL sharing A.FIL's cluster", [](Bytes& b) { put16(b, kRoot + 32 + 26, 3); }},
      {"FAT copies disagreeing", [](Bytes& b) { setFat(b, 20, 0xFFF, 1); }},
      {"0 bytes per sector", [](Bytes& b) { put16(b, 11, 0); }},
      {"100 bytes per sector", [](Bytes& b) { put16(b, 11, 100); }},
      {"3 sectors per cluster", [](Bytes& b) { b[13] = 3; }},
      {"0 reserved sectors", [](Bytes& b) { put16(b, 14, 0); }},
      {"0 FATs", [](Bytes& b) { b[16] = 0; }},
      {"0 root entries", [](Bytes& b) { put16(b, 17, 0); }},
      {"0 sectors", [](Bytes& b) { put16(b, 19, 0); }},
      {"0 sectors per FAT", [](Bytes& b) { put16(b, 22, 0); }},
      {"media byte 0", [](Bytes& b) { b[21] = 0; }},
      {"more sectors than the image", [](Bytes& b) { put16(b, 19, 33); }},
      {"too many clusters for FAT12",
       [](Bytes& b) { put16(b, 19, 0), b[32] = 0, b[33] = 0, b[34] = 1; }},
      {"a FAT too small for its clusters", [](Bytes& b) { put16(b, 11, 128), put16(b, 19, 128); }},
  };
  std::vector<HostileFile> out;
  for (const auto& c : cases) {
    // Every case damages its own copy of `image`, so no damage carries into the next case.
    HostileFile f{std::string("image with ") + c.what, image};
    c.damage(f.bytes);
    out.push_back(std::move(f));
  }
  return out;
}

}  // namespace cli::testing
