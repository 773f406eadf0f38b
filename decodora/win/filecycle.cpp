#include "filecycle.h"

#include <cstring>

#include "convert.h"
#include "files.h"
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
  const std::string outPath = outputPathFor(path);

  files::Block input;
  if (const files::Status s = files::readWholeFile(ops, path, input); !s.ok())
    return fail(owner, kLoadError, s);
  const std::span<const uint8_t> in = input.bytes();
  win::HeapBlock output;
  ConvertResult result;
  // Only streams made mostly of tempo or prefix records grow past twice
  // their size; the second block holds any stream.
  if (!win::convertIntoBlock(
          2 * input.size, worstCaseOutputSize(input.size),
          [&](std::span<uint8_t> block) { return convertEseqToMidi(in, block); }, output, result))
    return fail(owner, kLoadError, {files::kOutOfMemory, path});
  if (!result.ok())
    return fail(owner, files::failureText(result.message() ? result.message() : kCorrupt, path, "",
                                          files::Medium::Box));

  // An output that stands already is replaced only when the user agrees;
  // the file system says whether it stands (on Windows, waltz.mid is
  // WALTZ.MID). A read-only one is refused without asking.
  // Not asked about: the output may be the song itself (SONG.MID, or a link).
  if (const files::Status same = files::checkNotInput(ops, path, outPath); !same.ok())
    return fail(owner, kWriteError, same);
  files::FileInfo info;
  files::Error error = 0;
  bool replace = false;
  if (ops.info(ops.ctx, outPath.c_str(), info, error) && info.kind == files::Kind::Regular) {
    if (info.readOnly) return fail(owner, kWriteError, {files::kReadOnly, outPath});
    // No by default: the file may be the user's own original of the song.
    // The folder as the user chose it; the output's own name as it stands.
    const std::string shown =
        std::string(path).substr(0, std::string(path).size() - nameOf(path).size()) +
        nameOf(outPath);
    const std::string question = win::replaceQuestion(shown, result.size);
    if (MessageBoxA(owner, question.c_str(), nameOf(outPath).c_str(),
                    MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
      return false;
    replace = true;
  }
  const files::Status s =
      files::createFile(ops, outPath, output.bytes().first(result.size), replace, path);
  if (!s.ok()) return fail(owner, kWriteError, s);
  const std::string done = std::string(kComplete) + "\n" + outPath;
  MessageBoxA(owner, done.c_str(), fileTitle, MB_OK | MB_ICONINFORMATION);
  return true;
}

}  // namespace decodora
