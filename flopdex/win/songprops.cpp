#include "songprops.h"

#include <commctrl.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "eseq.h"
#include "folder.h"
#include "listview.h"
#include "resource.h"
#include "songedit.h"
#include "songjobs.h"
#include "state.h"
#include "stream.h"
#include "winhost.h"
#include "winshared.h"

namespace flopdex {

namespace {

constexpr int kMaxDelayMs = 21844;  // msFromTicks(16383)

struct SongDialog {
  std::span<uint8_t> song;
  // Writes the song on Save; false (the failure shown) keeps the dialog
  // open with what was typed. None: Save only ends the dialog.
  const SaveSong* save = nullptr;
  bool ended = false;
  // What each delay field showed last. A field left with that text is not
  // stored again, so passing through it neither rounds the stored value
  // nor turns a field left empty into a zero delay.
  std::string shownBefore, shownAfter;
  // The title lines' fixed-pitch font, made for the dialog's.
  HFONT titleFont = nullptr;
};

SongDialog* dialogOf(HWND dlg) {
  return reinterpret_cast<SongDialog*>(GetWindowLongPtrA(dlg, DWLP_USER));
}

std::string itemText(HWND dlg, int id, int max) {
  char buf[64] = {};
  GetDlgItemTextA(dlg, id, buf, std::min<int>(max + 1, sizeof buf));
  return buf;
}

void showField(HWND dlg, int id, std::span<const uint8_t> field) {
  SetDlgItemTextA(dlg, id, fieldText(field, windowsText()).c_str());
}

void showDuration(HWND dlg, const SongDialog& s) {
  SetDlgItemTextA(dlg, IDC_SP_DURATION,
                  durationBoxText(eseq::ConstEseqHeader(s.song.data()).songTicks()).c_str());
}

void endDialog(HWND dlg, INT_PTR result) {
  if (SongDialog* s = dialogOf(dlg)) s->ended = true;
  EndDialog(dlg, result);
}

void malformed(HWND dlg) {
  MessageBoxA(dlg, kMalformedSongText, nullptr, MB_ICONSTOP | MB_OK);
  endDialog(dlg, IDCANCEL);
}

void showDelay(HWND dlg, int id, std::string& shown, uint32_t ms) {
  SetDlgItemInt(dlg, id, ms, FALSE);
  shown = itemText(dlg, id, 16);
}

// A fixed-pitch font of the dialog font's height, so that the title lines
// show their 16 columns as the instrument does and grow with the DPI as
// the dialog does (the stock fixed font keeps its size).
HFONT makeTitleFont(HWND dlg) {
  LOGFONTA lf{};
  HGDIOBJ dialogFont = HGDIOBJ(SendMessageA(dlg, WM_GETFONT, 0, 0));
  if (!dialogFont || !GetObjectA(dialogFont, sizeof lf, &lf)) return nullptr;
  lf.lfWidth = 0;
  lf.lfWeight = FW_NORMAL;
  lf.lfItalic = lf.lfUnderline = lf.lfStrikeOut = FALSE;
  lf.lfPitchAndFamily = FIXED_PITCH | FF_MODERN;
  lstrcpynA(lf.lfFaceName, "Courier New", LF_FACESIZE);
  return CreateFontIndirectA(&lf);
}

void initDialog(HWND dlg, SongDialog& s) {
  SetWindowLongPtrA(dlg, DWLP_USER, reinterpret_cast<LONG_PTR>(&s));
  s.titleFont = makeTitleFont(dlg);
  HGDIOBJ fixed = s.titleFont ? HGDIOBJ(s.titleFont) : GetStockObject(SYSTEM_FIXED_FONT);
  SendDlgItemMessageA(dlg, IDC_SP_TITLE1, WM_SETFONT, WPARAM(fixed), FALSE);
  SendDlgItemMessageA(dlg, IDC_SP_TITLE2, WM_SETFONT, WPARAM(fixed), FALSE);

  eseq::EseqHeader h(s.song.data());
  showField(dlg, IDC_SP_FILENAME, h.fileName());
  showField(dlg, IDC_SP_FILEEXT, h.fileExt());
  SendDlgItemMessageA(dlg, IDC_SP_COMMENT, EM_LIMITTEXT, kCommentSize, 0);
  showField(dlg, IDC_SP_COMMENT, h.comment());
  SendDlgItemMessageA(dlg, IDC_SP_TITLE1, EM_LIMITTEXT, kTitleLineSize, 0);
  SendDlgItemMessageA(dlg, IDC_SP_TITLE2, EM_LIMITTEXT, kTitleLineSize, 0);
  showField(dlg, IDC_SP_TITLE1, h.titleLine1());
  showField(dlg, IDC_SP_TITLE2, h.titleLine2());
  if (h.songType() <= 2) CheckDlgButton(dlg, IDC_SP_SOLO + h.songType(), BST_CHECKED);
  if (h.writeProtected()) CheckDlgButton(dlg, IDC_SP_WRITEPROTECT, BST_CHECKED);

  // Scan (songTicks and lengths), the delays as they stand, compaction.
  auto delays = openSongStream(s.song);
  if (!delays) return malformed(dlg);
  showDuration(dlg, s);
  if (delays->before) showDelay(dlg, IDC_SP_BEFORE, s.shownBefore, msFromTicks(*delays->before));
  if (delays->after) showDelay(dlg, IDC_SP_AFTER, s.shownAfter, msFromTicks(*delays->after));

  static const UDACCEL accels[] = {{0, 100}, {2, 200}, {4, 400}};
  for (int spin : {IDC_SP_BEFORE_SPIN, IDC_SP_AFTER_SPIN}) {
    SendDlgItemMessageA(dlg, spin, UDM_SETRANGE32, 0, kMaxDelayMs);
    SendDlgItemMessageA(dlg, spin, UDM_SETACCEL, 3, LPARAM(accels));
  }
}

void commitDelayField(HWND dlg, int id) {
  SongDialog* s = dialogOf(dlg);
  std::string& shown = id == IDC_SP_BEFORE ? s->shownBefore : s->shownAfter;
  bool ok = true;
  if (itemText(dlg, id, 16) == shown) {
    // Unchanged: storing it again would round the value by a tick
    // (1 second is 748 ticks, shown as 997, stored back as 747).
    ok = rescanSong(s->song);
  } else {
    BOOL read = FALSE;
    UINT ms = GetDlgItemInt(dlg, id, &read, FALSE);
    if (!read) ms = 0;
    auto r = commitDelay(s->song, id == IDC_SP_BEFORE ? DelayField::Before : DelayField::After, ms);
    if (r.shownMs) showDelay(dlg, id, shown, *r.shownMs);
    ok = r.ok;
  }
  if (!ok) return malformed(dlg);
  showDuration(dlg, *s);
}

// ---- Commands of the dialog, by control id and notification ----

void onCancel(HWND dlg) { endDialog(dlg, IDCANCEL); }

void onSave(HWND dlg) {
  SongDialog* s = dialogOf(dlg);
  // Enter in a delay field saves without the field losing the focus first;
  // take its value as the mouse on Save would.
  HWND focus = GetFocus();
  for (int id : {IDC_SP_BEFORE, IDC_SP_AFTER})
    if (focus == GetDlgItem(dlg, id)) commitDelayField(dlg, id);
  if (s->ended) return;
  eseq::EseqHeader h(s->song.data());
  storeComment(h.comment(), itemText(dlg, IDC_SP_COMMENT, kCommentSize), windowsText());
  storeTitle(h.title(), itemText(dlg, IDC_SP_TITLE1, kTitleLineSize),
             itemText(dlg, IDC_SP_TITLE2, kTitleLineSize), windowsText());
  if (s->save && *s->save && !(*s->save)(dlg)) return;
  endDialog(dlg, IDOK);
}

void onType(HWND dlg, int id) {
  eseq::EseqHeader(dialogOf(dlg)->song.data()).setSongType(uint8_t(id - IDC_SP_SOLO));
}
void onSolo(HWND dlg) { onType(dlg, IDC_SP_SOLO); }
void onLRSplit(HWND dlg) { onType(dlg, IDC_SP_LRSPLIT); }
void onEnsemble(HWND dlg) { onType(dlg, IDC_SP_ENSEMBLE); }

void onCentre(HWND dlg) {
  for (int id : {IDC_SP_TITLE1, IDC_SP_TITLE2})
    if (auto centred = centreTitleLine(itemText(dlg, id, kTitleLineSize)))
      SetDlgItemTextA(dlg, id, centred->c_str());
}

void onWriteProtect(HWND dlg) {
  eseq::EseqHeader h(dialogOf(dlg)->song.data());
  h.setSongFlags(uint8_t(h.songFlags() ^ eseq::kWriteProtectBit));
}

void onBeforeLostFocus(HWND dlg) { commitDelayField(dlg, IDC_SP_BEFORE); }
void onAfterLostFocus(HWND dlg) { commitDelayField(dlg, IDC_SP_AFTER); }

struct DialogCommand {
  WPARAM command;  // control id and notification code together
  void (*handler)(HWND dlg);
};

const DialogCommand kDialogCommands[] = {
    {MAKEWPARAM(IDCANCEL, BN_CLICKED), onCancel},
    {MAKEWPARAM(IDOK, BN_CLICKED), onSave},
    {MAKEWPARAM(IDC_SP_SOLO, BN_CLICKED), onSolo},
    {MAKEWPARAM(IDC_SP_LRSPLIT, BN_CLICKED), onLRSplit},
    {MAKEWPARAM(IDC_SP_ENSEMBLE, BN_CLICKED), onEnsemble},
    {MAKEWPARAM(IDC_SP_CENTRE, BN_CLICKED), onCentre},
    {MAKEWPARAM(IDC_SP_WRITEPROTECT, BN_CLICKED), onWriteProtect},
    {MAKEWPARAM(IDC_SP_BEFORE, EN_KILLFOCUS), onBeforeLostFocus},
    {MAKEWPARAM(IDC_SP_AFTER, EN_KILLFOCUS), onAfterLostFocus},
};

INT_PTR CALLBACK songPropsProc(HWND dlg, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    initDialog(dlg, *reinterpret_cast<SongDialog*>(lParam));
    return TRUE;  // the focus goes to the first title line
  }
  if (message != WM_COMMAND) return FALSE;
  SongDialog* s = dialogOf(dlg);
  // Once ended, focus changes while the dialog goes away change nothing.
  if (!s || s->ended) return FALSE;
  for (const auto& c : kDialogCommands)
    if (c.command == wParam) {
      c.handler(dlg);
      return TRUE;
    }
  return FALSE;
}

}  // namespace

INT_PTR runSongPropertiesDialog(HWND main, std::span<uint8_t> song, const SaveSong& save) {
  FlopdexState* s = stateOf(main);
  if (!s) return IDCANCEL;
  SongDialog state;
  state.song = song;
  state.save = &save;
  INT_PTR result = DialogBoxParamA(s->instance, MAKEINTRESOURCEA(IDD_SONGPROPS), main,
                                   songPropsProc, reinterpret_cast<LPARAM>(&state));
  if (state.titleFont) DeleteObject(state.titleFont);
  return result;
}

void editSongProperties(HWND main) {
  FlopdexState* s = stateOf(main);
  if (!s) return;
  int at = nextSelectedRow(s->rows, -1);
  if (at < 0 || s->rows[size_t(at)].kind != SongPresent) return;
  const Row row = s->rows[size_t(at)];
  const char* name = row.name.c_str();

  std::vector<uint8_t> file;
  if (!loadSongForEditing(s->host, row.name, file)) return;
  std::span<uint8_t> song(file);

  // Saved from inside the dialog, whose failure boxes it owns, so that a
  // failed save leaves the edits open to try again or cancel.
  SaveSong save = [&](HWND dlg) {
    win::WaitCursor wait;
    s->dialog = dlg;
    // Under the folder's lock, and only while the list still has the row.
    PlaceChange change(*s);
    if (!beginChange(*s, change) || size_t(at) >= s->rows.size() ||
        s->rows[size_t(at)].name != row.name || s->rows[size_t(at)].entryRef != row.entryRef) {
      s->dialog = nullptr;
      return false;
    }
    SongJobResult r = saveSongProperties(s->index, song, row, s->host);
    const bool saved = change.end();
    s->dialog = nullptr;
    if (r.written) {
      setRowFileInfo(*s, at, name);
      redrawRow(*s, at);
      showTotals(*s);
    }
    return r.ok && saved;
  };
  runSongPropertiesDialog(main, song, save);
}

}  // namespace flopdex
