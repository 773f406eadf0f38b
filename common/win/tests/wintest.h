// Helpers for the programs' tests that drive real windows under Wine:
// bounded waits for windows of a process, reading controls, pumping this
// thread's messages, files in a temporary folder.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace wintest {

// Pumps this thread's messages (a quit message is dropped) until `done`
// holds or `timeoutMs` passes; returns `done()`.
bool pumpUntil(const std::function<bool()>& done, DWORD timeoutMs = 10000);

// Polls until a visible top-level window of process `pid` with class
// `className` (and not `exclude`) exists; null after `timeoutMs`.
HWND waitForWindow(DWORD pid, const char* className, DWORD timeoutMs = 20000,
                   HWND exclude = nullptr);
// The same for a dialog box or message box (class "#32770").
inline HWND waitForDialog(DWORD pid, DWORD timeoutMs = 20000, HWND exclude = nullptr) {
  return waitForWindow(pid, "#32770", timeoutMs, exclude);
}
// Waits until `hwnd` is gone.
bool waitGone(HWND hwnd, DWORD timeoutMs = 20000);

std::string windowText(HWND hwnd);
std::string className(HWND hwnd);
// The texts of a box's static controls, joined by "|" (icons have none).
std::string staticTexts(HWND box);
// The name in an Open dialog's file-name field.
std::string openDialogFileName(HWND dlg);
// Presses a button of a dialog as a click does.
void pressButton(HWND dlg, int id);

// Windows paths for a temporary folder made for the test and removed after,
// with all it holds. Its name is new on every run: Wine reuses process ids,
// and a folder left by an earlier run (or remembered by an Open dialog) must
// not be taken for this one.
class TempDir {
 public:
  explicit TempDir(const char* prefix = "test");
  ~TempDir();
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "\\" + name; }

 private:
  std::string path_;
};

bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes);
bool readFile(const std::string& path, std::vector<uint8_t>& bytes);
// The bytes read, none when the file does not open.
std::vector<uint8_t> readFile(const std::string& path);
bool fileExists(const std::string& path);
// Removes the folder with all it holds, read-only files included.
void removeTree(const std::string& dir);

}  // namespace wintest
