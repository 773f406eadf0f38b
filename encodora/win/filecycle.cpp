// The file cycle: read the MIDI file, convert, write the E-SEQ file.
#include "filecycle.h"

#include "encode.h"
#include "files.h"
#include "winshared.h"

namespace encodora {

namespace {

// The system's text for an error code, cut to the 127 characters the
// message buffer holds; a code without text still gets its number.
constexpr win::ErrorTextRule kErrorText{1024, 127, "Error ", true};

// The failure's text for a file job: the file's name, then the reason.
Outcome failed(Failure& failure, const files::Status& s, std::string caption = {}) {
  const files::FileOps& ops = files::systemFiles();
  const std::string reason = ops.errorText(ops.ctx, s.error).substr(0, 127);
  failure = {files::failureText("", s.path, reason, files::Medium::Box), std::move(caption)};
  return Outcome::Failed;
}

// The program's own message, then the file's name.
Outcome failed(Failure& failure, const char* message, const char* path) {
  failure = {files::failureText(message, path, "", files::Medium::Box), {}};
  return Outcome::Failed;
}

bool exists(const char* path) {
  const files::FileOps& ops = files::systemFiles();
  files::FileInfo info;
  files::Error error = 0;
  // What cannot be looked at is no free name either.
  return !ops.info(ops.ctx, path, info, error) || info.kind != files::Kind::Missing;
}

}  // namespace

std::string errorText(DWORD code) { return win::errorText(code, kErrorText); }

Outcome processFile(const char* path, HWND owner, Batch& batch, Failure& failure) {
  const files::FileOps& ops = files::systemFiles();
  files::Block input;
  {
    win::WaitCursor wait;
    if (const files::Status s = files::readWholeFile(ops, path, input); !s.ok())
      return failed(failure, s);
  }
  OutputName name;
  if (const char* refusal =
          makeOutputName(path, ".FIL", ":\\/", win::upperCase, win::decodeAnsi, name))
    return failed(failure, refusal, path);
  const std::string natural = name.path;
  if (const char* refusal = claimOutputName(name, batch.given, exists))
    return failed(failure, refusal, path);
  const std::span<const uint8_t> midi = input.bytes();
  win::HeapBlock output;
  ConvertResult r;
  // Rare files outgrow the first block; the second always suffices.
  if (!win::convertIntoBlock(
          firstOutputSize(midi.size()), worstCaseOutputSize(midi.size()),
          [&](std::span<uint8_t> block) { return convertMidiToEseq(midi, block, name.name()); },
          output, r))
    return failed(failure, kNoMemory, path);
  if (!r.ok()) return failed(failure, r.message() ? r.message() : kNoMemory, path);

  // Boxes about the output file are captioned with its name.
  const std::string outName = name.name();
  // Not asked about: the output may be the MIDI file itself (a link).
  if (const files::Status same = files::checkNotInput(ops, path, name.path); !same.ok())
    return failed(failure, same, outName);
  files::FileInfo info;
  files::Error error = 0;
  bool replace = false;
  if (ops.info(ops.ctx, name.path, info, error) && info.kind == files::Kind::Regular) {
    if (info.readOnly) return failed(failure, {files::kReadOnly, name.path}, outName);
    // No by default: the song there may be the user's own.
    const std::string question = win::replaceQuestion(name.path, r.size);
    switch (MessageBoxA(owner, question.c_str(), outName.c_str(),
                        MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2)) {
      case IDYES:
        replace = true;
        break;
      case IDNO:
        ++batch.skipped;
        return Outcome::Skipped;
      default:
        return Outcome::Cancelled;
    }
  }
  if (const files::Status s =
          files::createFile(ops, name.path, output.bytes().first(r.size), replace, path);
      !s.ok())
    return failed(failure, s, outName);
  if (natural != name.path) {
    const size_t cut = std::string_view(path).find_last_of(":\\/");
    batch.renamed.push_back(std::string(cut == std::string_view::npos ? path : path + cut + 1) +
                            " -> " + outName);
  }
  return Outcome::Converted;
}

}  // namespace encodora
