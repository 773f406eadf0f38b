// Encodora's drop window (dialog 1), its batches, and the About box.
#include "maindialog.h"

#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "arguments.h"
#include "filecycle.h"
#include "resource.h"
#include "winshared.h"

namespace encodora {

namespace {

MainState* stateOf(HWND dlg) {
  return reinterpret_cast<MainState*>(GetWindowLongPtrA(dlg, GWLP_USERDATA));
}

// The count, and once a file was skipped, how many.
void showCount(const MainState& s, unsigned skipped = 0) {
  char text[96];
  if (skipped)
    std::snprintf(text, sizeof text, "Files processed: %u, skipped: %u", s.count, skipped);
  else
    std::snprintf(text, sizeof text, "Files processed: %u", s.count);
  SetWindowTextA(s.prompt, text);
}

// The name part of a path, after the last ':', '\\' or '/'.
const char* namePart(const char* path) {
  const char* name = path;
  for (const char* p = path; *p; ++p)
    if (*p == '\\' || *p == ':' || *p == '/') name = p + 1;
  return name;
}

// The name without folder, as the system's file-title service gives it;
// the bare name part when the service refuses it.
void takeFileTitle(const char* path, char (&title)[64]) {
  if (GetFileTitleA(path, title, sizeof title) == 0) return;
  std::snprintf(title, sizeof title, "%s", namePart(path));
}

// A path that does not fit the file-name buffer is refused rather than cut.
void reportTooLong(HWND dlg, const char* caption) {
  MessageBoxA(dlg, errorText(ERROR_FILENAME_EXCED_RANGE).c_str(), caption, MB_OK | MB_ICONSTOP);
}

// A batch: before each file the count, then its conversion. A failure is
// shown in a stop box captioned with the file's title (or the output's
// name when it concerns the output), naming the files not converted, and
// ends the batch; so does Cancel at a question. Files given other names
// than their own are listed in one box at the end.
void runBatch(HWND dlg, MainState& s, const std::vector<std::string>& paths) {
  Batch batch;
  s.count = 0;
  bool failed = false;
  for (size_t i = 0; i < paths.size() && !failed; ++i) {
    showCount(s, batch.skipped);
    std::snprintf(s.fileName, sizeof s.fileName, "%s", paths[i].c_str());
    takeFileTitle(s.fileName, s.fileTitle);
    Failure f;
    const Outcome outcome = processFile(s.fileName, dlg, batch, f);
    if (outcome == Outcome::Converted) ++s.count;
    if (outcome == Outcome::Cancelled) {
      std::string text = "The batch was cancelled.\n\nNot converted:";
      for (size_t j = i; j < paths.size(); ++j)
        text += std::string("\n") + namePart(paths[j].c_str());
      MessageBoxA(dlg, text.c_str(), "Encodora", MB_OK | MB_ICONINFORMATION);
      break;
    }
    if (outcome != Outcome::Failed) continue;
    failed = true;
    if (i + 1 < paths.size()) {
      f.text += "\n\nNot converted:";
      for (size_t j = i + 1; j < paths.size(); ++j)
        f.text += std::string("\n") + namePart(paths[j].c_str());
    }
    MessageBoxA(dlg, f.text.c_str(), f.caption.empty() ? s.fileTitle : f.caption.c_str(),
                MB_OK | MB_ICONSTOP);
  }
  if (!failed) showCount(s, batch.skipped);
  if (!batch.renamed.empty()) {
    std::string text =
        "These files were given other names, since their own were taken by "
        "earlier files of the batch:";
    for (const std::string& r : batch.renamed) text += "\n" + r;
    MessageBoxA(dlg, text.c_str(), "Encodora", MB_OK | MB_ICONINFORMATION);
  }
}

// ---- Commands ----

void onClose(HWND dlg) { EndDialog(dlg, 0); }

void onOpen(HWND dlg) {
  MainState& s = *stateOf(dlg);
  s.count = 0;
  s.fileName[0] = '\0';
  OPENFILENAMEA& o = s.open;
  o = OPENFILENAMEA{};
  o.lStructSize = sizeof o;
  o.hwndOwner = dlg;
  o.hInstance = s.instance;
  o.lpstrFilter = "MIDI Files (*.MID)\0*.mid\0All Files (*.*)\0*.*\0";
  o.nFilterIndex = 1;
  o.lpstrFile = s.fileName;
  o.nMaxFile = sizeof s.fileName;
  o.lpstrFileTitle = s.fileTitle;
  o.nMaxFileTitle = sizeof s.fileTitle;
  o.lpstrTitle = "Select MIDI file(s)";
  o.lpstrDefExt = "MID";
  o.Flags = OFN_EXPLORER | OFN_ALLOWMULTISELECT | OFN_HIDEREADONLY | OFN_PATHMUSTEXIST |
            OFN_FILEMUSTEXIST;
  if (!GetOpenFileNameA(&o)) {
    showCount(s);
    return;
  }
  runBatch(dlg, s, openDialogPaths(s.fileName, sizeof s.fileName, o.nFileOffset));
}

INT_PTR CALLBACK aboutDialogProc(HWND dlg, UINT message, WPARAM, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      SetDlgItemTextA(dlg, IDC_VERSION, "Version 2.01");
      SetDlgItemTextA(dlg, IDC_ABOUT_SUITE,
                      win::suiteVersionText(reinterpret_cast<HINSTANCE>(lParam)).c_str());
      return TRUE;
    case WM_COMMAND:  // Ok, Escape and the close box alike
      EndDialog(dlg, 0);
      return TRUE;
    default:
      return FALSE;
  }
}

void onAbout(HWND dlg) {
  const HINSTANCE instance = stateOf(dlg)->instance;
  DialogBoxParamA(instance, MAKEINTRESOURCEA(IDD_ABOUT), dlg, aboutDialogProc,
                  reinterpret_cast<LPARAM>(instance));
}

void onCommandLineFile(HWND dlg) {
  MainState& s = *stateOf(dlg);
  std::string path;
  // Made full against the current folder now, as every program does.
  if (!commandLinePath(s.argument, sizeof s.fileName, path) ||
      (path = win::absolutePath(path)).size() + 1 > sizeof s.fileName) {
    reportTooLong(dlg, "Encodora");
  } else {
    std::memcpy(s.fileName, path.c_str(), path.size() + 1);
    // The name as the folder stores it; a file that is not there keeps the
    // path as typed, so that reading it reports why.
    win::useStoredName(s.fileName, sizeof s.fileName);
    takeFileTitle(s.fileName, s.fileTitle);
    Batch batch;
    Failure f;
    if (processFile(s.fileName, dlg, batch, f) == Outcome::Failed)
      MessageBoxA(dlg, f.text.c_str(), f.caption.empty() ? s.fileTitle : f.caption.c_str(),
                  MB_OK | MB_ICONSTOP);
  }
  EndDialog(dlg, 0);
}

const win::CommandEntry kCommands[] = {
    {IDCANCEL, onClose},
    {IDC_OPEN, onOpen},
    {IDC_ABOUT, onAbout},
    {IDC_COMMAND_LINE_FILE, onCommandLineFile},
};

// ---- Messages ----

bool onInitDialog(HWND dlg, WPARAM, LPARAM lParam, LRESULT& result) {
  auto* s = reinterpret_cast<MainState*>(lParam);
  SetWindowLongPtrA(dlg, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(s));
  s->prompt = GetDlgItem(dlg, IDC_PROMPT);
  if (s->argument && *s->argument)
    PostMessageA(dlg, WM_COMMAND, IDC_COMMAND_LINE_FILE, reinterpret_cast<LPARAM>(s->argument));
  result = TRUE;
  return true;
}

bool onCommand(HWND dlg, WPARAM wParam, LPARAM, LRESULT& result) {
  // By the whole first parameter: notifications other than clicks are not commands here.
  if (!win::dispatchCommand(kCommands, dlg, UINT(wParam))) return false;
  result = TRUE;
  return true;
}

bool onDropFiles(HWND dlg, WPARAM wParam, LPARAM, LRESULT& result) {
  MainState& s = *stateOf(dlg);
  HDROP drop = reinterpret_cast<HDROP>(wParam);
  std::vector<std::string> paths;
  bool tooLong = false;
  for (UINT i = 0;; ++i) {
    const UINT length = DragQueryFileA(drop, i, nullptr, 0);
    if (length == 0) break;
    if (length >= sizeof s.fileName) {
      tooLong = true;
      break;
    }
    std::string path(length, '\0');
    DragQueryFileA(drop, i, path.data(), length + 1);
    paths.push_back(std::move(path));
  }
  // The files before a path too long for the buffer are converted first.
  runBatch(dlg, s, paths);
  if (tooLong) reportTooLong(dlg, "Encodora");
  DragFinish(drop);
  result = 0;
  return true;
}

const win::MessageEntry kMessages[] = {
    {WM_INITDIALOG, onInitDialog},
    {WM_COMMAND, onCommand},
    {WM_DROPFILES, onDropFiles},
};

}  // namespace

INT_PTR CALLBACK mainDialogProc(HWND dlg, UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  if (!win::dispatchMessage(kMessages, dlg, message, wParam, lParam, result)) return FALSE;
  return INT_PTR(result);
}

INT_PTR runMainDialog(MainState& state) {
  return DialogBoxParamA(state.instance, MAKEINTRESOURCEA(IDD_MAIN), nullptr, mainDialogProc,
                         reinterpret_cast<LPARAM>(&state));
}

}  // namespace encodora
