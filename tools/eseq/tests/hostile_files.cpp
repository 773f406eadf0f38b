#include "hostile_files.h"

#include <cstddef>
#include <initializer_list>

namespace cli::testing {

namespace {

using Bytes = std::vector<uint8_t>;

void append(Bytes& b, std::initializer_list<uint8_t> more) { b.insert(b.end(), more); }
void appendU32(Bytes& b, uint32_t v) {
  append(b, {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)});
}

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
  appendU32(b, length < 0 ? uint32_t(events.size()) : uint32_t(length));
  b.insert(b.end(), events.begin(), events.end());
  return b;
}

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
                                     Bytes b{0x00, 0xFF, 0x51, 0x81, 0x7F};
                                     b.insert(b.end(), 255, 0x07);
                                     return events({b, kNotes, kEnd});
                                   }())})},
      {"delta times summing past 2^32",
       file(header(6, 0, 1, 96), {track([] {
              // 17 times the largest 4-byte number, 0x0FFFFFFF, is past 2^32.
              Bytes b;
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
  for (HostileFile& cut : truncations("two-track file", twoTracks)) out.push_back(std::move(cut));
  return out;
}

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
    f.bytes[at] ^= 0xFF;
    out.push_back(std::move(f));
  }
  return out;
}

}  // namespace cli::testing
