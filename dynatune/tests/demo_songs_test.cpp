// The suite's demo songs, made by the other programs' generators, walked
// by Dynatune: each loads, and a save to a narrower range changes only
// note-on velocities and gives exactly that range back.
#include "demo_songs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "walk.h"

using namespace dynatune;

namespace {

void checkSong(const demo::DemoFile& f) {
  SCOPED_TRACE(f.name);
  std::vector<uint8_t> song = f.bytes;
  char message[kMessageSize];
  char text[kSongTextSize];
  VelocityHistogram loaded;
  ASSERT_TRUE(walkSongLoad(song, message, loaded, text)) << message;
  if (loaded.total == 0) return;
  const uint32_t lo = loaded.lowest, hi = lo + (loaded.highest - lo) / 2;
  std::vector<uint8_t> copy = song;
  ASSERT_TRUE(walkSongRemap(copy, message, {loaded.lowest, loaded.highest}, {lo, hi})) << message;
  ASSERT_EQ(copy.size(), song.size());
  for (size_t i = 0; i < song.size(); ++i)
    if (copy[i] != song[i]) {
      EXPECT_GE(copy[i], lo) << "offset " << i;
      EXPECT_LE(copy[i], hi) << "offset " << i;
    }
  VelocityHistogram saved;
  ASSERT_TRUE(walkSongLoad(copy, message, saved)) << message;
  EXPECT_EQ(saved.total, loaded.total);
  EXPECT_EQ(saved.lowest, lo);
  EXPECT_EQ(saved.highest, loaded.lowest == loaded.highest ? lo : hi);
}

}  // namespace

TEST(DemoSongs, EseqSongsLoadAndSave) {
  auto files = demo::eseqSongs();
  ASSERT_FALSE(files.empty());
  for (const auto& f : files) checkSong(f);
}

TEST(DemoSongs, MidiFilesLoadAndSave) {
  auto files = demo::midiFiles();
  ASSERT_FALSE(files.empty());
  for (const auto& f : files) checkSong(f);
}
