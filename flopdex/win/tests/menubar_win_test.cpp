// The menu bar, the keys of the list and the folder browser on the real
// main window.
#include <gtest/gtest.h>

#include <algorithm>

#include "dialogs.rc.h"
#include "diskcmds.h"
#include "helpwindow.h"
#include "mainwin_fixture.h"
#include "menus.h"

namespace flopdex::testing {
namespace {

class MenuBarTest : public MainWindowTest {
 protected:
  // Wine's folder browser walks its tree from the desktop down and now and
  // then stops at the user's folder, above the hidden AppData that holds
  // the temporary folder: the browser's tests work in a folder that no
  // hidden one holds.
  MenuBarTest() { base_ = "C:\\"; }

  // An index with one song and one missing song, and a file not indexed.
  void openFolderWithEveryKind() {
    DiskIndex index;
    newIndex(index);
    writeSong("SONG.FIL", {"SONG", "", 750});
    fillSlot(index, 0, "SONG.FIL", {"SONG", "", 750});
    fillSlot(index, 1, "GONE.FIL", {"GONE", "", 750});
    index.setSongCounter(3);
    index.setTotalTicks(1500);
    writeIndex(index);
    writeSong("LOOSE.FIL", {"LOOSE", "", 750});
    writeSong("LOOSE2.FIL", {"LOOSE2", "", 750});
    openWindow();
  }

  // The ids of the menu bar's items that are enabled once their popup
  // opens, as WM_INITMENUPOPUP leaves them.
  std::vector<UINT> enabledItems() {
    std::vector<UINT> ids;
    HMENU bar = GetMenu(main_);
    for (int p = 0, n = GetMenuItemCount(bar); p < n; ++p) {
      HMENU popup = GetSubMenu(bar, p);
      SendMessageA(main_, WM_INITMENUPOPUP, WPARAM(popup), MAKELPARAM(p, FALSE));
      for (int i = 0, m = GetMenuItemCount(popup); i < m; ++i) {
        UINT id = GetMenuItemID(popup, i);
        if (id && !(GetMenuState(popup, i, MF_BYPOSITION) & (MF_GRAYED | MF_DISABLED)))
          ids.push_back(id);
      }
    }
    std::sort(ids.begin(), ids.end());
    return ids;
  }

  // What the browser showed and how it was left.
  struct Browsed {
    bool seen = false;
    std::string prompt, selected, field;
    std::vector<std::string> boxes;
  };
  // Types `typed` in the folder browser's Folder field (unless null) and
  // presses OK. When the browser stays (`staysOpen`), the box over it is
  // read and closed, then the browser cancelled. The browser comes from
  // `commandId`; a box that the command shows after it goes into *after.
  Browsed browse(const char* typed, bool staysOpen = false, UINT commandId = IDM_OPEN,
                 std::string* after = nullptr) {
    Browsed b;
    HWND browser = nullptr;
    // The folder open now, which the browser selects as it opens; its Folder
    // field follows the selection a moment later.
    const std::string open = openFolderName();
    int ticks = 0;
    driver_.then([&b, &browser, &ticks, open, typed, staysOpen](HWND w) {
      if (!browser) {
        if (wintest::windowText(FindWindowExA(w, nullptr, WC_EDITA, nullptr)) != open &&
            ++ticks < kSettleTicks)
          return false;
        browser = w;
        b.seen = true;
        b.prompt = wintest::staticTexts(w);
        HWND tree = FindWindowExA(w, nullptr, WC_TREEVIEWA, nullptr);
        char name[MAX_PATH] = {};
        TVITEMA item{};
        item.mask = TVIF_TEXT;
        item.hItem = HTREEITEM(SendMessageA(tree, TVM_GETNEXTITEM, TVGN_CARET, 0));
        item.pszText = name;
        item.cchTextMax = sizeof name;
        if (item.hItem) SendMessageA(tree, TVM_GETITEMA, 0, LPARAM(&item));
        b.selected = name;
        HWND field = FindWindowExA(w, nullptr, WC_EDITA, nullptr);
        b.field = wintest::windowText(field);
        if (!typed) {
          wintest::pressButton(w, IDCANCEL);
          return true;
        }
        SetWindowTextA(field, typed);
        wintest::pressButton(w, IDOK);
        return !staysOpen;
      }
      if (w != browser) {  // the box over the browser
        b.boxes.push_back(wintest::readBox(w).text);
        wintest::pressButton(w, IDOK);
        return false;
      }
      wintest::pressButton(w, IDCANCEL);
      return true;
    });
    if (after) okBox(driver_, *after);
    command(commandId);
    wintest::pump();
    EXPECT_EQ(driver_.pending(), 0u);
    return b;
  }

  std::string folderName() const { return dir_.substr(dir_.find_last_of('\\') + 1); }
  std::string openFolderName() {
    std::string title = windowTitle();
    return title.substr(title.find_last_of('\\') + 1);
  }
  // How long a step waits, in the answerer's ticks (15 ms, or more on a
  // loaded machine), for the browser to settle on its selection: the first
  // browser of a process walks the shell's tree from the desktop down.
  static constexpr int kSettleTicks = 2000;
};

TEST_F(MenuBarTest, HoldsEveryCommandOfTheContextMenus) {
  openFolderWithEveryKind();
  HMENU bar = GetMenu(main_);
  ASSERT_NE(bar, nullptr);
  char title[64] = {};
  std::vector<std::string> titles;
  for (int p = 0; p < GetMenuItemCount(bar); ++p) {
    GetMenuStringA(bar, UINT(p), title, sizeof title, MF_BYPOSITION);
    titles.push_back(title);
  }
  EXPECT_EQ(titles, (std::vector<std::string>{"&File", "&Index", "&Song", "&Help"}));
  for (const MenuCommand& c : kMenuCommands)
    EXPECT_NE(GetMenuState(bar, c.id, MF_BYCOMMAND), UINT(-1)) << c.text;
  for (UINT id : {IDM_OPEN, IDM_OPENIMAGE, IDM_NEWIMAGE, IDM_REFRESH, IDM_SAVEMIDI, IDM_CHECKDISK,
                  IDM_EXIT, IDM_HELP, IDM_ABOUT})
    EXPECT_NE(GetMenuState(bar, id, MF_BYCOMMAND), UINT(-1)) << id;
  // Every item has its status-bar help.
  HINSTANCE instance = GetModuleHandleA(nullptr);
  for (const MenuPopup& popup : kMenuBar)
    for (const MenuCommand& item : popup.items)
      if (item.id) {
        EXPECT_GT(LoadStringA(instance, item.id, title, sizeof title), 0) << item.text;
      }
}

// An item is enabled exactly when the right-click menu offers its command
// for the selection; Open Folder, Open and New Disk Image, Refresh, Exit,
// Help and About always.
TEST_F(MenuBarTest, ItemsEnabledAsTheContextMenuOffersThem) {
  openFolderWithEveryKind();
  const std::vector<std::vector<const char*>> selections = {
      {},
      {kIndexFileName},
      {"SONG.FIL"},
      {"GONE.FIL"},
      {"LOOSE.FIL"},
      {"LOOSE.FIL", "LOOSE2.FIL"},
      {"SONG.FIL", "GONE.FIL"},
      {"SONG.FIL", "LOOSE.FIL"},
  };
  for (const auto& names : selections) {
    std::string trace;
    for (const char* n : names) trace.append(n).append(" ");
    SCOPED_TRACE(trace);
    LVITEMA none{};
    none.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageA(list(), LVM_SETITEMSTATE, WPARAM(-1), LPARAM(&none));
    for (const char* n : names) {
      LVITEMA it{};
      it.stateMask = it.state = LVIS_SELECTED;
      SendMessageA(list(), LVM_SETITEMSTATE, WPARAM(findRow(n)), LPARAM(&it));
    }
    std::vector<UINT> expected = {IDM_OPEN,    IDM_OPENIMAGE, IDM_NEWIMAGE,
                                  IDM_REFRESH, IDM_SAVEMIDI,  IDM_CHECKDISK,
                                  IDM_EXIT,    IDM_HELP,      IDM_ABOUT};
    for (const MenuCommand& item : contextMenuItems(selectedKinds(state().rows)))
      if (item.id && item.id != IDM_HELP) expected.push_back(item.id);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(enabledItems(), expected);
  }
}

// Delete and F2 run the command that the selection's menu offers, after
// its question where it asks one; with none, nothing happens.
TEST_F(MenuBarTest, DeleteAndF2OnTheSelection) {
  openFolderWithEveryKind();
  struct {
    std::vector<const char*> names;
    WORD key;
    const char* box;        // the question asked (answered Cancel), if any
    bool editing;           // a label edit began
    const char* rowsAfter;  // null: as before
  } cases[] = {
      {{"LOOSE.FIL"}, VK_DELETE, "Confirm File Delete", false, nullptr},
      {{kIndexFileName}, VK_DELETE, "Confirm File Delete", false, nullptr},
      {{"SONG.FIL", "LOOSE.FIL"}, VK_DELETE, nullptr, false, nullptr},
      {{"SONG.FIL"}, VK_F2, nullptr, true, nullptr},
      {{"LOOSE.FIL"}, VK_F2, nullptr, true, nullptr},
      {{kIndexFileName}, VK_F2, nullptr, false, nullptr},
      {{"LOOSE.FIL", "LOOSE2.FIL"}, VK_F2, nullptr, false, nullptr},
      {{"GONE.FIL"},
       VK_DELETE,
       nullptr,
       false,
       "IndexPresent PIANODIR.FIL | SongPresent SONG.FIL | NotIndexed LOOSE.FIL | "
       "NotIndexed LOOSE2.FIL"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.names[0]) + (c.key == VK_DELETE ? " Delete" : " F2"));
    std::string before = rowsText();
    int boxes = 0;
    std::string box;
    if (c.box) {
      driver_.then([&](HWND w) {
        ++boxes;
        box = wintest::readBox(w).text;
        wintest::pressButton(w, IDCANCEL);
        return true;
      });
    }
    LVITEMA none{};
    none.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageA(list(), LVM_SETITEMSTATE, WPARAM(-1), LPARAM(&none));
    for (const char* n : c.names) {
      LVITEMA it{};
      it.stateMask = it.state = LVIS_SELECTED;
      SendMessageA(list(), LVM_SETITEMSTATE, WPARAM(findRow(n)), LPARAM(&it));
    }
    pressKey(c.key);
    HWND edit = HWND(SendMessageA(list(), LVM_GETEDITCONTROL, 0, 0));
    EXPECT_EQ(edit != nullptr, c.editing);
    if (edit) {
      SendMessageA(edit, WM_KEYDOWN, VK_ESCAPE, 0);
      wintest::pump();
    }
    EXPECT_EQ(boxes, c.box ? 1 : 0);
    if (c.box) {
      EXPECT_EQ(box.substr(0, std::string(c.box).size()), c.box);
    }
    EXPECT_EQ(driver_.pending(), 0u);
    EXPECT_EQ(rowsText(), c.rowsAfter ? c.rowsAfter : before);
  }
  EXPECT_TRUE(fileExists(path("LOOSE.FIL")));
  EXPECT_TRUE(fileExists(path(kIndexFileName)));
}

// Ctrl+O, as the Open button: the browser opens at the folder open now
// and shows its name in the Folder field.
TEST_F(MenuBarTest, CtrlOOpensTheBrowserAtTheOpenFolder) {
  openWindow();
  Browsed b;
  int ticks = 0;
  driver_.then([&](HWND w) {
    b.seen = true;
    b.field = wintest::windowText(FindWindowExA(w, nullptr, WC_EDITA, nullptr));
    if (b.field != folderName() && ++ticks < kSettleTicks) return false;
    wintest::pressButton(w, IDCANCEL);
    return true;
  });
  BYTE keys[256] = {};
  GetKeyboardState(keys);
  keys[VK_CONTROL] = 0x80;
  SetKeyboardState(keys);
  pressKey('O');
  keys[VK_CONTROL] = 0;
  SetKeyboardState(keys);
  EXPECT_TRUE(b.seen);
  EXPECT_EQ(b.field, folderName());
  // Without Ctrl, O is only a letter.
  pressKey('O');
  EXPECT_EQ(driver_.boxes.size(), 1u);
}

// Ctrl+K and Ctrl+M run Check Disk and Save Songs as MIDI Files (which on a
// disk without songs only says so); without Ctrl they are letters.
TEST_F(MenuBarTest, CtrlKAndCtrlMRunTheDiskCommands) {
  openWindow();
  const struct {
    WORD key;
    const char* shown;  // the dialog's caption, or the box's text
  } cases[] = {{'K', "Check Disk"}, {'M', kNoSongsText}};
  BYTE keys[256] = {};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    std::string shown;
    driver_.then([&](HWND w) {
      const wintest::Box box = wintest::readBox(w);
      shown = c.key == 'K' ? box.caption : box.text;
      wintest::pressButton(w, IDCANCEL);
      return true;
    });
    GetKeyboardState(keys);
    keys[VK_CONTROL] = 0x80;
    SetKeyboardState(keys);
    pressKey(c.key);
    keys[VK_CONTROL] = 0;
    SetKeyboardState(keys);
    EXPECT_EQ(shown, c.shown);
    const size_t seen = driver_.boxes.size();
    pressKey(c.key);
    EXPECT_EQ(driver_.boxes.size(), seen);
  }
}

// Save Songs as MIDI Files asks for its folder with the browser, which
// takes a typed path as Open Folder's does; the songs go there.
TEST_F(MenuBarTest, SaveSongsAsMidiFilesAsksForTheFolder) {
  openFolderWithEveryKind();
  ASSERT_TRUE(CreateDirectoryA(path("MIDI").c_str(), nullptr));
  std::string result;
  Browsed b = browse(path("MIDI").c_str(), false, IDM_SAVEMIDI, &result);
  EXPECT_TRUE(b.seen);
  EXPECT_NE(b.prompt.find(kMidiFolderPrompt), std::string::npos) << b.prompt;
  EXPECT_EQ(result, "Saved 3 of 3 songs as MIDI files in " + path("MIDI") + ".");
  EXPECT_TRUE(fileExists(path("MIDI\\01 SONG.mid")));
  EXPECT_TRUE(fileExists(path("MIDI\\03 LOOSE2.mid")));
}

TEST_F(MenuBarTest, TheBrowserTakesATypedFolder) {
  ASSERT_TRUE(CreateDirectoryA(path("OTHER").c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryA(path("THIRD").c_str(), nullptr));
  openWindow();
  const std::string start = windowTitle();
  Browsed b = browse(nullptr);
  EXPECT_EQ(b.selected, folderName());
  EXPECT_EQ(b.field, folderName());

  struct {
    std::string typed;
    std::string title;  // after OK
    std::vector<std::string> boxes;
  } cases[] = {
      {path("OTHER"), "Flopdexing - " + path("OTHER"), {}},
      // Relative to the folder open now (OTHER): its parent, then THIRD.
      {"..", "Flopdexing - " + dir_, {}},
      {"THIRD", "Flopdexing - " + path("THIRD"), {}},
      {"NO SUCH", "Flopdexing - " + path("THIRD"), {"NO SUCH: There is no such folder."}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    Browsed typed = browse(c.typed.c_str(), !c.boxes.empty());
    EXPECT_TRUE(typed.seen);
    EXPECT_EQ(typed.boxes, c.boxes);
    EXPECT_EQ(windowTitle(), c.title);
  }
  EXPECT_NE(start, windowTitle());
}

TEST_F(MenuBarTest, RefreshAndExit) {
  openWindow();
  EXPECT_EQ(rowsText(), "IndexAbsent PIANODIR.FIL");
  writeSong("NEW.FIL", {"NEW", "", 750});
  command(IDM_REFRESH);
  EXPECT_EQ(rowsText(), "IndexAbsent PIANODIR.FIL | NotIndexed NEW.FIL");
  command(IDM_EXIT);
  EXPECT_FALSE(IsWindow(main_));
}

// About, from the Help menu: the program's name and version, then the
// suite's, both from the version resource the file carries.
TEST_F(MenuBarTest, AboutBoxNamesTheProgramAndTheSuite) {
  openWindow();
  std::string name, suite;
  driver_.then([&](HWND box) {
    name = itemText(box, IDC_ABOUT_NAME);
    suite = itemText(box, IDC_SUITE_ABOUT);
    wintest::pressButton(box, IDOK);
    return true;
  });
  command(IDM_ABOUT);
  ASSERT_EQ(driver_.boxes.size(), 1u);
  EXPECT_EQ(driver_.boxes[0].caption, "About Flopdex");
  EXPECT_NE(driver_.boxes[0].icon, nullptr);
  std::string version = suite.substr(suite.rfind(' ') + 1);
  EXPECT_EQ(suite, "E-SEQ disk suite, version " + version);
  EXPECT_EQ(name, "Flopdex " + version);
}

// The help names every command of the menu bar and every key, so that it
// keeps up with them: its text with the line breaks read as blanks.
TEST(FlopdexHelp, NamesEveryMenuCommandAndKey) {
  std::string help;
  for (char c : win::helpText(GetModuleHandleA(nullptr))) {
    if (c == '\r') continue;
    if (c == '\n') c = ' ';
    if (c == ' ' && !help.empty() && help.back() == ' ') continue;
    help.push_back(c);
  }
  ASSERT_FALSE(help.empty());
  for (const MenuPopup& popup : kMenuBar)
    for (const MenuCommand& item : popup.items) {
      if (!item.text) continue;
      std::string name;
      for (const char* c = item.text; *c && *c != '\t'; ++c)
        if (*c != '&') name.push_back(*c);
      if (name.size() > 3 && name.compare(name.size() - 3, 3, "...") == 0)
        name.resize(name.size() - 3);
      EXPECT_NE(help.find(name), std::string::npos) << name;
    }
  for (const char* key : {"Delete", "F2", "F5", "Ctrl+O", "Ctrl+K", "Ctrl+M", "Enter", "F1"})
    EXPECT_NE(help.find(key), std::string::npos) << key;
}

}  // namespace
}  // namespace flopdex::testing
