#include "diskcmds.h"

#include <commctrl.h>

#include <utility>
#include <vector>

#include "indexops.h"
#include "listview.h"
#include "mainwin.h"
#include "resource.h"
#include "unpack.h"
#include "winhost.h"
#include "winshared.h"

namespace flopdex {

namespace {

// At most this many names in a box; the rest are counted.
constexpr size_t kNamesShown = 10;

std::string counted(size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// One line each, the first kNamesShown, then how many more.
std::string lines(const std::vector<std::string>& items) {
  std::string text;
  for (size_t i = 0; i < items.size() && i < kNamesShown; ++i) text += "\n" + items[i];
  if (items.size() > kNamesShown)
    text += "\nand " + std::to_string(items.size() - kNamesShown) + " more";
  return text;
}

// The disk open now, as the check sees it.
DiskCheck checkOpenDisk(FlopdexState& s) {
  win::WaitCursor wait;
  return checkDisk(*s.host.files, s.host.folder);
}

// ---- Check Disk dialog ----

struct CheckDialog {
  FlopdexState& s;
  DiskCheck check;
  bool fixed = false;  // the list shows what Fix did
  size_t left = 0;     // what a check after Fix found
};

CheckDialog& dialogOf(HWND dlg) {
  return *reinterpret_cast<CheckDialog*>(GetWindowLongPtrA(dlg, DWLP_USER));
}

enum CheckColumn { ColFile, ColProblem, ColRemedy, kCheckColumns };
constexpr const char* kColumnTitles[kCheckColumns] = {"File", "Problem", "What Fix does"};
constexpr char kFixedColumnTitle[] = "What Fix did";
// A finding about the disk itself (an image's volume), not one file.
constexpr char kDiskRowName[] = "(disk)";

std::string remedyText(const Finding& f, bool fixed) {
  if (!f.repairable()) return fixed ? "Left as it is" : "Fix leaves it";
  return fixed ? "Done: " + f.remedy : f.remedy;
}

void setCell(HWND list, int row, int column, const std::string& text) {
  LVITEMA it{};
  it.iSubItem = column;
  it.pszText = const_cast<char*>(text.c_str());
  SendMessageA(list, LVM_SETITEMTEXTA, WPARAM(row), LPARAM(&it));
}

void setColumnTitle(HWND list, int column, const char* title) {
  LVCOLUMNA c{};
  c.mask = LVCF_TEXT;
  c.pszText = const_cast<char*>(title);
  SendMessageA(list, LVM_SETCOLUMNA, WPARAM(column), LPARAM(&c));
}

// Each column as wide as its widest text or its title.
void fitColumns(HWND list) {
  for (int c = 0; c < kCheckColumns; ++c) {
    SendMessageA(list, LVM_SETCOLUMNWIDTH, WPARAM(c), LVSCW_AUTOSIZE);
    const LRESULT texts = SendMessageA(list, LVM_GETCOLUMNWIDTH, WPARAM(c), 0);
    SendMessageA(list, LVM_SETCOLUMNWIDTH, WPARAM(c), LVSCW_AUTOSIZE_USEHEADER);
    const LRESULT title = SendMessageA(list, LVM_GETCOLUMNWIDTH, WPARAM(c), 0);
    SendMessageA(list, LVM_SETCOLUMNWIDTH, WPARAM(c), texts > title ? texts : title);
  }
}

void showFindings(HWND dlg, const CheckDialog& d) {
  HWND list = GetDlgItem(dlg, IDC_CD_LIST);
  SendMessageA(list, LVM_DELETEALLITEMS, 0, 0);
  int row = 0;
  for (const Finding& f : d.check.findings) {
    const std::string file = f.file.empty() ? kDiskRowName : f.file;
    LVITEMA it{};
    it.mask = LVIF_TEXT;
    it.iItem = row;
    it.pszText = const_cast<char*>(file.c_str());
    row = int(SendMessageA(list, LVM_INSERTITEMA, 0, LPARAM(&it)));
    if (row < 0) break;
    setCell(list, row, ColProblem, f.problem);
    setCell(list, row, ColRemedy, remedyText(f, d.fixed));
    ++row;
  }
  setColumnTitle(list, ColRemedy, d.fixed ? kFixedColumnTitle : kColumnTitles[ColRemedy]);
  fitColumns(list);
  const std::string summary = d.fixed ? fixSummary(d.check, d.left) : checkSummary(d.check);
  SetDlgItemTextA(dlg, IDC_CD_SUMMARY, summary.c_str());
  HWND fix = GetDlgItem(dlg, IDC_CD_FIX);
  const bool canFix = !d.fixed && !d.check.repairs.empty();
  if (!canFix && GetFocus() == fix) SetFocus(GetDlgItem(dlg, IDCANCEL));
  EnableWindow(fix, canFix);
}

void initCheckDialog(HWND dlg, CheckDialog& d) {
  SetWindowLongPtrA(dlg, DWLP_USER, reinterpret_cast<LONG_PTR>(&d));
  // The core's boxes (a folder in use, a failed repair) are owned by the
  // dialog while it is open.
  d.s.dialog = dlg;
  HWND list = GetDlgItem(dlg, IDC_CD_LIST);
  SendMessageA(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
  for (int c = 0; c < kCheckColumns; ++c) {
    LVCOLUMNA col{};
    col.mask = LVCF_TEXT | LVCF_SUBITEM;
    col.pszText = const_cast<char*>(kColumnTitles[c]);
    col.iSubItem = c;
    SendMessageA(list, LVM_INSERTCOLUMNA, WPARAM(c), LPARAM(&col));
  }
  showFindings(dlg, d);
}

// Fix: under the folder's lock the disk is checked again, as it stands
// now, and its repairs are written all together (none when a file could
// not be read); the findings then say what was done and what was left,
// and the song list is read again.
void fixDisk(HWND dlg, CheckDialog& d) {
  FlopdexState& s = d.s;
  {
    PlaceChange change(s);
    if (!beginChange(s, change)) {
      // Told in a box; what the disk holds now is shown instead.
      d.check = checkOpenDisk(s);
      showFindings(dlg, d);
      return;
    }
    DiskCheck now = checkOpenDisk(s);
    // A file that could not be read now would be left without a word:
    // nothing is written, and the failure is told.
    const files::Status st = now.failures.empty() ? writeRepairs(*s.host.files, s.host.folder, now)
                                                  : now.failures.front();
    d.check = std::move(now);
    if (!st.ok()) {
      s.host.reportError(s.host.ctx, st);
      showFindings(dlg, d);
      return;
    }
    // In an image the repairs are on disk once it is written back (told
    // when that fails).
    if (!change.end()) {
      d.check = checkOpenDisk(s);
      showFindings(dlg, d);
      return;
    }
    d.fixed = true;
    d.left = checkOpenDisk(s).findings.size();
  }
  showFindings(dlg, d);
  if (s.list) refreshList(s);
}

INT_PTR CALLBACK checkDiskProc(HWND dlg, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      initCheckDialog(dlg, *reinterpret_cast<CheckDialog*>(lParam));
      return TRUE;
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDC_CD_FIX:
          fixDisk(dlg, dialogOf(dlg));
          return TRUE;
        case IDCANCEL:
          EndDialog(dlg, IDCANCEL);
          return TRUE;
        default:
          return FALSE;
      }
    default:
      return FALSE;
  }
}

// ---- Save Songs as MIDI Files ----

// Lists the open disk's songs; false, told, when it cannot be listed or
// holds none.
bool openDiskSongs(FlopdexState& s, DiskSongs& songs) {
  if (const files::Status st = listDiskSongs(*s.host.files, s.host.folder, songs); !st.ok()) {
    s.host.reportError(s.host.ctx, st);
    return false;
  }
  if (songs.songs.empty()) {
    MessageBoxA(s.main, kNoSongsText, kAppCaption, MB_ICONINFORMATION | MB_OK);
    return false;
  }
  return true;
}

// Asked once for all the outputs that stand already; No keeps them.
bool mayReplace(FlopdexState& s, const DiskSongs& songs, const std::string& folder,
                const std::string& where) {
  std::vector<std::string> standing;
  for (size_t i = 0; i < songs.songs.size(); ++i) {
    const std::string name = unpackedName(i + 1, songs.songs[i], false);
    files::FileInfo info;
    files::Error error = 0;
    if (s.files.info(s.files.ctx, (where + name).c_str(), info, error) &&
        info.kind != files::Kind::Missing)
      standing.push_back(name);
  }
  if (standing.empty()) return false;
  const std::string text =
      (standing.size() == 1 ? "This file already exists in " : "These files already exist in ") +
      folder + ":\n" + lines(standing) + "\n\nReplace " + (standing.size() == 1 ? "it?" : "them?");
  return MessageBoxA(s.main, text.c_str(), kAppCaption,
                     MB_ICONQUESTION | MB_YESNO | MB_DEFBUTTON2) == IDYES;
}

}  // namespace

std::string checkSummary(const DiskCheck& check) {
  const size_t found = check.findings.size();
  if (found == 0) return kHealthyText;
  size_t repairable = 0;
  for (const Finding& f : check.findings) repairable += f.repairable();
  std::string text = "Found " + counted(found, "problem", "problems");
  if (repairable == 0)
    return text + (found == 1 ? ", which Fix cannot repair." : ", none of which Fix can repair.");
  if (repairable == found)
    return text + (found == 1 ? ". Fix repairs it." : ". Fix repairs all of them.");
  return text + ". Fix repairs " + std::to_string(repairable) +
         " of them and leaves the others as they are.";
}

std::string fixSummary(const DiskCheck& check, size_t left) {
  size_t done = 0;
  for (const Finding& f : check.findings) done += f.repairable();
  std::string text = "Fix repaired " + counted(done, "problem", "problems") + ". ";
  if (left == 0) return text + kHealthyNowText;
  return text + "A new check still finds " + counted(left, "problem.", "problems.");
}

void checkDisk(HWND main) {
  FlopdexState* s = stateOf(main);
  if (!s) return;
  CheckDialog d{*s, checkOpenDisk(*s)};
  // The findings name a file that could not be read; the box gives its
  // whole path and the reason before the list.
  if (!d.check.failures.empty()) s->host.reportError(s->host.ctx, d.check.failures.front());
  DialogBoxParamA(s->instance, MAKEINTRESOURCEA(IDD_CHECKDISK), main, checkDiskProc,
                  reinterpret_cast<LPARAM>(&d));
  s->dialog = nullptr;
}

void saveSongsAsMidi(HWND main) {
  FlopdexState* s = stateOf(main);
  DiskSongs songs;
  if (!s || !openDiskSongs(*s, songs)) return;
  const std::string folder = chooseFolder(*s, kMidiFolderPrompt);
  if (!folder.empty()) saveSongsTo(main, folder);
}

void saveSongsTo(HWND main, const std::string& folder) {
  FlopdexState* s = stateOf(main);
  DiskSongs songs;
  if (!s || !openDiskSongs(*s, songs)) return;
  UnpackTarget target{&s->files, hostFolder(folder), false, nullptr};
  const bool replace = mayReplace(*s, songs, folder, target.folder);
  target.ask = [replace](const std::string&) { return replace; };
  std::vector<std::string> kept, failed;
  size_t saved = 0;
  {
    win::WaitCursor wait;
    saved = unpackSongs(*s->host.files, s->host.folder, songs.songs, target,
                        [&](const UnpackOutcome& o) {
                          switch (o.end) {
                            case UnpackEnd::Saved:
                              break;
                            case UnpackEnd::Exists:
                            case UnpackEnd::Declined:
                              kept.push_back(o.outPath.substr(target.folder.size()));
                              break;
                            case UnpackEnd::BadSong:
                              failed.push_back(o.songPath + ": " + o.badSong);
                              break;
                            case UnpackEnd::ReadFailed:
                              failed.push_back(reportText(*s->host.files, o.status));
                              break;
                            case UnpackEnd::WriteFailed:
                              failed.push_back(reportText(s->files, o.status));
                              break;
                          }
                        });
  }
  std::string text = "Saved " + std::to_string(saved) + " of " +
                     counted(songs.songs.size(), "song", "songs") + " as MIDI files in " + folder +
                     ".";
  if (!songs.indexFailure.ok())
    text += "\n\n" + reportText(*s->host.files, songs.indexFailure) +
            "\nThe songs follow by file name.";
  else if (!songs.indexDamage.empty())
    text += "\n\n" + std::string(kIndexDamagedText) + ": " + songs.indexDamage +
            ".\nThe songs follow by file name.";
  if (!kept.empty()) text += "\n\nLeft as they were:" + lines(kept);
  if (!failed.empty()) text += "\n\nNot saved:" + lines(failed);
  MessageBoxA(main, text.c_str(), kAppCaption,
              MB_OK | (failed.empty() ? MB_ICONINFORMATION : MB_ICONWARNING));
}

}  // namespace flopdex
