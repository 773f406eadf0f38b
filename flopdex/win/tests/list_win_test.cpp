// The song list after a refresh, on the real window and list control: rows,
// kinds, column texts, totals, the title line, menu help and tool tip.
#include <gtest/gtest.h>

#include "mainwin_fixture.h"
#include "winshared.h"

namespace flopdex::testing {
namespace {

// Adds nothing to MainWindowTest: each test gets its own temporary folder, opens the window itself
// with openWindow, and any box it does not script through driver_ fails it in TearDown.
class SongList : public MainWindowTest {};

TEST_F(SongList, FolderWithoutIndexOrFilesShowsTheIndexRowAlone) {
  // With no index file and no other files, the list still holds the index row, drawn with the
  // IndexAbsent image and with no title, size or duration.
  openWindow();
  EXPECT_EQ(rowsText(), "IndexAbsent PIANODIR.FIL");
  EXPECT_EQ(cell(0, ColType), "Index");
  EXPECT_EQ(cell(0, ColTitle), "");
  EXPECT_EQ(cell(0, ColSize), "");
  EXPECT_EQ(statusText(), "Total Songs: 0   Total Duration: 0:00");
  EXPECT_EQ(titleLine(), " ");
  EXPECT_EQ(windowTitle(), "Flopdexing - " + dir_);
}

TEST_F(SongList, JoinsTheFolderWithAHandMadeIndex) {
  writeSong("SONG1.FIL", {"FIRST PART", "SECOND", 45000, eseq::Solo});
  writeSong("DANCE.FIL", {"Danc", "ing words", 44999, 0x07});
  writeBytes(path("notes.txt"), {'h', 'i'});
  writeBytes(path("A long file name.text"), {'x'});
  ASSERT_TRUE(CreateDirectoryA(path("SUBDIR").c_str(), nullptr));

  // Slots 0, 2 and 3 are filled and slot 1 is left empty; the rows follow the slot order, skip the
  // empty slot, and then list the files that no slot names.
  DiskIndex index;
  newIndex(index);
  fillSlot(index, 0, "SONG1.FIL", {"FIRST PART", "SECOND", 45000, eseq::Solo});
  fillSlot(index, 2, "GONE.FIL", {"MISSING", "", 1500, eseq::Ensemble});  // slot 1 empty
  fillSlot(index, 3, "DANCE.FIL", {"Danc", "ing words", 44999, 0x07});
  index.setSongCounter(4);
  index.setTotalTicks(45000 + 1500 + 44999);
  setDiskTitle(index, "HAND MADE DISK");
  writeIndex(index);

  openWindow();
  // Six rows: the index row, the three filled slots (GONE.FIL has no file but is still a row), and
  // the two loose files; SUBDIR is not counted.
  ASSERT_EQ(rowCount(), 6);
  EXPECT_EQ(image(0), IndexPresent);
  EXPECT_EQ(cell(0, ColTitle), "HAND MADE DISK");
  EXPECT_EQ(cell(0, ColType), "Index");
  EXPECT_EQ(cell(0, ColSize), "6144");
  EXPECT_FALSE(cell(0, ColModified).empty());

  EXPECT_EQ(cell(1, ColName), "SONG1.FIL");
  EXPECT_EQ(image(1), SongPresent);
  EXPECT_EQ(cell(1, ColTitle), "FIRST PART SECOND");
  EXPECT_EQ(cell(1, ColType), "Solo");
  // The expected durations fit 750 ticks a second, rounded down: 45000 is 1:00, 44999 is 0:59 and
  // 1500 is 0:02.
  EXPECT_EQ(cell(1, ColDuration), "1:00");
  // The expected size comes from a song built with empty titles, so this check relies on the
  // titles and kind not changing a song's byte count.
  EXPECT_EQ(cell(1, ColSize), std::to_string(makeSong({"", "", 45000}).size()));

  EXPECT_EQ(cell(2, ColName), "GONE.FIL");
  // A slot whose file is absent takes the SongMissing image and keeps its kind and duration, which
  // come from the index; Size and Last Modified stay empty because no file exists.
  EXPECT_EQ(image(2), SongMissing);
  EXPECT_EQ(cell(2, ColType), "Ensemble");
  EXPECT_EQ(cell(2, ColDuration), "0:02");
  EXPECT_EQ(cell(2, ColSize), "");
  EXPECT_EQ(cell(2, ColModified), "");

  EXPECT_EQ(cell(3, ColName), "DANCE.FIL");
  EXPECT_EQ(cell(3, ColTitle), "Dancing words");
  EXPECT_EQ(cell(3, ColType), "???");
  EXPECT_EQ(cell(3, ColDuration), "0:59");

  // The other files in listing order; the folder is not listed, the long
  // name shows as its short name.
  std::string other[2] = {cell(4, ColName), cell(5, ColName)};
  EXPECT_EQ(image(4), NotIndexed);
  EXPECT_EQ(image(5), NotIndexed);
  EXPECT_EQ(cell(4, ColTitle) + cell(4, ColType) + cell(4, ColDuration), "");
  bool sawNotes = false, sawShort = false;
  for (const std::string& n : other) {
    if (n == "notes.txt" || n == "NOTES.TXT") sawNotes = true;
    if (n != "notes.txt" && n != "NOTES.TXT") {
      // A short name has at most 12 characters (8.3) and no blank; this is how the long name is
      // recognised as shortened.
      sawShort = n.size() <= 12 && n.find(' ') == std::string::npos;
      EXPECT_TRUE(sawShort) << n;
    }
  }
  EXPECT_TRUE(sawNotes);
  EXPECT_EQ(findRow("SUBDIR"), -1);

  // The count of three includes the missing GONE.FIL; its ticks count in the duration too: 45000 +
  // 1500 + 44999 = 91499, which is 121 seconds, shown as 2:01.
  EXPECT_EQ(statusText(), "Total Songs: 3   Total Duration: 2:01");
  EXPECT_EQ(titleLine(), " HAND MADE DISK");

  // F5 rebuilds from the disk: a new file appears.
  writeBytes(path("NEW.TXT"), {'n'});
  // pressKey posts the key down and up to the list and pumps messages; the refresh picks up
  // NEW.TXT and leaves no row selected.
  pressKey(VK_F5);
  EXPECT_EQ(rowCount(), 7);
  EXPECT_EQ(nextSelectedRow(-1), -1);
}

TEST_F(SongList, AnotherFolderReplacesTitleAndRows) {
  writeSong("A.FIL", {"A", "", 750});
  openWindow();
  // Two rows: the index row and A.FIL, listed as a loose file since there is no index.
  EXPECT_EQ(rowCount(), 2);
  std::string other = dir_ + "\\OTHER";
  ASSERT_TRUE(CreateDirectoryA(other.c_str(), nullptr));
  writeBytes(other + "\\B.TXT", {'b'});
  writeBytes(other + "\\C.TXT", {'c'});
  ASSERT_TRUE(openFolder(main_, other.c_str()));
  EXPECT_EQ(windowTitle(), "Flopdexing - " + other);
  // Three rows: the index row, B.TXT and C.TXT; nothing from the previous folder remains.
  EXPECT_EQ(rowCount(), 3);
  EXPECT_EQ(findRow("A.FIL"), -1);
  // Last Modified: the date, two blanks, the time without seconds.
  std::string modified = cell(1, ColModified);
  SYSTEMTIME st{};
  WIN32_FILE_ATTRIBUTE_DATA data{};
  GetFileAttributesExA((other + "\\" + cell(1, ColName)).c_str(), GetFileExInfoStandard, &data);
  FILETIME local;
  FileTimeToLocalFileTime(&data.ftLastWriteTime, &local);
  // The expected text is built from the file's own write time, converted to local time and
  // formatted with the user's locale, so the check does not depend on a particular date format.
  FileTimeToSystemTime(&local, &st);
  char date[32], time[32];
  GetDateFormatA(LOCALE_USER_DEFAULT, 0, &st, nullptr, date, sizeof date);
  GetTimeFormatA(LOCALE_USER_DEFAULT, TIME_NOSECONDS, &st, nullptr, time, sizeof time);
  EXPECT_EQ(modified, std::string(date) + "  " + time);
  SetCurrentDirectoryA(oldDir_);  // lets TearDown remove the folders
}

TEST_F(SongList, OnlyTheFirst64FilesAreListed) {
  for (int i = 0; i < 70; ++i) writeBytes(path(numbered("F", ".TXT", i)), {'x'});
  openWindow();
  // The 70 files are written before the window opens; the 6 that do not fit are kept in
  // state().unlisted.
  EXPECT_EQ(rowCount(), 65);  // the index row and 64 files
  EXPECT_EQ(state().unlisted.size(), 6u);
}

// The status bar says when the folder holds more files than the list
// shows, at the limit and on both sides of it; the totals stay beside it.
TEST_F(SongList, StatusBarSaysHowManyFilesAreNotShown) {
  openWindow();
  struct Case {
    int files;
    int rows;
    const char* note;
  } cases[] = {{63, 64, ""},
               {64, 65, ""},
               {65, 65, "Showing 64 of 65 files"},
               {70, 65, "Showing 64 of 70 files"}};
  // written carries across the cases, so each case adds only the files it lacks; refreshList
  // rebuilds the rows without a key press. The 63-file case gives 64 rows; from 65 files on, the
  // row count stays at 65 and the note appears in part 1.
  int written = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.files);
    for (; written < c.files; ++written) writeBytes(path(numbered("F", ".TXT", written)), {'x'});
    refreshList(state());
    EXPECT_EQ(rowCount(), c.rows);
    EXPECT_EQ(statusText(1), c.note);
    EXPECT_EQ(statusText(0), "Total Songs: 0   Total Duration: 0:00");
  }
  // Both parts lie side by side within the window, the note at the right.
  RECT totals{}, note{}, client{};
  SendMessageA(state().statusBar, SB_GETRECT, 0, LPARAM(&totals));
  SendMessageA(state().statusBar, SB_GETRECT, 1, LPARAM(&note));
  GetClientRect(state().statusBar, &client);
  EXPECT_EQ(SendMessageA(state().statusBar, SB_GETPARTS, 0, 0), 2);
  // The note may begin up to 2 pixels left of the totals' right edge and may be up to 20 pixels
  // narrower than kFilesNoteWidth.
  EXPECT_GE(note.left, totals.right - 2);
  EXPECT_GE(note.right - note.left, kFilesNoteWidth - 20);
  EXPECT_LE(note.right, client.right);
  // A deleted file leaves the count; the note follows.
  const std::string victim = cell(1, ColName);
  selectNames({victim.c_str()});
  driver_.then([](HWND b) {
    wintest::pressButton(b, IDOK);
    return true;
  });
  command(IDM_DELETEFILES);
  EXPECT_EQ(statusText(1), "Showing 63 of 69 files");
}

TEST_F(SongList, EntryNamesMatchFilesOfAnyCase) {
  writeSong("song1.fil", {"LOWER", "", 750});
  DiskIndex index;
  newIndex(index);
  fillSlot(index, 0, "SONG1.FIL", {"LOWER", "", 750});
  index.setSongCounter(2);
  writeIndex(index);
  openWindow();
  // The lower-case file song1.fil matches the slot named SONG1.FIL, and the row shows the slot's
  // upper-case name with SongPresent.
  EXPECT_EQ(rowsText(), "IndexPresent PIANODIR.FIL | SongPresent SONG1.FIL");
}

TEST_F(SongList, MenuHelpShowsTheCommandsTextThenTheTotalsAgain) {
  openWindow();
  HMENU menu = CreatePopupMenu();
  AppendMenuA(menu, MF_STRING, IDM_REBUILDINDEX, "Rebuild Index");
  // Highlighting a command puts the status bar in simple mode with that command's help text.
  SendMessageA(main_, WM_MENUSELECT, MAKEWPARAM(IDM_REBUILDINDEX, MF_STRING | MF_HILITE),
               LPARAM(menu));
  EXPECT_TRUE(SendMessageA(state().statusBar, SB_ISSIMPLE, 0, 0));
  char text[256] = {};
  SendMessageA(state().statusBar, SB_GETTEXTA, 0, LPARAM(text));  // in simple mode: the simple text
  EXPECT_STREQ(text,
               "Refreshes song entries, removes references to missing songs and adds new songs.");
  // A flags word of 0xFFFF with a null menu means the menu has closed, which brings back the parts
  // and the totals.
  SendMessageA(main_, WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0);
  EXPECT_FALSE(SendMessageA(state().statusBar, SB_ISSIMPLE, 0, 0));
  EXPECT_EQ(statusText(), "Total Songs: 0   Total Duration: 0:00");
  DestroyMenu(menu);
}

TEST_F(SongList, ToolTipOfTheOpenButton) {
  openWindow();
  NMTTDISPINFOA tip{};
  tip.hdr.code = TTN_NEEDTEXTA;
  tip.hdr.idFrom = IDM_OPEN;
  tip.hdr.hwndFrom = state().toolbar;
  EXPECT_EQ(SendMessageA(main_, WM_NOTIFY, 0, LPARAM(&tip)), 0);
  // The window answers with a resource id in lpszText and the module in hinst, not with a text
  // pointer, so the string is loaded from that resource.
  ASSERT_TRUE(IS_INTRESOURCE(tip.lpszText));
  char text[32] = {};
  LoadStringA(tip.hinst, UINT(UINT_PTR(tip.lpszText)), text, sizeof text);
  EXPECT_STREQ(text, "Open");
}

TEST_F(SongList, ChildrenColumnsAndArt) {
  openWindow();
  struct {
    const char* header;
    int format;
    int width;
  } columns[] = {{"Name", LVCFMT_LEFT, 110},  {"Title", LVCFMT_LEFT, 200},
                 {"Type", LVCFMT_CENTER, 60}, {"Duration", LVCFMT_RIGHT, 60},
                 {"Size", LVCFMT_RIGHT, 50},  {"Last Modified", LVCFMT_LEFT, 100}};
  for (int c = 0; c < 6; ++c) {
    char text[32] = {};
    LVCOLUMNA col{};
    col.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT;
    col.pszText = text;
    col.cchTextMax = sizeof text;
    ASSERT_TRUE(SendMessageA(list(), LVM_GETCOLUMNA, WPARAM(c), LPARAM(&col)));
    EXPECT_STREQ(text, columns[c].header);
    // LVCFMT_JUSTIFYMASK keeps only the alignment bits of fmt, so other format flags do not affect
    // the comparison.
    EXPECT_EQ(col.fmt & LVCFMT_JUSTIFYMASK, columns[c].format) << text;
    // At least so wide; wider where the header or the column's widest
    // text needs it (the layout test checks that at 96 and 144 DPI).
    EXPECT_GE(col.cx, columns[c].width) << text;
  }
  EXPECT_TRUE(GetWindowLongA(list(), GWL_STYLE) & LVS_EDITLABELS);
  // Five row images, 16 by 15, from the bitmap's strip.
  HIMAGELIST images = HIMAGELIST(SendMessageA(list(), LVM_GETIMAGELIST, LVSIL_SMALL, 0));
  ASSERT_NE(images, nullptr);
  EXPECT_EQ(ImageList_GetImageCount(images), 5);
  int w = 0, h = 0;
  ImageList_GetIconSize(images, &w, &h);
  // The 16 by 15 size is the size at 96 DPI; the layout test expects it scaled with MulDiv by the
  // display's DPI.
  EXPECT_EQ(w, 16);
  EXPECT_EQ(h, 15);
  EXPECT_NE(LoadCursorA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDC_DRAGCURSOR)), nullptr);
  EXPECT_NE(LoadIconA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDI_FLOPDEX)), nullptr);
  // The toolbar: a separator, Open Folder and Open Disk Image.
  EXPECT_EQ(SendMessageA(state().toolbar, TB_BUTTONCOUNT, 0, 0), 3);
  TBBUTTON b{};
  // Button 0 is the separator, so the two commands are at indexes 1 and 2.
  SendMessageA(state().toolbar, TB_GETBUTTON, 1, LPARAM(&b));
  EXPECT_EQ(b.idCommand, IDM_OPEN);
  SendMessageA(state().toolbar, TB_GETBUTTON, 2, LPARAM(&b));
  EXPECT_EQ(b.idCommand, IDM_OPENIMAGE);
  EXPECT_EQ(GetDlgCtrlID(state().statusBar), IDW_STATUSBAR);
  EXPECT_EQ(GetDlgCtrlID(state().titleBar), IDW_TITLEBAR);
  EXPECT_EQ(GetDlgCtrlID(list()), IDW_LIST);
  char cls[32] = {};
  GetClassNameA(main_, cls, sizeof cls);
  EXPECT_STREQ(cls, "Flopdexer");
}

TEST_F(SongList, LayoutPlacesTitleLineAndList) {
  openWindow();
  RECT client;
  GetClientRect(main_, &client);
  auto rectOf = [&](HWND w) {
    RECT r;
    GetWindowRect(w, &r);
    // The RECT is passed as two POINTs, which maps its corners from screen coordinates into the
    // main window's client coordinates.
    MapWindowPoints(nullptr, main_, reinterpret_cast<POINT*>(&r), 2);
    return r;
  };
  RECT bar = rectOf(state().toolbar), t = rectOf(state().titleBar), l = rectOf(state().list),
       status = rectOf(state().statusBar);
  // The bars' heights are measured: 28, 18 and 49 at 96 DPI with the
  // classic toolbar.
  EXPECT_EQ(t.top, bar.bottom + 2);
  EXPECT_GE(t.bottom - t.top, 18);
  EXPECT_EQ(l.top, t.bottom + 3);
  EXPECT_EQ(l.bottom, status.top);
  EXPECT_EQ(l.right - l.left, client.right);
}

TEST_F(SongList, ErrorBoxShowsTheSystemTextOrTheFallbackSentence) {
  openWindow();
  wintest::BoxAnswerer& driver = driver_;
  std::vector<std::string> seen;
  // Both answers are queued before the calls, because each reportError box is answered while that
  // call is still running.
  for (int i = 0; i < 2; ++i)
    driver.then([&](HWND box) {
      seen.push_back(wintest::windowText(box) + "|" + wintest::staticTexts(box));
      wintest::pressButton(box, IDOK);
      return true;
    });
  reportError(main_, ERROR_FILE_NOT_FOUND);
  reportError(main_, 0x2000FFFF);  // no system text for this code
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0], "Error|" + win::systemErrorText(ERROR_FILE_NOT_FOUND, 120));
  EXPECT_FALSE(win::systemErrorText(ERROR_FILE_NOT_FOUND, 120).empty());
  EXPECT_EQ(seen[1],
            "Error|Windows has returned a meaningless error code.\rIs the disk write-protected, "
            "perhaps?");
}

TEST_F(SongList, AFolderThatCannotBeMadeCurrentIsReportedAndTheOldOneStays) {
  openWindow();
  std::string before = windowTitle();
  wintest::BoxAnswerer& driver = driver_;
  std::string text;
  driver.then([&](HWND box) {
    text = wintest::staticTexts(box);
    wintest::pressButton(box, IDOK);
    return true;
  });
  const std::string missing = dir_ + "\\no such folder";
  // openFolder fails and reports the folder's path followed by the same text that reportText gives
  // for a not-found error.
  EXPECT_FALSE(openFolder(main_, missing.c_str()));
  EXPECT_EQ(text, missing + ": " + reportText(files::systemFiles(), {files::kNotFound, ""}))
      << text;
  // The title and the single index row stay those of the folder that was already open.
  EXPECT_EQ(windowTitle(), before);
  EXPECT_EQ(rowsText(), "IndexAbsent PIANODIR.FIL");
}

}  // namespace
}  // namespace flopdex::testing
