// Helpers for the programs' tests that drive real windows under Wine: this
// thread's message pump, the answering of modal boxes, bounded waits for
// the windows of other processes, programs started for a test, reading
// controls, files in a temporary folder.
#pragma once

#include <windows.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace wintest {

// ---- This thread's messages ----

// Dispatches this thread's queued messages; a quit message (posted by a
// test's window when it is destroyed) is dropped.
void pump();
// Pumps until `done` holds or `timeoutMs` passes; returns `done()`.
bool pumpUntil(const std::function<bool()>& done, DWORD timeoutMs = 10000);

// ---- Modal boxes of this thread ----

// What a box or dialog showed when it was answered.
struct Box {
  std::string caption;
  std::string text;        // its static texts joined by "|": a message box's message
  HICON icon = nullptr;    // the icon it shows, if any
  bool byDefault = false;  // answered with the default reply, no step being queued
  int defaultButton = 0;   // the button that Enter presses
  bool stopIcon() const;   // the error (stop) icon of a message box
};
Box readBox(HWND box);

// While alive, answers the modal boxes and dialogs of this thread for real:
// a thread timer, which their own message loops dispatch, finds the dialog
// (class "#32770") on top, visible and enabled. Each is read into `boxes`
// once, then handed to the next step queued with then(); with none queued
// it is answered by posting the command `reply`.
class BoxAnswerer {
 public:
  // Gets the box; returns true when done with it (having answered it), or
  // false to be called again on the next tick.
  using Step = std::function<bool(HWND box)>;

  explicit BoxAnswerer(WPARAM reply = IDOK);
  ~BoxAnswerer();
  BoxAnswerer(const BoxAnswerer&) = delete;
  BoxAnswerer& operator=(const BoxAnswerer&) = delete;

  void then(Step step) { steps_.push_back(std::move(step)); }
  // Windows of dialog class that are no boxes to answer, such as a
  // program's own main dialog.
  void ignore(std::function<bool(HWND)> notABox) { ignore_ = std::move(notABox); }
  size_t pending() const { return steps_.size(); }

  std::vector<Box> boxes;

 private:
  static void CALLBACK tick(HWND, UINT, UINT_PTR, DWORD);
  HWND topBox() const;

  WPARAM reply_;
  BoxAnswerer* previous_ = nullptr;  // the answerer this one stands in for
  UINT_PTR timer_ = 0;
  bool busy_ = false;
  std::deque<Step> steps_;
  std::function<bool(HWND)> ignore_;
  std::vector<HWND> seen_;      // read into boxes
  std::vector<HWND> answered_;  // answered, by a step or the reply
};

// ---- Windows of other processes ----

// Polls until a visible top-level window of process `pid` with class
// `className` (and not `exclude`) exists; null after `timeoutMs`.
HWND waitForWindow(DWORD pid, const char* className, DWORD timeoutMs = 20000,
                   HWND exclude = nullptr);
// The same for a dialog box or message box (class "#32770").
inline HWND waitForDialog(DWORD pid, DWORD timeoutMs = 20000, HWND exclude = nullptr) {
  return waitForWindow(pid, "#32770", timeoutMs, exclude);
}
// The same for a message box only: a dialog holding a message text.
HWND waitForMessageBox(DWORD pid, DWORD timeoutMs = 20000);
// Waits until `hwnd` is gone.
bool waitGone(HWND hwnd, DWORD timeoutMs = 20000);

// A program started for a test; ended by force when the test is done
// with it while it still runs.
class Process {
 public:
  explicit Process(std::string commandLine);
  ~Process();
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;
  bool started() const { return started_; }
  DWORD pid() const { return info_.dwProcessId; }
  HANDLE handle() const { return info_.hProcess; }
  // Waits for the program to end; its exit code, or `timedOut` when it
  // runs on after timeoutMs.
  DWORD waitExit(DWORD timeoutMs, DWORD timedOut = 999);
  // Leaves the program running after this record is gone.
  void release() { released_ = true; }

 private:
  PROCESS_INFORMATION info_{};
  bool started_ = false;
  bool released_ = false;
};

// The Windows path of `name` in the folder of this test program.
std::string besideThisProgram(const std::string& name);
// A command line as the shell writes one: the program's path, in double
// quotes unless told otherwise, then a space and the arguments, if any.
std::string commandLine(const std::string& program, const std::string& arguments,
                        bool quoteProgram = true);

// ---- Controls ----

std::string windowText(HWND hwnd);
std::string className(HWND hwnd);
// The texts of a box's static controls, joined by "|" (icons have none).
std::string staticTexts(HWND box);
// The name in an Open dialog's file-name field.
std::string openDialogFileName(HWND dlg);
// Puts `name` in an Open dialog's file-name field.
void setOpenDialogFileName(HWND dlg, const std::string& name);
// Presses a button of a dialog as a click does.
void pressButton(HWND dlg, int id);

// ---- Files ----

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
// The file's last-write time as the programs' questions show it.
std::string lastWriteText(const std::string& path);
bool readFile(const std::string& path, std::vector<uint8_t>& bytes);
// The bytes read, none when the file does not open.
std::vector<uint8_t> readFile(const std::string& path);
bool fileExists(const std::string& path);
// Removes the folder with all it holds, read-only files included.
void removeTree(const std::string& dir);

}  // namespace wintest
