// Decodora.exe started as the shell starts it, driven from outside through
// its windows: the Open dialog, the conversion, the success box, the exit.
#include <gtest/gtest.h>

#include <string>

#include "demo_songs.h"
#include "diskimage.h"
#include "layoutcheck.h"
#include "wintest.h"

namespace {

std::string programPath() { return wintest::besideThisProgram(DECODORA_EXE); }

class Program : public wintest::Process {
 public:
  explicit Program(const std::string& argument, bool quotedPath = true)
      : Process(wintest::commandLine(programPath(), argument, quotedPath)) {}
  // Whether the program started and showed its main window and the Open
  // dialog of its start; both are handed back.
  ::testing::AssertionResult showsOpenDialog(HWND& main, HWND& open) {
    if (!started()) return ::testing::AssertionFailure() << "the program did not start";
    main = wintest::waitForWindow(pid(), "DECODORA");
    if (!main) return ::testing::AssertionFailure() << "no main window";
    open = wintest::waitForDialog(pid());
    if (!open) return ::testing::AssertionFailure() << "no Open dialog";
    return ::testing::AssertionSuccess();
  }
  // Closes the main window and returns the exit code (or 999 on timeout).
  DWORD close(HWND main) {
    PostMessageA(main, WM_CLOSE, 0, 0);
    return waitExit(20000);
  }
};

TEST(DecodoraExe, SongOnTheCommandLineIsConvertedOnceConfirmed) {
  wintest::TempDir dir;
  const std::string song = dir.file("waltz.fil");
  ASSERT_TRUE(wintest::writeFile(song, demo::eseqSongs()[0].bytes));

  Program app(song);
  HWND main = nullptr, open = nullptr;
  ASSERT_TRUE(app.showsOpenDialog(main, open));
  // The dialog opens the song's folder with the name in its field.
  EXPECT_EQ(wintest::openDialogFileName(open), "waltz.fil");
  // Nothing is converted before the user confirms.
  EXPECT_FALSE(wintest::fileExists(dir.file("WALTZ.MID")));

  wintest::pressButton(open, IDOK);
  ASSERT_TRUE(wintest::waitGone(open));
  HWND box = wintest::waitForDialog(app.pid());
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(_stricmp(wintest::staticTexts(box).c_str(),
                     ("Conversion complete\n" + dir.file("WALTZ.MID")).c_str()),
            0)
      << wintest::staticTexts(box);
  EXPECT_EQ(_stricmp(wintest::windowText(box).c_str(), "waltz.fil"), 0);
  EXPECT_TRUE(wintest::fileExists(dir.file("WALTZ.MID")));
  wintest::pressButton(box, IDOK);
  ASSERT_TRUE(wintest::waitGone(box));

  EXPECT_EQ(app.close(main), 0u);
}

TEST(DecodoraExe, WithoutArgumentTheDialogIsEmpty) {
  Program app("");
  HWND main = nullptr, open = nullptr;
  ASSERT_TRUE(app.showsOpenDialog(main, open));
  EXPECT_EQ(wintest::openDialogFileName(open), "");
  wintest::pressButton(open, IDCANCEL);
  ASSERT_TRUE(wintest::waitGone(open));
  EXPECT_TRUE(IsWindow(main));  // the window stays for further conversions
  EXPECT_EQ(app.close(main), 0u);
}

// F1 in the Open dialog of the start (a system dialog, in its own loop):
// the help window over it, with Decodora's text.
TEST(DecodoraExe, F1ShowsTheHelpOverTheOpenDialog) {
  Program app("");
  HWND main = nullptr, open = nullptr;
  ASSERT_TRUE(app.showsOpenDialog(main, open));
  wintest::HelpShown help = wintest::helpOfProgram(app.pid(), open);
  EXPECT_TRUE(help.isHelpWindow);
  EXPECT_EQ(help.owner, open);
  EXPECT_EQ(help.caption, "Decodora Help");
  EXPECT_NE(help.text.find("Conversion complete"), std::string::npos);
  wintest::pressButton(open, IDCANCEL);
  ASSERT_TRUE(wintest::waitGone(open));
  EXPECT_EQ(app.close(main), 0u);
}

// A program path without quotes (the shell's own start-ups have them) and
// a song in quotes: the name still reaches the dialog.
TEST(DecodoraExe, UnquotedProgramPathAndQuotedSong) {
  wintest::TempDir dir;
  const std::string song = dir.file("etude.fil");
  ASSERT_TRUE(wintest::writeFile(song, demo::eseqSongs()[1].bytes));
  if (programPath().find(' ') != std::string::npos) GTEST_SKIP() << "the build path has a space";
  std::string quoted = "\"";
  quoted += song;
  quoted += '"';
  Program app(quoted, false);
  HWND main = nullptr, open = nullptr;
  ASSERT_TRUE(app.showsOpenDialog(main, open));
  EXPECT_EQ(wintest::openDialogFileName(open), "etude.fil");
  wintest::pressButton(open, IDCANCEL);
  ASSERT_TRUE(wintest::waitGone(open));
  EXPECT_FALSE(wintest::fileExists(dir.file("ETUDE.MID")));
  EXPECT_EQ(app.close(main), 0u);
}

// A song inside a disk image, named relative to the current folder: no
// Open dialog (it shows host files only), the MIDI file beside the image,
// named after the song; a second run asks before replacing it.
TEST(DecodoraExe, SongInADiskImageIsConvertedBesideTheImage) {
  wintest::TempDir dir;
  ASSERT_TRUE(
      wintest::makeDiskImage(dir.file("D.IMG"), {{"WALTZ.FIL", demo::eseqSongs()[0].bytes}}));
  wintest::InFolder here(dir.path());
  {
    Program app("D.IMG::WALTZ.FIL");
    ASSERT_TRUE(app.started());
    HWND main = wintest::waitForWindow(app.pid(), "DECODORA");
    ASSERT_NE(main, nullptr);
    HWND box = wintest::waitForDialog(app.pid());
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(_stricmp(wintest::staticTexts(box).c_str(),
                       ("Conversion complete\n" + dir.file("WALTZ.MID")).c_str()),
              0)
        << wintest::staticTexts(box);
    EXPECT_EQ(wintest::windowText(box), "D.IMG::WALTZ.FIL");
    const std::vector<uint8_t> midi = wintest::readFile(dir.file("WALTZ.MID"));
    ASSERT_GE(midi.size(), 4u);
    EXPECT_EQ(std::string(midi.begin(), midi.begin() + 4), "MThd");
    wintest::pressButton(box, IDOK);
    ASSERT_TRUE(wintest::waitGone(box));
    EXPECT_EQ(app.close(main), 0u);
  }
  const std::vector<uint8_t> mine = {'m', 'i', 'n', 'e'};
  ASSERT_TRUE(wintest::writeFile(dir.file("WALTZ.MID"), mine));
  Program again("D.IMG::WALTZ.FIL");
  ASSERT_TRUE(again.started());
  HWND main = wintest::waitForWindow(again.pid(), "DECODORA");
  HWND question = wintest::waitForDialog(again.pid());
  ASSERT_NE(question, nullptr);
  EXPECT_NE(wintest::staticTexts(question).find("already exists"), std::string::npos)
      << wintest::staticTexts(question);
  wintest::pressButton(question, IDNO);
  ASSERT_TRUE(wintest::waitGone(question));
  EXPECT_EQ(wintest::readFile(dir.file("WALTZ.MID")), mine);
  EXPECT_EQ(again.close(main), 0u);
}

// What cannot be read out of an image is told with the image and the
// reason, and nothing is written.
TEST(DecodoraExe, SongThatCannotBeReadFromAnImageIsToldWithTheImage) {
  const struct {
    const char* what;
    std::vector<uint8_t> image;  // empty: a blank image holding WALTZ.FIL
    const char* argument;
    const char* told;
  } cases[] = {
      {"no such song", {}, "D.IMG::NOPE.FIL", "D.IMG::NOPE.FIL"},
      {"no image at all", std::vector<uint8_t>(2000, 0x41), "D.IMG::WALTZ.FIL", "is damaged"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    wintest::TempDir dir;
    if (c.image.empty())
      ASSERT_TRUE(
          wintest::makeDiskImage(dir.file("D.IMG"), {{"WALTZ.FIL", demo::eseqSongs()[0].bytes}}));
    else
      ASSERT_TRUE(wintest::writeFile(dir.file("D.IMG"), c.image));
    wintest::InFolder here(dir.path());
    Program app(c.argument);
    ASSERT_TRUE(app.started());
    HWND main = wintest::waitForWindow(app.pid(), "DECODORA");
    HWND box = wintest::waitForDialog(app.pid());
    ASSERT_NE(box, nullptr);
    const std::string text = wintest::staticTexts(box);
    EXPECT_NE(text.find(c.told), std::string::npos) << text;
    EXPECT_NE(text.find("D.IMG"), std::string::npos) << text;
    wintest::pressButton(box, IDOK);
    ASSERT_TRUE(wintest::waitGone(box));
    EXPECT_FALSE(wintest::fileExists(dir.file("WALTZ.MID")));
    EXPECT_FALSE(wintest::fileExists(dir.file("NOPE.MID")));
    EXPECT_EQ(app.close(main), 0u);
  }
}

}  // namespace
