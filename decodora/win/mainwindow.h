// Decodora's main window: its class, its state record and its commands.
#pragma once

#include <windows.h>

#include <string>

namespace decodora {

inline constexpr const char* kClassName = "DECODORA";
inline constexpr const char* kCaption = "DECODORA - Converts ESEQ format files to MIDI (type 0)";
inline constexpr const char* kHelpFile = "DECODORA.HLP";
inline constexpr size_t kPathChars = 260;
inline constexpr size_t kTitleChars = 32;
inline constexpr const char* kIndexFileName = "PIANODIR.FIL";
inline constexpr const char* kIndexRefusal =
    "PIANODIR.FIL is the disk's play list, not a song. Choose a song to convert.";

// The help viewer call (WinHelpA); tests put a recorder here, since the
// viewer is a separate program.
using HelpCall = BOOL(WINAPI*)(HWND, LPCSTR, UINT, ULONG_PTR);

// Everything the program keeps for its lifetime. One record, given to the
// window at creation and found again through GWLP_USERDATA.
struct MainState {
  HINSTANCE instance = nullptr;
  std::string commandLine;  // the whole line, program path first
  HelpCall help = WinHelpA;

  HMENU menu = nullptr;
  HWND statusBar = nullptr;
  HWND toolbar = nullptr;
  HANDLE heap = nullptr;
  OPENFILENAMEA ofn{};
  char fileName[kPathChars] = {};
  char fileTitle[kTitleChars] = {};
};

// Registers the window class "DECODORA".
bool registerMainClass(HINSTANCE instance);
// Creates the main window (visible) for `state`; null when creation failed.
HWND createMainWindow(MainState& state);

}  // namespace decodora
