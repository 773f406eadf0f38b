// eseq encode [-f | --keep-both] MIDI...: each MIDI file to an E-SEQ song beside it, in
// turn, stopping at the first failure.
#include <cstdio>
#include <string>
#include <vector>

#include "commands.h"
#include "encode.h"
#include "encodefile.h"
#include "files.h"
#include "options.h"

namespace cli {

namespace {

struct EncodeArguments {
  std::vector<std::string_view> files;
  OptionValue force, keepBoth;
};

constexpr Option<EncodeArguments> kOptions[] = {
    {.name = "-f",
     .alias = "--force",
     .takesValue = false,
     .field = &EncodeArguments::force,
     .help = "replace a song that exists"},
    {.name = "--keep-both",
     .takesValue = false,
     .field = &EncodeArguments::keepBoth,
     .help = "keep a song that exists and write the new one under the next free ~N name"},
};

// Every other argument names a file, even one that starts with '-'.
constexpr Syntax<EncodeArguments> kSyntax{
    .usage = "eseq encode [-f | --keep-both] MIDI...",
    .options = kOptions,
    .operands = &EncodeArguments::files,
    .maxOperands = kAnyNumber,
    .about = "Converts MIDI files (format 0 or 1) into E-SEQ songs (.FIL) beside them."};

}  // namespace

int runEncode(Args args, const files::FileOps& ops) {
  EncodeArguments a;
  if (const auto rc = readArguments(args, kSyntax, a)) return *rc;
  if (a.force && a.keepBoth)
    return usageError("-f and --keep-both exclude each other", kSyntax.usage);
  encodora::AskExisting answer;
  if (a.force || a.keepBoth) {
    const auto choice = a.force ? encodora::Existing::Replace : encodora::Existing::KeepBoth;
    answer = [choice](const std::string&, const files::FileInfo&, uint64_t) { return choice; };
  }
  // Folders end at '/' here as well as at ':' and '\'.
  const encodora::Naming naming{":\\/", encodora::asciiUpperCase, decodeArgumentName};
  encodora::EncodeBatch batch;
  for (size_t i = 0; i < a.files.size(); ++i) {
    const std::string path(a.files[i]);
    auto failed = [&](const std::string& text) {
      std::string rest;
      for (size_t j = i + 1; j < a.files.size(); ++j) rest.append(" ").append(a.files[j]);
      if (!rest.empty()) std::fprintf(stderr, "eseq: %s\n", text.c_str());
      return fail(rest.empty() ? text : std::string("not converted:").append(rest));
    };
    const size_t told = batch.renamed.size();
    const encodora::EncodeOutcome o = encodora::encodeFile(ops, path, naming, batch, answer);
    switch (o.end) {
      case encodora::EncodeEnd::Converted:
        break;
      case encodora::EncodeEnd::Exists:
        return failed(o.outPath + " already exists (use --force to replace it)");
      case encodora::EncodeEnd::Failed:
        if (o.message) return failed(path + ": " + o.message);
        return failed(files::failureText(
            ops, o.aboutOutput && o.status.error != files::kSameAsInput ? "Error writing file" : "",
            o.status, files::Medium::Console));
      case encodora::EncodeEnd::Skipped:
      case encodora::EncodeEnd::Cancelled:
        continue;  // not asked here
    }
    if (batch.renamed.size() > told)
      std::fprintf(stderr, "eseq: %s: named %s (%s)\n", path.c_str(),
                   batch.renamed.back().output.c_str(), batch.renamed.back().why.c_str());
    std::printf("%s -> %s\n", path.c_str(), o.outPath.c_str());
  }
  return 0;
}

}  // namespace cli
