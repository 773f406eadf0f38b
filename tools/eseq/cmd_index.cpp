// eseq index DIR [COMMAND ...]: the rows that Flopdex shows for a folder,
// and its index commands with the same rules and messages.
// The folder is listed as ConsoleHost::listRows tells.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "commands.h"
#include "console_host.h"
#include "diskindex.h"
#include "indexops.h"
#include "reorder.h"
#include "songlist.h"

namespace fs = std::filesystem;

namespace cli {

namespace {

constexpr char kUsage[] =
    "eseq index DIR [create | rebuild | delete | add NAME... | remove NAME... | title TEXT |\n"
    "                move NAME... (--after NAME | --first)]";

struct Disk {
  ConsoleHost console;
  flopdex::DiskIndex index;
  flopdex::HeaderBuffer header{};
  std::vector<flopdex::Row> rows;

  const flopdex::IndexHost& host() const { return console.host(); }
  // refreshList: false when the folder or its index cannot be read.
  bool refresh() { return console.listRows(index, rows); }

  // The row a name stands for (case-insensitive), or -1.
  int find(std::string_view name, size_t from = 0) const {
    for (size_t i = from; i < rows.size(); ++i)
      if (flopdex::sameFileName(rows[i].name, name, host().text)) return int(i);
    return -1;
  }

  void print() const {
    for (const flopdex::Row& r : rows) {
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
    if (row < 0 || !(kindMask & (1u << disk.rows[size_t(row)].kind))) {
      std::fprintf(stderr, "eseq: %.*s: %s\n", int(name.size()), name.data(), what);
      return false;
    }
    disk.rows[size_t(row)].selected = true;
  }
  return true;
}

constexpr uint32_t kEntryKinds = 1u << flopdex::SongPresent | 1u << flopdex::SongMissing;
constexpr uint32_t kFileKinds = 1u << flopdex::NotIndexed;

// Create and Rebuild after the index has been prepared.
void buildIndex(Disk& disk) {
  flopdex::fillIndexFromRows(disk.rows, disk.index, disk.header, disk.host());
  flopdex::saveIndex(disk.index, disk.host());
}

int runCommand(Disk& disk, std::string_view command, Args rest) {
  if (command == "create" && rest.empty()) {
    flopdex::newIndex(disk.index);
    buildIndex(disk);
  } else if (command == "rebuild" && rest.empty()) {
    flopdex::clearEntries(disk.index);
    buildIndex(disk);
  } else if (command == "delete" && rest.empty()) {
    if (std::remove(flopdex::kIndexFileName) != 0)
      disk.console.reportFailure(flopdex::kIndexFileName, errno);
  } else if (command == "add" && !rest.empty()) {
    if (!pick(disk, rest, kFileKinds, "not a file outside the index")) return 1;
    if (flopdex::addSongs(disk.rows, disk.index, disk.header, disk.host()))
      flopdex::saveIndex(disk.index, disk.host());
  } else if (command == "remove" && !rest.empty()) {
    if (!pick(disk, rest, kEntryKinds, "not in the index")) return 1;
    flopdex::removeSongs(disk.rows, disk.index);
    flopdex::saveIndex(disk.index, disk.host());
  } else if (command == "title" && rest.size() == 1) {
    if (disk.rows.empty() || disk.rows[0].kind != flopdex::IndexPresent)
      return fail("the folder has no PIANODIR.FIL: create it first");
    if (rest[0].size() > flopdex::kDiskTitleSize)
      return fail("the disk title has at most 64 characters");
    flopdex::setDiskTitle(disk.index, rest[0]);
    flopdex::saveIndex(disk.index, disk.host());
  } else if (command == "move" && rest.size() >= 2) {
    size_t target = 0;
    Args names;
    if (rest.back() == "--first") {
      names = rest.first(rest.size() - 1);
    } else if (rest.size() >= 3 && rest[rest.size() - 2] == "--after") {
      names = rest.first(rest.size() - 2);
      int row = disk.find(rest.back());
      if (row < 0) return fail(std::string(rest.back()) + ": no such row");
      target = size_t(row);
    } else {
      return usage(kUsage);
    }
    if (!pick(disk, names, kEntryKinds, "not in the index")) return 1;
    flopdex::reorderEntries(disk.index, disk.rows, target);
    flopdex::saveIndex(disk.index, disk.host());
  } else {
    return usage(kUsage);
  }
  return 0;
}

}  // namespace

int runIndex(Args args) {
  if (args.empty()) return usage(kUsage);
  std::error_code ec;
  fs::current_path(fs::path(std::string(args[0])), ec);
  if (ec) return fail(std::string(args[0]) + ": " + ec.message());

  Disk disk;
  if (!disk.refresh()) return 1;
  if (args.size() > 1) {
    int rc = runCommand(disk, args[1], args.subspan(2));
    if (rc != 0) return rc;
    // Like the list after a command: rebuilt from the disk.
    if (!disk.refresh()) return 1;
  }
  disk.print();
  return disk.console.failed() ? 1 : 0;
}

}  // namespace cli
