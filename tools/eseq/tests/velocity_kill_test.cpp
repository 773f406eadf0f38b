// `eseq velocity --min --max` on a song of 3 MB, and `eseq song` inside a
// disk image, killed at random moments: after every kill the file is the
// old one or the new one, whole. 3 MB is large enough that the rewrite
// takes a good share of the run and many kills land in it, and small
// enough that 200 rounds stay short under ASan.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "demo_songs.h"
#include "fat12.h"
#include "kill_rounds.h"

namespace {

namespace fs = std::filesystem;

constexpr int kKills = 200;

struct Folder {
  fs::path path;
  explicit Folder(const std::string& name)
      : path(fs::temp_directory_path() / (name + std::to_string(getpid()))) {
    fs::create_directories(path);
  }
  ~Folder() { fs::remove_all(path); }
};

TEST(VelocityKill, ASaveKilledAnywhereLeavesTheOldOrTheNewSong) {
  Folder folder("eseq_velocity_kill_");
  const fs::path song = folder.path / "BIG.FIL";
  cli::testing::killAnywhere({"velocity", song.string(), "--min", "20", "--max", "90"}, song,
                             demo::largeEseqSong(3 * 1024 * 1024), kKills);
}

// Two sound images holding the same files, whatever their times.
bool sameFiles(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  files::fat12::Volume va, vb;
  if (!va.open(a) || !vb.open(b) || !va.damage().empty() || !vb.damage().empty() ||
      va.entries().size() != vb.entries().size())
    return false;
  for (size_t i = 0; i < va.entries().size(); ++i) {
    std::vector<uint8_t> fa, fb;
    std::string why;
    if (va.entries()[i].name != vb.entries()[i].name || !va.read(va.entries()[i], fa, why) ||
        !vb.read(vb.entries()[i], fb, why) || fa != fb)
      return false;
  }
  return true;
}

// A song saved with its index slot inside an image: killed anywhere, the
// image holds both old files or both new ones.
TEST(ImageKill, ASongSaveInAnImageKilledAnywhereLeavesTheOldImageOrTheNew) {
  Folder folder("eseq_image_kill_");
  const fs::path image = folder.path / "D.IMG";
  const std::string song = folder.path.string() + "/WALTZ.FIL";
  files::testing::writeAll(song, demo::eseqSongs()[0].bytes);
  for (const std::string& args :
       {"image new " + image.string(), "image put " + image.string() + " " + song,
        "index " + image.string() + " create"}) {
    ASSERT_EQ(std::system((std::string(ESEQ_TOOL) + " " + args + " >/dev/null").c_str()), 0)
        << args;
  }
  cli::testing::killAnywhere({"song", image.string() + "::WALTZ.FIL", "--title1", "Killed"}, image,
                             files::testing::readAll(image), kKills, sameFiles);
}

}  // namespace
