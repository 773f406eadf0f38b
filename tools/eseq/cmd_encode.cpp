// eseq encode [-f | --keep-both] [-o DIR|IMAGE] [--index] MIDI...: each MIDI
// file to an E-SEQ song beside it, or into one folder or disk image, in
// turn, stopping at the first failure; with --index the new songs are added
// to that place's PIANODIR.FIL.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "commands.h"
#include "console_host.h"
#include "diskindex.h"
#include "encode.h"
#include "encodefile.h"
#include "files.h"
#include "image_files.h"
#include "indexops.h"
#include "options.h"
#include "songlist.h"

namespace cli {

namespace {

struct EncodeArguments {
  std::vector<std::string_view> files;
  OptionValue force, keepBoth, out, index;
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
    {.name = "-o",
     .takesValue = true,
     .field = &EncodeArguments::out,
     .once = true,
     .value = "DIR|IMAGE",
     .help = "write the songs into this folder or disk image (it must exist)"},
    {.name = "--index",
     .takesValue = false,
     .field = &EncodeArguments::index,
     .help = "add the new songs, in the order given, to the PIANODIR.FIL of -o's place "
             "(made when missing)"},
};

constexpr char kAbout[] =
    "Converts MIDI files (format 0 or 1) into E-SEQ songs (.FIL), beside them or, with -o,\n"
    "into one folder or disk image. Into an image the whole call is one change of it: every\n"
    "song goes in, or none (\"DISK.IMG is full: ...\" before anything is written).\n"
    "--index goes with -o only.";

// Every other argument names a file, even one that starts with '-'.
constexpr Syntax<EncodeArguments> kSyntax{
    .usage = "eseq encode [-f | --keep-both] [-o DIR|IMAGE] [--index] MIDI...",
    .options = kOptions,
    .operands = &EncodeArguments::files,
    .maxOperands = kAnyNumber,
    .about = kAbout};

std::string nameOf(const std::string& path) {
  const size_t cut = path.find_last_of(":\\/");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

// The place -o names, held for the whole call: a folder under its own lock,
// an image under its folder's lock (files::Places), from the first reading
// to the save.
struct Target {
  explicit Target(const files::FileOps& host) : places(host) {}
  files::Places places;
  files::Place place;
  files::FolderLock lock;
  std::unique_ptr<ConsoleHost> console;
  // What the user sees of a song in the place.
  std::string shown(const std::string& outPath) const {
    return place.image ? place.image->imagePath() + "::" + outPath : outPath;
  }
};

// Opens -o's place; false, shown, when it cannot be used.
bool openTarget(const files::FileOps& host, const std::string& argument, Target& t) {
  files::FileInfo info;
  files::Error error = 0;
  if (!openFolder(t.places, argument, t.place)) return false;
  if (!t.place.image) {
    if (!host.info(host.ctx, t.place.path.c_str(), info, error))
      return fail(host, {error, t.place.path}), false;
    if (info.kind == files::Kind::Missing)
      return fail(host, {files::kNotFound, t.place.path}), false;
    if (info.kind != files::Kind::Folder) return fail(t.place.path + ": not a folder"), false;
  }
  t.console = std::make_unique<ConsoleHost>(*t.place.ops, t.place.path);
  return t.console->beginChange(t.lock);
}

// The index of the place, read; false, shown, when it cannot be read or is
// damaged (nothing is written then).
bool readIndex(Target& t, flopdex::DiskIndex& index, flopdex::FolderRows& list,
               flopdex::HeaderBuffer& header) {
  if (!t.console->listRows(index, list)) return false;
  if (list.rows.empty() || list.rows[0].kind != flopdex::IndexPresent) {
    flopdex::newIndex(index);
    return true;
  }
  return !flopdex::refuseDamagedIndex({index, header, list.rows, list.unlisted, t.console->host()});
}

// The new songs added to the place's index in the order given; a song
// indexed already keeps its slot. False when anything failed (shown). The
// line that tells what was added goes to `lines`.
bool indexSongs(Target& t, const std::vector<std::string>& names, std::vector<std::string>& lines) {
  flopdex::DiskIndex index;
  flopdex::FolderRows list;
  flopdex::HeaderBuffer header{};
  if (!readIndex(t, index, list, header)) return false;
  const flopdex::IndexHost& host = t.console->host();
  std::vector<flopdex::Row> rows;
  for (const std::string& name : names) {
    bool indexed = false;
    for (const flopdex::Row& r : list.rows)
      if (r.kind == flopdex::SongPresent && flopdex::sameFileName(r.name, name, host.text)) {
        indexed = true;
        std::fprintf(stderr, "eseq: %s: in %s already, slot %d kept\n", name.c_str(),
                     flopdex::kIndexFileName, r.entryRef + 1);
      }
    if (!indexed) {
      rows.push_back({name, flopdex::NotIndexed, flopdex::kNoEntry});
      rows.back().selected = true;
    }
  }
  const unsigned before = index.songCounter();
  if (!rows.empty() && flopdex::addSongsJob({index, header, rows, {}, host}))
    lines.push_back(t.shown(t.console->path(flopdex::kIndexFileName)) + ": " +
                    std::to_string(index.songCounter() - before) + " added");
  return !t.console->failed();
}

}  // namespace

int runEncode(Args args, const files::FileOps& ops) {
  EncodeArguments a;
  if (const auto rc = readArguments(args, kSyntax, a)) return *rc;
  if (a.force && a.keepBoth)
    return usageError("-f and --keep-both exclude each other", kSyntax.usage);
  if (a.index && !a.out)
    return usageError(
        "--index goes with -o DIR|IMAGE, the place whose PIANODIR.FIL lists the songs",
        kSyntax.usage);
  if (a.out && a.out->empty()) return usageError("-o names no place", kSyntax.usage);
  encodora::AskExisting answer;
  if (a.force || a.keepBoth) {
    const auto choice = a.force ? encodora::Existing::Replace : encodora::Existing::KeepBoth;
    answer = [choice](const std::string&, const files::FileInfo&, uint64_t) { return choice; };
  }
  // Folders end at '/' here as well as at ':' and '\'.
  const encodora::Naming naming{":\\/", encodora::asciiUpperCase, decodeArgumentName};
  encodora::EncodeBatch batch;

  Target t(ops);
  encodora::Destination to;
  if (a.out) {
    if (!openTarget(ops, std::string(*a.out), t)) return 1;
    // A host folder by the input's own operations: a song there may be one
    // of the MIDI files under another name.
    std::string folder = t.place.path;
    if (!folder.empty() && folder.back() != '/' && folder.back() != '\\') folder += '/';
    to = {t.place.image ? t.place.ops : &ops, folder};
    if (a.index) {
      // No song takes the index's name, and a damaged index stops the call
      // before anything is written.
      batch.given.push_back(t.console->path(flopdex::kIndexFileName));
      flopdex::DiskIndex index;
      flopdex::FolderRows list;
      flopdex::HeaderBuffer header{};
      if (!readIndex(t, index, list, header)) return 1;
    }
  }
  // Into an image nothing is written until every song is in: a failure
  // leaves every file unconverted, and the lines wait for the save.
  const bool allOrNone = t.place.image != nullptr;
  std::vector<std::string> lines, written;
  for (size_t i = 0; i < a.files.size(); ++i) {
    const std::string path(a.files[i]);
    auto failed = [&](const std::string& text) {
      std::string rest;
      for (size_t j = allOrNone ? 0 : i + 1; j < a.files.size(); ++j)
        if (allOrNone || j != i) rest.append(" ").append(a.files[j]);
      if (!rest.empty()) std::fprintf(stderr, "eseq: %s\n", text.c_str());
      return fail(rest.empty() ? text : std::string("not converted:").append(rest));
    };
    const size_t told = batch.renamed.size();
    const encodora::EncodeOutcome o =
        encodora::encodeFile(ops, path, naming, batch, answer, a.out ? &to : nullptr);
    const files::FileOps& outOps = to.ops ? *to.ops : ops;
    switch (o.end) {
      case encodora::EncodeEnd::Converted:
        break;
      case encodora::EncodeEnd::Exists:
        return failed(t.shown(o.outPath) + " already exists (use --force to replace it)");
      case encodora::EncodeEnd::Failed:
        if (o.message) return failed(path + ": " + o.message);
        if (t.place.image && o.aboutOutput &&
            (o.status.error == files::kImageDamaged || o.status.error == files::kImageFull ||
             o.status.error == files::kImageRefused))
          return failed(t.place.image->errorText(o.status.error));
        if (o.aboutOutput && t.place.image)
          return failed("Error writing file: " + t.shown(o.status.path) + ": " +
                        outOps.errorText(outOps.ctx, o.status.error));
        return failed(files::failureText(
            o.aboutOutput ? outOps : ops,
            o.aboutOutput && o.status.error != files::kSameAsInput ? "Error writing file" : "",
            o.status, files::Medium::Console));
      case encodora::EncodeEnd::Skipped:
      case encodora::EncodeEnd::Cancelled:
        continue;  // not asked here
    }
    if (batch.renamed.size() > told)
      std::fprintf(stderr, "eseq: %s: named %s (%s)\n", path.c_str(),
                   batch.renamed.back().output.c_str(), batch.renamed.back().why.c_str());
    lines.push_back(path + " -> " + t.shown(o.outPath));
    if (!allOrNone) std::printf("%s\n", lines.back().c_str());
    written.push_back(nameOf(o.outPath));
  }
  std::vector<std::string> indexed;
  const int rc = a.index && !indexSongs(t, written, indexed) ? 1 : 0;
  lines.insert(lines.end(), indexed.begin(), indexed.end());
  if (!allOrNone) {
    for (const std::string& line : indexed) std::printf("%s\n", line.c_str());
    return rc;
  }
  // An index that could not be written (a full disk) takes the songs back
  // with it; one with no slot left for some songs is saved as it is.
  if (t.console->fileFailed()) {
    std::string all;
    for (std::string_view f : a.files) all.append(" ").append(f);
    return fail("not converted:" + all);
  }
  // The songs and the index in one replacement of the image.
  if (const files::Status st = t.places.commit(); !st.ok())
    return fail("Error writing file: " + t.places.failureText(st));
  for (const std::string& line : lines) std::printf("%s\n", line.c_str());
  return rc;
}

}  // namespace cli
