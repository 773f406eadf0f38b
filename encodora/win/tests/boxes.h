// Test helpers for Encodora's windows under Wine: the answering of modal
// boxes for real, with a hook that reads each box as it comes up; files in
// a temporary folder come from the shared helpers.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "wintest.h"

namespace enctest {

using wintest::fileExists;
using wintest::readFile;
using wintest::TempDir;
using wintest::windowText;
using wintest::writeFile;

// A box seen by the watcher: its caption, its message text (the static
// control of a message box) and whether it carries the stop icon.
struct SeenBox {
  std::string caption;
  std::string text;
  bool stopIcon = false;
};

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
