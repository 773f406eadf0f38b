// decodora_pose READY_FILE: starts Decodora.exe beside it, cancels the Open
// dialog of the start, brings the main window to the front and writes
// READY_FILE, so that a screenshot script can go on from there.
#include "wintest.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  wintest::Process decodora(wintest::commandLine(wintest::besideThisProgram("Decodora.exe"), ""));
  if (!decodora.started()) return 1;
  HWND main = wintest::waitForWindow(decodora.pid(), "DECODORA");
  HWND open = wintest::waitForDialog(decodora.pid());
  if (!main || !open) return 1;
  wintest::pressButton(open, IDCANCEL);
  if (!wintest::waitGone(open)) return 1;
  SetForegroundWindow(main);
  WaitForInputIdle(decodora.handle(), 5000);
  decodora.release();  // it stays for the screenshot
  return wintest::writeFile(argv[1], {'o', 'k'}) ? 0 : 1;
}
