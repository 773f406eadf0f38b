// Disk images checked by tools the project did not write: every image eseq
// makes or changes passes fsck.fat -n, and mtools reads back exactly the
// bytes eseq wrote; images that mkfs.fat and mformat made and mcopy filled
// (long names, a label, a subfolder, a deleted file) are read and changed
// by eseq, pass fsck.fat afterwards and keep every file eseq did not touch.
// Linux only: the tools (Debian's dosfstools and mtools) are required here,
// and a missing one fails the test.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "demo_songs.h"
#include "run_eseq.h"

namespace {

using Bytes = std::vector<uint8_t>;
using cli::testing::runEseq;

// A shell command's exit code and output (stdout and stderr).
int sh(const std::string& cmd, std::string& out) {
  const std::string full = "PATH=\"$PATH:/usr/sbin:/sbin\" MTOOLS_SKIP_CHECK=1 " + cmd + " 2>&1";
  FILE* p = popen(full.c_str(), "r");
  out.clear();
  if (!p) return -1;
  char buf[256];
  while (size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
  const int status = pclose(p);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

Bytes pattern(size_t n, uint8_t seed) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = uint8_t(i * 13 + seed + i / 251);
  return b;
}

class ImageTools : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string out;
    for (const char* tool : {"fsck.fat", "mkfs.fat", "mformat", "mcopy", "mdir", "mmd", "mdel"})
      ASSERT_EQ(sh(std::string("command -v ") + tool, out), 0)
          << tool << " is missing: install dosfstools and mtools (scripts/setup.sh)";
  }

  void SetUp() override {
    dir_ = ::testing::TempDir() + "eseq-image-tools-" + std::to_string(getpid());
    std::system(("rm -rf '" + dir_ + "' && mkdir -p '" + dir_ + "/out'").c_str());
  }
  void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }

  std::string path(const std::string& name) const { return dir_ + "/" + name; }
  void write(const std::string& name, const Bytes& bytes) {
    std::ofstream(path(name), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  Bytes read(const std::string& name) {
    std::ifstream f(path(name), std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), {});
  }
  // Runs in the test's folder.
  int eseq(const std::string& args, std::string& out) {
    return runEseq(args, out, "cd '" + dir_ + "' &&");
  }
  int tool(const std::string& cmd, std::string& out) {
    return sh("cd '" + dir_ + "' && " + cmd, out);
  }
  void expectFsckClean(const std::string& image) {
    std::string out;
    EXPECT_EQ(tool("fsck.fat -n " + image, out), 0) << out;
  }
  // The file as mtools reads it out of the image.
  Bytes mtoolsRead(const std::string& image, const std::string& name) {
    std::string out;
    std::remove(path("out/mtools.bin").c_str());
    EXPECT_EQ(tool("mcopy -n -i " + image + " '::" + name + "' out/mtools.bin", out), 0) << out;
    return read("out/mtools.bin");
  }
  // The file as eseq reads it out of the image.
  Bytes eseqRead(const std::string& image, const std::string& name) {
    std::string out;
    std::remove(path("out/" + name).c_str());
    EXPECT_EQ(eseq("image get " + image + " " + name + " -o out", out), 0) << out;
    return read("out/" + name);
  }
  // Every file of the image's root, as mtools and as eseq read it, the same.
  std::map<std::string, Bytes> contents(const std::string& image) {
    std::string out;
    EXPECT_EQ(tool("mdir -b -i " + image + " ::", out), 0) << out;
    std::map<std::string, Bytes> all;
    size_t at = 0;
    while (at < out.size()) {
      size_t end = out.find('\n', at);
      std::string line = out.substr(at, end - at);
      at = end == std::string::npos ? out.size() : end + 1;
      if (line.rfind("::/", 0) != 0 || line.back() == '/') continue;  // folders end in '/'
      const std::string name = line.substr(3);
      all[name] = mtoolsRead(image, name);
    }
    return all;
  }

  // The same names and, name by name, the same bytes (a failure names the file).
  static void expectFiles(const std::map<std::string, Bytes>& now,
                          const std::map<std::string, Bytes>& expected) {
    std::vector<std::string> a, b;
    for (const auto& f : now) a.push_back(f.first);
    for (const auto& f : expected) b.push_back(f.first);
    ASSERT_EQ(a, b);
    for (const auto& [name, bytes] : expected)
      EXPECT_TRUE(now.at(name) == bytes) << name << " differs";
  }
  // After a step: eseq's new bytes of the files it changed, the rest as before.
  void expectStep(const std::string& image, std::map<std::string, Bytes>& expected,
                  std::initializer_list<const char*> changed, const char* gone) {
    expectFsckClean(image);
    if (gone) expected.erase(gone);
    for (const char* name : changed) expected[name] = eseqRead(image, name);
    expectFiles(contents(image), expected);
  }

  std::string dir_;
};

// An image eseq makes, and every command that changes one, with fsck.fat
// and mtools after each step.
TEST_F(ImageTools, EveryImageEseqWritesPassesFsckAndReadsBackInMtools) {
  const auto songs = demo::eseqSongs();
  for (const char* size : {"720K", "1.44M"}) {
    SCOPED_TRACE(size);
    std::string out;
    std::remove(path("D.IMG").c_str());
    ASSERT_EQ(eseq(std::string("image new D.IMG --label 'My Songs' --size ") + size, out), 0)
        << out;
    expectFsckClean("D.IMG");
    ASSERT_EQ(tool("mdir -i D.IMG ::", out), 0) << out;
    EXPECT_NE(out.find("Volume in drive : is MY SONGS"), std::string::npos) << out;

    std::map<std::string, Bytes> expected;
    for (const auto& s : songs) {
      write(s.name, s.bytes);
      expected[s.name] = s.bytes;
    }
    write("DATA.BIN", pattern(70000, 3));  // many clusters, the last one partly used
    expected["DATA.BIN"] = pattern(70000, 3);
    ASSERT_EQ(eseq("image put D.IMG WALTZ.FIL ETUDE.FIL DATA.BIN", out), 0) << out;
    expectFsckClean("D.IMG");
    expectFiles(contents("D.IMG"), expected);

    struct Step {
      const char* args;
      std::initializer_list<const char*> changed;  // both readers must agree on their bytes
      const char* gone;
    } steps[] = {
        {"index D.IMG create", {"PIANODIR.FIL"}, nullptr},
        {"song D.IMG::WALTZ.FIL --title1 Moonlight --comment Tested",
         {"WALTZ.FIL", "PIANODIR.FIL"},
         nullptr},
        {"velocity D.IMG::ETUDE.FIL --min 30 --max 90", {"ETUDE.FIL"}, nullptr},
        {"rename D.IMG::WALTZ.FIL VALSE.FIL", {"VALSE.FIL", "PIANODIR.FIL"}, "WALTZ.FIL"},
        {"touch D.IMG::VALSE.FIL --time '2001-02-03 04:05:06'", {}, nullptr},
        {"decode D.IMG::VALSE.FIL", {"VALSE.MID"}, nullptr},
        {"index D.IMG title 'A disk made by eseq'", {"PIANODIR.FIL"}, nullptr},
        {"image put D.IMG DATA.BIN -f", {"DATA.BIN"}, nullptr},
        {"image rm D.IMG VALSE.MID", {}, "VALSE.MID"},
    };
    for (const Step& step : steps) {
      SCOPED_TRACE(step.args);
      ASSERT_EQ(eseq(step.args, out), 0) << out;
      expectStep("D.IMG", expected, step.changed, step.gone);
    }
    ASSERT_EQ(tool("mdir -i D.IMG ::VALSE.FIL", out), 0) << out;
    EXPECT_NE(out.find("2001-02-03   4:05"), std::string::npos) << out;
  }
}

// Images another tool formatted and filled: read, changed, still sound,
// and every file eseq did not touch as it was, the subfolder's included.
TEST_F(ImageTools, ImagesOfOtherToolsAreReadAndChangedAndKeepTheirFiles) {
  struct Format {
    const char* what;
    const char* command;
    const char* label;
  } formats[] = {
      {"mkfs.fat 1.44M", "mkfs.fat -C D.IMG 1440 -n MKFSDISK", "MKFSDISK"},
      {"mkfs.fat 720K", "mkfs.fat -C D.IMG 720 -f 2 -r 112 -s 2 -n SEVENTWENTY", "SEVENTWENTY"},
      {"mformat 1.44M", "mformat -C -f 1440 -v MFORMAT -i D.IMG ::", "MFORMAT"},
      {"mformat 720K", "mformat -C -f 720 -v SMALL -i D.IMG ::", "SMALL"},
  };
  const auto songs = demo::eseqSongs();
  write("Long Song Name.txt", pattern(3000, 1));
  write("KEEP.FIL", pattern(1200, 2));
  write("INNER.BIN", pattern(5000, 3));
  write("GONE.FIL", pattern(900, 4));
  write("other name with spaces.mid", pattern(400, 5));
  for (const auto& s : songs) write(s.name, s.bytes);
  for (const Format& f : formats) {
    SCOPED_TRACE(f.what);
    std::string out;
    std::remove(path("D.IMG").c_str());
    ASSERT_EQ(tool(f.command, out), 0) << out;
    ASSERT_EQ(tool("mcopy -i D.IMG 'Long Song Name.txt' KEEP.FIL GONE.FIL "
                   "'other name with spaces.mid' WALTZ.FIL ::",
                   out),
              0)
        << out;
    ASSERT_EQ(tool("mmd -i D.IMG ::FOLDER && mcopy -i D.IMG INNER.BIN ::FOLDER/", out), 0) << out;
    ASSERT_EQ(tool("mdel -i D.IMG ::GONE.FIL", out), 0) << out;
    ASSERT_EQ(tool("cp D.IMG BEFORE.IMG", out), 0);

    // Read: the label, the short names of long-named files, the folder.
    ASSERT_EQ(eseq("image list D.IMG", out), 0) << out;
    EXPECT_EQ(out.rfind(std::string("Label: ") + f.label + "\n", 0), 0u) << out;
    for (const char* shown :
         {"\nLONGSO~1.TXT\t3000\t", "\nKEEP.FIL\t1200\t", "\nFOLDER\t<DIR>\t", "\nWALTZ.FIL\t"})
      EXPECT_NE(out.find(shown), std::string::npos) << shown << " in\n" << out;
    EXPECT_EQ(out.find("GONE"), std::string::npos) << out;
    EXPECT_EQ(eseqRead("D.IMG", "LONGSO~1.TXT"), pattern(3000, 1));

    // Changed: a song saved with its index, a file put, a long-named file
    // removed with its long name, another renamed.
    // mdir names the long-named files by their long names.
    std::map<std::string, Bytes> expected = contents("D.IMG");
    const struct {
      const char* args;
      std::initializer_list<const char*> changed;
      const char* gone;
    } steps[] = {
        {"index D.IMG create", {"PIANODIR.FIL"}, nullptr},
        {"song D.IMG::WALTZ.FIL --title2 Changed", {"WALTZ.FIL", "PIANODIR.FIL"}, nullptr},
        {"image put D.IMG ETUDE.FIL", {"ETUDE.FIL"}, nullptr},
        {"image rm D.IMG OTHERN~1.MID", {}, "other name with spaces.mid"},
        {"rename D.IMG::LONGSO~1.TXT NOTES.TXT", {"NOTES.TXT"}, "Long Song Name.txt"},
        {"index D.IMG add ETUDE.FIL", {"PIANODIR.FIL"}, nullptr},
    };
    for (const auto& step : steps) {
      SCOPED_TRACE(step.args);
      ASSERT_EQ(eseq(step.args, out), 0) << out;
      expectStep("D.IMG", expected, step.changed, step.gone);
    }
    EXPECT_EQ(expected.at("KEEP.FIL"), pattern(1200, 2));
    EXPECT_EQ(expected.at("NOTES.TXT"), pattern(3000, 1));
    // The long names went with their files; the subfolder is as it was.
    ASSERT_EQ(tool("mdir -i D.IMG ::", out), 0) << out;
    EXPECT_EQ(out.find("Long Song Name"), std::string::npos) << out;
    EXPECT_EQ(out.find("other name with spaces"), std::string::npos) << out;
    EXPECT_NE(out.find(std::string("Volume in drive : is ") + f.label), std::string::npos) << out;
    EXPECT_EQ(mtoolsRead("D.IMG", "FOLDER/INNER.BIN"), pattern(5000, 3));
    // The boot sector is the other tool's, byte for byte.
    const Bytes before = read("BEFORE.IMG"), after = read("D.IMG");
    ASSERT_EQ(before.size(), after.size());
    EXPECT_TRUE(std::equal(before.begin(), before.begin() + 512, after.begin()));
  }
}

// eseq encode -o into a folder and into an image, with and without
// --index: the songs, the index's play order, the messages; every image
// after the call passes fsck.fat and mtools reads back what eseq reads.
TEST_F(ImageTools, EncodeWritesSongsIntoAFolderOrAnImageAndIndexesThemInTheOrderGiven) {
  const auto midi = demo::midiFiles();
  ASSERT_GE(midi.size(), 2u);
  write("a.mid", midi[0].bytes);
  write("b.mid", midi[1].bytes);
  // Names for the index limit: s01.mid ... s61.mid.
  auto many = [this, &midi](int n) {
    std::string names;
    for (int i = 1; i <= n; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "s%02d.mid", i);
      write(name, midi[0].bytes);
      names += std::string(" ") + name;
    }
    return names;
  };
  const std::string fiftyNine = many(59), sixty = many(60), sixtyOne = many(61);
  struct Case {
    const char* what;
    std::string before;  // an encode call first, its arguments after "-o PLACE"
    std::string args;    // after "-o PLACE"
    int exit;
    std::vector<std::string> files;    // the songs in the place afterwards, in name order
    std::vector<std::string> indexed;  // the index's play order; empty: no PIANODIR.FIL
    std::vector<std::string> told;     // in the output ("@" stands for the place)
    std::string toldInImage = {};      // in the output in an image only
  } cases[] = {
      {"no index", "", "b.mid a.mid", 0, {"A.FIL", "B.FIL"}, {}, {"b.mid -> @B.FIL"}},
      {"index made, the order given",
       "",
       "--index b.mid a.mid",
       0,
       {"A.FIL", "B.FIL"},
       {"B.FIL", "A.FIL"},
       {"@PIANODIR.FIL: 2 added"}},
      {"index added to",
       "--index a.mid",
       "--index b.mid",
       0,
       {"A.FIL", "B.FIL"},
       {"A.FIL", "B.FIL"},
       {"@PIANODIR.FIL: 1 added"}},
      {"a song that stands, refused",
       "--index a.mid",
       "b.mid a.mid",
       1,
       {"A.FIL", "B.FIL|"},  // "|": only in a folder (an image takes all songs or none)
       {"A.FIL"},
       {"@A.FIL already exists (use --force to replace it)"},
       "not converted: b.mid"},
      {"replaced, its slot kept",
       "--index a.mid",
       "-f --index a.mid",
       0,
       {"A.FIL"},
       {"A.FIL"},
       {"A.FIL: in PIANODIR.FIL already, slot 1 kept"}},
      {"kept both",
       "--index a.mid",
       "--keep-both --index a.mid",
       0,
       {"A.FIL", "A~1.FIL"},
       {"A.FIL", "A~1.FIL"},
       {"named A~1.FIL (A.FIL stands on disk and is kept)"}},
      {"59 songs indexed", "", "--index" + fiftyNine, 0, {}, {"S59.FIL"}, {"59 added"}},
      {"60 songs indexed", "", "--index" + sixty, 0, {}, {"S60.FIL"}, {"60 added"}},
      {"61 songs: the index is full",
       "",
       "--index" + sixtyOne,
       1,
       {"S61.FIL"},
       {"S60.FIL"},
       {"The Index is full", "1 song left out: S61.FIL", "60 added"}},
  };
  std::string out;
  for (const bool image : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(image ? "image: " : "folder: ") + c.what);
      std::system(("rm -rf '" + path("P") + "' '" + path("D.IMG") + "'").c_str());
      if (image)
        ASSERT_EQ(eseq("image new D.IMG --size 720K", out), 0) << out;
      else
        ASSERT_EQ(tool("mkdir P", out), 0) << out;
      const std::string place = image ? "D.IMG" : "P";
      const std::string shown = image ? "D.IMG::" : "P/";
      if (!c.before.empty()) {
        ASSERT_EQ(eseq("encode -o " + place + " " + c.before, out), 0) << out;
      }
      EXPECT_EQ(eseq("encode -o " + place + " " + c.args, out), c.exit) << out;
      for (std::string told : c.told) {
        if (const size_t at = told.find('@'); at != std::string::npos) told.replace(at, 1, shown);
        EXPECT_NE(out.find(told), std::string::npos) << told << " in\n" << out;
      }
      if (!c.toldInImage.empty()) {
        EXPECT_EQ(out.find(c.toldInImage) != std::string::npos, image) << out;
      }
      // The songs there (only those named, when the case names some).
      std::string names;
      if (image) {
        ASSERT_EQ(eseq("image list D.IMG", names), 0) << names;
        expectFsckClean("D.IMG");
        for (const auto& [name, bytes] : contents("D.IMG"))
          EXPECT_TRUE(bytes == eseqRead("D.IMG", name)) << name << " differs";
      } else {
        ASSERT_EQ(tool("ls P", names), 0);
      }
      for (std::string name : c.files) {
        const bool folderOnly = name.back() == '|';
        if (folderOnly) name.pop_back();
        EXPECT_EQ(names.find(name) != std::string::npos, !(folderOnly && image)) << name << " in\n"
                                                                                 << names;
      }
      // The play order.
      std::string rows;
      ASSERT_EQ(eseq("index " + place, rows), 0) << rows;
      EXPECT_EQ(rows.find("IndexPresent") != std::string::npos, !c.indexed.empty()) << rows;
      size_t at = 0;
      for (const std::string& name : c.indexed) {
        at = rows.find("SongPresent\t" + name + "\t", at);
        EXPECT_NE(at, std::string::npos) << name << " in play order in\n" << rows;
      }
      EXPECT_EQ(rows.find("SongPresent\tS61.FIL"), std::string::npos) << rows;
    }
  }
}

// A batch that does not fit an image is refused before anything is
// written: a song that does not fit, or, with --index, the index itself.
TEST_F(ImageTools, EncodeIntoAnImageThatCannotHoldTheBatchLeavesItAsItWas) {
  const auto midi = demo::midiFiles();
  write("a.mid", midi[0].bytes);
  write("b.mid", midi[1].bytes);
  const struct {
    const char* what;
    const char* args;
    unsigned freeClusters;  // left beside the filler file
    const char* told;
  } cases[] = {
      {"a song", "a.mid b.mid", 3, "D.IMG is full: B.FIL needs 2048 bytes, 1024 are free"},
      {"the index", "--index a.mid b.mid", 9,
       "D.IMG is full: PIANODIR.FIL needs 6144 bytes, 5120 are free"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string out;
    std::remove(path("D.IMG").c_str());
    ASSERT_EQ(eseq("image new D.IMG --size 720K", out), 0) << out;
    ASSERT_EQ(eseq("image list D.IMG", out), 0) << out;
    const unsigned long long free = std::stoull(out.substr(out.rfind('\n', out.size() - 2) + 1));
    write("FILLER.BIN", pattern(size_t(free) - c.freeClusters * 1024, 7));
    ASSERT_EQ(eseq("image put D.IMG FILLER.BIN", out), 0) << out;
    const Bytes before = read("D.IMG");
    EXPECT_EQ(eseq(std::string("encode -o D.IMG ") + c.args, out), 1) << out;
    EXPECT_NE(out.find(c.told), std::string::npos) << out;
    EXPECT_NE(out.find("not converted: a.mid b.mid"), std::string::npos) << out;
    EXPECT_TRUE(read("D.IMG") == before);
  }
}

}  // namespace
