#include "console_host.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "stdiofiles.h"

namespace fs = std::filesystem;

namespace cli {

namespace {

std::string upper(std::string s) {
  flopdex::plainText().toUpper(s.data(), s.size());
  return s;
}

bool scanFolder(const fs::path& folder, std::vector<flopdex::ScannedFile>& files,
                std::string& error) {
  files.clear();
  std::error_code ec;
  fs::directory_iterator it(folder.empty() ? fs::path(".") : folder, ec);
  if (ec) {
    error = ec.message();
    return false;
  }
  for (const auto& entry : it) {
    std::error_code e2;
    if (!entry.is_regular_file(e2)) continue;
    std::string name = entry.path().filename().string();
    if (!flopdex::isPlainShortName(name)) continue;
    flopdex::ScannedFile f;
    f.name = name;
    f.size = uint32_t(entry.file_size(e2));
    files.push_back(std::move(f));
  }
  std::sort(files.begin(), files.end(),
            [](const auto& a, const auto& b) { return upper(a.name) < upper(b.name); });
  if (files.size() > flopdex::kMaxScanFiles) files.resize(flopdex::kMaxScanFiles);
  return true;
}

}  // namespace

ConsoleHost::ConsoleHost(fs::path folder) : folder_(std::move(folder)) {
  host_.ctx = this;
  host_.text = flopdex::plainText();
  host_.files = {readStart, writeStart, replace, move};
  host_.reportError = reportError;
  host_.showMessage = showMessage;
}

std::string ConsoleHost::path(std::string_view name) const {
  return folder_.empty() ? std::string(name) : (folder_ / name).string();
}

std::string ConsoleHost::touch(std::string_view name) {
  lastPath_ = path(name);
  return lastPath_;
}

void ConsoleHost::reportFailure(std::string_view name, int code) {
  failed_ = true;
  std::fprintf(stderr, "eseq: %s: %s\n", path(name).c_str(), std::strerror(code));
}

bool ConsoleHost::listRows(flopdex::DiskIndex& index, std::vector<flopdex::Row>& rows) {
  rows.clear();
  std::vector<flopdex::ScannedFile> files;
  std::string error;
  if (!scanFolder(folder_, files, error)) {
    failed_ = true;
    std::fprintf(stderr, "eseq: %s\n", error.c_str());
    return false;
  }
  return flopdex::joinRows(files, index, host_, rows);
}

bool ConsoleHost::readStart(void* ctx, const char* name, uint8_t* buf, size_t max, size_t& got,
                            uint32_t& error) {
  return flopdex::readFileStart(of(ctx).touch(name).c_str(), buf, max, got, error);
}

bool ConsoleHost::writeStart(void* ctx, const char* name, const uint8_t* data, size_t n,
                             bool create, uint32_t& error) {
  return flopdex::writeFileStart(of(ctx).touch(name).c_str(), data, n, create, error);
}

bool ConsoleHost::replace(void* ctx, const char* name, const uint8_t* data, size_t n,
                          uint32_t& error) {
  return flopdex::replaceFile(of(ctx).touch(name).c_str(), data, n, error);
}

bool ConsoleHost::move(void* ctx, const char* from, const char* to, uint32_t& error) {
  ConsoleHost& self = of(ctx);
  std::string target = self.path(to);
  bool ok = flopdex::moveFile(self.touch(from).c_str(), target.c_str(), error);
  // A name already taken is the new name's fault.
  if (!ok && error == EEXIST) self.lastPath_ = target;
  return ok;
}

void ConsoleHost::reportError(void* ctx, uint32_t code) {
  ConsoleHost& self = of(ctx);
  self.failed_ = true;
  std::fprintf(stderr, "eseq: %s: %s\n", self.lastPath_.c_str(), std::strerror(int(code)));
}

void ConsoleHost::showMessage(void* ctx, const char* text, const char* caption) {
  of(ctx).failed_ = true;
  if (caption)
    std::fprintf(stderr, "eseq: %s: %s\n", caption, text);
  else
    std::fprintf(stderr, "eseq: %s\n", text);
}

}  // namespace cli
