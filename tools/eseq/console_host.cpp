/*
 * ConsoleHost serves as the core's IndexHost on a console. It puts itself in as the context beside
 * two static callbacks, so the core's failures and messages come back through of(ctx), set the
 * failure flags and print on stderr.
 */
#include "console_host.h"

#include <cstdio>

namespace fs = std::filesystem;

namespace cli {

ConsoleHost::ConsoleHost(const files::FileOps& ops, fs::path folder) : folder_(std::move(folder)) {
  host_.ctx = this;
  host_.text = flopdex::plainText();
  host_.files = &ops;
  // folder_ / "" adds a trailing separator, so "d" becomes "d/" ready for names to be appended; an
  // empty folder stays empty, meaning the current directory.
  host_.folder = folder_.empty() ? std::string() : (folder_ / "").string();
  host_.reportError = reportError;
  host_.showMessage = showMessage;
}

std::string ConsoleHost::path(std::string_view name) const {
  return folder_.empty() ? std::string(name) : (folder_ / name).string();
}

void ConsoleHost::reportFailure(const files::Status& status) { reportError(this, status); }

bool ConsoleHost::listRows(flopdex::DiskIndex& index, flopdex::FolderRows& rows) {
  return flopdex::listFolderRows(host_, index, rows);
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
  // A folder in use is not reported, so another program's lock leaves failed() false.
  if (!r.status.ok() && r.status.error != files::kFolderInUse) reportError(this, r.status);
}

void ConsoleHost::reportError(void* ctx, const files::Status& status) {
  ConsoleHost& self = of(ctx);
  // Only this path sets fileFailed_; a message through showMessage sets failed_ alone.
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
