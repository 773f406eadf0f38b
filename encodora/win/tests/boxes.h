// Test helpers for Encodora's windows under Wine: files in a temporary
// folder, and the answering of modal boxes for real, with a hook that reads
// each box as it comes up.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace enctest {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "\\" + name; }

 private:
  std::string path_;
};

bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> readFile(const std::string& path);
bool fileExists(const std::string& path);

// A box seen by the watcher: its caption, its message text (the static
// control of a message box) and whether it carries the stop icon.
struct SeenBox {
  std::string caption;
  std::string text;
  bool stopIcon = false;
};

std::string windowText(HWND hwnd);

// Watches this thread for dialog boxes (class "#32770") as they are
// activated. Each is recorded and then handled by `onBox` when set (which
// must close it), else closed with Ok.
class BoxWatcher {
 public:
  BoxWatcher();
  ~BoxWatcher();
  std::vector<SeenBox> boxes;
  std::function<void(HWND)> onBox;
};

// The message box of another process, found with a bound on the wait.
HWND waitForBoxOf(DWORD pid, DWORD timeoutMs);
SeenBox readBox(HWND box);

}  // namespace enctest
