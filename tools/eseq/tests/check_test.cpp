// eseq check run as a program on a folder and on an image: the report's
// lines and exit codes, --fix that writes only with -f, the repair in one
// step and the second check that finds the disk healthy; the mended image
// passes fsck.fat -n. The findings themselves are the core's tests.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "demo_songs.h"
#include "run_eseq.h"

namespace {

using Bytes = std::vector<uint8_t>;
using cli::testing::runEseq;
using cli::testing::ScratchFolder;

void write(const std::string& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}
Bytes read(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(f), {});
}

int fsck(const std::string& image, std::string& out) {
  FILE* p = popen(("PATH=\"$PATH:/usr/sbin:/sbin\" fsck.fat -n '" + image + "' 2>&1").c_str(), "r");
  out.clear();
  char buf[256];
  while (p && fgets(buf, sizeof buf, p)) out += buf;
  const int status = p ? pclose(p) : -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class Check : public ::testing::Test {
 protected:
  // The demo songs indexed, then the second song's header made to
  // disagree with its file.
  void SetUp() override {
    std::string out;
    for (const auto& song : demo::eseqSongs()) write(dir_.path + song.name, song.bytes);
    ASSERT_EQ(eseq("index . create", out), 0) << out;
    Bytes etude = read(dir_.path + "ETUDE.FIL");
    etude[3] = uint8_t(etude[3] + 1);  // the file length, low byte
    write(dir_.path + "ETUDE.FIL", etude);
  }
  int eseq(const std::string& args, std::string& out) {
    return runEseq(args, out, "cd '" + dir_.path + "' &&");
  }
  ScratchFolder dir_{"eseq-check"};
};

TEST_F(Check, ReportsThenMendsAFolderOnlyWithForce) {
  std::string out;
  const Bytes before = read(dir_.path + "ETUDE.FIL");
  EXPECT_EQ(eseq("check .", out), 1);
  EXPECT_NE(out.find("ETUDE.FIL: the header gives its file length as"), std::string::npos) << out;
  EXPECT_NE(out.find("(--fix: set the file length to"), std::string::npos) << out;

  EXPECT_EQ(eseq("check . --fix", out), 1);
  EXPECT_NE(out.find("add -f"), std::string::npos) << out;
  EXPECT_EQ(read(dir_.path + "ETUDE.FIL"), before);

  EXPECT_EQ(eseq("check --fix -f .", out), 0) << out;
  EXPECT_NE(out.find("(done: set the file length to"), std::string::npos) << out;
  EXPECT_EQ(eseq("check .", out), 0) << out;
  EXPECT_NE(out.find(".: nothing found"), std::string::npos) << out;
}

TEST_F(Check, MendsAnImageInOneReplacementThatFsckAccepts) {
  std::string out;
  ASSERT_EQ(eseq("image new DISK.IMG --size 720K", out), 0) << out;
  ASSERT_EQ(eseq("image put DISK.IMG WALTZ.FIL ETUDE.FIL PIANODIR.FIL", out), 0) << out;
  EXPECT_EQ(eseq("check DISK.IMG", out), 1);
  EXPECT_NE(out.find("DISK.IMG::ETUDE.FIL: the header gives its file length"), std::string::npos)
      << out;
  EXPECT_EQ(eseq("check DISK.IMG --fix -f", out), 0) << out;
  EXPECT_EQ(eseq("check DISK.IMG", out), 0) << out;
  EXPECT_EQ(fsck(dir_.path + "DISK.IMG", out), 0) << out;
}

TEST_F(Check, WhatCannotBeMendedIsLeftAndSaidSo) {
  std::string out;
  write(dir_.path + "NOTE.FIL", read(dir_.path + "WALTZ.FIL"));  // a song the index lacks
  EXPECT_EQ(eseq("check . --fix -f", out), 1);
  EXPECT_NE(out.find("NOTE.FIL: the song is not in the index (left as it is)"), std::string::npos)
      << out;
  EXPECT_EQ(eseq("check .", out), 1);
  EXPECT_EQ(out.find("ETUDE.FIL"), std::string::npos) << out;  // mended all the same

  write(dir_.path + "BAD.IMG", Bytes(600, 0x55));
  EXPECT_EQ(eseq("check BAD.IMG", out), 1);
  EXPECT_NE(out.find("BAD.IMG"), std::string::npos) << out;
  EXPECT_EQ(eseq("check missing", out), 1);
  EXPECT_NE(out.find("missing"), std::string::npos) << out;
}

}  // namespace
