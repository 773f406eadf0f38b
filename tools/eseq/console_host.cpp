#include "console_host.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

namespace fs = std::filesystem;

namespace cli {

namespace {

std::string upper(std::string s) {
  flopdex::plainText().toUpper(s.data(), s.size());
  return s;
}

// The folder's plain short-named regular files, through the files module.
bool scanFolder(const files::FileOps& ops, const fs::path& folder,
                std::vector<flopdex::ScannedFile>& found, files::Status& status) {
  found.clear();
  std::vector<std::string> names;
  const std::string where = folder.string();
  files::Error error = 0;
  if (!ops.listFolder(ops.ctx, where.c_str(), names, error)) {
    status = {error, where.empty() ? std::string(".") : where};
    return false;
  }
  for (std::string& name : names) {
    if (!flopdex::isPlainShortName(name) || files::isOwnFile(name)) continue;
    const std::string path = folder.empty() ? name : (folder / name).string();
    files::FileInfo info;
    if (!ops.info(ops.ctx, path.c_str(), info, error)) {
      status = {error, path};
      return false;
    }
    if (info.kind != files::Kind::Regular) continue;  // a folder, or gone meanwhile
    flopdex::ScannedFile f;
    f.name = std::move(name);
    f.size = uint32_t(info.size);  // the low 32 bits, as the listing keeps them
    found.push_back(std::move(f));
  }
  std::sort(found.begin(), found.end(),
            [](const auto& a, const auto& b) { return upper(a.name) < upper(b.name); });
  if (found.size() > flopdex::kMaxScanFiles) found.resize(flopdex::kMaxScanFiles);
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
  std::vector<flopdex::ScannedFile> found;
  files::Status status;
  if (!scanFolder(ops(), folder_, found, status)) {
    reportError(this, status);
    return false;
  }
  return flopdex::joinRows(found, index, host_, rows);
}

bool ConsoleHost::beginChange(files::FolderLock& lock) {
  const files::Recovery r = files::beginFolderChange(ops(), folder_.string(), lock);
  for (const std::string& note : r.notes) std::fprintf(stderr, "eseq: %s\n", note.c_str());
  if (r.status.ok()) return true;
  reportError(this, r.status);
  return false;
}

void ConsoleHost::beginLook() {
  // Another program at work in the folder is left to it.
  files::FolderLock lock;
  const files::Recovery r = files::beginFolderChange(ops(), folder_.string(), lock, 0);
  for (const std::string& note : r.notes) std::fprintf(stderr, "eseq: %s\n", note.c_str());
  if (!r.status.ok() && r.status.error != files::kFolderInUse) reportError(this, r.status);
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
