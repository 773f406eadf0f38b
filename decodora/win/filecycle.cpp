#include "filecycle.h"

#include <cstring>

#include "convert.h"
#include "decodefile.h"
#include "files.h"
#include "image_files.h"
#include "winshared.h"

namespace decodora {

namespace {

constexpr const char* kLoadError = "File load error";
constexpr const char* kWriteError = "Error writing file";
constexpr const char* kComplete = "Conversion complete";

// The message first, then the file it concerns and the system's reason.
bool fail(HWND owner, const std::string& text) {
  MessageBoxA(owner, text.c_str(), nullptr, MB_OK | MB_ICONSTOP);
  return false;
}

bool fail(HWND owner, const char* message, const files::Status& status) {
  return fail(owner, files::failureText(files::systemFiles(), message, status, files::Medium::Box));
}

// The name part of a path, for a box's caption.
std::string nameOf(const std::string& path) {
  const size_t cut = path.find_last_of("\\/:");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

}  // namespace

std::string outputPathFor(const char* path) { return makeOutputName(path, "\\/:", win::upperCase); }

bool convertFile(const char* path, const char* fileTitle, HWND owner) {
  const files::FileOps& ops = files::systemFiles();
  // A song inside a disk image is read from it; its MIDI file goes beside
  // the image, named after the song.
  files::Places places(ops);
  files::Place in;
  if (files::Status st = places.file(path, in); !st.ok())
    return fail(owner, st.error == files::kImageDamaged || st.error == files::kImageRefused
                           ? places.failureText(st)
                           : files::failureText(ops, kLoadError, st, files::Medium::Box));
  const files::FileOps& inOps = in.image ? *in.ops : ops;
  std::string image, name;
  const bool inImage = files::Places::splitImagePath(path, image, name);
  // The folder as the user chose it: the song's, or the image's.
  const std::string source = inImage ? image : path;
  const std::string folder = source.substr(0, source.size() - nameOf(source).size());
  const std::string outPath = outputPathFor(inImage ? (folder + name).c_str() : path);
  // An output that stands already is replaced only when the user agrees;
  // the file system says whether it stands (on Windows, waltz.mid is
  // WALTZ.MID). A read-only one is refused without asking.
  const AskReplace ask = [owner, &folder](const std::string& out, const files::FileInfo&,
                                          uint64_t newSize) {
    // No by default: the file may be the user's own original of the song.
    // The output's own name as it stands.
    const std::string shown = folder + nameOf(out);
    const std::string question = win::replaceQuestion(shown, newSize);
    return MessageBoxA(owner, question.c_str(), nameOf(out).c_str(),
                       MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES;
  };
  const DecodeOutcome o = decodeFile(inOps, in.path, ops, outPath, ask);
  switch (o.end) {
    case DecodeEnd::Done:
      break;
    case DecodeEnd::LoadFailed:
      // Named as the user named it, worded by the place it lies in.
      return fail(
          owner, files::failureText(inOps, kLoadError, {o.status.error, path}, files::Medium::Box));
    case DecodeEnd::BadSong:
      return fail(owner, files::failureText(o.badSong, path, "", files::Medium::Box));
    case DecodeEnd::Declined:
      return false;
    case DecodeEnd::Exists:
    case DecodeEnd::WriteFailed:
      return fail(owner, kWriteError, o.status);
  }
  const std::string done = std::string(kComplete) + "\n" + outPath;
  MessageBoxA(owner, done.c_str(), fileTitle, MB_OK | MB_ICONINFORMATION);
  return true;
}

}  // namespace decodora
