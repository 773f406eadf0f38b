// What the kill tests share: whole files read and written plainly, and the
// temporary files a killed rewrite leaves in a folder.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <vector>

namespace files::testing {

inline std::vector<uint8_t> readAll(const std::filesystem::path& path) {
  std::vector<uint8_t> b;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return b;
  b.resize(size_t(std::filesystem::file_size(path)));
  b.resize(std::fread(b.data(), 1, b.size(), f));
  std::fclose(f);
  return b;
}

inline void writeAll(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_TRUE(f);
  ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
  std::fclose(f);
}

inline std::vector<std::filesystem::path> tempFiles(const std::filesystem::path& dir) {
  std::vector<std::filesystem::path> temps;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    if (e.path().extension() == ".TMP") temps.push_back(e.path());
  return temps;
}

}  // namespace files::testing
