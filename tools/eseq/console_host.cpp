#include "console_host.h"

#include <algorithm>
#include <cstdio>
#include <system_error>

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

ConsoleHost::ConsoleHost(const files::FileOps& ops, fs::path folder) : folder_(std::move(folder)) {
  host_.ctx = this;
  host_.text = flopdex::plainText();
  host_.files = &ops;
  host_.folder = folder_.empty() ? std::string() : (folder_ / "").string();
  host_.reportError = reportError;
  host_.showMessage = showMessage;
}

std::string ConsoleHost::path(std::string_view name) const {
  return folder_.empty() ? std::string(name) : (folder_ / name).string();
}

void ConsoleHost::reportFailure(const files::Status& status) { reportError(this, status); }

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

void ConsoleHost::reportError(void* ctx, const files::Status& status) {
  ConsoleHost& self = of(ctx);
  self.failed_ = self.fileFailed_ = true;
  std::fprintf(stderr, "eseq: %s\n",
               files::failureText(self.ops(), "", status, files::Medium::Console).c_str());
}

void ConsoleHost::showMessage(void* ctx, const char* text, const char* caption) {
  of(ctx).failed_ = true;
  if (caption)
    std::fprintf(stderr, "eseq: %s: %s\n", caption, text);
  else
    std::fprintf(stderr, "eseq: %s\n", text);
}

}  // namespace cli
