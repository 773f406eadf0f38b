// eseq render in-process over files in memory: the WAV file's form and
// length, where its sound starts, and the refusals.
#include "render.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bytes.h"
#include "commands.h"
#include "demo_songs.h"
#include "eseq.h"
#include "memory_files.h"
#include "player.h"

using Bytes = std::vector<uint8_t>;

namespace {

// A program change at 0, then a wait of 384 ticks (512,820 us at
// tempoCode 0x58) before the one note, held as long again.
Bytes lateNoteSong() {
  // Only the tempo code is set in the header. The stream bytes follow it as given.
  auto h = eseq::newSongHeader();
  eseq::EseqHeader(h.data()).setTempoCode(0x58);
  Bytes f(h.begin(), h.end());
  // The list holds int literals, so each one is narrowed to uint8_t as it is appended.
  for (uint8_t b :
       {0xC0, 0x00, 0xF4, 0x00, 0x03, 0x90, 0x3C, 0x64, 0xF4, 0x00, 0x03, 0x80, 0x3C, 0x00, 0xF2})
    f.push_back(uint8_t(b));
  return f;
}

// Output written by the command lands in disk, where the test reads it back with disk.bytes.
int runRender(files::MemoryFiles& disk, std::vector<std::string_view> args) {
  return cli::runRender(args, disk.ops());
}

// All fields stay zero and samples stays empty when readWav rejects the file.
struct Wav {
  uint32_t rate = 0, channels = 0, bits = 0, dataBytes = 0;
  std::vector<int16_t> samples;
};

// The file is accepted only in the 44-byte layout: "RIFF" at 0, a RIFF size equal to the file size
// minus 8, "WAVEfmt " at 8, format code 1 at 20, and "data" at 36. The channels, rate, bit depth
// and data size are then read from offsets 22, 24, 34 and 40.
Wav readWav(const Bytes& f) {
  Wav w;
  if (f.size() < 44 || std::string(f.begin(), f.begin() + 4) != "RIFF" ||
      std::string(f.begin() + 8, f.begin() + 16) != "WAVEfmt " ||
      std::string(f.begin() + 36, f.begin() + 40) != "data" ||
      bytes::readU32LE(&f[4]) != f.size() - 8 || bytes::readU16LE(&f[20]) != 1)
    return w;
  w.channels = bytes::readU16LE(&f[22]);
  w.rate = bytes::readU32LE(&f[24]);
  w.bits = bytes::readU16LE(&f[34]);
  w.dataBytes = bytes::readU32LE(&f[40]);
  // Samples are read as little-endian 16-bit values from offset 44. An odd final byte is dropped,
  // so a 49-byte file gives two samples.
  for (size_t i = 44; i + 1 < f.size(); i += 2)
    w.samples.push_back(int16_t(bytes::readU16LE(&f[i])));
  return w;
}

}  // namespace

TEST(Render, WavHasTheSongsLengthAndItsSoundStartsWithTheFirstNote) {
  if (render::defaultSoundFont().empty()) GTEST_SKIP() << render::kNoSoundFont;
  const struct {
    const char* what;
    Bytes song;
  } cases[] = {
      {"a note after half a second", lateNoteSong()},
      {"the demo waltz", demo::eseqSongs()[0].bytes},
  };
  for (const auto& c : cases) {
    files::MemoryFiles disk;
    disk.put("d/S.FIL", c.song);
    testing::internal::CaptureStdout();
    // This is an ASSERT because every later check reads the output file.
    ASSERT_EQ(runRender(disk, {"d/S.FIL", "-o", "d/S.WAV"}), 0) << c.what;
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "d/S.WAV\n") << c.what;
    ASSERT_NE(disk.bytes("d/S.WAV"), nullptr) << c.what;
    const Wav w = readWav(*disk.bytes("d/S.WAV"));
    EXPECT_EQ(w.rate, 44100u) << c.what;
    EXPECT_EQ(w.channels, 2u) << c.what;
    EXPECT_EQ(w.bits, 16u) << c.what;
    // At 16 bits, each sample takes 2 bytes, so this ties the header's data size to the body's
    // real length.
    ASSERT_EQ(w.dataBytes, w.samples.size() * 2) << c.what;

    decodora::PlaySchedule s;
    // A null result from buildSchedule means the song was understood.
    ASSERT_EQ(decodora::buildSchedule(c.song, s), nullptr);
    // The song's length and the two seconds of its release, to the frame.
    EXPECT_EQ(w.samples.size() / 2, (s.lengthUs + 2000000) * 44100 / 1000000) << c.what;
    uint64_t firstNoteUs = 0;
    for (const auto& e : s.events)
      if (const auto m = s.message(e); (m[0] & 0xF0) == 0x90 && m[2] > 0) {
        firstNoteUs = e.timeUs;
        break;
      }
    size_t firstSound = 0;
    while (firstSound < w.samples.size() && std::abs(w.samples[firstSound]) < 64) ++firstSound;
    ASSERT_LT(firstSound, w.samples.size()) << c.what << ": silent";
    // For example, sample 45,228 is frame 22,614, and 22,614 * 1e6 / 44100 is about 512,789 us.
    // That falls within the 20,000 us allowed around the late note's 512,820 us.
    const double soundUs = double(firstSound / 2) * 1e6 / 44100;
    EXPECT_NEAR(soundUs, double(firstNoteUs), 20000.0) << c.what;
  }
}

TEST(Render, RefusalsTable) {
  const bool haveFont = !render::defaultSoundFont().empty();
  const struct {
    const char* what;
    std::vector<std::string_view> args;
    int code;
    bool needsFont;
  } cases[] = {
      {"no output named", {"d/S.FIL"}, 2, false},
      {"two songs", {"d/S.FIL", "d/T.FIL", "-o", "d/S.WAV"}, 2, false},
      {"an unknown option", {"d/S.FIL", "-o", "d/S.WAV", "--fast"}, 2, false},
      {"the output stands already", {"d/S.FIL", "-o", "d/OLD.WAV"}, 1, true},
      {"a sound font that is not there",
       {"d/S.FIL", "-o", "d/S.WAV", "--soundfont", "d/GM.SF2"},
       1,
       false},
      {"a sound font that is no sound font",
       {"d/S.FIL", "-o", "d/S.WAV", "--soundfont", "d/S.FIL"},
       1,
       false},
      {"a song that is not one", {"d/OLD.WAV", "-o", "d/S.WAV"}, 1, true},
      {"a song that is missing", {"d/NONE.FIL", "-o", "d/S.WAV"}, 1, true},
  };
  for (const auto& c : cases) {
    // Cases marked needsFont are expected to fail only once a default sound font is found, so they
    // are skipped without one.
    if (c.needsFont && !haveFont) continue;
    files::MemoryFiles disk;
    disk.put("d/S.FIL", lateNoteSong());
    // These three bytes serve both as an output that already exists and as a file that is no song.
    disk.put("d/OLD.WAV", {'o', 'l', 'd'});
    testing::internal::CaptureStderr();
    EXPECT_EQ(runRender(disk, c.args), c.code) << c.what;
    const std::string err = testing::internal::GetCapturedStderr();
    // Every refusal must explain itself on stderr, create no d/S.WAV, and leave d/OLD.WAV byte for
    // byte as it was.
    EXPECT_FALSE(err.empty()) << c.what;
    EXPECT_EQ(disk.bytes("d/S.WAV"), nullptr) << c.what;
    EXPECT_EQ(*disk.bytes("d/OLD.WAV"), (Bytes{'o', 'l', 'd'})) << c.what << ": " << err;
  }
}

TEST(Render, ForceReplacesTheOutput) {
  if (render::defaultSoundFont().empty()) GTEST_SKIP() << render::kNoSoundFont;
  files::MemoryFiles disk;
  disk.put("d/S.FIL", lateNoteSong());
  disk.put("d/OLD.WAV", {'o', 'l', 'd'});
  testing::internal::CaptureStdout();
  EXPECT_EQ(runRender(disk, {"d/S.FIL", "-o", "d/OLD.WAV", "-f"}), 0);
  // The output is not checked, but collecting it ends the capture.
  testing::internal::GetCapturedStdout();
  // More than the 44-byte header means sound data replaced the three old bytes.
  EXPECT_GT(disk.bytes("d/OLD.WAV")->size(), 44u);
}

TEST(Render, FitsWavAtItsLimit) {
  // 4 GB of data less the header's 36 bytes: 1,073,741,814 frames, which
  // a song of 24,345,886,961 us with its two seconds of release makes.
  EXPECT_TRUE(render::fitsWav(0));
  EXPECT_TRUE(render::fitsWav(24345886960));
  // (24,345,886,961 + 2,000,000) * 44100 / 1,000,000 floors to 1,073,741,814 frames. One more
  // microsecond floors to 1,073,741,815 frames, which is one frame too many.
  EXPECT_TRUE(render::fitsWav(24345886961));
  EXPECT_FALSE(render::fitsWav(24345886962));
  EXPECT_FALSE(render::fitsWav(UINT64_MAX));
}

TEST(Render, SoundFontIsTheFirstRegularFileOfTheList) {
  // The names below are appended straight to TempDir(), so its result must end in a separator.
  const std::string dir = testing::TempDir();
  const std::string font = dir + "render-test-font.sf2";
  // The file is created empty, so the choice rests on the entry being a regular file, not on what
  // it holds.
  std::FILE* f = std::fopen(font.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  const std::string missing = dir + "render-test-missing.sf2";
  const struct {
    std::vector<const char*> candidates;
    std::string chosen;
  } cases[] = {
      {{}, ""},
      {{missing.c_str()}, ""},
      {{dir.c_str()}, ""},  // a folder is no sound font
      {{missing.c_str(), dir.c_str(), font.c_str()}, font},
      {{font.c_str(), missing.c_str()}, font},
  };
  // The candidates are tried in order. A missing path or a folder is passed over, and if nothing
  // qualifies the result is an empty string.
  for (const auto& c : cases) EXPECT_EQ(render::firstSoundFont(c.candidates), c.chosen);
  std::remove(font.c_str());
}
