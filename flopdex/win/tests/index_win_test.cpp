// The index commands on the real window and list: their effect on the
// bytes of PIANODIR.FIL and on the rows, the context menu of the example
// selections, a drag made of mouse messages, and the error box of a save
// that the system refuses.
#include <gtest/gtest.h>

#include <algorithm>

#include "mainwin_fixture.h"

namespace flopdex::testing {
namespace {

class IndexCommands : public MainWindowTest {
 protected:
  // Songs S1..Sn in the folder and in the index in that order.
  void indexedSongs(int n) {
    DiskIndex index;
    newIndex(index);
    for (int i = 1; i <= n; ++i) {
      std::string name = numbered("S", ".FIL", i);
      writeSong(name, {name, "", 750});
      fillSlot(index, size_t(i - 1), name, {name, "", 750});
    }
    index.setSongCounter(uint16_t(n + 1));
    index.setTotalTicks(uint32_t(750 * n));
    writeIndex(index);
  }
  std::vector<std::string> notIndexedNames() {
    std::vector<std::string> names;
    for (int r = 0; r < rowCount(); ++r)
      if (image(r) == NotIndexed) names.push_back(cell(r, ColName));
    return names;
  }
};

TEST_F(IndexCommands, CreateIndexTakesTheSongsInListingOrder) {
  writeSong("A.FIL", {"ALPHA", "", 750});
  writeSong("B.FIL", {"BETA", "", 1500});
  writeBytes(path("NOTES.TXT"), {'n', 'o'});
  writeSong("C.FIL", {"GAMMA", "", 3000});
  openWindow();
  std::vector<std::string> listed = notIndexedNames();
  // NOTES.TXT is listed as not indexed too, so it is dropped here to leave only the three songs in
  // the order the list shows them.
  listed.erase(std::remove(listed.begin(), listed.end(), "NOTES.TXT"), listed.end());
  ASSERT_EQ(listed.size(), 3u);

  selectRows({0});
  command(IDM_CREATEINDEX);
  // Creating the index writes the whole file at its fixed size and starts it with the header
  // bytes, whatever the songs hold.
  Bytes file = readBytes(path(kIndexFileName));
  ASSERT_EQ(file.size(), kIndexSize);
  EXPECT_TRUE(std::equal(kIndexHeader.begin(), kIndexHeader.end(), file.begin()));
  DiskIndex index = indexOnDisk();
  EXPECT_EQ(slotNames(index), listed[0] + " " + listed[1] + " " + listed[2]);
  // The counter is one past the number of songs taken: three songs give 4.
  EXPECT_EQ(index.songCounter(), 4);
  // The total is the sum of the three songs' ticks: 750 + 1500 + 3000 = 5250.
  EXPECT_EQ(index.totalTicks(), 5250u);
  // A new index has no disk title, so every byte from the title up to the total-ticks field is
  // zero.
  EXPECT_TRUE(std::all_of(file.begin() + kDiskTitleOffset, file.begin() + kTotalTicksOffset,
                          [](uint8_t b) { return b == 0; }));
  // The slot is the song's entry with the name it is found under now.
  Bytes song = readBytes(path("B.FIL"));
  // The slot number follows the listing order captured above, not the order in which the files
  // were written.
  size_t slot = size_t(std::find(listed.begin(), listed.end(), "B.FIL") - listed.begin());
  // The slot stores the name as eleven bytes with the base padded by spaces and no dot.
  EXPECT_EQ(0, std::memcmp(index.slot(slot), "B       FIL", 11));
  // The rest of the slot must match the song file's own entry byte for byte, taken from the fixed
  // place in B.FIL.
  EXPECT_EQ(0, std::memcmp(index.slot(slot) + 11, song.data() + 0x27 + 11, kSlotSize - 11));

  EXPECT_EQ(image(0), IndexPresent);
  EXPECT_EQ(cell(0, ColSize), "6144");
  // The expected strings divide the tick total by 750 to get seconds: 5250 ticks show as 0:07.
  EXPECT_EQ(statusText(), "Total Songs: 3   Total Duration: 0:07");
  EXPECT_EQ(notIndexedNames(), std::vector<std::string>{"NOTES.TXT"});
}

TEST_F(IndexCommands, RebuildKeepsTitleAndOrderDropsMissingAddsNew) {
  writeSong("A.FIL", {"A", "", 750});
  writeSong("B.FIL", {"B", "", 750});
  writeSong("C.FIL", {"C", "", 750});
  DiskIndex index;
  newIndex(index);
  // The title and ticks here differ from B.FIL, so the rebuild is expected to read the entry again
  // from the song file.
  fillSlot(index, 0, "B.FIL", {"OLD TITLE", "", 1});  // stale entry: refreshed from the file
  // GONE.FIL has no file in the folder, so the rebuild drops it along with its 10 ticks.
  fillSlot(index, 1, "GONE.FIL", {"", "", 10});
  fillSlot(index, 2, "A.FIL", {"A", "", 750});
  index.setSongCounter(4);
  index.setTotalTicks(761);
  setDiskTitle(index, "KEEP ME");
  index.bytes[0x1400] = 0x5A;  // not interpreted: kept
  writeIndex(index);
  openWindow();

  selectRows({0});
  command(IDM_REBUILDINDEX);
  DiskIndex now = indexOnDisk();
  // The surviving entries keep their old order (B before A), and C, which was never indexed, is
  // appended.
  EXPECT_EQ(slotNames(now), "B.FIL A.FIL C.FIL");
  // Three songs plus one gives 4, which is also the value stored before the rebuild.
  EXPECT_EQ(now.songCounter(), 4);
  // Only the three present songs are counted, at 750 each: the stale 1 tick and the 10 of GONE.FIL
  // are gone.
  EXPECT_EQ(now.totalTicks(), 2250u);
  EXPECT_EQ(diskTitleText(now), "KEEP ME");
  EXPECT_EQ(now.bytes[0x1400], 0x5A);
  EXPECT_EQ(
      rowsText(),
      "IndexPresent PIANODIR.FIL | SongPresent B.FIL | SongPresent A.FIL | SongPresent C.FIL");
  // Row 1 is B.FIL, and its title comes from the file rather than the stale "OLD TITLE".
  EXPECT_EQ(cell(1, ColTitle), "B");
}

TEST_F(IndexCommands, DeleteIndexAsksFirst) {
  indexedSongs(2);
  openWindow();
  // Handlers queued with then() answer the boxes in the order they appear: here Cancel for the
  // first delete and OK for the second.
  wintest::BoxAnswerer& driver = driver_;
  std::vector<std::string> boxes;
  for (int answer : {IDCANCEL, IDOK})
    driver.then([&, answer](HWND box) {
      boxes.push_back(wintest::windowText(box) + "|" + wintest::staticTexts(box));
      wintest::pressButton(box, answer);
      return true;
    });
  selectRows({0});
  command(IDM_DELETEINDEX);
  // Cancel on the question leaves both the file and the row's image as they were.
  EXPECT_TRUE(fileExists(path(kIndexFileName)));
  EXPECT_EQ(image(0), IndexPresent);
  command(IDM_DELETEINDEX);
  EXPECT_FALSE(fileExists(path(kIndexFileName)));
  const std::string question =
      "Flopdex|Confirm File Delete\n\nAre you sure you want to delete 'PIANODIR.FIL'?";
  EXPECT_EQ(boxes, (std::vector<std::string>{question, question}));
  // With the index gone, the index row stays in the list as absent and the songs fall back to not
  // indexed.
  EXPECT_EQ(rowsText(), "IndexAbsent PIANODIR.FIL | NotIndexed S1.FIL | NotIndexed S2.FIL");
  // Deleting the index only removes PIANODIR.FIL; the song files stay.
  EXPECT_TRUE(fileExists(path("S1.FIL")));
}

TEST_F(IndexCommands, DiskTitleDialogSavesOnOkOnly) {
  indexedSongs(1);
  openWindow();
  Bytes before = readBytes(path(kIndexFileName));
  std::string full(64, 'Q');
  wintest::BoxAnswerer& driver = driver_;
  driver.then([&](HWND dlg) {  // Cancel after typing: nothing happens
    EXPECT_EQ(wintest::windowText(dlg), "Disk Title");
    SetDlgItemTextA(dlg, IDC_DISKTITLE_EDIT, "IGNORED");
    wintest::pressButton(dlg, IDCANCEL);
    return true;
  });
  // Only the first 64 of the 70 characters typed are expected in the file.
  driver.then([&](HWND dlg) {  // 70 characters offered, 64 taken
    SetDlgItemTextA(dlg, IDC_DISKTITLE_EDIT, (full + "XXXXXX").c_str());
    wintest::pressButton(dlg, IDOK);
    return true;
  });
  // The third dialog has to open showing the 64-character title saved by the second.
  driver.then([&](HWND dlg) {  // the dialog opens on the stored title
    EXPECT_EQ(itemText(dlg, IDC_DISKTITLE_EDIT), full);
    SetDlgItemTextA(dlg, IDC_DISKTITLE_EDIT, "short one");
    wintest::pressButton(dlg, IDOK);
    return true;
  });
  selectRows({0});
  command(IDM_DISKTITLE);
  // After Cancel the file must be byte for byte what it was before.
  EXPECT_EQ(readBytes(path(kIndexFileName)), before);

  command(IDM_DISKTITLE);
  Bytes file = readBytes(path(kIndexFileName));
  EXPECT_TRUE(std::equal(full.begin(), full.end(), file.begin() + kDiskTitleOffset));
  EXPECT_EQ(titleLine(), " " + full);
  EXPECT_EQ(cell(0, ColTitle), full);

  command(IDM_DISKTITLE);
  file = readBytes(path(kIndexFileName));
  // The nine characters are followed by zero bytes and not by what is left of the longer title
  // before them.
  const uint8_t expected[12] = {'s', 'h', 'o', 'r', 't', ' ', 'o', 'n', 'e', 0, 0, 0};
  EXPECT_EQ(0, std::memcmp(file.data() + kDiskTitleOffset, expected, sizeof expected));
  // Every byte after the shorter title, up to the total-ticks field, is checked to be zero.
  EXPECT_TRUE(std::all_of(file.begin() + kDiskTitleOffset + 9, file.begin() + kTotalTicksOffset,
                          [](uint8_t b) { return b == 0; }));
  EXPECT_EQ(titleLine(), " short one");
}

TEST_F(IndexCommands, ASaveOntoAReadOnlyIndexNamesTheFileAndWhy) {
  indexedSongs(1);
  // The read-only attribute is set before the window opens, so the list reads an index that cannot
  // be written.
  ASSERT_TRUE(SetFileAttributesA(path(kIndexFileName).c_str(), FILE_ATTRIBUTE_READONLY));
  openWindow();
  Bytes before = readBytes(path(kIndexFileName));
  // Refused for the attribute itself, even where the system would let the
  // process write (Wine run by root).
  wintest::BoxAnswerer& driver = driver_;
  std::string box;
  driver.then([&](HWND dlg) {
    SetDlgItemTextA(dlg, IDC_DISKTITLE_EDIT, "NEW TITLE");
    wintest::pressButton(dlg, IDOK);
    return true;
  });
  // The second handler catches the error box raised by the failed save.
  driver.then([&](HWND b) {
    box = wintest::windowText(b) + "|" + wintest::staticTexts(b);
    wintest::pressButton(b, IDOK);
    return true;
  });
  selectRows({0});
  command(IDM_DISKTITLE);
  // The message gives the full path followed by the reason for the failure.
  EXPECT_EQ(box, "Error|" + path(kIndexFileName) + ": The file is read-only.");
  EXPECT_EQ(readBytes(path(kIndexFileName)), before);
  EXPECT_EQ(titleLine(), " ");  // not shown: the save failed
  // Nor kept in memory, where the next save of the index would write it.
  EXPECT_EQ(diskTitleText(state().index), "");
  // Once the attribute is cleared, removing a song saves the index again; the title must still be
  // empty, which shows the refused title was not kept for a later save.
  ASSERT_TRUE(SetFileAttributesA(path(kIndexFileName).c_str(), FILE_ATTRIBUTE_NORMAL));
  selectRows({1});
  command(IDM_REMOVESONGS);
  EXPECT_EQ(diskTitleText(indexOnDisk()), "");
}

// A damaged index is not edited: Disk Title and Remove Song(s) say what is
// wrong and offer Rebuild Index; No leaves the file, Yes rebuilds it with
// the disk title it had.
TEST_F(IndexCommands, ADamagedIndexIsRefusedAndRebuildOffered) {
  indexedSongs(2);
  DiskIndex damaged = indexOnDisk();
  // The title is set so the test can check that the rebuild keeps it even from a damaged file.
  setDiskTitle(damaged, "Kept title");
  // Overwriting byte 7 breaks the signature, which is the fault named when the list is loaded.
  damaged.bytes[7] = 'X';
  writeIndex(damaged);
  const Bytes before = readBytes(path(kIndexFileName));
  std::string loaded;
  // okBox answers the box shown while the window opens and stores its text in loaded.
  okBox(driver_, loaded);
  openWindow();
  EXPECT_EQ(loaded, "PIANODIR.FIL is damaged: the signature is wrong");
  // No is tried on both commands first, then Yes on Disk Title only.
  for (const int answer : {IDNO, IDYES}) {
    for (const int id : {IDM_DISKTITLE, IDM_REMOVESONGS}) {
      // Once Yes has rebuilt the index it is no longer damaged, so Remove would not ask again.
      if (answer == IDYES && id == IDM_REMOVESONGS) continue;  // rebuilt already
      SCOPED_TRACE(std::to_string(answer) + " " + std::to_string(id));
      std::string question;
      driver_.then([&](HWND b) {
        question = wintest::staticTexts(b);
        wintest::pressButton(b, answer);
        return true;
      });
      selectRows({id == IDM_DISKTITLE ? 0 : 1});
      command(id);
      // rfind with a start of 0 checks that the question begins with the damage text.
      EXPECT_EQ(question.rfind("PIANODIR.FIL is damaged: the signature is wrong", 0), 0u)
          << question;
      EXPECT_NE(question.find("Rebuild"), std::string::npos) << question;
    }
    if (answer == IDNO) {
      // Answering No to both questions must leave the damaged file unchanged.
      EXPECT_EQ(readBytes(path(kIndexFileName)), before);
    }
  }
  const DiskIndex rebuilt = indexOnDisk();
  EXPECT_EQ(indexDamage(rebuilt), "");
  EXPECT_EQ(diskTitleText(rebuilt), "Kept title");
  EXPECT_EQ(slotNames(rebuilt), "S1.FIL S2.FIL");
  // After the rebuild the title line shows the title read back from the damaged file.
  EXPECT_EQ(titleLine(), " Kept title");
}

// A change waits for another program that holds the folder, and then
// says the folder is in use; one whose index another program changed
// since the list was read reads it again and changes nothing.
TEST_F(IndexCommands, AChangeTakesTheFolderAndReadsTheIndexUnderIt) {
  indexedSongs(2);
  writeSong("A.FIL", {"A", "", 750});
  openWindow();
  const Bytes before = readBytes(path(kIndexFileName));
  // Add Song(s) of A.FIL; the text of the one box it shows.
  auto addA = [&] {
    std::string box;
    driver_.then([&](HWND b) {
      box = wintest::staticTexts(b);
      wintest::pressButton(b, IDOK);
      return true;
    });
    selectNames({"A.FIL"});
    command(IDM_ADDSONGS);
    return box;
  };
  {
    // The lock is held by a second FolderLock for the length of this block and released when the
    // block ends.
    files::FolderLock other;
    ASSERT_TRUE(other.lock(files::systemFiles(), dir_).ok());
    ASSERT_TRUE(other.held());
    // While the folder is held elsewhere, the add ends with this message and the index bytes stay
    // as they were.
    EXPECT_EQ(addA(), dir_ + " is in use by another program");
    EXPECT_EQ(readBytes(path(kIndexFileName)), before);
  }

  // Another program removes S2 from the index meanwhile.
  DiskIndex changed = indexOnDisk();
  // S2 is taken out and the remaining entries are packed together, as another program would leave
  // the file.
  removeEntry(changed, 1);
  compactEntries(changed);
  writeIndex(changed);
  const std::string box = addA();
  // The add sees that the index no longer matches the list it was selected from, reports that, and
  // adds nothing.
  EXPECT_EQ(box, kIndexChangedText);
  EXPECT_EQ(slotNames(indexOnDisk()), "S1.FIL");
  // After the box the list shows the index read again: one song of 750 ticks, which is 0:01.
  EXPECT_EQ(statusText(), "Total Songs: 1   Total Duration: 0:01");
  // From the list read again, the change goes through.
  selectNames({"A.FIL"});
  // With the list now matching the file, the same add succeeds.
  command(IDM_ADDSONGS);
  EXPECT_EQ(slotNames(indexOnDisk()), "S1.FIL A.FIL");
}

TEST_F(IndexCommands, AddSongsReportsAFileThatIsNotASong) {
  indexedSongs(1);
  writeSong("A.FIL", {"A", "", 750});
  writeBytes(path("NOTES.TXT"), Bytes(300, 'x'));
  writeSong("B.FIL", {"B", "", 1500});
  openWindow();
  wintest::BoxAnswerer& driver = driver_;
  std::string box;
  driver.then([&](HWND b) {
    box = wintest::windowText(b) + "|" + wintest::staticTexts(b);
    wintest::pressButton(b, IDOK);
    return true;
  });
  selectNames({"A.FIL", "NOTES.TXT", "B.FIL"});
  command(IDM_ADDSONGS);
  // The box is titled with the file name and says why the file was skipped.
  EXPECT_EQ(box, "NOTES.TXT|Not an E-SEQ file");
  DiskIndex index = indexOnDisk();
  std::string names = slotNames(index);
  // The order of A.FIL and B.FIL in the index is accepted either way.
  EXPECT_TRUE(names == "S1.FIL A.FIL B.FIL" || names == "S1.FIL B.FIL A.FIL") << names;
  // Only the two real songs are counted: 1 + 2 songs + 1 gives 4, and 750 + 750 + 1500 gives 3000
  // ticks.
  EXPECT_EQ(index.songCounter(), 4);
  EXPECT_EQ(index.totalTicks(), 3000u);
  EXPECT_EQ(image(2), SongPresent);
  EXPECT_EQ(image(3), SongPresent);
  EXPECT_EQ(statusText(), "Total Songs: 3   Total Duration: 0:04");
}

TEST_F(IndexCommands, AddStopsAtAFullIndexWithOneBox) {
  DiskIndex index;
  newIndex(index);
  // 59 slots filled leaves room for exactly one more song, as the rest of the test expects.
  for (size_t i = 0; i < 59; ++i) fillSlot(index, i, numbered("M", ".FIL", int(i)), {"", "", 750});
  index.setSongCounter(60);
  index.setTotalTicks(59 * 750);
  writeIndex(index);
  for (const char* n : {"A.FIL", "B.FIL", "C.FIL"}) writeSong(n, {n, "", 750});
  openWindow();
  std::vector<std::string> boxes;
  driver_.then([&](HWND b) {
    boxes.push_back(wintest::windowText(b) + "|" + wintest::staticTexts(b));
    wintest::pressButton(b, IDOK);
    return true;
  });
  selectNames({"A.FIL", "B.FIL", "C.FIL"});
  // The first selected row is the one expected to be added; the next two are the ones left out.
  int first = nextSelectedRow(-1);
  std::string added = cell(first, ColName);
  int second = nextSelectedRow(first), third = nextSelectedRow(second);
  std::string notAdded = cell(second, ColName) + ", " + cell(third, ColName);
  command(IDM_ADDSONGS);
  // A single box lists both songs left out, instead of one box per song.
  EXPECT_EQ(boxes,
            std::vector<std::string>{"Error|The Index is full\n\n2 songs left out: " + notAdded});
  DiskIndex now = indexOnDisk();
  // One song went in, so the counter moves from 60 to 61 and slot 59, the last, holds it.
  EXPECT_EQ(now.songCounter(), 61);
  EXPECT_EQ(slotName(now, 59), added);
  // 60 songs of 750 ticks make 45000 ticks, which is shown as 1:00.
  EXPECT_EQ(statusText(), "Total Songs: 60   Total Duration: 1:00");
}

// 61 songs: the index takes the first 60 in listing order, and one box over
// the rebuilt list names the one left out.
TEST_F(IndexCommands, CreateIndexNamesTheSongLeftOutOfAFullIndex) {
  // Every song has the same title and length, so only the listing order decides which 60 are
  // taken.
  for (int i = 0; i < 61; ++i) writeSong(numbered("S", ".FIL", i), {"T", "", 750});
  openWindow();
  std::vector<std::string> listed = notIndexedNames();
  ASSERT_EQ(listed.size(), 61u);
  std::vector<std::string> boxes;
  int rowsWhenShown = 0;
  driver_.then([&](HWND b) {
    boxes.push_back(wintest::windowText(b) + "|" + wintest::staticTexts(b));
    // The row count is read while the box is open, to show that the list was rebuilt before the
    // box appeared.
    rowsWhenShown = rowCount();
    wintest::pressButton(b, IDOK);
    return true;
  });
  selectRows({0});
  command(IDM_CREATEINDEX);
  EXPECT_EQ(boxes,
            std::vector<std::string>{"Error|The Index is full\n\n1 song left out: " + listed[60]});
  // 62 rows are the index row plus the 61 songs.
  EXPECT_EQ(rowsWhenShown, 62);  // the list already rebuilt
  DiskIndex index = indexOnDisk();
  EXPECT_EQ(index.songCounter(), 61);
  EXPECT_EQ(slotName(index, 59), listed[59]);
  // Only the 61st song in listing order stays not indexed.
  EXPECT_EQ(notIndexedNames(), std::vector<std::string>{listed[60]});
  EXPECT_EQ(statusText(), "Total Songs: 60   Total Duration: 1:00");
}

TEST_F(IndexCommands, AddWhereEverySelectedFileFailsSavesNothing) {
  indexedSongs(1);
  writeBytes(path("NOTES.TXT"), Bytes(10, 'x'));
  openWindow();
  Bytes before = readBytes(path(kIndexFileName));
  wintest::BoxAnswerer& driver = driver_;
  int boxes = 0;
  driver.then([&](HWND b) {
    ++boxes;
    wintest::pressButton(b, IDOK);
    return true;
  });
  selectNames({"NOTES.TXT"});
  int rowsBefore = rowCount();
  command(IDM_ADDSONGS);
  // The file that is not a song raises one box, and with nothing added the index is not written.
  EXPECT_EQ(boxes, 1);
  EXPECT_EQ(readBytes(path(kIndexFileName)), before);
  EXPECT_EQ(rowCount(), rowsBefore);
  // The list is not rebuilt, so the selection made before the command is still there.
  EXPECT_GE(nextSelectedRow(-1), 0);  // not rebuilt: the selection stands
}

TEST_F(IndexCommands, RemoveTakesEntriesOutAndLeavesTheFiles) {
  indexedSongs(3);
  DiskIndex index = indexOnDisk();
  // GONE.FIL has an entry but no file, so its row shows as missing.
  fillSlot(index, 3, "GONE.FIL", {"", "", 750});
  index.setSongCounter(5);
  index.setTotalTicks(3000);
  writeIndex(index);
  openWindow();
  ASSERT_EQ(image(4), SongMissing);
  // Row 2 is S2 and row 4 is the missing GONE.FIL; both entries go while both stay out of the
  // folder.
  selectRows({2, 4});
  command(IDM_REMOVESONGS);
  DiskIndex now = indexOnDisk();
  EXPECT_EQ(slotNames(now), "S1.FIL S3.FIL");
  // Removing two entries lowers the counter from 5 to 3 and the total from 3000 to 1500 ticks.
  EXPECT_EQ(now.songCounter(), 3);
  EXPECT_EQ(now.totalTicks(), 1500u);
  EXPECT_TRUE(fileExists(path("S2.FIL")));
  EXPECT_EQ(
      rowsText(),
      "IndexPresent PIANODIR.FIL | SongPresent S1.FIL | SongPresent S3.FIL | NotIndexed S2.FIL");
}

// ---- Context menu ----

// Records the items of the popup menu as it opens and closes it again.
struct MenuSpy {
  // The hook procedure gets no pointer to an object, so the items and the flag live in
  // function-local statics that the tests read and reset.
  static std::vector<std::string>& items() {
    static std::vector<std::string> v;
    return v;
  }
  static bool& opened() {
    static bool b = false;
    return b;
  }
  // The hook runs for messages sent to windows on this thread, where the popup menu is created.
  static LRESULT CALLBACK hook(int code, WPARAM wParam, LPARAM lParam) {
    auto* m = reinterpret_cast<CWPSTRUCT*>(lParam);
    if (code == HC_ACTION && m->message == WM_INITMENUPOPUP) {
      opened() = true;
      HMENU menu = HMENU(m->wParam);
      for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        // The buffer is zeroed, so a separator, which has no text, is stored as an empty string.
        char text[64] = {};
        GetMenuStringA(menu, UINT(i), text, sizeof text, MF_BYPOSITION);
        items().push_back(text);
      }
    } else if (code == HC_ACTION && m->message == WM_ENTERIDLE && m->wParam == MSGF_MENU) {
      // Once the menu is idle, EndMenu closes it so the message pump returns and the test can go
      // on.
      EndMenu();
    }
    // Passing the call on keeps other hooks in the chain working.
    return CallNextHookEx(nullptr, code, wParam, lParam);
  }
};

TEST_F(IndexCommands, ContextMenuOffersWhatEverySelectedRowAllows) {
  indexedSongs(2);
  writeBytes(path("NOTES.TXT"), {'x'});
  openWindow();
  // The hook is installed only for the current thread, which is the one that runs the window.
  HHOOK hook = SetWindowsHookExA(WH_CALLWNDPROC, MenuSpy::hook, nullptr, GetCurrentThreadId());
  ASSERT_NE(hook, nullptr);
  // A right click, as the mouse sends it, on the first selected row (or
  // below the rows when none is selected).
  auto menuFor = [&](std::initializer_list<int> rows) {
    selectRows(rows);
    MenuSpy::items().clear();
    RECT r{};
    // For LVM_GETITEMRECT the left field carries which part of the item is asked for; here it is
    // the label.
    r.left = LVIR_LABEL;
    SendMessageA(list(), LVM_GETITEMRECT,
                 rows.size() ? WPARAM(*rows.begin()) : WPARAM(rowCount() - 1), LPARAM(&r));
    POINT p{r.left + 4, rows.size() ? (r.top + r.bottom) / 2 : r.bottom + 40};
    // The button press and release are posted instead of sent, so they arrive through the message
    // queue and pump() delivers them.
    PostMessageA(list(), WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(p.x, p.y));
    PostMessageA(list(), WM_RBUTTONUP, 0, MAKELPARAM(p.x, p.y));
    wintest::pump();
    return MenuSpy::items();
  };
  // The allowed commands, a separator (read as ""), and Help, which every
  // menu ends with: alone where no command is allowed or nothing selected.
  using Items = std::vector<std::string>;
  // Row 1 is S1.FIL, an indexed song present in the folder.
  EXPECT_EQ(menuFor({1}), (Items{"Song Properties", "Play Song", "Remove Song(s) from Index",
                                 "Rename Song File", "Set File Time", "", "Help"}));
  // Rows 0 and 1 are the index and a song; only the commands both allow are offered.
  EXPECT_EQ(menuFor({0, 1}), (Items{"Set File Time", "", "Help"}));
  EXPECT_EQ(menuFor({0}),
            (Items{"Disk Title", "Rebuild Index", "Delete Index", "Set File Time", "", "Help"}));
  // Row 3 is NOTES.TXT, a file that is not indexed.
  EXPECT_EQ(menuFor({3}),
            (Items{"Add Song(s) to Index", "Delete File(s)", "Rename File", "", "Help"}));
  EXPECT_EQ(menuFor({1, 2}), (Items{"Remove Song(s) from Index", "Set File Time", "", "Help"}));
  // A song row together with a not indexed file share no command, so only Help remains.
  EXPECT_EQ(menuFor({1, 3}), Items{"Help"});
  // The flag is reset to show that a menu really opened for the empty selection, and not just that
  // the item list was empty.
  MenuSpy::opened() = false;
  EXPECT_EQ(menuFor({}), Items{"Help"});
  EXPECT_TRUE(MenuSpy::opened());  // no selection: Help alone
  UnhookWindowsHookEx(hook);
}

TEST_F(IndexCommands, ContextMenuOfAnAbsentIndexAndASong) {
  writeSong("A.FIL", {"A", "", 750});
  writeBytes(path("B.TXT"), {'x'});
  DiskIndex index;
  newIndex(index);
  fillSlot(index, 0, "A.FIL", {"A", "", 750});
  // No PIANODIR.FIL: an index row that is absent, songs not indexed.
  openWindow();
  HHOOK hook = SetWindowsHookExA(WH_CALLWNDPROC, MenuSpy::hook, nullptr, GetCurrentThreadId());
  selectRows({0});
  MenuSpy::items().clear();
  // Here the right click is delivered as an NM_RCLICK notification instead of as mouse messages.
  NMITEMACTIVATE click{};
  click.hdr.code = UINT(NM_RCLICK);
  notifyFromList(&click.hdr);
  wintest::pump();
  // Row 0 is the absent index, which allows only Create Index.
  EXPECT_EQ(MenuSpy::items(), (std::vector<std::string>{"Create Index", "", "Help"}));
  selectRows({0, 1});
  MenuSpy::items().clear();
  notifyFromList(&click.hdr);
  wintest::pump();
  EXPECT_EQ(MenuSpy::items(), std::vector<std::string>{"Help"});
  UnhookWindowsHookEx(hook);
}

// ---- Enter and double click ----

TEST_F(IndexCommands, EnterOpensTheFocusedRowWhenItIsTheFirstSelected) {
  indexedSongs(2);
  writeBytes(path("NOTES.TXT"), {'x'});
  openWindow();
  wintest::BoxAnswerer& driver = driver_;
  std::vector<std::string> dialogs;
  driver.then([&](HWND dlg) {
    dialogs.push_back(wintest::windowText(dlg));
    wintest::pressButton(dlg, IDCANCEL);
    return true;
  });
  selectRows({0});
  pressKey(VK_RETURN);  // IndexPresent: Disk Title
  EXPECT_EQ(dialogs, std::vector<std::string>{"Disk Title"});
  // The second argument puts the focus on row 2 while row 1 is the first selected row.
  selectRows({1, 2}, 2);  // focus not on the first selected: a beep only
  pressKey(VK_RETURN);
  NMITEMACTIVATE dbl{};
  dbl.hdr.code = UINT(NM_DBLCLK);
  // The double click goes to NotIndexed row 3 as a notification; the dialog count below shows that
  // nothing opened.
  selectRows({3});  // NotIndexed: a beep only
  notifyFromList(&dbl.hdr);
  wintest::pump();
  EXPECT_EQ(dialogs.size(), 1u);
}

// ---- Dragging ----

class Dragging : public IndexCommands {
 protected:
  std::vector<int> selected() {
    std::vector<int> rows;
    // nextSelectedRow returns a negative value after the last selected row, which ends the loop.
    for (int r = nextSelectedRow(-1); r >= 0; r = nextSelectedRow(r)) rows.push_back(r);
    return rows;
  }
};

TEST_F(Dragging, SelectedSongsMoveBehindTheRowAboveTheInsertionLine) {
  struct Case {
    int target;
    const char* order;
  } cases[] = {{5, "S1.FIL S3.FIL S5.FIL S2.FIL S4.FIL"},
               {0, "S2.FIL S4.FIL S1.FIL S3.FIL S5.FIL"}};
  for (const Case& c : cases) {
    // Each case writes a fresh folder and opens a new window.
    indexedSongs(5);
    openWindow();
    selectRows({2, 4}, 4);
    startDrag(4);
    // Starting the drag from row 4 must keep both selected rows selected.
    EXPECT_EQ(selected(), (std::vector<int>{2, 4}));
    // Rows 1 to 5 are S1 to S5; S2 and S4 move as one block behind S5 when dropped on row 5, and
    // to the front when dropped on row 0.
    dropOnRow(c.target);
    EXPECT_FALSE(state().drag.dragging);
    // The end of the drag also releases the mouse capture.
    EXPECT_EQ(GetCapture(), nullptr);
    DiskIndex now = indexOnDisk();
    EXPECT_EQ(slotNames(now), c.order) << "drop on row " << c.target;
    // Moving songs changes no count: 5 songs keep the counter at 6 and the total at 5 × 750 =
    // 3750.
    EXPECT_EQ(now.songCounter(), 6);
    EXPECT_EQ(now.totalTicks(), 3750u);
    // The first 13 characters are the first two names and their space, which must match list rows
    // 1 and 2.
    EXPECT_EQ(cell(1, ColName) + " " + cell(2, ColName), std::string(c.order).substr(0, 13));
    // The window is destroyed so that the next case opens a new one over the rewritten folder.
    DestroyWindow(main_);
    main_ = nullptr;
  }
}

TEST_F(Dragging, ReleasingBelowTheLastRowOrEscapeChangesNothing) {
  indexedSongs(3);
  openWindow();
  Bytes before = readBytes(path(kIndexFileName));
  FILETIME t0;
  {
    // Asking for no access rights still lets the handle read the file times.
    HANDLE h = CreateFileA(path(kIndexFileName).c_str(), 0, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           0, nullptr);
    GetFileTime(h, nullptr, nullptr, &t0);
    CloseHandle(h);
  }
  selectRows({1});
  startDrag(1);
  POINT below = rowPoint(3);
  // Row 3 is the last row, so 60 pixels below it no row is hit.
  below.y += 60;
  POINT m = toMain(below);
  PostMessageA(main_, WM_LBUTTONUP, 0, MAKELPARAM(m.x, m.y));
  wintest::pump();
  EXPECT_FALSE(state().drag.dragging);

  selectRows({1});
  startDrag(1);
  pressKey(VK_ESCAPE);
  EXPECT_FALSE(state().drag.dragging);
  EXPECT_EQ(GetCapture(), nullptr);
  // A release after the cancelled drag is an ordinary click.
  PostMessageA(main_, WM_LBUTTONUP, 0, MAKELPARAM(m.x, m.y));
  wintest::pump();

  selectRows({1});
  startDrag(1);
  // WM_CANCELMODE is the third way tried to end a drag without a drop.
  SendMessageA(main_, WM_CANCELMODE, 0, 0);
  EXPECT_FALSE(state().drag.dragging);

  EXPECT_EQ(readBytes(path(kIndexFileName)), before);
  HANDLE h = CreateFileA(path(kIndexFileName).c_str(), 0, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                         0, nullptr);
  FILETIME t1;
  GetFileTime(h, nullptr, nullptr, &t1);
  CloseHandle(h);
  // An unchanged write time shows that the file was not written again, not even with the same
  // bytes.
  EXPECT_EQ(CompareFileTime(&t0, &t1), 0);
}

TEST_F(Dragging, ADropInAFolderWithoutIndexWritesTheEmptyTemplate) {
  writeSong("A.FIL", {"A", "", 750});
  writeSong("B.FIL", {"B", "", 750});
  openWindow();
  selectRows({1});
  startDrag(1);
  // A and B are not indexed, yet dropping them still writes an index file.
  dropOnRow(2);
  Bytes file = readBytes(path(kIndexFileName));
  DiskIndex blank;
  newIndex(blank);
  // The file written equals the bytes of a new, empty index, with no slot filled.
  EXPECT_EQ(file, Bytes(blank.bytes.begin(), blank.bytes.end()));
  EXPECT_EQ(image(0), IndexPresent);
}

TEST_F(Dragging, PullingThePointerBelowTheListScrollsIt) {
  indexedSongs(3);
  // The 40 extra files make the list longer than the window, so there is room to scroll.
  for (int i = 0; i < 40; ++i) writeBytes(path(numbered("F", ".TXT", i)), {'x'});
  openWindow();
  ASSERT_EQ(SendMessageA(list(), LVM_GETTOPINDEX, 0, 0), 0);
  selectRows({1});
  startDrag(1);
  RECT l;
  GetWindowRect(list(), &l);
  // The list's screen rectangle is turned into coordinates of the main window's client area.
  MapWindowPoints(nullptr, main_, reinterpret_cast<POINT*>(&l), 2);
  int bottom = l.bottom - 4;
  // The first move gathers 10, which is not enough to scroll.
  moveTo({40, bottom + 10});  // 10 gathered: no scroll yet
  EXPECT_EQ(SendMessageA(list(), LVM_GETTOPINDEX, 0, 0), 0);
  // This move adds 30 to the 10 already gathered, which crosses the threshold and scrolls the list
  // down.
  moveTo({40, bottom + 30});  // 40 gathered: scroll down
  EXPECT_GT(SendMessageA(list(), LVM_GETTOPINDEX, 0, 0), 0);
  // Scrolling empties the accumulator, so the next scroll has to gather its distance again.
  EXPECT_EQ(state().drag.scrollAccumulator, 0);
  // The drag is cancelled so that the test leaves no capture behind.
  dragCancel(main_);
}

}  // namespace
}  // namespace flopdex::testing
