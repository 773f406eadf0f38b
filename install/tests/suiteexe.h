// The suite's .exe files seen from outside, as the shell and a user see
// them: started, their windows found, closed again.
#pragma once

#include <windows.h>

#include <string>

namespace suiteexe {

// A program and the windows that show it has started.
struct Program {
  const char* name;       // the .exe without its extension
  const char* mainClass;  // the class of its main window
  const char* mainTitle;  // the main window's title, or null when the class says enough
  bool startDialog;       // whether it opens a dialog at once (Open, the folder choice)
};

// The four window programs.
extern const Program kPrograms[4];

// A path as this program's Windows sees it: an absolute Linux path (from
// the build) goes through drive Z:.
std::string windowsPath(const std::string& path);

// A program started with a command line, ended when this goes.
class Started {
 public:
  // `hidden`: standard input and output go to NUL (a console program).
  explicit Started(std::string commandLine, bool hidden = false);
  ~Started();
  Started(const Started&) = delete;
  Started& operator=(const Started&) = delete;

  bool ok() const { return started_; }
  DWORD pid() const { return pi_.dwProcessId; }
  // Waits until the program ends; its exit code, or -1 when it did not end
  // in time.
  long waitExit(DWORD timeoutMs = 20000);
  // Closes the program's windows as a user would, the one on top first (a
  // dialog of its start-up, then the main window), and waits until it
  // ends; its exit code, or -1.
  long closeWindows(DWORD timeoutMs = 20000);

 private:
  PROCESS_INFORMATION pi_{};
  bool started_ = false;
};

// Waits until `program`, started as `run`, shows its main window and the
// dialog it opens at start, if any; the main window, or null after the
// time limit. Closing a program before its start-up is done is nothing a
// user can do.
HWND waitForStart(const Started& run, const Program& program);

}  // namespace suiteexe
