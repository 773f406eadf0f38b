// eseq-gen DIR: writes the repository's demo songs (E-SEQ and MIDI) into DIR.
#include <cstdio>
#include <string>

#include "demo_songs.h"

namespace {

// True only when every byte was written and fclose succeeded, since buffered output can still fail
// at close.
bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  // Exit code 2 marks a usage error and 1 a write failure.
  if (argc != 2) {
    std::fprintf(stderr, "usage: eseq-gen DIR\n");
    return 2;
  }
  std::string dir = argv[1];
  // E-SEQ songs are written first, then the MIDI files; each written path is printed to stdout,
  // and the first failed write stops the run.
  for (const auto& list : {demo::eseqSongs(), demo::midiFiles()})
    for (const auto& f : list) {
      std::string path = dir + "/" + f.name;
      if (!writeFile(path, f.bytes)) {
        std::fprintf(stderr, "eseq-gen: cannot write %s\n", path.c_str());
        return 1;
      }
      std::printf("%s\n", path.c_str());
    }
  return 0;
}
