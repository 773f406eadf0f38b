// The file cycle: the batch's encode job, with the question before a name
// that stands on disk and the failure's text.
#include "filecycle.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "encode.h"
#include "files.h"
#include "winshared.h"

namespace encodora {

namespace {

// The system's text for an error code, cut to the 127 characters the
// message buffer holds; a code without text still gets its number.
constexpr win::ErrorTextRule kErrorText{1024, 127, "Error ", true};

// ---- The question: Replace, Keep Both, Skip, Cancel ----

// A message box has three buttons at most: this one is a dialog made in
// memory, in the system's dialog font, with Skip as its default (the safe
// answer).
enum : WORD { kReplace = 100, kKeepBoth = 101, kSkip = 102, kText = 103 };

void align4(std::vector<uint8_t>& t) {
  while (t.size() % 4) t.push_back(0);
}
void put16(std::vector<uint8_t>& t, uint16_t v) {
  t.push_back(uint8_t(v));
  t.push_back(uint8_t(v >> 8));
}
void put32(std::vector<uint8_t>& t, uint32_t v) {
  put16(t, uint16_t(v));
  put16(t, uint16_t(v >> 16));
}
void putText(std::vector<uint8_t>& t, const std::string& s) {
  for (unsigned char c : s) put16(t, c);  // the caption and labels are ASCII
  put16(t, 0);
}

void putItem(std::vector<uint8_t>& t, DWORD style, short x, short y, short cx, short cy, WORD id,
             WORD classAtom, const std::string& text) {
  align4(t);
  put32(t, style | WS_CHILD | WS_VISIBLE);
  put32(t, 0);
  for (short v : {x, y, cx, cy}) put16(t, uint16_t(v));
  put16(t, id);
  put16(t, 0xFFFF);
  put16(t, classAtom);
  putText(t, text);
  put16(t, 0);
}

std::vector<uint8_t> questionTemplate(int lines) {
  const short textHeight = short(8 * lines + 4), buttonsTop = short(textHeight + 14);
  std::vector<uint8_t> t;
  put32(t, DS_MODALFRAME | DS_SETFONT | DS_CENTER | WS_POPUP | WS_CAPTION | WS_SYSMENU);
  put32(t, 0);
  put16(t, 5);  // items
  for (int v : {0, 0, 250, buttonsTop + 22}) put16(t, uint16_t(v));
  put16(t, 0);  // no menu
  put16(t, 0);  // the default class
  putText(t, "Encodora");
  put16(t, 8);
  putText(t, "MS Shell Dlg");
  putItem(t, SS_LEFT | SS_NOPREFIX, 7, 7, 236, textHeight, kText, 0x0082, "");
  putItem(t, BS_PUSHBUTTON | WS_TABSTOP, 7, buttonsTop, 55, 14, kReplace, 0x0080, "&Replace");
  putItem(t, BS_PUSHBUTTON | WS_TABSTOP, 67, buttonsTop, 55, 14, kKeepBoth, 0x0080, "&Keep Both");
  putItem(t, BS_DEFPUSHBUTTON | WS_TABSTOP, 127, buttonsTop, 55, 14, kSkip, 0x0080, "&Skip");
  putItem(t, BS_PUSHBUTTON | WS_TABSTOP, 188, buttonsTop, 55, 14, IDCANCEL, 0x0080, "Cancel");
  return t;
}

struct Question {
  std::string text, caption;
};

INT_PTR CALLBACK questionProc(HWND dlg, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    const Question& q = *reinterpret_cast<const Question*>(lParam);
    SetWindowTextA(dlg, q.caption.c_str());
    SetDlgItemTextA(dlg, kText, q.text.c_str());
    SetFocus(GetDlgItem(dlg, kSkip));
    return FALSE;
  }
  if (message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED) {
    const WORD id = LOWORD(wParam);
    if (id == kReplace || id == kKeepBoth || id == kSkip || id == IDCANCEL) {
      EndDialog(dlg, id);
      return TRUE;
    }
  }
  return FALSE;
}

// The song as it stands, with its size and date beside the new one's;
// captioned with its name, as the other boxes about it are.
Existing askExisting(HWND owner, const std::string& outPath, uint64_t newSize) {
  std::string text = win::replaceQuestion(outPath, newSize);
  const size_t ask = text.rfind("Replace it?");
  if (ask != std::string::npos) text.erase(ask);
  text += "Replace it, keep both (the new song under the next free name), or skip this file?";
  const size_t cut = outPath.find_last_of(":\\/");
  const Question q{text, cut == std::string::npos ? outPath : outPath.substr(cut + 1)};
  // Room for the lines and for a long path that wraps.
  const int lines = int(std::count(text.begin(), text.end(), '\n')) + 4;
  std::vector<uint8_t> t = questionTemplate(lines);
  const INT_PTR answer = DialogBoxIndirectParamA(GetModuleHandleA(nullptr),
                                                 reinterpret_cast<const DLGTEMPLATE*>(t.data()),
                                                 owner, questionProc, reinterpret_cast<LPARAM>(&q));
  switch (answer) {
    case kReplace:
      return Existing::Replace;
    case kKeepBoth:
      return Existing::KeepBoth;
    case kSkip:
      return Existing::Skip;
    default:
      return Existing::Cancel;
  }
}

}  // namespace

std::string errorText(DWORD code) { return win::errorText(code, kErrorText); }

Outcome processFile(const char* path, HWND owner, Batch& batch, Failure& failure) {
  const files::FileOps& ops = files::systemFiles();
  const Naming naming{":\\/", win::upperCase, win::decodeAnsi};
  const AskExisting ask = [owner](const std::string& out, const files::FileInfo&,
                                  uint64_t newSize) { return askExisting(owner, out, newSize); };
  const EncodeOutcome o = encodeFile(ops, path, naming, batch, ask);
  switch (o.end) {
    case EncodeEnd::Converted:
      return Outcome::Converted;
    case EncodeEnd::Skipped:
      return Outcome::Skipped;
    case EncodeEnd::Cancelled:
      return Outcome::Cancelled;
    case EncodeEnd::Exists:
    case EncodeEnd::Failed:
      break;
  }
  // Boxes about the output file are captioned with its name.
  std::string caption;
  if (o.aboutOutput) {
    const size_t cut = o.outPath.find_last_of(":\\/");
    caption = cut == std::string::npos ? o.outPath : o.outPath.substr(cut + 1);
  }
  if (o.message) {
    failure = {files::failureText(o.message, path, "", files::Medium::Box), {}};
  } else {
    const files::Error code = o.end == EncodeEnd::Exists ? files::kExists : o.status.error;
    const std::string reason = ops.errorText(ops.ctx, code).substr(0, 127);
    failure = {files::failureText("", o.status.path, reason, files::Medium::Box), caption};
  }
  return Outcome::Failed;
}

}  // namespace encodora
