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
  MessageBoxA(boxOwner(stateIn(ctx)), reportText(*stateIn(ctx).host.files, status).c_str(), nullptr,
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

bool isImageCode(files::Error error) {
  return error == files::kImageDamaged || error == files::kImageFull ||
         error == files::kImageRefused;
}

// The folder an image file lies in, for the lock: "" for the current one.
std::string folderOfImage(const std::string& image) {
  const size_t cut = image.find_last_of("\\/:");
  return cut == std::string::npos ? std::string() : image.substr(0, cut + 1);
}

// Takes the lock of a folder and recovers it; false, told, when it is in
// use or cannot be recovered. `noted` is set when the recovery changed
// something.
bool lockFolder(FlopdexState& s, const files::FileOps& ops, const std::string& folder,
                files::FolderLock& lock, bool& noted) {
  const files::Recovery r = files::beginFolderChange(ops, folder, lock);
  for (const std::string& note : r.notes) hostShowMessage(&s, note.c_str(), kAppCaption);
  noted = !r.notes.empty();
  if (r.status.ok()) return true;
  files::Status shown = r.status;
  // The folder by its whole path, not as "." for the current one; an
  // image's root by the image.
  char here[MAX_PATH] = {};
  if (folder.empty() && &ops == s.host.files && s.image)
    shown.path = s.image->imagePath();
  else if (folder.empty() && GetCurrentDirectoryA(MAX_PATH, here) > 0)
    shown.path = here;
  // The folder as the user knows it, without the separator the host adds.
  if (shown.path.size() > 3 && (shown.path.back() == '\\' || shown.path.back() == '/'))
    shown.path.pop_back();
  hostShowMessage(&s, files::failureText(ops, "", shown, files::Medium::Box).c_str(), nullptr);
  return false;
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
  // An image's own texts name the image and the file themselves.
  if (isImageCode(code)) return reason;
  return files::failureText("", status.path, reason, files::Medium::Box);
}

bool beginChange(FlopdexState& s, PlaceChange& change) {
  bool noted = false;
  if (s.image) {
    // What was left beside the image is not the image's concern.
    if (!lockFolder(s, s.files, folderOfImage(s.image->imagePath()), change.imageLock, noted))
      return false;
    if (!freshPlace(s)) return false;
  }
  const files::FileOps& ops = *s.host.files;
  if (!lockFolder(s, ops, s.host.folder, change.lock, noted)) return false;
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
  if (same && !noted) return true;
  if (s.list) refreshList(s);
  hostShowMessage(&s, kIndexChangedText, kAppCaption);
  return false;
}

bool PlaceChange::end() {
  if (ended_) return saved_;
  ended_ = true;
  if (!s_.image || !s_.image->changed()) return true;
  const files::Status st = s_.image->save();
  if (st.ok()) return true;
  saved_ = false;
  hostShowMessage(&s_, imageFailureText(s_, st).c_str(), nullptr);
  // The list as the disk holds it: what the command did is not there.
  s_.image->load();
  if (s_.list) refreshList(s_);
  return false;
}

files::Status reloadImage(FlopdexState& s) {
  if (!s.image || s.image->changed()) return {};
  return s.image->load();
}

bool freshPlace(FlopdexState& s) {
  const files::Status st = reloadImage(s);
  if (st.ok()) return true;
  showUnreadableImage(s, st);
  return false;
}

std::string imageFailureText(const FlopdexState& s, const files::Status& status) {
  if (s.image && isImageCode(status.error)) return s.image->errorText(status.error);
  return reportText(s.files, status);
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
