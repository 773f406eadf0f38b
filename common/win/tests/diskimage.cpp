/*
 * Test helpers that change the current folder for a scope and that make and read 720K FAT12 images
 * through the suite's image files on the host's real files.
 */
#include "diskimage.h"

#include <windows.h>

#include "files.h"
#include "image_files.h"

namespace wintest {

InFolder::InFolder(const std::string& folder) {
  char before[MAX_PATH] = "";
  // before_ is set only when the path fits. Otherwise it stays empty and the destructor leaves the
  // folder as it is.
  if (GetCurrentDirectoryA(sizeof before, before) < sizeof before) before_ = before;
  SetCurrentDirectoryA(folder.c_str());
}

InFolder::~InFolder() {
  if (!before_.empty()) SetCurrentDirectoryA(before_.c_str());
}

bool makeDiskImage(const std::string& path, const std::vector<NamedBytes>& files) {
  files::ImageFiles image(files::systemFiles(), path);
  image.makeNew(files::fat12::Size::k720K, "", 0x1234ABCD);
  for (const auto& [name, bytes] : files)
    if (!files::createFile(image.ops(), name, bytes, false).ok()) return false;
  return image.save(true).ok();
}

bool readFromImage(const std::string& image, const std::string& name, std::vector<uint8_t>& bytes) {
  files::ImageFiles disk(files::systemFiles(), image);
  files::Block block;
  if (!disk.load().ok() || !files::readWholeFile(disk.ops(), name, block).ok()) return false;
  bytes.assign(block.bytes().begin(), block.bytes().end());
  return true;
}

}  // namespace wintest
