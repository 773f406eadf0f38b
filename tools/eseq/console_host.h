// The Flopdex core's platform on a console: the files of one folder through
// the C library, the folder's listing as the song list would show it, and
// failures and messages on standard error, each naming its file.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "diskindex.h"
#include "songlist.h"

namespace cli {

class ConsoleHost {
 public:
  // Names are taken in `folder`; an empty folder is the current directory.
  explicit ConsoleHost(std::filesystem::path folder = {});
  ConsoleHost(const ConsoleHost&) = delete;
  ConsoleHost& operator=(const ConsoleHost&) = delete;

  const flopdex::IndexHost& host() const { return host_; }
  // True once a failure or a message of the core has been shown.
  bool failed() const { return failed_; }
  // A name of the folder as a path to open.
  std::string path(std::string_view name) const;
  // Shows "eseq: PATH: reason" for the system's error code.
  void reportFailure(std::string_view name, int code);

  // refreshList: the folder's listing joined with its PIANODIR.FIL. The
  // listing holds the regular files whose names are valid 8.3 names as they
  // stand (those are their own short names on Windows too), in the order of
  // their upper-cased names, at most 64; longer names have no short name
  // here. False, shown, when the folder or its index cannot be read.
  bool listRows(flopdex::DiskIndex& index, std::vector<flopdex::Row>& rows);

 private:
  static ConsoleHost& of(void* ctx) { return *static_cast<ConsoleHost*>(ctx); }
  static bool readStart(void* ctx, const char* name, uint8_t* buf, size_t max, size_t& got,
                        uint32_t& error);
  static bool writeStart(void* ctx, const char* name, const uint8_t* data, size_t n, bool create,
                         uint32_t& error);
  static bool replace(void* ctx, const char* name, const uint8_t* data, size_t n, uint32_t& error);
  static bool move(void* ctx, const char* from, const char* to, uint32_t& error);
  static void reportError(void* ctx, uint32_t code);
  static void showMessage(void* ctx, const char* text, const char* caption);
  // The path of a name, remembered as the file that a failure concerns.
  std::string touch(std::string_view name);

  std::filesystem::path folder_;
  std::string lastPath_;
  bool failed_ = false;
  flopdex::IndexHost host_;
};

}  // namespace cli
