// The tool's whole-file reads and writes: the bytes, the size limit at and
// beside its value, and the reasons given for refused files.
#include "fileio.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Each test gets a folder of its own named after the test, with a "folder" subfolder for the case
// that opens a folder as a file.
class FileIo : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    dir_ = fs::path(::testing::TempDir()) / (std::string("eseq-fileio-") + test);
    // Clears what an earlier run of the same test may have left, so old files cannot pass for
    // written ones.
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "folder");
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string path(const char* name) const { return (dir_ / name).string(); }
  // A failed write marks the test failed but still returns the path, so the test goes on and
  // reports its reads too.
  std::string write(const char* name, const std::vector<uint8_t>& bytes) {
    std::string error;
    EXPECT_TRUE(cli::writeWholeFile(path(name), bytes, error)) << error;
    return path(name);
  }

  fs::path dir_;
};

// Byte i is i × 7 + 1 modulo 256; 7 is odd, so no value repeats within 256 bytes and a shifted or
// dropped byte shows as a mismatch.
std::vector<uint8_t> counting(size_t n) {
  std::vector<uint8_t> bytes(n);
  for (size_t i = 0; i < n; ++i) bytes[i] = uint8_t(i * 7 + 1);
  return bytes;
}

TEST_F(FileIo, ReadsUpToTheLimitAndRefusesOneByteMore) {
  constexpr size_t kLimit = 16;
  // Empty, one under, at and one past the limit: 0, 15, 16 and 17 bytes.
  for (size_t size : {size_t(0), kLimit - 1, kLimit, kLimit + 1}) {
    const auto bytes = counting(size);
    const std::string file = write("song.fil", bytes);
    cli::Block block;
    std::vector<uint8_t> vector;
    std::string blockError, vectorError;
    // Both overloads, into a Block and into a vector, must give the same bytes and the same
    // refusal.
    const bool blockRead = cli::readWholeFile(file, block, blockError, kLimit);
    const bool vectorRead = cli::readWholeFile(file, vector, vectorError, kLimit);
    if (size <= kLimit) {
      ASSERT_TRUE(blockRead) << size << ": " << blockError;
      ASSERT_TRUE(vectorRead) << size << ": " << vectorError;
      EXPECT_EQ(std::vector<uint8_t>(block.bytes().begin(), block.bytes().end()), bytes) << size;
      EXPECT_EQ(vector, bytes) << size;
    } else {
      EXPECT_FALSE(blockRead);
      EXPECT_FALSE(vectorRead);
      // The refusal is reported as the system's text for EFBIG.
      EXPECT_EQ(blockError, std::strerror(EFBIG));
      EXPECT_EQ(vectorError, std::strerror(EFBIG));
    }
  }
}

TEST_F(FileIo, RefusedFilesGiveTheReason) {
  struct Case {
    std::string path;
    std::string reason;
  } cases[] = {
      {path("missing.fil"), std::strerror(ENOENT)},
#ifdef _WIN32
      {path("folder"), std::strerror(EACCES)},  // a folder does not open as a file here
#else
      {path("folder"), std::strerror(EISDIR)},
      {"/dev/null", "not a regular file"},
#endif
  };
  for (const auto& c : cases) {
    cli::Block block;
    std::string error;
    EXPECT_FALSE(cli::readWholeFile(c.path, block, error)) << c.path;
    EXPECT_EQ(error, c.reason) << c.path;
  }
  std::string error;
  const std::vector<uint8_t> bytes = {1, 2, 3};
  // Writing into a folder that does not exist fails with ENOENT.
  EXPECT_FALSE(cli::writeWholeFile(path("no such folder/out.mid"), bytes, error));
  EXPECT_EQ(error, std::strerror(ENOENT));
}

// 100 bytes then 3 must leave exactly 3, not the 3 new bytes followed by 97 old ones.
TEST_F(FileIo, WritingReplacesTheWholeFile) {
  const std::string file = write("out.mid", counting(100));
  write("out.mid", {9, 8, 7});
  cli::Block block;
  std::string error;
  ASSERT_TRUE(cli::readWholeFile(file, block, error)) << error;
  EXPECT_EQ(std::vector<uint8_t>(block.bytes().begin(), block.bytes().end()),
            (std::vector<uint8_t>{9, 8, 7}));
}

}  // namespace
