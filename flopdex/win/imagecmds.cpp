/*
 * Handles Open Disk Image, New Disk Image and files dropped on the main window. New Disk Image
 * runs the Save dialog, asks before replacing an existing file, then shows the size and label
 * dialog, which reaches its NewImage through DWLP_USER. makeImage then builds and saves the image
 * and opens it. dropFiles copies the dropped paths out of the drop handle, and dropPaths wraps
 * each file in its own PlaceChange. MIDI names go to encodeDropped and other files to copyDropped.
 * The Answer each returns decides whether the loop goes on, and after the loop the list is
 * refreshed and the batch's renamed songs are reported.
 */
#include "imagecmds.h"

#include <commdlg.h>
#include <shellapi.h>

#include <chrono>
#include <string>
#include <vector>

#include "encodefile.h"
#include "files.h"
#include "image_files.h"
#include "listview.h"
#include "mainwin.h"
#include "resource.h"
#include "state.h"
#include "winhost.h"
#include "winshared.h"

namespace flopdex {

namespace {

namespace fat12 = files::fat12;

// ---- New Disk Image dialog ----

struct NewImage {
  // Stays 1440K unless OK finds the 720K button checked.
  fat12::Size size = fat12::Size::k1440K;
  std::string label;
};

// OK: a label that no volume label can hold is named in a box and the
// dialog stays on it.
bool acceptNewImage(HWND dlg, NewImage& n) {
  // The edit is limited to kNameSize characters at WM_INITDIALOG, so 64 bytes holds any text typed
  // into it.
  char label[64] = {};
  GetDlgItemTextA(dlg, IDC_NI_LABEL, label, sizeof label);
  uint8_t field[fat12::kNameSize];
  // labelField returns an empty reason when the label is accepted; the encoded field it fills is
  // only used for that check here.
  if (std::string why = fat12::labelField(label, field); !why.empty()) {
    const std::string text = std::string(label) + ": " + why;
    MessageBoxA(dlg, text.c_str(), kNewImageCaption, MB_ICONERROR | MB_OK);
    SetFocus(GetDlgItem(dlg, IDC_NI_LABEL));
    return false;
  }
  n.label = label;
  // Only a checked 720K button gives 720K; any other state of the radio pair gives 1440K.
  n.size = IsDlgButtonChecked(dlg, IDC_NI_720K) == BST_CHECKED ? fat12::Size::k720K
                                                               : fat12::Size::k1440K;
  return true;
}

// The lParam of WM_INITDIALOG is the NewImage passed by runNewImageDialog; keeping it in DWLP_USER
// lets IDOK find it later.
INT_PTR CALLBACK newImageProc(HWND dlg, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    SetWindowLongPtrA(dlg, DWLP_USER, lParam);
    // Checks 1440K and clears the other buttons in the ID range up to IDC_NI_720K.
    CheckRadioButton(dlg, IDC_NI_1440K, IDC_NI_720K, IDC_NI_1440K);
    SendDlgItemMessageA(dlg, IDC_NI_LABEL, EM_LIMITTEXT, fat12::kNameSize, 0);
    return TRUE;
  }
  if (message != WM_COMMAND) return FALSE;
  switch (LOWORD(wParam)) {
    case IDOK:
      // EndDialog runs only for an accepted label; TRUE is returned either way, so a rejected
      // label leaves the dialog open.
      if (acceptNewImage(dlg, *reinterpret_cast<NewImage*>(GetWindowLongPtrA(dlg, DWLP_USER))))
        EndDialog(dlg, IDOK);
      return TRUE;
    case IDCANCEL:
      EndDialog(dlg, IDCANCEL);
      return TRUE;
    default:
      return FALSE;
  }
}

// Keeps what follows the last colon, backslash or slash: "C:\\MIDI\\song.mid" gives "song.mid",
// "A:" gives "", and a name with no separator comes back whole.
std::string nameOf(const std::string& path) {
  const size_t cut = path.find_last_of(":\\/");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

// ---- Dropped files ----

enum class Answer { Replace, Skip, Cancel };

// The question before a file of the open place is replaced, No (Skip) by
// default; with more files to come, Cancel leaves them too.
Answer askReplace(FlopdexState& s, const std::string& name, const files::FileInfo& info,
                  uint64_t newSize, bool more) {
  std::string text = name + " already exists (" + std::to_string(info.size) +
                     " bytes); the new one has " + std::to_string(newSize) + " bytes.\n" +
                     kReplaceQuestionEnd;
  if (more) text += "\n(Cancel: none of the files that follow)";
  // MB_DEFBUTTON2 makes No the default; Cancel appears only when more files follow.
  const int answer =
      MessageBoxA(s.main, text.c_str(), kAppCaption,
                  (more ? MB_YESNOCANCEL : MB_YESNO) | MB_ICONQUESTION | MB_DEFBUTTON2);
  // Cancel and any other result, such as a closed box, become Answer::Cancel.
  return answer == IDYES ? Answer::Replace : answer == IDNO ? Answer::Skip : Answer::Cancel;
}

// Compares the text from the last dot, upper-cased: "tune.Mid" is MIDI, while "tune" and
// "a.mid.bak" are not.
bool isMidiName(const std::string& name) {
  const size_t dot = name.find_last_of('.');
  if (dot == std::string::npos) return false;
  std::string ext = name.substr(dot);
  win::upperCase(ext);
  return ext == ".MID" || ext == ".MIDI" || ext == ".KAR";
}

// A MIDI file encoded into a song in the open place, named by the batch.
Answer encodeDropped(FlopdexState& s, const std::string& path, encodora::EncodeBatch& batch,
                     bool more) {
  const encodora::Naming naming{":\\/", win::upperCase, win::decodeAnsi};
  const encodora::Destination into{s.host.files, s.host.folder};
  // Starts as Replace so that an encode that never asks a question still lets the batch go on.
  Answer answer = Answer::Replace;
  // The callback records the user's choice so that the function can return Skip or Cancel to
  // dropPaths.
  const encodora::AskExisting ask = [&](const std::string& out, const files::FileInfo& info,
                                        uint64_t newSize) {
    answer = askReplace(s, nameOf(out), info, newSize, more);
    return answer == Answer::Replace ? encodora::Existing::Replace
           : answer == Answer::Skip  ? encodora::Existing::Skip
                                     : encodora::Existing::Cancel;
  };
  const encodora::EncodeOutcome o = encodora::encodeFile(s.files, path, naming, batch, ask, &into);
  // A failure with its own message is shown as a box, and Cancel stops the remaining drops.
  if (o.end == encodora::EncodeEnd::Failed && o.message) {
    const std::string text = files::failureText(o.message, path, "", files::Medium::Box);
    s.host.showMessage(s.host.ctx, text.c_str(), nullptr);
    return Answer::Cancel;
  }
  // Exists is reported as files::kExists; aboutOutput picks the open place's file operations or
  // the local ones to describe the path.
  if (o.end == encodora::EncodeEnd::Failed || o.end == encodora::EncodeEnd::Exists) {
    const files::Status st{o.end == encodora::EncodeEnd::Exists ? files::kExists : o.status.error,
                           o.status.path};
    const std::string text = reportText(o.aboutOutput ? *s.host.files : s.files, st);
    s.host.showMessage(s.host.ctx, text.c_str(), nullptr);
    return Answer::Cancel;
  }
  // Skip when the user declined to replace, otherwise Replace.
  return answer;
}

// Any other file copied under its own name.
Answer copyDropped(FlopdexState& s, const std::string& path, bool more) {
  // The whole input is read first, so its size is known for the replace question.
  files::Block bytes;
  if (files::Status st = files::readWholeFile(s.files, path, bytes); !st.ok()) {
    s.host.showMessage(s.host.ctx, reportText(s.files, st).c_str(), nullptr);
    return Answer::Cancel;
  }
  const files::FileOps& ops = *s.host.files;
  const std::string out = s.host.path(nameOf(path));
  files::FileInfo info;
  files::Error error = 0;
  bool replace = false;
  // Only an existing regular file leads to the question; any other kind goes on with replace
  // false.
  if (ops.info(ops.ctx, out.c_str(), info, error) && info.kind == files::Kind::Regular) {
    const Answer a = askReplace(s, nameOf(out), info, bytes.size, more);
    if (a != Answer::Replace) return a;
    replace = true;
  }
  // A file dropped from the open folder is not copied onto itself.
  const std::string input = s.image ? std::string() : path;
  if (files::Status st = files::createFile(ops, out, bytes.bytes(), replace, input); !st.ok()) {
    // A failed write is reported through the host and ends the batch.
    s.host.reportError(s.host.ctx, st);
    return Answer::Cancel;
  }
  return Answer::Replace;
}

// The Open dialog (an image that exists) or the Save dialog (a new one)
// over image files; false when cancelled.
bool chooseImageFile(HWND main, const char* title, bool forNew, char (&path)[MAX_PATH]) {
  // path is the caller's buffer; nMaxFile is its MAX_PATH size, and the chosen name is written
  // back into it.
  OPENFILENAMEA ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = main;
  ofn.lpstrFilter = kImageFilter;
  // Index 1 selects the first filter pair, the disk images.
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = path;
  ofn.nMaxFile = sizeof path;
  ofn.lpstrTitle = title;
  if (!forNew) {
    ofn.Flags = OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST;
    return GetOpenFileNameA(&ofn);
  }
  // Adds .img when the user types a name without an extension.
  ofn.lpstrDefExt = "img";
  // The question before replacing is this program's own, No by default.
  ofn.Flags = OFN_HIDEREADONLY | OFN_PATHMUSTEXIST;
  return GetSaveFileNameA(&ofn);
}

}  // namespace

void openImageCommand(HWND main) {
  if (!stateOf(main)) return;
  char path[MAX_PATH] = {};
  // openFolder receives the path only when the dialog returned OK.
  if (chooseImageFile(main, "Open Disk Image", false, path)) openFolder(main, path);
}

void newImageCommand(HWND main) {
  FlopdexState* s = stateOf(main);
  if (!s) return;
  char path[MAX_PATH] = {};
  if (!chooseImageFile(main, kNewImageCaption, true, path)) return;
  files::FileInfo info;
  files::Error error = 0;
  // A failed info call or Kind::Missing counts as absent. `there` later becomes makeImage's
  // replace flag, so an existing file is overwritten only after Yes.
  const bool there =
      s->files.info(s->files.ctx, path, info, error) && info.kind != files::Kind::Missing;
  if (there) {
    const std::string text = std::string(path) + " already exists.\n" + kReplaceQuestionEnd;
    if (MessageBoxA(main, text.c_str(), kNewImageCaption,
                    MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
      return;
  }
  fat12::Size size = fat12::Size::k1440K;
  std::string label;
  // Cancelling the size dialog makes nothing, even after Yes was given to the replace question.
  if (runNewImageDialog(main, size, label) == IDOK) makeImage(main, path, size, label, there);
}

INT_PTR runNewImageDialog(HWND main, fat12::Size& size, std::string& label) {
  FlopdexState* s = stateOf(main);
  if (!s) return IDCANCEL;
  NewImage n;
  // The dialog is modal, so n on this stack frame outlives every use the procedure makes of it.
  const INT_PTR result = DialogBoxParamA(s->instance, MAKEINTRESOURCEA(IDD_NEWIMAGE), main,
                                         newImageProc, reinterpret_cast<LPARAM>(&n));
  // size and label are written only on IDOK.
  if (result == IDOK) size = n.size, label = n.label;
  return result;
}

bool makeImage(HWND main, const std::string& path, fat12::Size size, const std::string& label,
               bool replace) {
  FlopdexState* s = stateOf(main);
  if (!s) return false;
  // The tick count is folded into 32 bits by XOR of its halves: ticks 0x0000000500000003 give 3 ^
  // 5 = 6, which goes to makeNew.
  const auto ticks = std::chrono::system_clock::now().time_since_epoch().count();
  files::ImageFiles image(s->files, path);
  image.makeNew(size, label, uint32_t(ticks) ^ uint32_t(uint64_t(ticks) >> 32));
  // A failed save is shown and nothing is opened.
  if (files::Status st = image.save(replace); !st.ok()) {
    s->host.showMessage(s->host.ctx, reportText(s->files, st).c_str(), nullptr);
    return false;
  }
  return openFolder(main, path.c_str());
}

void dropFiles(HWND main, HDROP drop) {
  std::vector<std::string> paths;
  // Index 0xFFFFFFFF asks for the number of files dropped.
  const UINT count = DragQueryFileA(drop, 0xFFFFFFFF, nullptr, 0);
  for (UINT i = 0; i < count; ++i) {
    const UINT length = DragQueryFileA(drop, i, nullptr, 0);
    std::string path(length, '\0');
    // Length is without the terminator; passing length + 1 lets the call write its terminator into
    // the string's trailing null while the string keeps exactly length characters.
    DragQueryFileA(drop, i, path.data(), length + 1);
    paths.push_back(std::move(path));
  }
  // The drop handle is released once all paths are copied out, before the slow work begins.
  DragFinish(drop);
  dropPaths(main, paths);
}

void dropPaths(HWND main, const std::vector<std::string>& paths) {
  FlopdexState* s = stateOf(main);
  // With no state or no paths, nothing is refreshed.
  if (!s || paths.empty()) return;
  encodora::EncodeBatch batch;
  for (size_t i = 0; i < paths.size(); ++i) {
    // false for the last file, so its question offers no Cancel.
    const bool more = i + 1 < paths.size();
    // Each file is a change of its own: in an image, written back before
    // the next one.
    PlaceChange change(*s);
    // If the place cannot be taken, return at once without refreshing.
    if (!beginChange(*s, change)) return;
    const Answer a = isMidiName(paths[i]) ? encodeDropped(*s, paths[i], batch, more)
                                          : copyDropped(*s, paths[i], more);
    // Skip goes on to the next file; Cancel or a failed end of the change stops the loop.
    if (!change.end() || a == Answer::Cancel) break;
  }
  // Runs once, after the last file or a break.
  refreshList(*s);
  // Songs named otherwise than their MIDI files, as Encodora tells them.
  if (!batch.renamed.empty()) {
    std::string text = "Songs named otherwise than their MIDI files:";
    // The batch gathered renames across every encodeDropped call; each becomes one line.
    for (const encodora::Renamed& r : batch.renamed) {
      text += '\n';  // appended apart: MinGW's g++ 12 sees a false overlap otherwise
      text += encodora::renamedLine(r);
    }
    MessageBoxA(main, text.c_str(), kAppCaption, MB_ICONINFORMATION | MB_OK);
  }
}

}  // namespace flopdex
