// Every Flopdex command on the real window, with the window's files failing
// at each operation in turn: the folder is left with each file as it was
// or as the command makes it, and what failed is told in a box that names
// the file.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "diskcmds.h"
#include "fault_files.h"
#include "filecmds.h"
#include "image_files.h"
#include "mainwin_fixture.h"
#include "songprops.h"

namespace flopdex::testing {
namespace {

// 1 January 2001, 12:00 UTC: no file of a fresh folder has this time.
constexpr uint64_t kSetTime = 126227952000000000ull;

// A file's bytes, and whether its last-write time is the one Set File
// Time sets.
struct FileState {
  Bytes bytes;
  bool timeSet = false;
  bool operator==(const FileState&) const = default;
};
using Snapshot = std::map<std::string, FileState>;

struct WindowCommand {
  const char* what;
  std::vector<const char*> selected;
  void (*run)(HWND main);
};

void typeNewName(HWND main, const char* typed) {
  startRename(main);
  HWND edit = HWND(SendMessageA(stateOf(main)->list, LVM_GETEDITCONTROL, 0, 0));
  ASSERT_NE(edit, nullptr);
  SetWindowTextA(edit, typed);
  SendMessageA(edit, WM_KEYDOWN, VK_RETURN, 0);
  wintest::pump();
}

void send(HWND main, int id) { SendMessageA(main, WM_COMMAND, MAKEWPARAM(id, 0), 0); }

const WindowCommand kCommands[] = {
    {"Create Index", {"PIANODIR.FIL"}, [](HWND m) { send(m, IDM_CREATEINDEX); }},
    {"Rebuild Index", {"PIANODIR.FIL"}, [](HWND m) { send(m, IDM_REBUILDINDEX); }},
    {"Delete Index", {"PIANODIR.FIL"}, [](HWND m) { send(m, IDM_DELETEINDEX); }},
    {"Disk Title", {"PIANODIR.FIL"}, [](HWND m) { send(m, IDM_DISKTITLE); }},
    {"Add Song(s) to Index", {"C.FIL"}, [](HWND m) { send(m, IDM_ADDSONGS); }},
    {"Remove Song(s) from Index", {"A.FIL"}, [](HWND m) { send(m, IDM_REMOVESONGS); }},
    {"Song Properties", {"A.FIL"}, [](HWND m) { send(m, IDM_SONGPROPERTIES); }},
    {"Rename a song", {"A.FIL"}, [](HWND m) { typeNewName(m, "E.FIL"); }},
    {"Rename a file", {"X.TXT"}, [](HWND m) { typeNewName(m, "Y.TXT"); }},
    {"Delete File(s)", {"C.FIL", "X.TXT"}, [](HWND m) { send(m, IDM_DELETEFILES); }},
    {"Set File Time", {"A.FIL", "X.TXT"}, [](HWND m) { send(m, IDM_SETFILETIME); }},
    {"Check Disk and Fix", {}, [](HWND m) { send(m, IDM_CHECKDISK); }},
    {"Refresh", {}, [](HWND m) { refreshList(*stateOf(m)); }},
};

class WindowFaults : public MainWindowTest {
 protected:
  // With inImage_ the commands run inside a disk image in the folder "img"
  // that holds the same files.
  bool inImage_ = false;
  std::string imagePath() const { return path("img\\DISK.IMG"); }
  std::string placeFolder() const { return inImage_ ? path("img") : dir_; }

  void freshImage() {
    files::ImageFiles image(files::systemFiles(), imagePath());
    image.makeNew(files::fat12::Size::k1440K, "", 1);
    for (const char* n : {"A.FIL", "B.FIL", "C.FIL", "PIANODIR.FIL", "X.TXT"})
      ASSERT_TRUE(files::createFile(image.ops(), n, readBytes(path(n)), false).ok()) << n;
    ASSERT_TRUE(image.save(true).ok());
  }

  // The files of the image, by their contents and times.
  Snapshot imageSnapshot() {
    Snapshot s;
    files::ImageFiles image(files::systemFiles(), imagePath());
    if (!image.load().ok()) return {{"(no image)", {}}};
    for (const files::fat12::Entry& e : image.volume().entries()) {
      files::Block block;
      files::FileInfo info;
      files::Error error = 0;
      if (!files::readWholeFile(image.ops(), e.name, block).ok() ||
          !image.ops().info(image.ops().ctx, e.name.c_str(), info, error))
        return {{"(unreadable " + e.name + ")", {}}};
      s[e.name] = {Bytes(block.bytes().begin(), block.bytes().end()), info.modified == kSetTime};
    }
    return s;
  }

  // A.FIL and B.FIL indexed, C.FIL a song outside the index whose header
  // gives its file length 2 bytes short (for Check Disk's Fix), a text
  // file.
  void freshFolder() {
    WIN32_FIND_DATAA found;
    HANDLE h = FindFirstFileA(path("*").c_str(), &found);
    if (h != INVALID_HANDLE_VALUE) {
      do {
        SetFileAttributesA(path(found.cFileName).c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileA(path(found.cFileName).c_str());
      } while (FindNextFileA(h, &found));
      FindClose(h);
    }
    DiskIndex index;
    newIndex(index);
    setDiskTitle(index, "Songs");
    for (const char* n : {"A.FIL", "B.FIL", "C.FIL"}) writeSong(n, {n, "", 750});
    Bytes c = readBytes(path("C.FIL"));
    eseq::EseqHeader(c.data()).setFileLength(uint32_t(c.size() - 2));
    writeBytes(path("C.FIL"), c);
    fillSlot(index, 0, "A.FIL", {"A.FIL", "", 750});
    fillSlot(index, 1, "B.FIL", {"B.FIL", "", 750});
    index.setSongCounter(3);
    index.setTotalTicks(1500);
    writeIndex(index);
    writeBytes(path("X.TXT"), Bytes(40, 'x'));
    if (inImage_) freshImage();
  }

  Snapshot snapshot() {
    if (inImage_) return imageSnapshot();
    Snapshot s;
    WIN32_FIND_DATAA found;
    HANDLE h = FindFirstFileA(path("*").c_str(), &found);
    if (h == INVALID_HANDLE_VALUE) return s;
    do {
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
      const uint64_t t = uint64_t(found.ftLastWriteTime.dwHighDateTime) << 32 |
                         found.ftLastWriteTime.dwLowDateTime;
      s[found.cFileName] = {readBytes(path(found.cFileName)), t == kSetTime};
    } while (FindNextFileA(h, &found));
    FindClose(h);
    return s;
  }

  // Runs the command over `ops`, answering every question Yes or OK and
  // every dialog with a change and OK (a dialog that stays open after a
  // failed save is cancelled); the error boxes' texts.
  std::vector<std::string> run(const WindowCommand& c, const files::FileOps& ops) {
    freshFolder();
    refreshList(state());
    selectNames({});
    for (const char* n : c.selected) {
      const int r = findRow(n);
      EXPECT_GE(r, 0) << n;
      LVITEMA it{};
      it.stateMask = it.state = LVIS_SELECTED;
      SendMessageA(list(), LVM_SETITEMSTATE, WPARAM(r), LPARAM(&it));
    }
    state().lastSetTime = kSetTime;
    std::vector<std::string> errors;
    wintest::BoxAnswerer answerer(IDCANCEL);
    // One step for every box, never done: Song Properties comes back after
    // the box of a failed save, and is then cancelled.
    std::map<HWND, int> visits;
    answerer.then([&](HWND box) {
      const int visit = visits[box]++;
      if (HWND fix = GetDlgItem(box, IDC_CD_FIX)) {
        // Check Disk: Fix once, when it may be pressed; then Close.
        const bool press = !visit && IsWindowEnabled(fix);
        return wintest::pressButton(box, press ? IDC_CD_FIX : IDCANCEL), false;
      }
      if (GetDlgItem(box, IDC_SP_TITLE1)) {
        if (visit) return wintest::pressButton(box, IDCANCEL), false;
        SetDlgItemTextA(box, IDC_SP_TITLE1, "Changed");
      } else if (GetDlgItem(box, IDC_DISKTITLE_EDIT)) {
        SetDlgItemTextA(box, IDC_DISKTITLE_EDIT, "New title");
      } else if (!visit && wintest::windowText(box) == "Error") {
        errors.push_back(wintest::staticTexts(box));
      }
      wintest::pressButton(box, GetDlgItem(box, IDYES) ? IDYES : IDOK);
      return false;
    });
    useFiles(state(), ops);
    c.run(main_);
    wintest::pump();
    useFiles(state(), files::systemFiles());
    return errors;
  }

  // Every command once as it should go, then with a fault at each file
  // operation in turn.
  void everyCommandUnderFaults() {
    for (const WindowCommand& c : kCommands) {
      SCOPED_TRACE(c.what);
      freshFolder();
      const Snapshot before = snapshot();
      EXPECT_EQ(run(c, files::systemFiles()), std::vector<std::string>{});
      const Snapshot after = snapshot();
      if (std::string(c.what) != "Refresh") {
        EXPECT_NE(before, after);
      }
      for (uint64_t at = 1;; ++at) {
        files::FaultFiles faults(files::systemFiles());
        // The operations that read, write or list; the many looks at a
        // file's kind and size are left out, for time under Wine.
        faults.kinds = files::kOpOpenRead | files::kOpCreate | files::kOpWrite | files::kOpRename |
                       files::kOpRemove | files::kOpSetModified | files::kOpListFolder;
        faults.failAt = at;
        const std::vector<std::string> errors = run(c, faults.ops());
        if (!faults.injected) break;
        SCOPED_TRACE(::testing::Message()
                     << "operation " << at << ", " << files::faultOpName(faults.lastFailed));
        // What a change of several files left, the next job in the folder
        // finishes or takes back.
        EXPECT_TRUE(files::recoverFolder(files::systemFiles(), placeFolder() + "\\", ~uint64_t(0))
                        .status.ok());
        const Snapshot now = snapshot();
        std::set<std::string> names;
        for (const auto* s : {&before, &after, &now})
          for (const auto& [name, state] : *s) names.insert(name);
        for (const std::string& name : names) {
          const auto was = before.find(name), will = after.find(name), is = now.find(name);
          const bool old = is == now.end() ? was == before.end()
                                           : was != before.end() && was->second == is->second;
          const bool made = is == now.end() ? will == after.end()
                                            : will != after.end() && will->second == is->second;
          EXPECT_TRUE(old || made) << name;
        }
        // An image is replaced whole: all of the command's changes or none.
        if (inImage_) {
          EXPECT_TRUE(now == before || now == after);
        }
        // Nothing goes wrong unseen, and what is told names its file.
        if (now != after) {
          EXPECT_FALSE(errors.empty());
        }
        for (const std::string& e : errors) EXPECT_NE(e.find(dir_), std::string::npos) << e;
      }
    }
  }
};

TEST_F(WindowFaults, EveryCommandLeavesFilesOldOrNewAndNamesTheFile) {
  openWindow();
  everyCommandUnderFaults();
}

// Inside an image the image file is what is read and replaced: each
// command leaves it as it was or as the command makes it, whole.
TEST_F(WindowFaults, InsideAnImageEveryCommandLeavesItOldOrNew) {
  inImage_ = true;
  openWindow();
  ASSERT_TRUE(CreateDirectoryA(placeFolder().c_str(), nullptr));
  freshFolder();
  ASSERT_TRUE(openFolder(main_, imagePath().c_str()));
  everyCommandUnderFaults();
}

}  // namespace
}  // namespace flopdex::testing
