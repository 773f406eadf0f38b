// Places to run the jobs in, for the tests of both builds: a temporary
// folder through the system's operations, or the in-memory files.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "files.h"
#include "image_files.h"
#include "memory_files.h"
#include "pattern.h"

namespace files::testing {

using Bytes = std::vector<uint8_t>;

// The last component of a path.
std::string nameOf(const std::string& path);

class Place {
 public:
  virtual ~Place() = default;
  virtual FileOps ops() = 0;
  // The path the jobs are given for a name in the place's folder.
  virtual std::string path(const std::string& name) = 0;
  virtual void put(const std::string& name, const Bytes& bytes) = 0;
  // False when the system refuses.
  virtual bool append(const std::string& name, const Bytes& bytes) = 0;
  virtual void makeFolder(const std::string& name) = 0;
  virtual void setReadOnly(const std::string& name) = 0;
  // A file of that size (sparse, where the system can).
  virtual void setSize(const std::string& name, uint64_t size) = 0;
  // Every regular file in the folder, by name.
  virtual std::map<std::string, Bytes> contents() = 0;
  virtual size_t openHandles() { return 0; }
};

class SystemPlace : public Place {
 public:
  SystemPlace();
  ~SystemPlace() override;
  FileOps ops() override;
  std::string path(const std::string& name) override;
  void put(const std::string& name, const Bytes& bytes) override;
  bool append(const std::string& name, const Bytes& bytes) override;
  void makeFolder(const std::string& name) override;
  void setReadOnly(const std::string& name) override;
  void setSize(const std::string& name, uint64_t size) override;
  std::map<std::string, Bytes> contents() override;
  const std::filesystem::path& dir() const { return dir_; }

 private:
  std::filesystem::path dir_;
};

class MemoryPlace : public Place {
 public:
  FileOps ops() override;
  std::string path(const std::string& name) override;
  void put(const std::string& name, const Bytes& bytes) override;
  bool append(const std::string& name, const Bytes& bytes) override;
  void makeFolder(const std::string& name) override;
  void setReadOnly(const std::string& name) override;
  void setSize(const std::string& name, uint64_t size) override;
  std::map<std::string, Bytes> contents() override;
  size_t openHandles() override;

  MemoryFiles memory;
};

// The root of a blank 1.44M image held as DISK.IMG in memory files.
class ImagePlace : public Place {
 public:
  ImagePlace();
  FileOps ops() override;
  std::string path(const std::string& name) override;
  void put(const std::string& name, const Bytes& bytes) override;
  bool append(const std::string& name, const Bytes& bytes) override;
  void makeFolder(const std::string& name) override;
  void setReadOnly(const std::string& name) override;
  void setSize(const std::string& name, uint64_t size) override;
  std::map<std::string, Bytes> contents() override;
  size_t openHandles() override;

  MemoryFiles host;
  ImageFiles image;
};

enum class PlaceKind { System, Memory, Image };
std::unique_ptr<Place> makePlace(PlaceKind kind);
std::string placeName(const ::testing::TestParamInfo<PlaceKind>& info);

}  // namespace files::testing
