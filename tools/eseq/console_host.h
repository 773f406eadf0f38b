// The Flopdex core's platform on a console: the files of one folder through
// the files module, the folder's listing as the song list would show it,
// and failures and messages on standard error, each naming its file.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "diskindex.h"
#include "folder.h"
#include "songlist.h"

namespace cli {

class ConsoleHost {
 public:
  // Names are taken in `folder`; an empty folder is the current directory.
  explicit ConsoleHost(const files::FileOps& ops, std::filesystem::path folder = {});
  ConsoleHost(const ConsoleHost&) = delete;
  ConsoleHost& operator=(const ConsoleHost&) = delete;

  const flopdex::IndexHost& host() const { return host_; }
  // True once a failure or a message of the core has been shown.
  bool failed() const { return failed_; }
  // True once a file could not be read or written.
  bool fileFailed() const { return fileFailed_; }
  // A name of the folder as a path to open.
  std::string path(std::string_view name) const;
  const files::FileOps& ops() const { return *host_.files; }
  // Shows "eseq: PATH: reason" for a job's failure.
  void reportFailure(const files::Status& status);
  // Forgets the failures shown so far (a command that starts the index
  // afresh makes a damaged one no failure).
  void clearFailed() { failed_ = fileFailed_ = false; }

  // The folder's listing joined with its PIANODIR.FIL, as the window lists
  // it (flopdex::listFolderRows). False, shown, when the folder or its
  // index cannot be read.
  bool listRows(flopdex::DiskIndex& index, flopdex::FolderRows& rows);

  // What a command does first in its folder: takes the folder's lock for a
  // change (waiting for another program a short while), or for a look only
  // when free, and finishes what an interrupted job left there, saying so.
  // False, shown, when the folder is in use or cannot be recovered.
  bool beginChange(files::FolderLock& lock);
  void beginLook();

 private:
  static ConsoleHost& of(void* ctx) { return *static_cast<ConsoleHost*>(ctx); }
  static void reportError(void* ctx, const files::Status& status);
  static void showMessage(void* ctx, const char* text, const char* caption);
  std::filesystem::path folder_;
  bool failed_ = false;
  bool fileFailed_ = false;
  flopdex::IndexHost host_;
};

}  // namespace cli
