#include "winhost.h"

#include <cstring>

#include "indexops.h"
#include "listview.h"
#include "state.h"
#include "winshared.h"

namespace flopdex {

namespace {

constexpr char kMeaninglessError[] =
    "Windows has returned a meaningless error code.\rIs the disk write-protected, perhaps?";

void oemToAnsi(char* text, size_t n) { OemToCharBuffA(text, text, DWORD(n)); }
void ansiToOem(char* text, size_t n) { CharToOemBuffA(text, text, DWORD(n)); }
void toUpper(char* text, size_t n) { win::upperCase(text, n); }

FlopdexState& stateIn(void* ctx) { return *static_cast<FlopdexState*>(ctx); }

HWND boxOwner(const FlopdexState& s) { return s.dialog ? s.dialog : s.main; }

// The file's name, then the reason: the module's own codes have its texts
// (the system's for not found, ...), a read-only file says so, and a
// system code keeps the box's own shortened text. A name already taken
// reads as MoveFile words it.
void hostReportError(void* ctx, const files::Status& status) {
  MessageBoxA(boxOwner(stateIn(ctx)), reportText(stateIn(ctx).files, status).c_str(), nullptr,
              MB_ICONERROR | MB_OK);
}

void hostIndexSaved(void* ctx) {
  FlopdexState& s = stateIn(ctx);
  ++s.indexSaves;
  if (s.list) setRowFileInfo(s, 0, kIndexFileName);
}

void hostShowMessage(void* ctx, const char* text, const char* caption) {
  MessageBoxA(boxOwner(stateIn(ctx)), text, caption, MB_ICONERROR | MB_OK);
}

// No is the default: the question is about changing the disk.
bool hostAskYesNo(void* ctx, const char* text, const char* caption) {
  return MessageBoxA(boxOwner(stateIn(ctx)), text, caption,
                     MB_ICONQUESTION | MB_YESNO | MB_DEFBUTTON2) == IDYES;
}

}  // namespace

const TextConv& windowsText() {
  static const TextConv conv{oemToAnsi, ansiToOem, toUpper};
  return conv;
}

IndexHost makeIndexHost(FlopdexState& state) {
  return {&state,          windowsText(),  &state.files,    hostFolder(state.folder),
          hostReportError, hostIndexSaved, hostShowMessage, hostAskYesNo};
}

std::string hostFolder(const std::string& place) {
  if (place.empty() || place.back() == '\\' || place.back() == '/' || place.back() == ':')
    return place;
  return place + "\\";
}

std::string reportText(const files::FileOps& ops, const files::Status& status) {
  DWORD code = status.error == files::kExists ? DWORD(ERROR_ALREADY_EXISTS) : status.error;
  std::string reason = code == files::kReadOnly   ? std::string(kReadOnlyText)
                       : (code & files::kOwnCode) ? ops.errorText(ops.ctx, code)
                                                  : errorText(code);
  return files::failureText("", status.path, reason, files::Medium::Box);
}

bool beginChange(FlopdexState& s, files::FolderLock& lock) {
  const files::FileOps& ops = *s.host.files;
  const files::Recovery r = files::beginFolderChange(ops, s.host.folder, lock);
  for (const std::string& note : r.notes) hostShowMessage(&s, note.c_str(), kAppCaption);
  if (!r.status.ok()) {
    files::Status shown = r.status;
    // The folder by its whole path, not as "." for the current one.
    char here[MAX_PATH] = {};
    if (s.host.folder.empty() && GetCurrentDirectoryA(MAX_PATH, here) > 0) shown.path = here;
    // The folder as the user knows it, without the separator the host adds.
    if (shown.path.size() > 3 && (shown.path.back() == '\\' || shown.path.back() == '/'))
      shown.path.pop_back();
    hostShowMessage(&s, files::failureText(ops, "", shown, files::Medium::Box).c_str(), nullptr);
    return false;
  }
  // The index as it stands now, against the one the list was made from.
  DiskIndex now;
  size_t got = 0;
  const files::Status st =
      files::readFileStart(ops, s.host.path(kIndexFileName), now.bytes.data(), kIndexSize, got);
  // An index that cannot be read now is a failure to tell, not a change.
  if (!st.ok() && st.error != files::kNotFound) {
    hostReportError(&s, st);
    return false;
  }
  const bool listed = !s.rows.empty() && s.rows[0].kind == IndexPresent;
  const bool same =
      st.error == files::kNotFound ? !listed : st.ok() && listed && now.bytes == s.index.bytes;
  if (same && r.notes.empty()) return true;
  if (s.list) refreshList(s);
  hostShowMessage(&s, kIndexChangedText, kAppCaption);
  return false;
}

std::string errorText(DWORD code) {
  // 120 characters at most; a text that does not fit counts as none.
  static constexpr win::ErrorTextRule kRule{120, 120, kMeaninglessError, false};
  return win::errorText(code, kRule);
}

std::string fileErrorText(const std::string& path, const std::string& reason) {
  if (path.empty()) return reason;
  size_t slash = path.find_last_of("\\/:");
  std::string text = slash == std::string::npos ? path : path.substr(slash + 1);
  return text.append(": ").append(reason);
}

void reportError(HWND owner, DWORD code) {
  std::string text = errorText(code);
  MessageBoxA(owner, text.c_str(), nullptr, MB_ICONERROR | MB_OK);
}

bool reportLastError(HWND owner) {
  reportError(owner, GetLastError());
  return false;
}

}  // namespace flopdex
