// eseq song / rename / touch: Flopdex's Song Properties, Rename and Set
// File Time from the command line, with the same rules: the stream repaired
// and compacted on every save, 8.3 names checked, an indexed song's header
// and slot kept in line with PIANODIR.FIL, impossible dates refused.
// Files are read and written only through the files jobs.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "commands.h"
#include "console_host.h"
#include "diskindex.h"
#include "eseq.h"
#include "files.h"
#include "filetime.h"
#include "folder.h"
#include "options.h"
#include "shortname.h"
#include "songedit.h"
#include "songjobs.h"
#include "songlist.h"
#include "stream.h"

namespace fs = std::filesystem;

namespace cli {

namespace {

// The folder a file lies in; empty for the current directory.
fs::path folderOf(const fs::path& file) { return file.parent_path(); }

// Two spellings of one folder, compared as written from the current one.
bool sameFolder(const fs::path& a, const fs::path& b) {
  auto absolute = [](const fs::path& p) {
    std::error_code ec;
    fs::path whole = fs::absolute(p.empty() ? fs::path(".") : p, ec);
    return (ec ? p : whole).lexically_normal();
  };
  fs::path x = absolute(a), y = absolute(b);
  // "a/" and "a" name one folder.
  if (!x.has_filename()) x = x.parent_path();
  if (!y.has_filename()) y = y.parent_path();
  return x == y;
}

// The name as a FAT volume reports a short name: upper case.
std::string upperName(std::string name) {
  flopdex::plainText().toUpper(name.data(), name.size());
  return name;
}

// The row of the listing that stands for a file of the folder, under the
// file's own name (an entry's name is upper case, the file's may not be);
// null when the listing has none.
std::optional<flopdex::Row> listedRow(const std::vector<flopdex::Row>& rows, const fs::path& file) {
  std::string name = file.filename().string();
  for (size_t i = 1; i < rows.size(); ++i)
    if (flopdex::sameFileName(rows[i].name, name, flopdex::plainText())) {
      flopdex::Row row = rows[i];
      row.name = name;
      return row;
    }
  return std::nullopt;
}

// ---- eseq song ----

const char* typeText(uint8_t type) {
  switch (type) {
    case 0:
      return "Solo";
    case 1:
      return "L-R Split";
    case 2:
      return "Ensemble";
    default:
      return nullptr;
  }
}

void printDelay(const char* label, std::optional<uint32_t> ticks) {
  if (ticks)
    std::printf("%-15s%u ms\n", label, flopdex::msFromTicks(*ticks));
  else
    std::printf("%-15snone\n", label);
}

int printSong(const std::string& path, std::vector<uint8_t> file) {
  // A file that has the signature but not a whole header is a damaged song.
  if (file.size() < eseq::kHeaderSize) return fail(path + ": " + flopdex::kMalformedSongText);
  const auto& text = flopdex::plainText();
  eseq::ConstEseqHeader h(file.data());
  std::string name = flopdex::shortNameToText(flopdex::nameField(h), text);
  std::printf("%-15s%s\n", "Name:", name.c_str());
  std::printf("%-15s%s\n", "Title line 1:", flopdex::fieldText(h.titleLine1(), text).c_str());
  std::printf("%-15s%s\n", "Title line 2:", flopdex::fieldText(h.titleLine2(), text).c_str());
  std::printf("%-15s%s\n", "Comment:", flopdex::fieldText(h.comment(), text).c_str());
  if (const char* t = typeText(h.songType()))
    std::printf("%-15s%s\n", "Type:", t);
  else
    std::printf("%-15sunknown (%u)\n", "Type:", unsigned(h.songType()));
  std::printf("%-15s%s\n", "Write protect:", h.writeProtected() ? "on" : "off");
  std::printf("%-15s%s (%u ticks)\n", "Duration:", flopdex::durationText(h.songTicks()).c_str(),
              unsigned(h.songTicks()));

  // The delays as the dialog finds them: the stream scanned with the true
  // file size, the tail just before the end mark.
  uint32_t size = uint32_t(file.size());
  eseq::EseqHeader(file.data()).setFileLength(size);
  if (!flopdex::rescanSong(file)) {
    std::fprintf(stderr, "eseq: %s: %s\n", path.c_str(), flopdex::kMalformedSongText);
    return 1;
  }
  printDelay("Before:", flopdex::delayBefore(file));
  printDelay("After:", flopdex::delayAfter(file));
  return 0;
}

struct SongEdits {
  std::optional<std::string> title1, title2, comment;
  std::optional<uint8_t> type;
  std::optional<bool> protect;
  std::optional<uint32_t> before, after;
  bool any() const { return title1 || title2 || comment || type || protect || before || after; }
};

bool parseMs(std::string_view s, uint32_t& ms) {
  if (s.empty() || s.size() > 10) return false;
  uint64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + unsigned(c - '0');
  }
  if (v > UINT32_MAX) return false;
  ms = uint32_t(v);
  return true;
}

// Song Properties' Save: the song loaded as the dialog loads it, repaired
// and compacted, with the edits; then the file, then its index slot.
int editSong(const fs::path& path, const SongEdits& edits, const files::FileOps& ops) {
  const auto& text = flopdex::plainText();
  ConsoleHost console(ops, folderOf(path));
  std::vector<uint8_t> file;
  if (!flopdex::loadSongForEditing(console.host(), path.filename().string(), file)) return 1;
  auto delays = flopdex::openSongStream(file);
  if (!delays) return fail(path.string() + ": " + flopdex::kMalformedSongText);

  eseq::EseqHeader h(file.data());
  // The texts start as the dialog shows them, so untouched fields are saved
  // as the dialog would save them.
  std::string comment = edits.comment.value_or(flopdex::fieldText(h.comment(), text));
  std::string title1 = edits.title1.value_or(flopdex::fieldText(h.titleLine1(), text));
  std::string title2 = edits.title2.value_or(flopdex::fieldText(h.titleLine2(), text));
  if (edits.type) h.setSongType(*edits.type);
  if (edits.protect) h.setWriteProtected(*edits.protect);
  struct {
    const std::optional<uint32_t>& ms;
    flopdex::DelayField field;
    const char* what;
  } delayEdits[] = {{edits.before, flopdex::DelayField::Before, "before"},
                    {edits.after, flopdex::DelayField::After, "after"}};
  for (const auto& d : delayEdits) {
    if (!d.ms) continue;
    auto commit = flopdex::commitDelay(file, d.field, *d.ms);
    if (!commit.ok) return fail(path.string() + ": " + flopdex::kMalformedSongText);
    if (!commit.shownMs)
      std::fprintf(stderr, "eseq: %s: no delay %s the music to set\n", path.string().c_str(),
                   d.what);
    // A delay is stored in whole ticks, up to the longest one the song holds.
    else if (*commit.shownMs != *d.ms)
      std::fprintf(stderr, "eseq: %s: --%s %u: %u ms stored, the nearest delay the song holds\n",
                   path.string().c_str(), d.what, unsigned(*d.ms), unsigned(*commit.shownMs));
  }
  flopdex::storeComment(h.comment(), comment, text);
  flopdex::storeTitle(h.title(), title1, title2, text);

  // The song's row: an indexed song's slot follows the file.
  flopdex::DiskIndex index;
  flopdex::FolderRows list;
  // Without the index read, an indexed song's slot could not follow it.
  if (!console.listRows(index, list)) return 1;
  flopdex::Row row =
      listedRow(list.rows, path)
          .value_or(flopdex::Row{path.filename().string(), flopdex::NotIndexed, flopdex::kNoEntry});
  if (row.kind != flopdex::SongPresent) row.kind = flopdex::NotIndexed;
  auto saved = flopdex::saveSongProperties(index, file, row, console.host());
  if (!saved.written) return 1;
  std::printf("%s: saved, %u bytes, %s\n", path.string().c_str(), unsigned(h.fileLength()),
              flopdex::durationText(h.songTicks()).c_str());
  if (!saved.ok) return 1;
  if (row.kind == flopdex::SongPresent)
    std::printf("%s: slot %d updated\n", flopdex::kIndexFileName, row.entryRef + 1);
  return 0;
}

struct SongArguments {
  std::vector<std::string_view> files;
  OptionValue title1, title2, comment, type, protect, before, after;
};

std::optional<uint8_t> songTypeValue(std::string_view v) {
  if (v == "solo") return 0;
  if (v == "lr") return 1;
  if (v == "ensemble") return 2;
  return std::nullopt;
}
bool isSongType(std::string_view v) { return songTypeValue(v).has_value(); }
bool isOnOff(std::string_view v) { return v == "on" || v == "off"; }
bool isMs(std::string_view v) {
  uint32_t ms;
  return parseMs(v, ms);
}

constexpr Option<SongArguments> kSongOptions[] = {
    {.name = "--title1",
     .takesValue = true,
     .field = &SongArguments::title1,
     .value = "T",
     .help = "the first title line (at most 16 characters)"},
    {.name = "--title2",
     .takesValue = true,
     .field = &SongArguments::title2,
     .value = "T",
     .help = "the second title line (at most 16 characters)"},
    {.name = "--comment",
     .takesValue = true,
     .field = &SongArguments::comment,
     .value = "C",
     .help = "the comment (at most 8 characters)"},
    {.name = "--type",
     .takesValue = true,
     .field = &SongArguments::type,
     .accepts = isSongType,
     .value = "solo|lr|ensemble",
     .help = "the song's type: solo, L-R split or ensemble",
     .allowed = "the type is one of solo, lr, ensemble"},
    {.name = "--protect",
     .takesValue = true,
     .field = &SongArguments::protect,
     .accepts = isOnOff,
     .value = "on|off",
     .help = "write protection",
     .allowed = "write protection is on or off"},
    {.name = "--before",
     .takesValue = true,
     .field = &SongArguments::before,
     .accepts = isMs,
     .value = "MS",
     .help = "the delay before the music, in milliseconds",
     .allowed = "a delay is a whole number of milliseconds"},
    {.name = "--after",
     .takesValue = true,
     .field = &SongArguments::after,
     .accepts = isMs,
     .value = "MS",
     .help = "the delay after the music, in milliseconds",
     .allowed = "a delay is a whole number of milliseconds"},
};

// No prefix: anything else is a second FILE, which is a usage error too.
constexpr Syntax<SongArguments> kSongSyntax{
    .usage =
        "eseq song FILE [--title1 T] [--title2 T] [--comment C] [--type solo|lr|ensemble] "
        "[--protect on|off] [--before MS] [--after MS]",
    .options = kSongOptions,
    .operands = &SongArguments::files,
    .about =
        "Shows a song's header, or saves it changed as Song Properties does (the index "
        "entry follows).\nA delay longer than a song can hold is stored as the longest "
        "one it can, and said so."};

std::optional<uint32_t> msValue(const OptionValue& v) {
  if (!v) return std::nullopt;
  uint32_t ms = 0;
  parseMs(*v, ms);
  return ms;
}

// The whole file as a song to edit or show; false when shown as a failure.
bool readSong(const files::FileOps& ops, const std::string& path, std::vector<uint8_t>& file) {
  files::Block block;
  files::Status st = files::readWholeFile(ops, path, block);
  if (!st.ok()) return fail(ops, st), false;
  file.assign(block.data.get(), block.data.get() + block.size);
  return true;
}

int songIn(const SongArguments& a, const files::FileOps& ops, const std::string& path) {
  SongEdits edits;
  if (a.title1) edits.title1 = std::string(*a.title1);
  if (a.title2) edits.title2 = std::string(*a.title2);
  if (a.comment) edits.comment = std::string(*a.comment);
  if (a.type) edits.type = songTypeValue(*a.type);
  if (a.protect) edits.protect = *a.protect == "on";
  edits.before = msValue(a.before);
  edits.after = msValue(a.after);
  // The dialog's fields hold at most 16 and 8 characters.
  if ((edits.title1 && edits.title1->size() > flopdex::kTitleLineSize) ||
      (edits.title2 && edits.title2->size() > flopdex::kTitleLineSize))
    return fail("a title line holds at most 16 characters");
  if (edits.comment && edits.comment->size() > flopdex::kCommentSize)
    return fail("the comment holds at most 8 characters");

  // An edit holds the song's folder from the song's reading on.
  ConsoleHost folder(ops, folderOf(fs::path(path)));
  files::FolderLock lock;
  if (!edits.any())
    folder.beginLook();
  else if (!folder.beginChange(lock))
    return 1;
  std::vector<uint8_t> file;
  if (!readSong(ops, path, file)) return 1;
  if (eseq::classify(file) != eseq::FileKind::Song) return fail(path + ": Not an E-SEQ file");
  if (!edits.any()) return printSong(path, std::move(file));
  return editSong(fs::path(path), edits, ops);
}

}  // namespace

int runSong(Args args, const files::FileOps& host) {
  SongArguments a;
  if (const auto rc = readArguments(args, kSongSyntax, a)) return *rc;
  return inPlace(host, a.files[0], false, [&](const files::FileOps& ops, const std::string& path) {
    return songIn(a, ops, path);
  });
}

// ---- eseq rename ----

namespace {

struct RenameArguments {
  std::vector<std::string_view> names;
};

constexpr Syntax<RenameArguments> kRenameSyntax{
    .usage = "eseq rename OLD NEW",
    .operands = &RenameArguments::names,
    .minOperands = 2,
    .maxOperands = 2,
    .about =
        "Renames a file to the 8.3 name NEW in its folder, as Flopdex's Rename does (the "
        "index entry follows).\nNEW is a name, or a path to the same folder as OLD."};

int renameIn(const RenameArguments& a, const files::FileOps& ops, const fs::path& oldPath) {
  // NEW may be written as a path, but a rename stays in OLD's folder.
  const fs::path newPath(a.names[1]);
  if (newPath.has_parent_path() && !sameFolder(folderOf(oldPath), newPath.parent_path()))
    return fail(std::string(a.names[1]) + ": not in the folder of " + oldPath.string() +
                " (a rename keeps the file in its folder)");
  // The list's label edit types upper case only.
  std::string newName = upperName(newPath.filename().string());
  if (!flopdex::validateShortName(newName)) return fail(flopdex::invalidNameText(newName));
  if (newName.empty()) return fail(std::strerror(EINVAL));  // the move would refuse it

  ConsoleHost console(ops, folderOf(oldPath));
  files::FolderLock lock;
  if (!console.beginChange(lock)) return 1;
  flopdex::DiskIndex index;
  flopdex::FolderRows list;
  if (!console.listRows(index, list)) return 1;
  std::string oldName = oldPath.filename().string();
  std::optional<flopdex::Row> row = listedRow(list.rows, oldPath);
  if (!row && flopdex::sameFileName(oldName, flopdex::kIndexFileName, flopdex::plainText()))
    return fail("the index file is not renamed");
  // A file that the listing leaves out (a name that is no 8.3 name) has
  // no entry either; a folder or a device is named for what it is.
  if (!row) {
    files::FileInfo info;
    files::Error error = 0;
    const std::string path = oldPath.string();
    if (!ops.info(ops.ctx, path.c_str(), info, error)) return fail(ops, {error, path});
    if (info.kind == files::Kind::Folder) return fail(ops, {files::kIsFolder, path});
    if (info.kind == files::Kind::Other) return fail(ops, {files::kNotRegular, path});
    if (info.kind == files::Kind::Regular)
      row = flopdex::Row{oldName, flopdex::NotIndexed, flopdex::kNoEntry};
  }
  if (!row || (row->kind != flopdex::SongPresent && row->kind != flopdex::NotIndexed))
    return fail(ops, {files::kNotFound, oldPath.string()});

  flopdex::HeaderBuffer header{};
  auto renamed = flopdex::renameSong(index, header, *row, newName, console.host());
  if (renamed.renamed) std::printf("%s -> %s\n", oldPath.string().c_str(), newName.c_str());
  if (!renamed.ok) return 1;
  if (row->kind == flopdex::SongPresent)
    std::printf("%s: slot %d updated\n", flopdex::kIndexFileName, row->entryRef + 1);
  return 0;
}

}  // namespace

int runRename(Args args, const files::FileOps& host) {
  RenameArguments a;
  if (const auto rc = readArguments(args, kRenameSyntax, a)) return *rc;
  return inPlace(host, a.names[0], false, [&](const files::FileOps& ops, const std::string& path) {
    return renameIn(a, ops, fs::path(path));
  });
}

// ---- eseq touch ----

namespace {

uint64_t fileTimeOf(const std::tm& t) {
  flopdex::CalendarTime c;
  c.year = uint16_t(t.tm_year + 1900);
  c.month = uint16_t(t.tm_mon + 1);
  c.day = uint16_t(t.tm_mday);
  c.hour = uint16_t(t.tm_hour);
  c.minute = uint16_t(t.tm_min);
  c.second = uint16_t(t.tm_sec > 59 ? 59 : t.tm_sec);
  uint64_t ft = 0;
  flopdex::calendarToFileTime(c, ft);
  return ft;
}

// Local minus UTC now, in file time units: the present time-zone bias, as
// the dialog's conversions use it.
int64_t presentBias() {
  std::time_t now = std::time(nullptr);
  std::tm local = *std::localtime(&now);
  std::tm utc = *std::gmtime(&now);
  return int64_t(fileTimeOf(local)) - int64_t(fileTimeOf(utc));
}

struct TouchArguments {
  std::vector<std::string_view> names;
  OptionValue time;
};

constexpr Option<TouchArguments> kTouchOptions[] = {
    {.name = "--time",
     .takesValue = true,
     .field = &TouchArguments::time,
     .value = "\"YYYY-MM-DD HH:MM:SS\"",
     .help = "the new last-modified time, local time"},
};

constexpr Syntax<TouchArguments> kTouchSyntax{
    .usage = "eseq touch NAME... --time \"YYYY-MM-DD HH:MM:SS\"",
    .options = kTouchOptions,
    .operands = &TouchArguments::names,
    .maxOperands = kAnyNumber,
    .about = "Sets the files' last-modified time, as Flopdex's Set File Time does."};

}  // namespace

int runTouch(Args args, const files::FileOps& host) {
  TouchArguments a;
  const std::string_view kUsage = kTouchSyntax.usage;
  if (const auto rc = readArguments(args, kTouchSyntax, a)) return *rc;
  if (!a.time) return usageError("--time is needed", kUsage);
  const auto& names = a.names;
  const OptionValue& timeText = a.time;
  flopdex::CalendarTime calendar;
  if (!flopdex::parseCalendarText(*timeText, calendar))
    return usageError(
        "--time " + std::string(*timeText) + ": the time is written YYYY-MM-DD HH:MM:SS", kUsage);
  uint64_t local = 0;
  if (!flopdex::calendarToFileTime(calendar, local))
    return fail("no such date or time: " + std::string(*timeText));
  int64_t bias = presentBias();
  if (bias > 0 && local < uint64_t(bias)) return fail("no such date or time");
  uint64_t utc = uint64_t(int64_t(local) - bias);

  // In order; the first failure stops, the files before it keep the new time.
  files::Places places(host);
  for (std::string_view name : names) {
    files::Place file;
    if (!openFile(places, name, file)) return commitPlaces(places, 1);
    const files::FileOps& ops = *file.ops;
    const std::string& path = file.path;
    files::Status st = files::setFileTime(ops, path, utc);
    if (!st.ok()) return commitPlaces(places, fail(ops, st));
    std::printf("%.*s: %s\n", int(name.size()), name.data(), std::string(*timeText).c_str());
  }
  return commitPlaces(places, 0);
}

}  // namespace cli
