// Check Disk and Save Songs as MIDI Files on the real main window: the
// findings shown in the dialog, Fix mending the disk, and the songs saved
// under their play-list names, with the question before a file that stands
// and a song that fails told by name.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <utility>

#include "diskcmds.h"
#include "fault_files.h"
#include "mainwin_fixture.h"

namespace flopdex::testing {
namespace {

// What the Check Disk dialog showed.
struct Shown {
  std::string summary;
  std::vector<std::string> rows;  // "FILE | PROBLEM | WHAT FIX DOES"
  std::string fixColumn;
  bool fixEnabled = false;
};

Shown readCheckDialog(HWND dlg) {
  Shown s;
  s.summary = itemText(dlg, IDC_CD_SUMMARY);
  HWND list = GetDlgItem(dlg, IDC_CD_LIST);
  for (int r = 0, n = int(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0)); r < n; ++r)
    s.rows.push_back(listCellText(list, r, 0) + " | " + listCellText(list, r, 1) + " | " +
                     listCellText(list, r, 2));
  char title[64] = {};
  LVCOLUMNA c{};
  c.mask = LVCF_TEXT;
  c.pszText = title;
  c.cchTextMax = sizeof title;
  SendMessageA(list, LVM_GETCOLUMNA, 2, LPARAM(&c));
  s.fixColumn = title;
  s.fixEnabled = IsWindowEnabled(GetDlgItem(dlg, IDC_CD_FIX));
  return s;
}

const SongSpec kWaltz{"WALTZ", "", 1500}, kEtude{"ETUDE", "NO 3", 2250};

class DiskCommandsTest : public MainWindowTest {
 protected:
  // WALTZ.FIL and ETUDE.FIL, indexed in that order with true totals.
  void writeHealthyDisk() {
    DiskIndex index;
    newIndex(index);
    writeSong("WALTZ.FIL", kWaltz);
    writeSong("ETUDE.FIL", kEtude);
    fillSlot(index, 0, "WALTZ.FIL", kWaltz);
    fillSlot(index, 1, "ETUDE.FIL", kEtude);
    index.setSongCounter(3);
    index.setTotalTicks(1500 + 2250);
    writeIndex(index);
  }

  // Three faults that Fix mends: WALTZ.FIL's header gives its file length
  // 2 bytes long, the index lists a song that is gone and holds a stale
  // copy of ETUDE.FIL's title.
  void writeBrokenDisk() {
    DiskIndex index;
    newIndex(index);
    Bytes waltz = makeSong(kWaltz);
    eseq::EseqHeader(waltz.data()).setFileLength(uint32_t(waltz.size() + 2));
    writeBytes(path("WALTZ.FIL"), waltz);
    writeSong("ETUDE.FIL", kEtude);
    fillSlot(index, 0, "WALTZ.FIL", kWaltz);
    fillSlot(index, 1, "GONE.FIL", {"GONE", "", 750});
    fillSlot(index, 2, "ETUDE.FIL", {"OLD TITLE", "", 2250});
    index.setSongCounter(4);
    index.setTotalTicks(1500 + 750 + 2250);
    writeIndex(index);
  }

  // The folder emptied, filled by `write` and opened again.
  void reopenWith(const std::function<void()>& write) {
    wintest::removeTree(dir_);
    ASSERT_TRUE(CreateDirectoryA(dir_.c_str(), nullptr));
    write();
    ASSERT_TRUE(openFolder(main_, dir_.c_str()));
    wintest::pump();
  }

  // Runs Check Disk: the dialog as it opens and, when `fix`, after Fix
  // (when it may be pressed); then Close.
  std::pair<Shown, Shown> runCheck(bool fix) {
    std::pair<Shown, Shown> shown;
    int phase = 0;
    driver_.then([&shown, &phase, fix](HWND dlg) {
      if (phase++ == 0) {
        shown.first = readCheckDialog(dlg);
        if (fix && shown.first.fixEnabled) {
          wintest::pressButton(dlg, IDC_CD_FIX);
          return false;  // read again once Fix has run
        }
      } else {
        shown.second = readCheckDialog(dlg);
      }
      wintest::pressButton(dlg, IDCANCEL);
      return true;
    });
    command(IDM_CHECKDISK);
    EXPECT_EQ(driver_.pending(), 0u);
    return shown;
  }

  // The bytes of every file of the folder, by name.
  std::map<std::string, Bytes> folderBytes() {
    std::map<std::string, Bytes> out;
    for (const char* name : {"WALTZ.FIL", "ETUDE.FIL", "LOOSE.FIL", kIndexFileName})
      if (fileExists(path(name))) out[name] = readBytes(path(name));
    return out;
  }
};

// Each disk as the dialog lists it, the Fix button enabled only when
// there is something it repairs; closed, nothing on the disk changed.
TEST_F(DiskCommandsTest, CheckDiskListsTheFindingsAndChangesNothing) {
  openWindow();
  const size_t waltzSize = makeSong(kWaltz).size();
  const std::string size = std::to_string(waltzSize), longer = std::to_string(waltzSize + 2);
  struct Case {
    const char* what;
    std::function<void()> write;
    std::vector<std::string> rows;
    std::string summary;
    bool fixEnabled;
  } cases[] = {
      {"healthy", [this] { writeHealthyDisk(); }, {}, kHealthyText, false},
      {"three faults that Fix mends",
       [this] { writeBrokenDisk(); },
       {"WALTZ.FIL | the header gives its file length as " + longer + ", the file has " + size +
            " bytes | set the file length to " + size,
        "PIANODIR.FIL | entry 2 (GONE.FIL) names a song that is not on the disk | remove the "
        "entry",
        "PIANODIR.FIL | entry 3 (ETUDE.FIL) differs from the song's header: title | refresh the "
        "entry from the song"},
       "Found 3 problems. Fix repairs all of them.",
       true},
      {"one fault that Fix leaves",
       [this] {
         writeHealthyDisk();
         writeSong("LOOSE.FIL", {"LOOSE", "", 750});
       },
       {"LOOSE.FIL | the song is not in the index | Fix leaves it"},
       "Found 1 problem, which Fix cannot repair.",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    reopenWith(c.write);
    const auto before = folderBytes();
    const Shown shown = runCheck(false).first;
    EXPECT_EQ(shown.summary, c.summary);
    EXPECT_EQ(shown.rows, c.rows);
    EXPECT_EQ(shown.fixColumn, "What Fix does");
    EXPECT_EQ(shown.fixEnabled, c.fixEnabled);
    EXPECT_EQ(folderBytes(), before);
  }
}

// Fix mends every fault, the dialog then says what it did and that the
// disk is healthy, the song list shows the mended index, and a second
// check finds nothing.
TEST_F(DiskCommandsTest, FixMendsTheDisk) {
  writeBrokenDisk();
  openWindow();
  EXPECT_EQ(rowsText(),
            "IndexPresent PIANODIR.FIL | SongPresent WALTZ.FIL | SongMissing GONE.FIL | "
            "SongPresent ETUDE.FIL");
  const auto [before, after] = runCheck(true);
  ASSERT_EQ(before.rows.size(), 3u);
  EXPECT_EQ(after.summary, "Fix repaired 3 problems. " + std::string(kHealthyNowText));
  EXPECT_EQ(after.fixColumn, "What Fix did");
  ASSERT_EQ(after.rows.size(), 3u) << ::testing::PrintToString(after.rows);
  for (const std::string& row : after.rows)
    EXPECT_NE(row.find(" | Done: "), std::string::npos) << row;
  EXPECT_FALSE(after.fixEnabled);

  EXPECT_EQ(rowsText(),
            "IndexPresent PIANODIR.FIL | SongPresent WALTZ.FIL | SongPresent ETUDE.FIL");
  EXPECT_EQ(slotNames(indexOnDisk()), "WALTZ.FIL ETUDE.FIL");
  const Bytes waltz = readBytes(path("WALTZ.FIL"));
  EXPECT_EQ(eseq::ConstEseqHeader(waltz.data()).fileLength(), waltz.size());

  const Shown again = runCheck(false).first;
  EXPECT_EQ(again.summary, kHealthyText);
  EXPECT_TRUE(again.rows.empty());
}

// A fix that cannot be written is told, and the disk stays as it was.
TEST_F(DiskCommandsTest, AFixThatCannotBeWrittenChangesNothing) {
  writeBrokenDisk();
  openWindow();
  SetFileAttributesA(path(kIndexFileName).c_str(), FILE_ATTRIBUTE_READONLY);
  const auto before = folderBytes();
  std::string box;
  std::pair<Shown, Shown> shown;
  {
    int phase = 0;
    driver_.then([&](HWND dlg) {
      if (phase++ == 0) {
        wintest::pressButton(dlg, IDC_CD_FIX);
        return false;
      }
      if (GetDlgItem(dlg, IDC_CD_LIST) == nullptr) {  // the box over the dialog
        box = wintest::readBox(dlg).text;
        wintest::pressButton(dlg, IDOK);
        return false;
      }
      if (box.empty()) return false;
      shown.second = readCheckDialog(dlg);
      wintest::pressButton(dlg, IDCANCEL);
      return true;
    });
    command(IDM_CHECKDISK);
  }
  SetFileAttributesA(path(kIndexFileName).c_str(), FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(driver_.pending(), 0u);
  EXPECT_EQ(box, path(kIndexFileName) + ": " + kReadOnlyText);
  EXPECT_EQ(shown.second.summary, "Found 3 problems. Fix repairs all of them.");
  EXPECT_TRUE(shown.second.fixEnabled);
  EXPECT_EQ(folderBytes(), before);
}

// ---- Save Songs as MIDI Files ----

class SaveSongsTest : public DiskCommandsTest {
 protected:
  // The box or boxes the save shows, read and answered: the question (if
  // `question`, answered with `answer`), then the closing box.
  struct Boxes {
    wintest::Box question, result;
  };
  Boxes save(bool question, int answer = IDNO) {
    Boxes b;
    if (question)
      driver_.then([&b, answer](HWND box) {
        b.question = wintest::readBox(box);
        wintest::pressButton(box, answer);
        return true;
      });
    driver_.then([&b](HWND box) {
      b.result = wintest::readBox(box);
      wintest::pressButton(box, IDOK);
      return true;
    });
    saveSongsTo(main_, out_.path());
    EXPECT_EQ(driver_.pending(), 0u);
    return b;
  }
  bool isMidi(const std::string& name) {
    const Bytes b = readBytes(out_.file(name));
    return b.size() > 4 && std::string(b.begin(), b.begin() + 4) == "MThd";
  }
  std::vector<std::string> outFiles() {
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    HANDLE h = FindFirstFileA(out_.file("*").c_str(), &found);
    if (h == INVALID_HANDLE_VALUE) return names;
    do {
      if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(found.cFileName);
    } while (FindNextFileA(h, &found));
    FindClose(h);
    std::sort(names.begin(), names.end());
    return names;
  }

  wintest::TempDir out_{"midi"};
};

// The play list's songs first, then the others by file name, each named
// by its place and title; a song whose title gives no name keeps its own.
TEST_F(SaveSongsTest, WritesTheSongsInPlayOrder) {
  writeHealthyDisk();
  writeSong("AAA.FIL", {"", "", 750});
  writeSong("LOOSE.FIL", {"LOOSE", "A/B?", 750});
  openWindow();
  const Boxes b = save(false);
  EXPECT_EQ(outFiles(), (std::vector<std::string>{"01 WALTZ.mid", "02 ETUDE NO 3.mid", "03 AAA.mid",
                                                  "04 LOOSE A_B_.mid"}));
  for (const std::string& name : outFiles()) EXPECT_TRUE(isMidi(name)) << name;
  EXPECT_EQ(b.result.text, "Saved 4 of 4 songs as MIDI files in " + out_.path() + ".");
}

// A file that stands is replaced only after Yes; No, the default, keeps
// it and saves the others.
TEST_F(SaveSongsTest, ReplacesOnlyAfterYes) {
  writeHealthyDisk();
  openWindow();
  const Bytes old = {'o', 'l', 'd'};
  writeBytes(out_.file("02 ETUDE NO 3.mid"), old);

  Boxes b = save(true, IDNO);
  EXPECT_EQ(b.question.text,
            "This file already exists in " + out_.path() + ":\n\n02 ETUDE NO 3.mid\n\nReplace it?");
  EXPECT_EQ(b.question.defaultButton, IDNO);
  EXPECT_EQ(readBytes(out_.file("02 ETUDE NO 3.mid")), old);
  EXPECT_TRUE(isMidi("01 WALTZ.mid"));
  EXPECT_EQ(b.result.text, "Saved 1 of 2 songs as MIDI files in " + out_.path() +
                               ".\n\nLeft as they were:\n02 ETUDE NO 3.mid");

  b = save(true, IDYES);
  EXPECT_EQ(b.question.text, "These files already exist in " + out_.path() +
                                 ":\n\n01 WALTZ.mid\n02 ETUDE NO 3.mid\n\nReplace them?");
  EXPECT_TRUE(isMidi("02 ETUDE NO 3.mid"));
  EXPECT_EQ(b.result.text, "Saved 2 of 2 songs as MIDI files in " + out_.path() + ".");
}

// A song the converter refuses is named with the reason; the others are
// saved under their own places.
TEST_F(SaveSongsTest, ASongThatFailsIsToldAndTheOthersSaved) {
  writeHealthyDisk();
  Bytes broken = makeSong({"BROKEN", "", 750});
  std::fill(broken.begin() + eseq::kHeaderSize, broken.end(), uint8_t(0xFF));
  writeBytes(path("BROKEN.FIL"), broken);
  openWindow();
  const Boxes b = save(false);
  EXPECT_EQ(outFiles(), (std::vector<std::string>{"01 WALTZ.mid", "02 ETUDE NO 3.mid"}));
  EXPECT_EQ(b.result.text, "Saved 2 of 3 songs as MIDI files in " + out_.path() +
                               ".\n\nNot saved:\n" + path("BROKEN.FIL") + ": " +
                               "ESEQ file is corrupt");
}

// The save with its files failing at each read, write, rename and listing
// in turn: every MIDI file is there whole or not at all (no temporary file
// left), and the closing box counts what was saved and names what was not.
TEST_F(SaveSongsTest, AFailureAnywhereIsToldAndLeavesNoHalfFile) {
  writeHealthyDisk();
  openWindow();
  save(false);
  std::map<std::string, Bytes> whole;
  for (const std::string& name : outFiles()) whole[name] = readBytes(out_.file(name));
  ASSERT_EQ(whole.size(), 2u);
  for (uint64_t at = 1;; ++at) {
    ASSERT_LT(at, 300u);
    for (const std::string& name : outFiles()) DeleteFileA(out_.file(name).c_str());
    files::FaultFiles faults(files::systemFiles());
    faults.kinds = files::kOpOpenRead | files::kOpRead | files::kOpCreate | files::kOpWrite |
                   files::kOpFlush | files::kOpRename | files::kOpListFolder | files::kOpMap;
    faults.failAt = at;
    wintest::BoxAnswerer answerer(IDOK);
    useFiles(state(), faults.ops());
    saveSongsTo(main_, out_.path());
    useFiles(state(), files::systemFiles());
    if (!faults.injected) break;
    SCOPED_TRACE(::testing::Message()
                 << "operation " << at << ", " << files::faultOpName(faults.lastFailed));
    std::string told;
    for (const wintest::Box& b : answerer.boxes) told += b.text + "\n";
    // An index that cannot be read leaves the songs in file-name order.
    const bool byName = told.find("The songs follow by file name.") != std::string::npos;
    const std::vector<std::string> now = outFiles();
    for (const std::string& name : now) {
      if (!whole.count(name)) {
        EXPECT_TRUE(byName) << name;
        continue;
      }
      EXPECT_EQ(readBytes(out_.file(name)), whole[name]) << name;
    }
    if (told.find("Saved ") == std::string::npos) {
      // The disk could not be listed: told with its path, nothing saved.
      EXPECT_NE(told.find(dir_), std::string::npos) << told;
      EXPECT_TRUE(now.empty());
      continue;
    }
    EXPECT_NE(told.find("Saved " + std::to_string(now.size()) + " of 2 songs"), std::string::npos)
        << told;
    if (now.size() < 2) {
      EXPECT_NE(told.find("Not saved:\n"), std::string::npos) << told;
    }
  }
}

// A disk without songs says so and asks for no folder.
TEST_F(SaveSongsTest, ADiskWithoutSongsSaysSo) {
  openWindow();
  std::string text;
  okBox(driver_, text);
  command(IDM_SAVEMIDI);
  EXPECT_EQ(text, kNoSongsText);
  EXPECT_TRUE(outFiles().empty());
}

}  // namespace
}  // namespace flopdex::testing
