// Encodora's drop window on the real dialog under Wine: drops built as the
// shell builds them, the Open dialog answered for real, the command-line
// file, and the About box.
#include <gtest/gtest.h>
#include <shlobj.h>

#include <cstring>
#include <memory>

#include "demo_songs.h"
#include "encode.h"
#include "filecycle.h"
#include "maindialog.h"
#include "resource.h"
#include "smf_chunks.h"
#include "winshared.h"
#include "wintest.h"

using wintest::BoxAnswerer;
using wintest::TempDir;

namespace {

// Every text control 101 is given, in order.
std::vector<std::string>* gCountTexts = nullptr;
WNDPROC gPromptProc = nullptr;

LRESULT CALLBACK promptSpy(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_SETTEXT && gCountTexts) gCountTexts->push_back(reinterpret_cast<const char*>(lp));
  return CallWindowProcA(gPromptProc, w, msg, wp, lp);
}

// The real dialog 1 from the program's resources, created modeless (and
// hidden) so that the test thread can send it messages directly.
class MainDialog {
 public:
  MainDialog() {
    state_ = std::make_unique<encodora::MainState>();
    state_->instance = GetModuleHandleA(nullptr);
    dlg_ = CreateDialogParamA(state_->instance, MAKEINTRESOURCEA(IDD_MAIN), nullptr,
                              encodora::mainDialogProc, reinterpret_cast<LPARAM>(state_.get()));
    gCountTexts = &counts;
    gPromptProc = reinterpret_cast<WNDPROC>(SetWindowLongPtrA(
        GetDlgItem(dlg_, IDC_PROMPT), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(promptSpy)));
  }
  ~MainDialog() {
    gCountTexts = nullptr;
    DestroyWindow(dlg_);
  }
  HWND hwnd() const { return dlg_; }
  std::string prompt() const { return wintest::windowText(GetDlgItem(dlg_, IDC_PROMPT)); }
  std::vector<std::string> counts;

 private:
  std::unique_ptr<encodora::MainState> state_;
  HWND dlg_ = nullptr;
};

// A drop handle laid out as the shell lays it out for WM_DROPFILES:
// DROPFILES, then the ANSI paths, each NUL-terminated, and one more NUL.
HDROP makeDrop(const std::vector<std::string>& paths) {
  size_t size = sizeof(DROPFILES) + 1;
  for (const auto& p : paths) size += p.size() + 1;
  HGLOBAL h = GlobalAlloc(GHND | GMEM_SHARE, size);
  auto* df = static_cast<DROPFILES*>(GlobalLock(h));
  df->pFiles = sizeof(DROPFILES);
  df->fWide = FALSE;
  char* at = reinterpret_cast<char*>(df) + sizeof(DROPFILES);
  for (const auto& p : paths) {
    std::memcpy(at, p.c_str(), p.size() + 1);
    at += p.size() + 1;
  }
  GlobalUnlock(h);
  return static_cast<HDROP>(h);
}

// The open dialog starts in the folder it last visited for this program,
// remembered across runs; a fresh user has none, and then it starts in the
// current directory.
void forgetLastVisitedFolder() {
  RegDeleteKeyA(HKEY_CURRENT_USER,
                "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\ComDlg32\\LastVisitedMRU");
}

void drop(const MainDialog& d, const std::vector<std::string>& paths) {
  SendMessageA(d.hwnd(), WM_DROPFILES, reinterpret_cast<WPARAM>(makeDrop(paths)), 0);
}

std::vector<uint8_t> demoMidi(const char* name) {
  for (auto& f : demo::midiFiles())
    if (f.name == name) return f.bytes;
  ADD_FAILURE() << name;
  return {};
}

std::vector<uint8_t> expectedSong(const std::vector<uint8_t>& midi, const char* outName) {
  std::vector<uint8_t> out;
  EXPECT_TRUE(encodora::convertToVector(midi, outName, out).ok());
  return out;
}

std::vector<std::string> counts(std::initializer_list<unsigned> values) {
  std::vector<std::string> out;
  for (unsigned v : values) out.push_back("Files processed: " + std::to_string(v));
  return out;
}

}  // namespace

TEST(DropWindow, DialogAsBuilt) {
  MainDialog d;
  EXPECT_EQ(wintest::windowText(d.hwnd()), "Encodora");
  EXPECT_EQ(d.prompt(), "Drop MIDI files in window");
  const LONG_PTR ex = GetWindowLongPtrA(d.hwnd(), GWL_EXSTYLE);
  EXPECT_TRUE(ex & WS_EX_TOPMOST);
  EXPECT_TRUE(ex & WS_EX_ACCEPTFILES);
  const LONG_PTR style = GetWindowLongPtrA(d.hwnd(), GWL_STYLE);
  EXPECT_TRUE(style & WS_MINIMIZEBOX);
  EXPECT_TRUE(style & WS_SYSMENU);
  EXPECT_EQ(wintest::windowText(GetDlgItem(d.hwnd(), IDC_ABOUT)), "About");
  EXPECT_EQ(wintest::windowText(GetDlgItem(d.hwnd(), IDC_OPEN)), "Open");
  // Enter opens the dialog to choose files.
  EXPECT_EQ(LOWORD(SendMessageA(d.hwnd(), DM_GETDEFID, 0, 0)), IDC_OPEN);
  EXPECT_EQ(GetWindowLongA(GetDlgItem(d.hwnd(), IDC_OPEN), GWL_STYLE) & BS_TYPEMASK,
            BS_DEFPUSHBUTTON);
  EXPECT_TRUE(LoadIconA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDI_ENCODORA)));
}

TEST(DropWindow, ThreeFilesCountZeroToThree) {
  TempDir dir;
  const char* names[] = {"nocturne.mid", "valse.mid", "toccata.mid"};
  std::vector<std::string> paths;
  for (const char* n : names) {
    paths.push_back(dir.file(n));
    ASSERT_TRUE(wintest::writeFile(paths.back(), demoMidi(n)));
  }
  MainDialog d;
  BoxAnswerer boxes;
  drop(d, paths);
  EXPECT_TRUE(boxes.boxes.empty());
  EXPECT_EQ(d.counts, counts({0, 1, 2, 3}));
  EXPECT_EQ(d.prompt(), "Files processed: 3");
  EXPECT_EQ(wintest::readFile(dir.file("NOCTURNE.FIL")),
            expectedSong(demoMidi("nocturne.mid"), "NOCTURNE.FIL"));
  EXPECT_EQ(wintest::readFile(dir.file("VALSE.FIL")),
            expectedSong(demoMidi("valse.mid"), "VALSE.FIL"));
  EXPECT_EQ(wintest::readFile(dir.file("TOCCATA.FIL")),
            expectedSong(demoMidi("toccata.mid"), "TOCCATA.FIL"));

  // Each batch counts from 0 again.
  DeleteFileA(dir.file("NOCTURNE.FIL").c_str());
  d.counts.clear();
  drop(d, {paths[0]});
  EXPECT_EQ(d.counts, counts({0, 1}));
}

TEST(DropWindow, BatchStopsAtTheFirstFailure) {
  TempDir dir;
  ASSERT_TRUE(wintest::writeFile(dir.file("first.mid"), demoMidi("valse.mid")));
  ASSERT_TRUE(wintest::writeFile(dir.file("TUNE.FIL"), std::vector<uint8_t>(200, 0xFE)));
  ASSERT_TRUE(wintest::writeFile(dir.file("third.mid"), demoMidi("valse.mid")));
  MainDialog d;
  BoxAnswerer boxes;
  drop(d, {dir.file("first.mid"), dir.file("TUNE.FIL"), dir.file("third.mid")});
  ASSERT_EQ(boxes.boxes.size(), 1u);
  // The message, the file, and the files not converted.
  EXPECT_EQ(boxes.boxes[0].text, "Output file selected as input\n" + dir.file("TUNE.FIL") +
                                     "\n\nNot converted:\nthird.mid");
  EXPECT_EQ(boxes.boxes[0].caption, "TUNE.FIL");
  EXPECT_TRUE(boxes.boxes[0].stopIcon());
  EXPECT_EQ(d.counts, counts({0, 1}));
  EXPECT_EQ(d.prompt(), "Files processed: 1");
  EXPECT_TRUE(wintest::fileExists(dir.file("FIRST.FIL")));
  EXPECT_FALSE(wintest::fileExists(dir.file("THIRD.FIL")));
  EXPECT_EQ(wintest::readFile(dir.file("TUNE.FIL")), std::vector<uint8_t>(200, 0xFE));
}

// Each failing file: its message in a stop box captioned with its title,
// and no output file.
TEST(DropWindow, FailureMessages) {
  TempDir dir;
  // Note-on with a velocity byte of 0xE4.
  // clang-format off
  ASSERT_TRUE(wintest::writeFile(dir.file("bad.mid"),
                                 smf::midiFile(0, 96, {{0x00, 0x90, 0x3C, 0xE4, 0x00, 0xFF, 0x2F, 0x00}})));
  // clang-format on
  ASSERT_TRUE(wintest::writeFile(dir.file("text.mid"), {'h', 'e', 'l', 'l', 'o'}));
  // Division 0: too long at the first written record.
  // clang-format off
  ASSERT_TRUE(wintest::writeFile(dir.file("zero div.mid"),
                                 smf::midiFile(0, 0, {{0x00, 0xC0, 0x01, 0x00, 0xFF, 0x2F, 0x00}})));
  // clang-format on
  struct Case {
    std::string file, caption, text, output;
  };
  const Case cases[] = {
      {"bad.mid", "bad.mid", "MIDI file is corrupt", "BAD.FIL"},
      {"text.mid", "text.mid", "Not a recognized MIDI file format", "TEXT.FIL"},
      {"zero div.mid", "zero div.mid", "Song too long (71 minute limit)", "ZERODIV.FIL"},
      {"missing.mid", "missing.mid",
       dir.file("missing.mid") + ": " + win::systemErrorText(ERROR_FILE_NOT_FOUND, 127),
       "MISSING.FIL"},
  };
  MainDialog d;
  for (const auto& c : cases) {
    BoxAnswerer boxes;
    d.counts.clear();
    drop(d, {dir.file(c.file)});
    ASSERT_EQ(boxes.boxes.size(), 1u) << c.file;
    EXPECT_EQ(boxes.boxes[0].caption, c.caption);
    // The converter's message first, then the file.
    EXPECT_EQ(boxes.boxes[0].text,
              c.output == "MISSING.FIL" ? c.text : c.text + "\n" + dir.file(c.file));
    EXPECT_FALSE(c.text.empty());
    EXPECT_TRUE(boxes.boxes[0].stopIcon());
    EXPECT_EQ(d.counts, counts({0}));
    EXPECT_FALSE(wintest::fileExists(dir.file(c.output))) << c.output;
  }
}

TEST(DropWindow, OpenCancelledShowsZero) {
  forgetLastVisitedFolder();
  MainDialog d;
  BoxAnswerer boxes;
  boxes.then([](HWND box) {
    PostMessageA(box, WM_COMMAND, IDCANCEL, 0);
    return true;
  });
  SendMessageA(d.hwnd(), WM_COMMAND, IDC_OPEN, 0);
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].caption, "Select MIDI file(s)");
  EXPECT_EQ(d.counts, counts({0}));
}

// Names typed into the real open dialog, in a folder and in a drive's root:
// each converted beside its input, the count going 0, 1, ... For several
// names the dialog returns the folder and then the names.
TEST(DropWindow, OpenFiles) {
  TempDir dir;
  char rootA[64], rootB[64];
  std::snprintf(rootA, sizeof rootA, "enc%lua.mid", GetCurrentProcessId() % 10000);
  std::snprintf(rootB, sizeof rootB, "enc%lub.mid", GetCurrentProcessId() % 10000);
  auto upperBase = [](const std::string& name) {  // spaces out, base of 8, upper case
    std::string n;
    for (char ch : name.substr(0, name.find('.')))
      if (ch != ' ' && n.size() < 8) n.push_back(char(toupper(ch)));
    return n + ".FIL";
  };
  struct Case {
    std::string folder;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {dir.path(), {"one.mid", "two.mid"}},
      {"C:\\", {rootA, rootB}},
      {dir.path(), {"single file.mid"}},
  };
  const char* songs[] = {"valse.mid", "toccata.mid"};
  for (const auto& c : cases) {
    const std::string folder = c.folder.back() == '\\' ? c.folder : c.folder + "\\";
    std::string typed;
    for (size_t i = 0; i < c.names.size(); ++i) {
      ASSERT_TRUE(wintest::writeFile(folder + c.names[i], demoMidi(songs[i])));
      typed += (i ? " \"" : "\"") + c.names[i] + "\"";
    }
    MainDialog d;
    BoxAnswerer boxes;
    forgetLastVisitedFolder();
    SetCurrentDirectoryA(c.folder.c_str());
    HWND openDialog = nullptr;
    boxes.then([&](HWND box) {
      openDialog = box;
      wintest::setOpenDialogFileName(box, typed);
      PostMessageA(box, WM_COMMAND, IDOK, 0);
      return true;
    });
    boxes.then([&](HWND box) {
      // Any other box (the dialog's own complaint): close it and give up
      // on the dialog, so the test fails rather than waits.
      PostMessageA(box, WM_COMMAND, IDOK, 0);
      PostMessageA(openDialog, WM_COMMAND, IDCANCEL, 0);
      return true;
    });
    SendMessageA(d.hwnd(), WM_COMMAND, IDC_OPEN, 0);
    ASSERT_GE(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].caption, "Select MIDI file(s)");
    EXPECT_EQ(boxes.boxes.size(), 1u) << (boxes.boxes.size() > 1 ? boxes.boxes[1].text : "");
    EXPECT_EQ(d.counts, c.names.size() == 2 ? counts({0, 1, 2}) : counts({0, 1})) << typed;
    for (size_t i = 0; i < c.names.size(); ++i) {
      const std::string out = folder + upperBase(c.names[i]);
      EXPECT_EQ(wintest::readFile(out),
                expectedSong(demoMidi(songs[i]), upperBase(c.names[i]).c_str()))
          << out;
      DeleteFileA(out.c_str());
      DeleteFileA((folder + c.names[i]).c_str());
    }
  }
}

TEST(DropWindow, AboutBox) {
  MainDialog d;
  BoxAnswerer boxes;
  std::string version, suite;
  boxes.then([&](HWND box) {
    version = wintest::windowText(GetDlgItem(box, IDC_VERSION));
    suite = wintest::windowText(GetDlgItem(box, IDC_ABOUT_SUITE));
    PostMessageA(box, WM_COMMAND, IDOK, 0);
    return true;
  });
  SendMessageA(d.hwnd(), WM_COMMAND, IDC_ABOUT, 0);
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].caption, "About Encodora");
  EXPECT_EQ(version, "Version 2.01");
  EXPECT_EQ(suite.substr(0, 26), "E-SEQ disk suite, version ");
}

// The real modal dialog with an argument text: the file is converted, the
// dialog ends with 0, and no count is shown.
TEST(DropWindow, CommandLineFile) {
  TempDir dir;
  const std::string folder = dir.file("My Songs");
  CreateDirectoryA(folder.c_str(), nullptr);
  ASSERT_TRUE(wintest::writeFile(folder + "\\Waltz in A.mid", demoMidi("valse.mid")));
  struct Case {
    std::string argument;
    std::string output;
    std::string failure;
  };
  const Case cases[] = {
      // Unquoted, spaces before the extension: taken whole.
      {folder + "\\Waltz in A.mid", folder + "\\WALTZINA.FIL", ""},
      {"\"" + folder + "\\Waltz in A.mid\" --other", folder + "\\WALTZINA.FIL", ""},
      // Typed in other letter case: the stored name is looked up.
      {folder + "\\WALTZ IN A.MID", folder + "\\WALTZINA.FIL", ""},
      // Not there: the path stays as typed and reading it fails.
      {folder + "\\Missing one.mid", folder + "\\MISSINGO.FIL",
       folder + "\\Missing one.mid: " + win::systemErrorText(ERROR_FILE_NOT_FOUND, 127)},
      // Forward slashes as well.
      {folder + "/Waltz in A.mid", folder + "/WALTZINA.FIL", ""},
      // A relative name is the current folder's.
      {"Waltz in A.mid", folder + "\\WALTZINA.FIL", ""},
      {"Missing one.mid", folder + "\\MISSINGO.FIL",
       folder + "\\Missing one.mid: " + win::systemErrorText(ERROR_FILE_NOT_FOUND, 127)},
  };
  char before[MAX_PATH];
  ASSERT_NE(GetCurrentDirectoryA(sizeof before, before), 0u);
  ASSERT_TRUE(SetCurrentDirectoryA(folder.c_str()));
  for (const auto& c : cases) {
    DeleteFileA(c.output.c_str());
    encodora::MainState state;
    state.instance = GetModuleHandleA(nullptr);
    state.argument = c.argument.c_str();
    BoxAnswerer boxes;
    // The main dialog itself (it holds the prompt) is no box to answer.
    boxes.ignore([](HWND w) { return GetDlgItem(w, IDC_PROMPT) != nullptr; });
    gCountTexts = nullptr;
    EXPECT_EQ(encodora::runMainDialog(state), 0) << c.argument;
    EXPECT_EQ(wintest::fileExists(c.output), c.failure.empty()) << c.argument;
    if (c.failure.empty()) {
      EXPECT_TRUE(boxes.boxes.empty()) << c.argument;
      // The stored name, after either slash.
      EXPECT_EQ(std::string(state.fileName).substr(folder.size() + 1), "Waltz in A.mid");
    } else {
      ASSERT_EQ(boxes.boxes.size(), 1u);
      EXPECT_EQ(boxes.boxes[0].text, c.failure);
      EXPECT_EQ(boxes.boxes[0].caption, "Missing one.mid");
    }
  }
  SetCurrentDirectoryA(before);
}

namespace {

BoxAnswerer::Step reply(WPARAM id) {
  return [id](HWND box) {
    PostMessageA(box, WM_COMMAND, id, 0);
    return true;
  };
}

std::string headerName(const std::vector<uint8_t>& song) {
  return song.size() < 0x2F ? "" : std::string(song.begin() + 0x27, song.begin() + 0x2F);
}

}  // namespace

// Two long names of one drop that make one 8.3 name: the later file gets
// SYMPHO~1.FIL (SYMPHO~2.FIL when ~1 stands on disk), each header names
// its own file, and one box lists the renamed file.
TEST(DropWindow, OneDropGivesDistinctNames) {
  for (const bool tildeOneOnDisk : {false, true}) {
    TempDir dir;
    const std::vector<std::string> paths = {dir.file("Symphony No 5.mid"),
                                            dir.file("Symphony No 9.mid")};
    ASSERT_TRUE(wintest::writeFile(paths[0], demoMidi("valse.mid")));
    ASSERT_TRUE(wintest::writeFile(paths[1], demoMidi("toccata.mid")));
    const std::vector<uint8_t> old = {'o', 'l', 'd'};
    if (tildeOneOnDisk) {
      ASSERT_TRUE(wintest::writeFile(dir.file("SYMPHO~1.FIL"), old));
    }
    const std::string second = tildeOneOnDisk ? "SYMPHO~2" : "SYMPHO~1";
    MainDialog d;
    BoxAnswerer boxes;
    drop(d, paths);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].caption, "Encodora");
    EXPECT_NE(boxes.boxes[0].text.find("\nSymphony No 9.mid -> " + second + ".FIL"),
              std::string::npos)
        << boxes.boxes[0].text;
    EXPECT_EQ(d.prompt(), "Files processed: 2");
    EXPECT_EQ(wintest::readFile(dir.file("SYMPHONY.FIL")),
              expectedSong(demoMidi("valse.mid"), "SYMPHONY.FIL"));
    const std::vector<uint8_t> other = wintest::readFile(dir.file(second + ".FIL"));
    EXPECT_EQ(other, expectedSong(demoMidi("toccata.mid"), (second + ".FIL").c_str()));
    EXPECT_EQ(headerName(other), second);
    if (tildeOneOnDisk) {
      EXPECT_EQ(wintest::readFile(dir.file("SYMPHO~1.FIL")), old);
    }
  }
}

// The same two names chosen together in the real Open dialog.
TEST(DropWindow, OneOpenGivesDistinctNames) {
  TempDir dir;
  ASSERT_TRUE(wintest::writeFile(dir.file("Symphony No 5.mid"), demoMidi("valse.mid")));
  ASSERT_TRUE(wintest::writeFile(dir.file("Symphony No 9.mid"), demoMidi("toccata.mid")));
  MainDialog d;
  BoxAnswerer boxes;
  forgetLastVisitedFolder();
  SetCurrentDirectoryA(dir.path().c_str());
  boxes.then([&](HWND box) {
    wintest::setOpenDialogFileName(box, "\"Symphony No 5.mid\" \"Symphony No 9.mid\"");
    PostMessageA(box, WM_COMMAND, IDOK, 0);
    return true;
  });
  SendMessageA(d.hwnd(), WM_COMMAND, IDC_OPEN, 0);
  ASSERT_EQ(boxes.boxes.size(), 2u);
  EXPECT_NE(boxes.boxes[1].text.find("\nSymphony No 9.mid -> SYMPHO~1.FIL"), std::string::npos)
      << boxes.boxes[1].text;
  EXPECT_EQ(headerName(wintest::readFile(dir.file("SYMPHONY.FIL"))), "SYMPHONY");
  EXPECT_EQ(headerName(wintest::readFile(dir.file("SYMPHO~1.FIL"))), "SYMPHO~1");
  SetCurrentDirectoryA("C:\\");
}

// An output that stood before the batch: Yes replaces it, No (the default
// button) keeps every byte and skips the file, Cancel keeps every byte and
// ends the batch, naming the files not converted; a read-only one stops the
// batch with the access-denied text naming it. The question names the song
// as it stands on disk, with its size and date beside the new one's.
TEST(DropWindow, ExistingOutputsAskFirst) {
  struct Case {
    WPARAM answer;  // 0: no question expected (read-only)
    bool readOnly;
    bool replaced;     // A.FIL
    bool secondDone;   // B.FIL written
    const char* last;  // the count last shown
  };
  const Case cases[] = {
      {IDYES, false, true, true, "Files processed: 2"},
      {IDNO, false, false, true, "Files processed: 1, skipped: 1"},
      {IDCANCEL, false, false, false, "Files processed: 0"},
      {0, true, false, false, "Files processed: 0"},
  };
  const std::vector<uint8_t> old = {'o', 'l', 'd'};
  for (const auto& c : cases) {
    TempDir dir;
    ASSERT_TRUE(wintest::writeFile(dir.file("a.mid"), demoMidi("valse.mid")));
    ASSERT_TRUE(wintest::writeFile(dir.file("b.mid"), demoMidi("valse.mid")));
    // Stored in lower case: the file system, not the name, says it stands.
    ASSERT_TRUE(wintest::writeFile(dir.file("a.fil"), old));
    if (c.readOnly) SetFileAttributesA(dir.file("a.fil").c_str(), FILE_ATTRIBUTE_READONLY);
    MainDialog d;
    BoxAnswerer boxes;
    if (c.answer) boxes.then(reply(c.answer));
    drop(d, {dir.file("a.mid"), dir.file("b.mid")});
    ASSERT_EQ(boxes.boxes.size(), c.answer == IDCANCEL ? 2u : 1u) << c.answer;
    const wintest::Box& box = boxes.boxes[0];
    EXPECT_EQ(box.caption, "A.FIL");
    if (c.answer == IDCANCEL) {
      EXPECT_EQ(boxes.boxes[1].text, "The batch was cancelled.\n\nNot converted:\na.mid\nb.mid");
    }
    if (c.readOnly) {
      EXPECT_EQ(box.text, dir.file("A.FIL") + ": " + win::systemErrorText(ERROR_ACCESS_DENIED) +
                              "\n\nNot converted:\nb.mid");
      EXPECT_TRUE(box.stopIcon());
      SetFileAttributesA(dir.file("a.fil").c_str(), FILE_ATTRIBUTE_NORMAL);
    } else {
      const std::string head = "a.fil already exists in " + dir.file("") +
                               ".\n\nExisting file: 3 bytes, " +
                               wintest::lastWriteText(dir.file("a.fil")) + "\nNew file: ";
      EXPECT_EQ(box.text.substr(0, head.size()), head);
      EXPECT_EQ(box.text.substr(box.text.size() - 13), "\n\nReplace it?");
      EXPECT_EQ(box.defaultButton, IDNO);
    }
    EXPECT_EQ(wintest::readFile(dir.file("A.FIL")) == old, !c.replaced) << c.answer;
    EXPECT_EQ(wintest::fileExists(dir.file("B.FIL")), c.secondDone) << c.answer;
    EXPECT_EQ(d.prompt(), c.last) << c.answer;
  }
}
