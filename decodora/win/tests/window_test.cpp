// Decodora's main window, created in this process under Wine and driven
// with messages; modal boxes are answered as they come up.
#include <windows.h>
#include <commctrl.h>
#include <gtest/gtest.h>

#include <vector>

#include "convert.h"
#include "demo_songs.h"
#include "filecycle.h"
#include "layoutcheck.h"
#include "mainwindow.h"
#include "resource.h"
#include "winshared.h"
#include "wintest.h"

namespace {

std::vector<std::pair<std::string, UINT>> helpCalls;

BOOL WINAPI recordHelp(HWND, LPCSTR file, UINT command, ULONG_PTR) {
  helpCalls.push_back({file, command});
  return TRUE;
}

std::string loadString(UINT id) {
  char buf[512] = {};
  LoadStringA(GetModuleHandleA(nullptr), id, buf, sizeof buf);
  return buf;
}

// A step for the Open dialog: the name in its field into `shown`, then `button`.
// Answers a box with the button `id`.
wintest::BoxAnswerer::Step reply(WPARAM id) {
  return [id](HWND box) {
    PostMessageA(box, WM_COMMAND, id, 0);
    return true;
  };
}

wintest::BoxAnswerer::Step openDialogStep(int button, std::string& shown) {
  return [button, &shown](HWND dlg) {
    shown = wintest::openDialogFileName(dlg);
    wintest::pressButton(dlg, button);
    return true;
  };
}

class MainWindow : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(decodora::registerMainClass(GetModuleHandleA(nullptr)));
  }

  void create(const std::string& commandLine) {
    helpCalls.clear();
    state_.instance = GetModuleHandleA(nullptr);
    state_.commandLine = commandLine;
    state_.help = recordHelp;
    hwnd_ = decodora::createMainWindow(state_);
    ASSERT_NE(hwnd_, nullptr);
    // Creation posted the Open command; take it out of the queue so that
    // each test runs it (or not) itself.
    MSG msg;
    ASSERT_TRUE(PeekMessageA(&msg, hwnd_, WM_COMMAND, WM_COMMAND, PM_REMOVE));
    EXPECT_EQ(LOWORD(msg.wParam), IDM_OPEN);
  }
  void TearDown() override {
    if (hwnd_ && IsWindow(hwnd_)) DestroyWindow(hwnd_);
    wintest::pump();
  }
  HWND child(int id) const { return GetDlgItem(hwnd_, id); }
  std::string statusText() const {
    char buf[512] = {};
    // In simple mode every part index reads the simple text.
    SendMessageA(child(IDC_STATUSBAR), SB_GETTEXTA, 0, reinterpret_cast<LPARAM>(buf));
    return buf;
  }
  void command(UINT id) { SendMessageA(hwnd_, WM_COMMAND, MAKEWPARAM(id, 0), 0); }

  decodora::MainState state_;
  HWND hwnd_ = nullptr;
};

TEST_F(MainWindow, ClassCaptionMenuAndBars) {
  create("\"C:\\Prog\\Decodora.exe\"");
  EXPECT_EQ(wintest::className(hwnd_), "DECODORA");
  EXPECT_EQ(wintest::windowText(hwnd_), "DECODORA - Converts ESEQ format files to MIDI (type 0)");
  EXPECT_TRUE(GetWindowLongA(hwnd_, GWL_STYLE) & WS_CLIPCHILDREN);

  HMENU menu = GetMenu(hwnd_);
  ASSERT_NE(menu, nullptr);
  char text[64];
  struct Item {
    UINT id;
    const char* text;
  };
  for (Item i : {Item{IDM_OPEN, "&Open...\tCtrl+O"}, Item{IDM_EXIT, "E&xit"},
                 Item{IDM_HELPTOPICS, "&Help Topics"}, Item{IDM_ABOUT, "&About"}}) {
    GetMenuStringA(menu, i.id, text, sizeof text, MF_BYCOMMAND);
    EXPECT_STREQ(text, i.text);
  }
  GetMenuStringA(menu, 0, text, sizeof text, MF_BYPOSITION);
  EXPECT_STREQ(text, "&File");
  GetMenuStringA(menu, 1, text, sizeof text, MF_BYPOSITION);
  EXPECT_STREQ(text, "&Help");

  EXPECT_EQ(wintest::className(child(IDC_STATUSBAR)), STATUSCLASSNAMEA);
  HWND tb = child(IDC_TOOLBAR);
  EXPECT_EQ(wintest::className(tb), TOOLBARCLASSNAMEA);
  ASSERT_EQ(SendMessageA(tb, TB_BUTTONCOUNT, 0, 0), 2);
  TBBUTTON b{};
  SendMessageA(tb, TB_GETBUTTON, 0, reinterpret_cast<LPARAM>(&b));
  EXPECT_TRUE(b.fsStyle & BTNS_SEP);
  SendMessageA(tb, TB_GETBUTTON, 1, reinterpret_cast<LPARAM>(&b));
  EXPECT_EQ(b.idCommand, IDM_OPEN);
  EXPECT_EQ(b.iBitmap, STD_FILEOPEN);
  EXPECT_TRUE(SendMessageA(tb, TB_ISBUTTONENABLED, IDM_OPEN, 0));
  EXPECT_STREQ(state_.fileName, "");
}

TEST_F(MainWindow, MenuHelpReachesTheStatusBar) {
  create("\"C:\\Prog\\Decodora.exe\"");
  HMENU menu = GetMenu(hwnd_);
  HMENU file = GetSubMenu(menu, 0), help = GetSubMenu(menu, 1);
  struct Case {
    WORD item;
    WORD flags;
    HMENU in;
    const char* text;
  };
  const Case cases[] = {
      {0, MF_POPUP, menu, "Contains commands for working with documents."},
      {1, MF_POPUP, menu, "Contains commands for displaying Help."},
      {IDM_OPEN, 0, file, nullptr},  // string 33: its wording is ours
      {IDM_EXIT, 0, file, "Quit"},
      {IDM_HELPTOPICS, 0, help, "Displays the Help Contents and Index."},
      {IDM_ABOUT, 0, help, "Displays program information, version number, and copyright."},
  };
  for (const auto& c : cases) {
    SendMessageA(hwnd_, WM_MENUSELECT, MAKEWPARAM(c.item, c.flags), reinterpret_cast<LPARAM>(c.in));
    const std::string expected = c.text ? c.text : loadString(c.item);
    EXPECT_FALSE(expected.empty());
    EXPECT_EQ(statusText(), expected) << c.item;
    EXPECT_TRUE(SendMessageA(child(IDC_STATUSBAR), SB_ISSIMPLE, 0, 0));
  }
  // The menu closed: the status bar leaves simple mode.
  SendMessageA(hwnd_, WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0);
  EXPECT_FALSE(SendMessageA(child(IDC_STATUSBAR), SB_ISSIMPLE, 0, 0));
  EXPECT_NE(loadString(IDM_OPEN).find("E-SEQ"), std::string::npos);
}

TEST_F(MainWindow, ResizingKeepsBothBarsInPlace) {
  create("\"C:\\Prog\\Decodora.exe\"");
  for (SIZE size : {SIZE{640, 480}, SIZE{420, 300}, SIZE{900, 700}}) {
    SetWindowPos(hwnd_, nullptr, 0, 0, size.cx, size.cy, SWP_NOZORDER | SWP_NOMOVE);
    RECT client, status, tool;
    GetClientRect(hwnd_, &client);
    GetWindowRect(child(IDC_STATUSBAR), &status);
    GetWindowRect(child(IDC_TOOLBAR), &tool);
    MapWindowPoints(nullptr, hwnd_, reinterpret_cast<POINT*>(&status), 2);
    MapWindowPoints(nullptr, hwnd_, reinterpret_cast<POINT*>(&tool), 2);
    EXPECT_EQ(status.bottom, client.bottom) << size.cx;
    EXPECT_EQ(status.right - status.left, client.right) << size.cx;
    EXPECT_LE(tool.top, 0) << size.cx;
    EXPECT_GE(tool.right - tool.left, client.right) << size.cx;
    EXPECT_LT(tool.bottom, status.top) << size.cx;
  }
}

TEST_F(MainWindow, ToolbarTooltipComesFromString161) {
  create("\"C:\\Prog\\Decodora.exe\"");
  const std::string tip = loadString(IDS_OPEN_TIP);
  EXPECT_NE(tip.find("E-SEQ"), std::string::npos);

  // The request as the toolbar's tooltip sends it.
  NMTTDISPINFOA info{};
  info.hdr.hwndFrom =
      reinterpret_cast<HWND>(SendMessageA(child(IDC_TOOLBAR), TB_GETTOOLTIPS, 0, 0));
  info.hdr.idFrom = IDM_OPEN;
  info.hdr.code = TTN_GETDISPINFOA;
  SendMessageA(hwnd_, WM_NOTIFY, IDC_TOOLBAR, reinterpret_cast<LPARAM>(&info));
  EXPECT_EQ(info.hinst, GetModuleHandleA(nullptr));
  EXPECT_EQ(info.lpszText, MAKEINTRESOURCEA(IDS_OPEN_TIP));

  // And through the real tooltip control of the toolbar.
  HWND tips = info.hdr.hwndFrom;
  ASSERT_NE(tips, nullptr);
  char text[256] = {};
  TTTOOLINFOA ti{};
  ti.cbSize = sizeof ti;
  ti.hwnd = child(IDC_TOOLBAR);
  ti.uId = IDM_OPEN;
  ti.lpszText = text;
  SendMessageA(tips, TTM_GETTEXTA, sizeof text, reinterpret_cast<LPARAM>(&ti));
  EXPECT_EQ(std::string(text), tip);
}

TEST_F(MainWindow, AboutBox) {
  create("\"C:\\Prog\\Decodora.exe\"");
  wintest::BoxAnswerer answer;
  command(IDM_ABOUT);
  ASSERT_EQ(answer.boxes.size(), 1u);
  const wintest::Box& about = answer.boxes[0];
  EXPECT_EQ(about.caption, "About DECODORA");
  // Its own line, then the suite's, from the version resource.
  EXPECT_EQ(about.text.substr(0, 39), "Decodora 1.3|E-SEQ disk suite, version ");
  EXPECT_NE(about.icon, nullptr);
}

// Help Topics opens the program's own help window, not the help viewer;
// the viewer's quit call at exit stays.
TEST_F(MainWindow, HelpTopicsExitAndTheHelpQuitCall) {
  create("\"C:\\Prog\\Decodora.exe\"");
  wintest::BoxAnswerer answer;
  wintest::HelpShown help;
  answer.then([&](HWND box) {
    help = wintest::readHelpWindow(box);
    wintest::pressButton(box, IDCANCEL);
    return true;
  });
  SendMessageA(hwnd_, WM_COMMAND, MAKEWPARAM(IDM_HELPTOPICS, 0), 0);
  EXPECT_EQ(answer.pending(), 0u);
  EXPECT_TRUE(help.isHelpWindow);
  EXPECT_EQ(help.owner, hwnd_);
  EXPECT_EQ(help.caption, "Decodora Help");
  EXPECT_NE(help.text.find("Decodora"), std::string::npos);
  EXPECT_TRUE(helpCalls.empty());
  SendMessageA(hwnd_, WM_COMMAND, MAKEWPARAM(999, 0), 0);  // unknown ids are ignored
  EXPECT_TRUE(IsWindow(hwnd_));
  SendMessageA(hwnd_, WM_COMMAND, MAKEWPARAM(IDM_EXIT, 0), 0);
  EXPECT_FALSE(IsWindow(hwnd_));
  ASSERT_EQ(helpCalls.size(), 1u);
  EXPECT_EQ(helpCalls[0], (std::pair<std::string, UINT>{"DECODORA.HLP", HELP_QUIT}));
  MSG msg;
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
  EXPECT_EQ(msg.wParam, 0u);
}

TEST_F(MainWindow, OpenDialogPrefilledAndCancelConvertsNothing) {
  wintest::TempDir dir;
  const std::string song = dir.file("waltz.fil");
  ASSERT_TRUE(wintest::writeFile(song, demo::eseqSongs()[0].bytes));
  create("Decodora.exe " + song);
  EXPECT_EQ(std::string(state_.fileName), song);
  std::string shown;
  wintest::BoxAnswerer answer;
  answer.then(openDialogStep(IDCANCEL, shown));
  command(IDM_OPEN);
  EXPECT_EQ(answer.boxes.size(), 1u);
  // The system opens the song's folder with the name in the field.
  EXPECT_EQ(shown, "waltz.fil");
  EXPECT_FALSE(wintest::fileExists(dir.file("WALTZ.MID")));
}

// A relative name on the command line is the current folder's, made full
// at start, whatever folder an Open dialog used last.
TEST_F(MainWindow, RelativeCommandLineNameIsTheCurrentFolders) {
  wintest::TempDir dir;
  ASSERT_TRUE(wintest::writeFile(dir.file("waltz.fil"), demo::eseqSongs()[0].bytes));
  char before[MAX_PATH];
  ASSERT_NE(GetCurrentDirectoryA(sizeof before, before), 0u);
  ASSERT_TRUE(SetCurrentDirectoryA(dir.file("").c_str()));
  create("Decodora.exe waltz.fil");
  SetCurrentDirectoryA(before);
  EXPECT_EQ(std::string(state_.fileName), dir.file("waltz.fil"));
}

// The disk's index is no song: chosen in the Open dialog, it is refused
// with a word, and the dialog comes back.
TEST_F(MainWindow, OpenRefusesTheIndexFile) {
  wintest::TempDir dir;
  ASSERT_TRUE(wintest::writeFile(dir.file("PIANODIR.FIL"), std::vector<uint8_t>(6144, 0)));
  create("Decodora.exe " + dir.file("PIANODIR.FIL"));
  std::string shown, again;
  wintest::BoxAnswerer answer;
  answer.then(openDialogStep(IDOK, shown));
  answer.then(reply(IDOK));
  answer.then(openDialogStep(IDCANCEL, again));
  command(IDM_OPEN);
  ASSERT_EQ(answer.boxes.size(), 3u);
  EXPECT_EQ(answer.boxes[1].text, decodora::kIndexRefusal);
  EXPECT_EQ(again, "PIANODIR.FIL");
  EXPECT_FALSE(wintest::fileExists(dir.file("PIANODIR.MID")));
}

// Ctrl+O is File, Open (the menu says so).
TEST_F(MainWindow, CtrlOOpensASong) {
  create("Decodora.exe");
  HACCEL keys = LoadAcceleratorsA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDA_MAIN));
  ASSERT_NE(keys, nullptr);
  BYTE state[256] = {};
  GetKeyboardState(state);
  const BYTE control = state[VK_CONTROL];
  state[VK_CONTROL] = 0x80;
  SetKeyboardState(state);
  wintest::BoxAnswerer answer(IDCANCEL);
  MSG key{hwnd_, WM_KEYDOWN, 'O', 0, 0, {}};
  EXPECT_TRUE(TranslateAcceleratorA(hwnd_, keys, &key));
  state[VK_CONTROL] = control;
  SetKeyboardState(state);
  ASSERT_EQ(answer.boxes.size(), 1u);
  EXPECT_NE(answer.boxes[0].caption.find("Open"), std::string::npos) << answer.boxes[0].caption;
}

// Confirming the dialog converts; the next Open starts from the last path,
// and a second conversion replaces the MIDI file without asking.
TEST_F(MainWindow, OpenConvertsAndRemembersThePath) {
  wintest::TempDir dir;
  const std::string song = dir.file("waltz.fil");
  ASSERT_TRUE(wintest::writeFile(song, demo::eseqSongs()[0].bytes));
  create("\"C:\\Program Files\\Decodora\\Decodora.exe\" \"" + song + "\"");
  for (int round = 0; round < 2; ++round) {
    std::string shown;
    wintest::BoxAnswerer answer;
    answer.then(openDialogStep(IDOK, shown));
    // The second time, WALTZ.MID stands: replaced after the question.
    if (round == 1) answer.then(reply(IDYES));
    command(IDM_OPEN);
    ASSERT_EQ(answer.boxes.size(), 2u + round) << round;
    if (round == 1) {
      const std::string head = "WALTZ.MID already exists in " + dir.file("") + ".";
      EXPECT_EQ(answer.boxes[1].text.substr(0, head.size()), head);
    }
    const wintest::Box& done = answer.boxes.back();
    EXPECT_EQ(_stricmp(shown.c_str(), "waltz.fil"), 0) << round << " " << shown;
    EXPECT_EQ(_stricmp(state_.fileName, song.c_str()), 0) << round << " " << state_.fileName;
    EXPECT_EQ(done.text, "Conversion complete\n" + decodora::outputPathFor(song.c_str()));
    EXPECT_EQ(_stricmp(done.caption.c_str(), "waltz.fil"), 0) << done.caption;
    EXPECT_EQ(done.icon, LoadIconA(nullptr, MAKEINTRESOURCEA(32516)));  // IDI_ASTERISK
    EXPECT_TRUE(wintest::fileExists(dir.file("WALTZ.MID")));
    if (round == 0) {
      ASSERT_TRUE(wintest::writeFile(dir.file("WALTZ.MID"), {1, 2, 3}));
    }
  }
  std::vector<uint8_t> midi;
  ASSERT_TRUE(wintest::readFile(dir.file("WALTZ.MID"), midi));
  EXPECT_EQ(std::string(midi.begin(), midi.begin() + 4), "MThd");
}

// ---- The file cycle on real files ----

// An output that stands already: replaced only after Yes, whatever the
// letter case of its name on disk; No (also Enter) changes no byte and
// shows no success box; a read-only one is refused naming it, even to root
// under Wine. The question names the file as it stands, with its size and
// date beside the new one's.
TEST(FileCycle, ExistingOutputsAreReplacedOnlyAfterYes) {
  const auto waltz = demo::eseqSongs()[0].bytes;
  const std::vector<uint8_t> old = {'o', 'l', 'd'};
  struct Case {
    const char* what;
    const char* existing;  // the name the output stands under
    WPARAM answer;         // 0: no question expected
    bool readOnly;
    bool written;
  };
  const Case cases[] = {
      {"yes", "SONG.MID", IDYES, false, true},
      {"no", "SONG.MID", IDNO, false, false},
      {"yes, other letter case", "song.mid", IDYES, false, true},
      {"no, other letter case", "Song.Mid", IDNO, false, false},
      {"read-only", "SONG.MID", 0, true, false},
  };
  for (const auto& c : cases) {
    wintest::TempDir dir;
    const std::string in = dir.file("Song.fil");
    const std::string out = dir.file(c.existing);
    ASSERT_TRUE(wintest::writeFile(in, waltz));
    ASSERT_TRUE(wintest::writeFile(out, old));
    if (c.readOnly) SetFileAttributesA(out.c_str(), FILE_ATTRIBUTE_READONLY);
    wintest::BoxAnswerer answer;
    if (c.answer) answer.then(reply(c.answer));
    const bool ok = decodora::convertFile(in.c_str(), "Song.fil", nullptr);
    EXPECT_EQ(ok, c.written) << c.what;
    const std::string outPath = decodora::outputPathFor(in.c_str());  // upper-cased whole
    std::vector<uint8_t> midi(4 * waltz.size() + 64);
    midi.resize(decodora::convertEseqToMidi(waltz, midi).size);
    if (c.answer) {
      ASSERT_GE(answer.boxes.size(), 1u) << c.what;
      const std::string question = answer.boxes[0].text;
      const std::string head = std::string(c.existing) + " already exists in " + dir.file("") + ".";
      EXPECT_EQ(question.substr(0, head.size()), head) << question;
      EXPECT_NE(question.find("Existing file: 3 bytes, " + wintest::lastWriteText(out)),
                std::string::npos)
          << question;
      EXPECT_NE(question.find("\nNew file: " + std::to_string(midi.size()) + " bytes, "),
                std::string::npos)
          << question;
      EXPECT_EQ(question.substr(question.size() - 13), "\n\nReplace it?") << question;
      EXPECT_EQ(answer.boxes[0].caption, "SONG.MID") << c.what;
      EXPECT_EQ(answer.boxes[0].defaultButton, IDNO) << c.what;
    }
    if (c.written) {
      ASSERT_EQ(answer.boxes.size(), 2u) << c.what;
      EXPECT_EQ(answer.boxes[1].text, "Conversion complete\n" + outPath);
      EXPECT_EQ(wintest::readFile(out), midi) << c.what;
    } else if (c.readOnly) {
      ASSERT_EQ(answer.boxes.size(), 1u) << c.what;
      EXPECT_EQ(answer.boxes[0].text, "Error writing file\n" + outPath + ": " +
                                          win::systemErrorText(ERROR_ACCESS_DENIED));
      EXPECT_TRUE(answer.boxes[0].stopIcon());
      EXPECT_EQ(wintest::readFile(out), old) << c.what;
      SetFileAttributesA(out.c_str(), FILE_ATTRIBUTE_NORMAL);
    } else {
      EXPECT_EQ(answer.boxes.size(), 1u) << c.what;  // the question alone
      EXPECT_EQ(wintest::readFile(out), old) << c.what;
    }
  }
}

// A song whose own name is its output's (song.mid holding an E-SEQ song,
// on a disk that ignores case): refused before anything is asked or
// written.
TEST(FileCycle, ASongNamedAsItsOutputIsNotWrittenOver) {
  const auto waltz = demo::eseqSongs()[0].bytes;
  wintest::TempDir dir;
  const std::string in = dir.file("song.mid");
  ASSERT_TRUE(wintest::writeFile(in, waltz));
  wintest::BoxAnswerer answer;
  EXPECT_FALSE(decodora::convertFile(in.c_str(), "song.mid", nullptr));
  ASSERT_EQ(answer.boxes.size(), 1u);
  EXPECT_EQ(answer.boxes[0].text,
            decodora::outputPathFor(in.c_str()) + ": Output file selected as input");
  EXPECT_EQ(wintest::readFile(in), waltz);
}

struct CycleCase {
  const char* what;
  std::vector<uint8_t> song;  // empty: no input file
  bool blockOutput;           // a folder stands where the MIDI file goes
  const char* message;
  bool written;
};

TEST(FileCycle, MessagesAndFiles) {
  const auto waltz = demo::eseqSongs()[0].bytes;
  auto cut = waltz;
  cut.pop_back();
  std::vector<uint8_t> grows = waltz;  // PrefixRecords grow past twice the input
  grows.resize(0x77);
  for (int i = 0; i < 2000; ++i) {
    grows.push_back(0xFF);
    grows.push_back(0x00);
  }
  grows.push_back(0xF2);
  const std::vector<uint8_t> text = {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o',
                                     'r', 'l', 'd', '!', '!', '!', '!', '!'};
  const CycleCase cases[] = {
      {"converted", waltz, false, "Conversion complete\n", true},
      {"grows past twice its size", grows, false, "Conversion complete\n", true},
      {"missing input", {}, false, "File load error", false},
      {"not an E-SEQ file", text, false, "Not a recognized ESEQ file format", false},
      {"cut before its end mark", cut, false, "ESEQ file is corrupt", false},
      {"output cannot be created", waltz, true, "Error writing file", false},
  };
  for (const auto& c : cases) {
    wintest::TempDir dir;
    const std::string in = dir.file("Song.fil");
    if (!c.song.empty()) {
      ASSERT_TRUE(wintest::writeFile(in, c.song));
    }
    if (c.blockOutput) CreateDirectoryA(dir.file("SONG.MID").c_str(), nullptr);
    wintest::BoxAnswerer answer;
    const bool ok = decodora::convertFile(in.c_str(), "Song.fil", nullptr);
    ASSERT_EQ(answer.boxes.size(), 1u) << c.what;
    const wintest::Box& box = answer.boxes[0];
    EXPECT_EQ(ok, c.written) << c.what;
    // The message first, then the file it concerns and the reason.
    const std::string named =
        std::string(c.message) + "\n" + (c.blockOutput ? decodora::outputPathFor(in.c_str()) : in);
    if (c.written) {
      EXPECT_EQ(box.text, c.message + decodora::outputPathFor(in.c_str())) << c.what;
    } else {
      EXPECT_EQ(box.text.substr(0, named.size()), named) << c.what;
    }
    if (c.written) {
      EXPECT_EQ(box.caption, "Song.fil") << c.what;
      EXPECT_EQ(box.icon, LoadIconA(nullptr, MAKEINTRESOURCEA(32516))) << c.what;
      std::vector<uint8_t> midi, expected(4 * c.song.size() + 64);
      ASSERT_TRUE(wintest::readFile(dir.file("SONG.MID"), midi));
      auto r = decodora::convertEseqToMidi(c.song, expected);
      ASSERT_TRUE(r.ok());
      expected.resize(r.size);
      EXPECT_EQ(midi, expected) << c.what;
    } else {
      EXPECT_EQ(box.caption, "Error") << c.what;
      EXPECT_EQ(box.icon, LoadIconA(nullptr, MAKEINTRESOURCEA(32513))) << c.what;  // IDI_HAND
      if (!c.blockOutput) {
        EXPECT_FALSE(wintest::fileExists(dir.file("SONG.MID"))) << c.what;
      }
    }
  }
}

TEST(FileCycle, OutputNameUpperCased) {
  EXPECT_EQ(decodora::outputPathFor("C:\\Songs\\waltz.fil"), "C:\\SONGS\\WALTZ.MID");
  EXPECT_EQ(decodora::outputPathFor("C:\\My.Songs\\waltz"), "C:\\MY.SONGS\\WALTZ.MID");
}

}  // namespace
