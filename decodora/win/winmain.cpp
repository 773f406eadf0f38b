// Decodora.exe: converts E-SEQ song files to MIDI files.
#include "decodora_win.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  static decodora::MainState state;
  state.instance = instance;
  state.commandLine = GetCommandLineA();
  if (!decodora::registerMainClass(instance)) return 0;
  if (!decodora::createMainWindow(state)) return 0;
  MSG msg;
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  return int(msg.wParam);
}
