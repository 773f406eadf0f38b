// eseq encode [-f] MIDI...: each MIDI file to an E-SEQ song beside it, in
// turn, stopping at the first failure.
#ifdef _WIN32
#include <windows.h>
#endif

#include <cstdio>
#include <string>
#include <vector>

#include "commands.h"
#include "encode.h"
#include "fileio.h"
#include "files.h"
#include "options.h"

namespace cli {

namespace {

struct EncodeArguments {
  std::vector<std::string_view> files;
  OptionValue force;
};

constexpr Option<EncodeArguments> kOptions[] = {
    {.name = "-f",
     .alias = "--force",
     .takesValue = false,
     .field = &EncodeArguments::force,
     .help = "replace a song that exists"},
};

// Every other argument names a file, even one that starts with '-'.
constexpr Syntax<EncodeArguments> kSyntax{
    .usage = "eseq encode [-f] MIDI...",
    .options = kOptions,
    .operands = &EncodeArguments::files,
    .maxOperands = kAnyNumber,
    .about = "Converts MIDI files (format 0 or 1) into E-SEQ songs (.FIL) beside them."};

#ifdef _WIN32
// Arguments come in the ANSI code page.
std::u32string decodeFileName(std::string_view name) {
  std::u32string out;
  if (name.empty()) return out;
  const int n = MultiByteToWideChar(CP_ACP, 0, name.data(), int(name.size()), nullptr, 0);
  std::wstring wide(size_t(n > 0 ? n : 0), L'\0');
  if (n > 0) MultiByteToWideChar(CP_ACP, 0, name.data(), int(name.size()), wide.data(), n);
  for (wchar_t c : wide) out.push_back(char32_t(c));  // a surrogate half folds to nothing
  return out;
}
#else
constexpr encodora::DecodeFn decodeFileName = encodora::decodeUtf8;
#endif

bool exists(const files::FileOps& ops, const char* path) {
  files::FileInfo info;
  files::Error error = 0;
  // What cannot be looked at is not a free name either.
  return !ops.info(ops.ctx, path, info, error) || info.kind != files::Kind::Missing;
}

}  // namespace

int runEncode(Args args, const files::FileOps& ops) {
  EncodeArguments a;
  if (const auto rc = readArguments(args, kSyntax, a)) return *rc;
  std::vector<std::string> given;  // the output names of this call
  for (size_t i = 0; i < a.files.size(); ++i) {
    const std::string path(a.files[i]);
    auto failed = [&](const std::string& text) {
      std::string rest;
      for (size_t j = i + 1; j < a.files.size(); ++j) rest.append(" ").append(a.files[j]);
      if (!rest.empty()) std::fprintf(stderr, "eseq: %s\n", text.c_str());
      return fail(rest.empty() ? text : std::string("not converted:").append(rest));
    };
    files::Block midi;
    if (const files::Status s = files::readWholeFile(ops, path, midi); !s.ok())
      return failed(files::failureText(ops, "", s, files::Medium::Console));
    encodora::OutputName name;
    // Folders end at '/' here as well as at ':' and '\'.
    if (const char* m = encodora::makeOutputName(path, ".FIL", ":\\/", encodora::asciiUpperCase,
                                                 decodeFileName, name))
      return failed(path + ": " + m);
    const std::string natural = name.path;
    if (const char* m =
            encodora::claimOutputName(name, given, [&](const char* p) { return exists(ops, p); }))
      return failed(path + ": " + m);
    if (natural != name.path)
      std::fprintf(stderr, "eseq: %s: named %s (%s is the output of an earlier file)\n",
                   path.c_str(), name.path, natural.c_str());
    // A block that holds any song: one conversion suffices.
    Block song(encodora::worstCaseOutputSize(midi.size));
    const auto r = encodora::convertMidiToEseq(midi.bytes(), song, name.name());
    if (!r.ok()) return failed(path + ": " + (r.message() ? r.message() : encodora::kNoMemory));
    const files::Status s =
        files::createFile(ops, name.path, song.bytes().first(r.size), a.force.has_value(), path);
    if (s.error == files::kExists)
      return failed(std::string(name.path) + " already exists (use --force to replace it)");
    if (!s.ok())
      return failed(files::failureText(ops, "Error writing file", s, files::Medium::Console));
    std::printf("%s -> %s\n", path.c_str(), name.path);
  }
  return 0;
}

}  // namespace cli
