// eseq index DIR [COMMAND ...]: the rows that Flopdex shows for a folder,
// and its index commands with the same rules and messages.
// The folder is listed as ConsoleHost::listRows tells; its files are read
// and written through the files module over the FileOps given.
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "commands.h"
#include "console_host.h"
#include "diskindex.h"
#include "folder.h"
#include "indexops.h"
#include "options.h"
#include "reorder.h"
#include "songlist.h"

namespace cli {

namespace {

constexpr char kUsage[] =
    "eseq index DIR [create | rebuild | delete | add NAME... | remove NAME... | title TEXT |\n"
    "                move NAME... (--after NAME | --first)]";

constexpr char kAbout[] =
    "Lists a folder as Flopdex does, or changes its PIANODIR.FIL:\n"
    "  create            a new index of the folder's songs\n"
    "  rebuild           the index afresh, keeping the disk title\n"
    "  delete            remove PIANODIR.FIL\n"
    "  add NAME...       add songs to the end of the play list\n"
    "  remove NAME...    take songs out of the play list\n"
    "  title TEXT        set the disk title (at most 64 characters)\n"
    "  move NAME...      reorder the play list (with --after NAME or --first)";

struct IndexArguments {
  std::vector<std::string_view> operands;  // DIR, the command and its names
  OptionValue after, first;
};

constexpr Option<IndexArguments> kOptions[] = {
    {.name = "--after",
     .takesValue = true,
     .field = &IndexArguments::after,
     .once = true,
     .value = "NAME",
     .help = "move: put the songs after this row"},
    {.name = "--first",
     .takesValue = false,
     .field = &IndexArguments::first,
     .once = true,
     .help = "move: put the songs first"},
};

// Names of files may start with '-': no prefix marks an unknown option.
constexpr Syntax<IndexArguments> kSyntax{.usage = kUsage,
                                         .options = kOptions,
                                         .operands = &IndexArguments::operands,
                                         .minOperands = 1,
                                         .maxOperands = kAnyNumber,
                                         .about = kAbout};

struct Disk {
  Disk(const files::FileOps& ops, const std::string& folder) : console(ops, folder) {}
  ConsoleHost console;
  flopdex::DiskIndex index;
  flopdex::HeaderBuffer header{};
  flopdex::FolderRows list;

  const flopdex::IndexHost& host() const { return console.host(); }
  flopdex::IndexScope scope() { return {index, header, list.rows, list.unlisted, host()}; }
  // refreshList: false when the folder or its index cannot be read.
  bool refresh() { return console.listRows(index, list); }

  // The row a name stands for (case-insensitive), or -1.
  int find(std::string_view name, size_t from = 0) const {
    for (size_t i = from; i < list.rows.size(); ++i)
      if (flopdex::sameFileName(list.rows[i].name, name, host().text)) return int(i);
    return -1;
  }

  void print() const {
    for (const flopdex::Row& r : list.rows) {
      std::string size = r.hasFileInfo ? std::to_string(r.size) : std::string();
      std::printf("%s\t%s\t%s\t%s\t%s\t%s\n", flopdex::rowKindName(r.kind), r.name.c_str(),
                  flopdex::columnText(index, r.entryRef, flopdex::ColTitle).c_str(),
                  flopdex::columnText(index, r.entryRef, flopdex::ColType).c_str(),
                  flopdex::columnText(index, r.entryRef, flopdex::ColDuration).c_str(),
                  size.c_str());
    }
    std::printf("%s\n", flopdex::totalsText(index).c_str());
  }
};

// Selects the rows named on the command line, each of an allowed kind.
bool pick(Disk& disk, Args names, uint32_t kindMask, const char* what) {
  for (std::string_view name : names) {
    int row = disk.find(name, 1);
    if (row < 0 || !(kindMask & (1u << disk.list.rows[size_t(row)].kind))) {
      std::fprintf(stderr, "eseq: %.*s: %s\n", int(name.size()), name.data(), what);
      return false;
    }
    disk.list.rows[size_t(row)].selected = true;
  }
  return true;
}

constexpr uint32_t kEntryKinds = 1u << flopdex::SongPresent | 1u << flopdex::SongMissing;
constexpr uint32_t kFileKinds = 1u << flopdex::NotIndexed;

// What is wrong with an index command's words, or nothing.
std::optional<std::string> commandError(std::string_view command, Args rest,
                                        const IndexArguments& a) {
  const std::string name(command);
  if (command != "move" && (a.after || a.first)) return "--after and --first go with move only";
  if (command == "create" || command == "rebuild" || command == "delete") {
    if (!rest.empty()) return name + " takes no names";
  } else if (command == "add" || command == "remove" || command == "move") {
    if (rest.empty()) return name + " needs at least one NAME";
    if (command == "move" && a.after.has_value() == a.first.has_value())
      return std::string("move needs either --after NAME or --first");
  } else if (command == "title") {
    if (rest.size() != 1) return std::string("title takes one TEXT (in quotes when it has spaces)");
  } else {
    return "unknown index command: " + name;
  }
  return std::nullopt;
}

int runCommand(Disk& disk, std::string_view command, Args rest, const IndexArguments& a) {
  if (command == "create" && rest.empty()) {
    flopdex::createIndexJob(disk.scope());
  } else if (command == "rebuild" && rest.empty()) {
    flopdex::rebuildIndexJob(disk.scope());
  } else if (command == "delete" && rest.empty()) {
    flopdex::deleteIndexJob(disk.host());
  } else if (command == "add" && !rest.empty()) {
    if (!pick(disk, rest, kFileKinds, "not a file outside the index")) return 1;
    flopdex::addSongsJob(disk.scope());
  } else if (command == "remove" && !rest.empty()) {
    if (!pick(disk, rest, kEntryKinds, "not in the index")) return 1;
    flopdex::removeSongsJob(disk.scope());
  } else if (command == "title" && rest.size() == 1) {
    if (rest[0].size() > flopdex::kDiskTitleSize)
      return fail("the disk title has at most 64 characters");
    flopdex::diskTitleJob(disk.scope(), rest[0]);
  } else if (command == "move" && !rest.empty() && (a.after.has_value() != a.first.has_value())) {
    size_t target = 0;
    if (a.after) {
      int row = disk.find(*a.after);
      if (row < 0) return fail(std::string(*a.after) + ": no such row");
      target = size_t(row);
    }
    if (!pick(disk, rest, kEntryKinds, "not in the index")) return 1;
    flopdex::moveSongsJob(disk.scope(), target);
  }
  return 0;
}

int indexIn(const IndexArguments& a, const files::FileOps& ops, const std::string& folder) {
  const Args operands(a.operands);
  files::FileInfo info;
  files::Error error = 0;
  if (!ops.info(ops.ctx, folder.c_str(), info, error))
    return fail(files::failureText(ops, "", files::Status{error, folder}, files::Medium::Console));
  if (info.kind == files::Kind::Missing)
    return fail(files::failureText(ops, "", files::Status{files::kNotFound, folder},
                                   files::Medium::Console));
  if (info.kind != files::Kind::Folder) return fail(folder + ": not a folder");

  Disk disk(ops, folder);
  const bool freshIndex =
      operands.size() > 1 &&
      (operands[1] == "create" || operands[1] == "rebuild" || operands[1] == "delete");
  if (operands.size() > 1)
    if (auto why = commandError(operands[1], operands.subspan(2), a))
      return usageError(*why, kUsage);
  // A change holds the folder from the reading of its index to its last rename.
  files::FolderLock lock;
  if (operands.size() > 1) {
    if (!disk.console.beginChange(lock)) return 1;
  } else {
    disk.console.beginLook();
  }
  if (!disk.refresh()) return 1;
  if (operands.size() > 1) {
    // A damaged index was reported: create, rebuild and delete do not build
    // on it; the other commands leave it as it is.
    if (freshIndex) disk.console.clearFailed();
    if (disk.console.failed()) return 1;
    int rc = runCommand(disk, operands[1], operands.subspan(2), a);
    if (rc != 0) return rc;
    // Like the list after a command: rebuilt from the disk.
    if (!disk.refresh()) return 1;
  }
  disk.print();
  return disk.console.failed() ? 1 : 0;
}

}  // namespace

int runIndex(Args args, const files::FileOps& host) {
  IndexArguments a;
  if (const auto rc = readArguments(args, kSyntax, a)) return *rc;
  return inPlace(
      host, a.operands[0], true,
      [&](const files::FileOps& ops, const std::string& path) { return indexIn(a, ops, path); });
}

}  // namespace cli
