// The player's schedule of a song or MIDI file as text, for the check
// against mido: "end LENGTH_US", then "TIME_US HEX" for each message.
// With --large N FILE it writes a generated song of at least N bytes.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "demo_songs.h"
#include "player.h"

namespace {

bool readFile(const char* path, std::vector<uint8_t>& out) {
  std::FILE* f = std::fopen(path, "rb");
  if (!f) return false;
  uint8_t buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.insert(out.end(), buf, buf + n);
  return std::fclose(f) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--large") {
    const auto song = demo::largeEseqSong(std::strtoul(argv[2], nullptr, 10));
    std::FILE* f = std::fopen(argv[3], "wb");
    const bool ok = f && std::fwrite(song.data(), 1, song.size(), f) == song.size();
    return f && std::fclose(f) == 0 && ok ? 0 : 1;
  }
  if (argc != 2) {
    std::fprintf(stderr, "usage: player_dump FILE | player_dump --large BYTES FILE\n");
    return 2;
  }
  std::vector<uint8_t> bytes;
  if (!readFile(argv[1], bytes)) {
    std::fprintf(stderr, "player_dump: cannot read %s\n", argv[1]);
    return 1;
  }
  decodora::PlaySchedule s;
  if (const char* m = decodora::buildSchedule(bytes, s)) {
    std::fprintf(stderr, "player_dump: %s: %s\n", argv[1], m);
    return 1;
  }
  std::printf("end %llu\n", static_cast<unsigned long long>(s.lengthUs));
  for (const auto& e : s.events) {
    std::printf("%llu ", static_cast<unsigned long long>(e.timeUs));
    for (uint8_t b : s.message(e)) std::printf("%02X", b);
    std::printf("\n");
  }
  return 0;
}
