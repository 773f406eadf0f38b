// An IndexHost for native tests: real files in a temporary folder that is
// the current directory while the fixture lives, through the system's
// FileOps wrapped in FaultFiles, so that any one file operation can be made
// to fail on purpose; every report and message is recorded.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "diskindex.h"
#include "fault_files.h"
#include "files.h"

namespace flopdex::testing {

// The code of a failure made on purpose, one no system gives.
inline constexpr uint32_t kInjectedError = 0x7E57;

struct Recorded {
  std::vector<uint32_t> errors;
  std::vector<std::string> errorPaths;
  std::vector<std::pair<std::string, std::string>> messages;  // text, caption ("" = default)
  int saves = 0;
  int reads = 0;  // files opened for reading
};

class FolderTest : public ::testing::Test {
 public:
  void SetUp() override {
    old_ = std::filesystem::current_path();
    dir_ = std::filesystem::temp_directory_path() /
           ("flopdex-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    std::filesystem::current_path(dir_);
    faults_.code = kInjectedError;
    faults_.before = [this](uint32_t op) {
      if (op == files::kOpOpenRead) ++rec_.reads;
    };
    ops_ = faults_.ops();
    host_.ctx = &rec_;
    host_.text = plainText();
    host_.files = &ops_;
    host_.reportError = [](void* c, const files::Status& s) {
      static_cast<Recorded*>(c)->errors.push_back(s.error);
      static_cast<Recorded*>(c)->errorPaths.push_back(s.path);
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
  files::FaultFiles faults_{files::systemFiles()};
  files::FileOps ops_;
  IndexHost host_;
};

}  // namespace flopdex::testing
