// An IndexHost for native tests: real files in a temporary folder that is
// the current directory while the fixture lives, with every report and
// message recorded, and any one file operation made to fail on purpose.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "diskindex.h"
#include "stdiofiles.h"

namespace flopdex::testing {

// The code of a failure made on purpose, one no system gives.
inline constexpr uint32_t kInjectedError = 0x7E57;

struct Recorded {
  std::vector<uint32_t> errors;
  std::vector<std::pair<std::string, std::string>> messages;  // text, caption ("" = default)
  int saves = 0;
  int reads = 0;
  int fileCalls = 0;  // file operations of any kind, in order from 1
  int failAt = 0;     // the file operation that fails with kInjectedError (0: none)

  // Counts a file operation; true when it is the one to fail.
  bool failsNow(uint32_t& error) {
    if (++fileCalls != failAt) return false;
    error = kInjectedError;
    return true;
  }
};

class FolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    old_ = std::filesystem::current_path();
    dir_ = std::filesystem::temp_directory_path() /
           ("flopdex-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    std::filesystem::current_path(dir_);
    host_.ctx = &rec_;
    host_.text = plainText();
    host_.files = {countingRead, writeStart, replace, move};
    host_.reportError = [](void* c, uint32_t code) {
      static_cast<Recorded*>(c)->errors.push_back(code);
    };
    host_.indexSaved = [](void* c) { ++static_cast<Recorded*>(c)->saves; };
    host_.showMessage = [](void* c, const char* text, const char* caption) {
      static_cast<Recorded*>(c)->messages.emplace_back(text, caption ? caption : "");
    };
  }
  void TearDown() override {
    std::filesystem::current_path(old_);
    std::filesystem::remove_all(dir_);
  }

  static Recorded& rec(void* ctx) { return *static_cast<Recorded*>(ctx); }
  static bool countingRead(void* ctx, const char* name, uint8_t* buf, size_t max, size_t& got,
                           uint32_t& error) {
    ++rec(ctx).reads;
    if (rec(ctx).failsNow(error)) return false;
    return stdioFiles().readStart(ctx, name, buf, max, got, error);
  }
  static bool writeStart(void* ctx, const char* name, const uint8_t* data, size_t n, bool create,
                         uint32_t& error) {
    if (rec(ctx).failsNow(error)) return false;
    return stdioFiles().writeStart(ctx, name, data, n, create, error);
  }
  static bool replace(void* ctx, const char* name, const uint8_t* data, size_t n, uint32_t& error) {
    if (rec(ctx).failsNow(error)) return false;
    return stdioFiles().replace(ctx, name, data, n, error);
  }
  static bool move(void* ctx, const char* from, const char* to, uint32_t& error) {
    if (rec(ctx).failsNow(error)) return false;
    return stdioFiles().move(ctx, from, to, error);
  }

  static void writeFile(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::ofstream(name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  static std::vector<uint8_t> readFile(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
  }

  std::filesystem::path old_, dir_;
  Recorded rec_;
  IndexHost host_;
};

}  // namespace flopdex::testing
