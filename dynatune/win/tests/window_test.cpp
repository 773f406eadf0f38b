// Dynatune's real window, created in this process under Wine and driven
// with the messages a user's actions send.
#include <windows.h>
#include <gtest/gtest.h>
#include <shlobj.h>

#include <algorithm>
#include <string>

#include "editor.h"
#include "resource.h"
#include "songs.h"
#include "velocity.h"
#include "walk.h"
#include "wintest.h"

using songs::Bytes;

namespace {

// Each colour is compared exactly with what GetPixel returns, so it must match the painted pixels
// bit for bit.
constexpr COLORREF kGround = RGB(64, 64, 64);    // the stock dark-gray brush
constexpr COLORREF kScale = RGB(160, 160, 160);  // the count scale's lines
constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kWhite = RGB(255, 255, 255);

// Each test gets a fresh editor window, and the class is registered once for the whole suite;
// several tests close or destroy the window themselves, so teardown only destroys it when it still
// exists.
class EditorWindow : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(dynatune::registerEditorClass(GetModuleHandleA(nullptr)));
  }

  void SetUp() override {
    // A null argument text means no open-file message is posted, so the window starts with no
    // song; the pump then handles whatever creation queued.
    window_ = dynatune::createEditorWindow(GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(window_, nullptr);
    wintest::pump();
  }

  void TearDown() override {
    // IsWindow guards against the tests in which Close or the close box already destroyed the
    // window.
    if (IsWindow(window_)) DestroyWindow(window_);
    wintest::pump();
  }

  std::string file(const std::string& name, const Bytes& bytes) {
    std::string path = folder_.file(name);
    // EXPECT rather than ASSERT, so the path is still returned and the test goes on to report its
    // own failures.
    EXPECT_TRUE(wintest::writeFile(path, bytes)) << path;
    return path;
  }

  // Loads through the private open-file message, as the command line does.
  void openByCommandLine(const std::string& argumentText) {
    // The text is kept in a member because the message only carries a pointer to it, and that text
    // must stay valid until the posted message is handled; the pump below handles it before this
    // returns.
    argument_ = argumentText;
    PostMessageA(window_, WM_DYNATUNE_OPEN, DYNATUNE_OPEN_TAG,
                 reinterpret_cast<LPARAM>(argument_.c_str()));
    wintest::pump();
  }
  // Quoted like a command line, so that paths with spaces arrive as one name.
  void open(const std::string& path) { openByCommandLine("\"" + path + "\""); }

  // A drop of these files on the window, as the shell sends it.
  void dropFiles(const std::vector<std::string>& paths) {
    // The names follow the header as one list, each ending in a NUL, with one more NUL at the end;
    // for example {"a", "b"} becomes "a\0b\0\0".
    std::string names;
    for (const std::string& p : paths) names += p + '\0';
    names += '\0';
    // GHND allocates zeroed memory, so every DROPFILES field other than pFiles stays zero, fWide
    // included, which means the names are read as ANSI text.
    HGLOBAL drop = GlobalAlloc(GHND, sizeof(DROPFILES) + names.size());
    auto* df = static_cast<DROPFILES*>(GlobalLock(drop));
    df->pFiles = sizeof(DROPFILES);
    memcpy(reinterpret_cast<char*>(df) + sizeof(DROPFILES), names.data(), names.size());
    GlobalUnlock(drop);
    // Sent rather than posted, so the drop has been handled when the call returns.
    SendMessageA(window_, WM_DROPFILES, reinterpret_cast<WPARAM>(drop), 0);
    wintest::pump();
  }

  // Open, choosing `path` in the dialog; the boxes after it go to `answer`.
  void openByDialog(wintest::BoxAnswerer& answer, const std::string& path) {
    // The handler fills in the file name and confirms the dialog, then returns true so the dialog
    // counts as answered; boxes that come up later, such as a load failure, get the answerer's
    // default reply.
    answer.then([path](HWND box) {
      wintest::setOpenDialogFileName(box, path);
      PostMessageA(box, WM_COMMAND, IDOK, 0);
      return true;
    });
    // The dialog is modal, so this call returns only after it closes; the answerer's thread timer
    // fires inside the dialog's own message loop.
    command(IDC_OPEN);
  }

  std::string text(int id) { return wintest::windowText(GetDlgItem(window_, id)); }
  // The bars run upside down: the position is 127 minus the velocity, so a lowest of 40 gives 87
  // and a highest of 100 gives 27.
  int bar(int id) { return GetScrollPos(GetDlgItem(window_, id), SB_CTL); }
  bool enabled(int id) { return IsWindowEnabled(GetDlgItem(window_, id)) != 0; }
  std::string caption() { return wintest::windowText(window_); }
  // Empty fields join to two spaces, which is what the tests expect when no song is loaded.
  std::string fields() {
    return text(IDC_LOWEST) + " " + text(IDC_HIGHEST) + " " + text(IDC_NOTES);
  }

  void scroll(int barId, WORD request, WORD position = 0) {
    // The handler decides which bar moved from the control handle in lParam; the position only
    // matters for thumb requests.
    SendMessageA(window_, WM_VSCROLL, MAKEWPARAM(request, position),
                 reinterpret_cast<LPARAM>(GetDlgItem(window_, barId)));
    wintest::pump();
  }
  void command(int id) {
    // Notification code zero is a click; other codes are ignored, as the tag test below checks.
    SendMessageA(window_, WM_COMMAND, MAKEWPARAM(id, 0), 0);
    wintest::pump();
  }

  // The graph area as drawn: a copy of its client pixels.
  struct Graph {
    int w = 0, h = 0;
    std::vector<COLORREF> px;
    // The pixels are stored row by row, so a pixel's index is y times the width plus x.
    COLORREF at(int x, int y) const { return px[size_t(y) * size_t(w) + size_t(x)]; }
    // The test uses the same graphColumn with the measured width, so velocity v is looked up at
    // the column where the program draws it.
    int column(uint32_t v) const { return dynatune::graphColumn(w, v); }
    // Height of the white run that rises from the bottom row in a column.
    int whiteRun(int x) const {
      int n = 0;
      // Counting stops at the first pixel that is not white, so the result is the bar's height in
      // pixels, and 0 when the bottom pixel is not white.
      for (int y = h - 1; y >= 0 && at(x, y) == kWhite; --y) ++n;
      return n;
    }
  };
  Graph graph() {
    HWND g = GetDlgItem(window_, IDC_GRAPH);
    // RDW_UPDATENOW paints before returning, so the pixels read below reflect the current range
    // and the Smoothed setting.
    RedrawWindow(g, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    Graph out;
    RECT rc;
    GetClientRect(g, &rc);
    out.w = rc.right;
    out.h = rc.bottom;
    HDC dc = GetDC(g);
    out.px.resize(size_t(out.w) * size_t(out.h));
    for (int y = 0; y < out.h; ++y)
      for (int x = 0; x < out.w; ++x)
        out.px[size_t(y) * size_t(out.w) + size_t(x)] = GetPixel(dc, x, y);
    ReleaseDC(g, dc);
    return out;
  }

  wintest::TempDir folder_{"dynatune"};
  std::string argument_;
  HWND window_ = nullptr;
};

// Offsets whose bytes differ between two files of the same size.
std::vector<size_t> changedOffsets(const Bytes& a, const Bytes& b) {
  std::vector<size_t> out;
  // Only the common length is compared; callers check that the sizes are equal first.
  for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
    if (a[i] != b[i]) out.push_back(i);
  return out;
}

}  // namespace

TEST_F(EditorWindow, StartsEmptyWithEveryControl) {
  EXPECT_EQ(wintest::className(window_), "DYNATUNE");
  EXPECT_EQ(caption(), "Dynatune - Set MIDI Velocities");
  const struct {
    int id;
    const char* text;
  } buttons[] = {{IDC_OPEN, "Open"},   {IDC_RESTORE, "Restore"},   {IDC_SAVE, "Save"},
                 {IDC_CLOSE, "Close"}, {IDC_SMOOTHED, "Smoothed"}, {IDC_ABOUT, "About"}};
  for (const auto& b : buttons) EXPECT_EQ(text(b.id), b.text);
  EXPECT_FALSE(enabled(IDC_RESTORE));
  EXPECT_FALSE(enabled(IDC_SAVE));
  EXPECT_TRUE(enabled(IDC_OPEN));
  EXPECT_EQ(IsDlgButtonChecked(window_, IDC_SMOOTHED), BST_UNCHECKED);
  // No song: all three fields are empty.
  EXPECT_EQ(fields(), "  ");
  EXPECT_EQ(text(IDC_SONGTEXT), "");
  // Both bars run from 0 to 126 and start at 126, which is velocity 1 under the 127-minus mapping.
  for (int id : {IDC_MINBAR, IDC_MAXBAR}) {
    int lo = -1, hi = -1;
    GetScrollRange(GetDlgItem(window_, id), SB_CTL, &lo, &hi);
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 126);
    EXPECT_EQ(bar(id), 126);
  }
  LONG editStyle = GetWindowLongA(GetDlgItem(window_, IDC_SONGTEXT), GWL_STYLE);
  EXPECT_TRUE(editStyle & ES_MULTILINE);
  EXPECT_TRUE(editStyle & ES_READONLY);
  EXPECT_TRUE(GetWindowLongA(window_, GWL_EXSTYLE) & WS_EX_ACCEPTFILES);

  // Dark gray with twelve black grid lines and no bars.
  Graph g = graph();
  ASSERT_GT(g.w, 128);
  for (int x = 0; x < g.w; ++x) {
    bool grid = false;
    // A grid line sits at every tenth velocity from 10 to 120, twelve in all; the middle row shows
    // the grid, and equal top and bottom pixels show that no bar is drawn.
    for (uint32_t v = 10; v <= 120; v += 10) grid |= g.column(v) == x;
    EXPECT_EQ(g.at(x, g.h / 2), grid ? kBlack : kGround) << "column " << x;
    EXPECT_EQ(g.at(x, 0), g.at(x, g.h - 1)) << "column " << x;
  }
}

TEST_F(EditorWindow, LoadsAMidiFileNamedInQuotesAndDrawsItsVelocities) {
  CreateDirectoryA(folder_.file("My Songs").c_str(), nullptr);
  Bytes song = songs::demoMidi();
  std::string path = file("My Songs\\waltz song.mid", song);
  open(path);
  EXPECT_EQ(caption(), "Dynatune - waltz song.mid");
  dynatune::VelocityHistogram h{};
  // The expected histogram is rebuilt from the demo song: the even velocities from 40 to 100 once
  // each, one more for 60 to 80, and two more for 66 to 74, so velocity 70 has 1+1+2 = 4 notes and
  // velocity 40 has 1.
  for (uint8_t v = 40; v <= 100; v += 2)
    for (int r = 0; r < 1 + (v >= 60 && v <= 80) + (v >= 66 && v <= 74) * 2; ++r)
      dynatune::countNote(h, v);
  dynatune::updateTotals(h);
  EXPECT_EQ(fields(), "40 100 " + std::to_string(h.total));
  // 127 − 40 = 87 and 127 − 100 = 27.
  EXPECT_EQ(bar(IDC_MINBAR), 87);
  EXPECT_EQ(bar(IDC_MAXBAR), 27);
  EXPECT_FALSE(enabled(IDC_RESTORE));
  EXPECT_FALSE(enabled(IDC_SAVE));
  EXPECT_EQ(text(IDC_SONGTEXT), "Title\t: Waltz\r\nCopyright\t: (c)X");

  Graph g = graph();
  for (uint32_t v = 1; v <= 127; ++v) {
    int x = g.column(v);
    int expected = h.counts[v - 1] ? dynatune::barHeight(h.counts[v - 1], g.h, h.peak) : 0;
    EXPECT_EQ(g.whiteRun(x), expected) << "velocity " << v;
  }
  EXPECT_EQ(g.whiteRun(g.column(70)), g.h);  // the tallest bar fills the height, over its grid line
  // The demo has even velocities only, so the column of 41 has no bar.
  EXPECT_EQ(g.at(g.column(41), g.h - 1), kGround);

  // The count scale: a grey line across at each step, where no bar stands.
  const uint32_t step = dynatune::countScaleStep(h.peak);
  // One scale line is checked at each multiple of the step up to the peak, in column 123, above
  // every note of the demo; max keeps a line at full height on row 0, and the ground colour just
  // below shows that the line is one pixel thick.
  ASSERT_GT(step, 0u);
  for (uint32_t count = step; count <= h.peak; count += step) {
    const int y = std::max(0, g.h - 1 - dynatune::barHeight(count, g.h, h.peak));
    EXPECT_EQ(g.at(g.column(123), y), kScale) << count;
    EXPECT_EQ(g.at(g.column(123), y + 1), kGround) << count;
  }
  // The bars' labels say which end of the range they hold.
  EXPECT_NE(wintest::staticTexts(window_).find("|lowest|highest|"), std::string::npos)
      << wintest::staticTexts(window_);
}

TEST_F(EditorWindow, ShortNameOnTheCommandLineBecomesTheStoredLongName) {
  std::string path = file("Moonlight Sonata.mid", songs::demoMidi());
  char shortPath[MAX_PATH] = "";
  ASSERT_NE(GetShortPathNameA(path.c_str(), shortPath, sizeof shortPath), 0u);
  std::string typed = shortPath;
  // This checks that the short form really differs, so that the caption proves the short name was
  // turned into the long one.
  ASSERT_EQ(typed.find("Moonlight Sonata"), std::string::npos) << typed;
  openByCommandLine(typed);  // unquoted: a short path has no spaces
  EXPECT_EQ(caption(), "Dynatune - Moonlight Sonata.mid");
  EXPECT_EQ(text(IDC_LOWEST), "40");
}

TEST_F(EditorWindow, BarsFollowLineStepsAndThumbTrackingOnly) {
  open(file("bars.mid", songs::demoMidi()));  // 40..100
  // Position 67 asks for a lowest of 60; the range moves as a whole and keeps its span of 60, so
  // the highest becomes 120 and its bar 7.
  scroll(IDC_MINBAR, SB_THUMBTRACK, 127 - 60);
  EXPECT_EQ(text(IDC_LOWEST) + " " + text(IDC_HIGHEST), "60 120");
  EXPECT_EQ(bar(IDC_MINBAR), 67);
  EXPECT_EQ(bar(IDC_MAXBAR), 7);
  EXPECT_TRUE(enabled(IDC_RESTORE));
  EXPECT_TRUE(enabled(IDC_SAVE));

  // A lowest of 80 would need a highest of 140; the highest stops at 127, so the lowest is 127 −
  // 60 = 67 and its bar is set back to 60.
  scroll(IDC_MINBAR, SB_THUMBTRACK, 127 - 80);  // pinned at the top, the bar springs back
  EXPECT_EQ(text(IDC_LOWEST) + " " + text(IDC_HIGHEST), "67 127");
  EXPECT_EQ(bar(IDC_MINBAR), 60);
  EXPECT_EQ(bar(IDC_MAXBAR), 0);

  // None of these five requests changes the range: the highest is already at its top, and page,
  // position, bottom and end-scroll requests are ignored.
  scroll(IDC_MAXBAR, SB_LINEUP);  // already at 127
  scroll(IDC_MAXBAR, SB_PAGEDOWN);
  scroll(IDC_MINBAR, SB_PAGEUP);
  scroll(IDC_MINBAR, SB_THUMBPOSITION, 100);
  scroll(IDC_MINBAR, SB_BOTTOM);
  scroll(IDC_MINBAR, SB_ENDSCROLL);
  EXPECT_EQ(text(IDC_LOWEST) + " " + text(IDC_HIGHEST), "67 127");

  // A step down on the upper bar moves only the highest; a step down on the lower bar moves both
  // ends and keeps the span.
  scroll(IDC_MAXBAR, SB_LINEDOWN);
  EXPECT_EQ(text(IDC_HIGHEST), "126");
  scroll(IDC_MINBAR, SB_LINEDOWN);
  EXPECT_EQ(text(IDC_LOWEST) + " " + text(IDC_HIGHEST), "66 125");

  // Position 120 would mean a highest of 7, below the lowest of 66, so both ends become 66, the
  // upper bar shows 127 − 66 = 61, and every note falls into one full-height column.
  scroll(IDC_MAXBAR, SB_THUMBTRACK, 120);  // below the min bar: everything at the lowest
  EXPECT_EQ(text(IDC_LOWEST) + " " + text(IDC_HIGHEST), "66 66");
  EXPECT_EQ(bar(IDC_MAXBAR), 61);
  Graph g = graph();
  EXPECT_EQ(g.whiteRun(g.column(66)), g.h);
  EXPECT_EQ(g.at(g.column(42), g.h - 1), kGround);

  // A scroll message from any other window changes nothing.
  SendMessageA(window_, WM_VSCROLL, MAKEWPARAM(SB_LINEUP, 0),
               reinterpret_cast<LPARAM>(GetDlgItem(window_, IDC_SONGTEXT)));
  EXPECT_EQ(text(IDC_LOWEST), "66");

  command(IDC_RESTORE);
  // Restore brings back the range as loaded and disables both buttons again.
  EXPECT_EQ(text(IDC_LOWEST) + " " + text(IDC_HIGHEST), "40 100");
  EXPECT_FALSE(enabled(IDC_RESTORE));
  EXPECT_FALSE(enabled(IDC_SAVE));
}

TEST_F(EditorWindow, SaveWritesOnlyVelocitiesAndRestoreThenSaveWritesTheLoadedOnesBack) {
  Bytes song = songs::demoMidi();
  std::string path = file("save.mid", song);
  open(path);
  // Position 57 means a highest of 70; the lowest stays at 40.
  scroll(IDC_MAXBAR, SB_THUMBTRACK, 127 - 70);  // 40..70
  command(IDC_SAVE);
  Bytes saved = wintest::readFile(path);
  ASSERT_EQ(saved.size(), song.size());
  std::vector<size_t> changed = changedOffsets(song, saved);
  ASSERT_FALSE(changed.empty());
  for (size_t at : changed) {
    // A note-on is the status byte 0x90, the key and then the velocity, so a changed velocity lies
    // two bytes after its status byte.
    EXPECT_EQ(song[at - 2], 0x90) << at;  // every change is a note-on's velocity
    EXPECT_LE(saved[at], 70);
    EXPECT_GE(saved[at], 40);
  }
  EXPECT_FALSE(enabled(IDC_SAVE));
  EXPECT_TRUE(enabled(IDC_RESTORE));

  // A second save maps from the velocities as loaded, not from the file.
  scroll(IDC_MINBAR, SB_THUMBTRACK, 127 - 50);  // 50..80
  command(IDC_SAVE);
  Bytes second = wintest::readFile(path);
  for (size_t at : changedOffsets(song, second)) {
    // The expected byte maps the velocity as loaded, with range 40..100, onto 50..80, and not the
    // byte written by the first save.
    uint32_t expected = dynatune::mapVelocity(song[at], 40, 100, 50, 80);
    EXPECT_EQ(second[at], expected) << at;
  }

  command(IDC_RESTORE);
  EXPECT_TRUE(enabled(IDC_SAVE));
  command(IDC_SAVE);
  // After Restore the file no longer matches the loaded range, so Save is enabled again, and
  // saving writes the original bytes back.
  EXPECT_EQ(wintest::readFile(path), song);
  EXPECT_FALSE(enabled(IDC_SAVE));
}

TEST_F(EditorWindow, SaveNeverCreatesTheFileAndReportsTheFailure) {
  std::string path = file("gone.mid", songs::demoMidi());
  open(path);
  // One step up makes an unsaved change, so that Save is enabled.
  scroll(IDC_MINBAR, SB_LINEUP);
  DeleteFileA(path.c_str());
  wintest::BoxAnswerer answer;
  command(IDC_SAVE);
  ASSERT_EQ(answer.boxes.size(), 1u);
  EXPECT_FALSE(answer.boxes[0].text.empty());  // the system's text for the error
  EXPECT_EQ(GetFileAttributesA(path.c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_TRUE(enabled(IDC_SAVE));  // not marked as saved
}

TEST_F(EditorWindow, DroppedFilesLoadTheFirstOnly) {
  Bytes eseq = songs::demoEseq();
  std::string first = file("DEMO.FIL", eseq);
  std::string second = file("other.mid", songs::demoMidi());
  dropFiles({first, second});
  EXPECT_EQ(caption(), "Dynatune - DEMO.FIL");
  // The demo E-SEQ song spans velocities 30 to 90.
  EXPECT_EQ(text(IDC_LOWEST) + " " + text(IDC_HIGHEST), "30 90");
  EXPECT_EQ(text(IDC_SONGTEXT), "Title\t: Demo Song Dynatune");

  // E-SEQ Save: header untouched, only velocity bytes of the stream.
  scroll(IDC_MINBAR, SB_LINEUP);
  command(IDC_SAVE);
  Bytes saved = wintest::readFile(first);
  ASSERT_EQ(saved.size(), eseq.size());
  for (size_t at : changedOffsets(eseq, saved)) {
    // No change falls before offset 0x77, so the file's header stays as it was.
    EXPECT_GE(at, 0x77u);
    EXPECT_EQ(eseq[at - 2], 0x90) << at;
    EXPECT_EQ(saved[at], eseq[at] + 1) << at;  // one step up, span kept
  }
}

TEST_F(EditorWindow, PlayListIsRefusedAndNothingCanBeSaved) {
  // The file gets the first byte and the name at offset 7 that make the loader refuse it as a play
  // list, according to the expected message below.
  Bytes index(0x77 + 80 * 4, 0);
  index[0] = 0xFE;
  memcpy(&index[7], "PIANODIR", 8);
  std::string path = file("PIANODIR.FIL", index);
  wintest::BoxAnswerer answer;
  open(path);
  ASSERT_EQ(answer.boxes.size(), 1u);
  EXPECT_EQ(answer.boxes[0].text, "File is a directory of ESEQ files (the play list)\n" + path);
  EXPECT_EQ(answer.boxes[0].caption, "Error");             // the system's default caption
  EXPECT_EQ(caption(), "Dynatune - Set MIDI Velocities");  // nothing was loaded
  EXPECT_EQ(fields(), "  ");
  // With no song, the bars still move and the fields show zeros, but nothing becomes savable.
  scroll(IDC_MINBAR, SB_THUMBTRACK, 40);
  scroll(IDC_MAXBAR, SB_LINEUP);
  EXPECT_EQ(fields(), "0 0 0");  // no song: the bars move nothing
  EXPECT_FALSE(enabled(IDC_SAVE));
  EXPECT_FALSE(enabled(IDC_RESTORE));
  Graph g = graph();
  EXPECT_EQ(g.at(g.column(64), g.h - 1), kGround);
  EXPECT_EQ(wintest::readFile(path), index);
}

// A load that fails, by any road, leaves the song on screen and its
// unsaved range as they were; the message names the file.
TEST_F(EditorWindow, FailedLoadsKeepTheSongOnScreen) {
  std::string good = file("good.mid", songs::demoMidi());
  // The last event is a note-on whose velocity byte 0x90 is above 127.
  Bytes bad = songs::midiFile(0, {{0x00, 0xFF, 0x03, 0x02, 'H', 'i', 0x00, 0x90, 0x3C, 0x90}});
  std::string badPath = file("bad.mid", bad);
  std::string missing = folder_.file("missing.mid");
  // Named relative to the current folder, and shown full.
  char currentFolder[MAX_PATH];
  // The current folder is saved so that it can be restored after the case that opens a name
  // relative to the song's folder.
  ASSERT_NE(GetCurrentDirectoryA(sizeof currentFolder, currentFolder), 0u);
  const std::string corrupt =
      "MIDI file is corrupt, data byte at offset 0x1f (\xB1"
      "1) exceeds 127\n" +
      badPath;
  enum class Road { CommandLine, Dialog, Drop };
  const struct {
    Road road;
    std::string path;
    std::string message;     // empty: the system's text after the message and the name
    std::string typed = {};  // the name as typed, relative to the song's folder
  } cases[] = {
      {Road::CommandLine, missing, "", "missing.mid"},
      {Road::CommandLine, missing, ""},
      {Road::Drop, missing, ""},
      {Road::CommandLine, badPath, corrupt},
      {Road::Dialog, badPath, corrupt},
      {Road::Drop, badPath, corrupt},
  };
  open(good);
  std::string songText = text(IDC_SONGTEXT);
  // Because the range is unsaved, each load first asks about saving.
  scroll(IDC_MINBAR, SB_LINEUP);  // 41..101, not saved
  std::string before = fields();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path + " road " + std::to_string(int(c.road)));
    wintest::BoxAnswerer answer(IDNO);  // the question first: go on without saving
    if (c.road == Road::CommandLine && !c.typed.empty()) {
      // This changes into the song's folder so that the bare name resolves, then returns at once,
      // so that later cases and tests keep their folder.
      ASSERT_TRUE(SetCurrentDirectoryA(folder_.file("").c_str()));
      open(c.typed);
      SetCurrentDirectoryA(currentFolder);
    } else if (c.road == Road::CommandLine) {
      open(c.path);
    }
    if (c.road == Road::Dialog) openByDialog(answer, c.path);
    if (c.road == Road::Drop) dropFiles({c.path});
    ASSERT_FALSE(answer.boxes.empty());
    // The last box is the failure, since the question about saving comes first.
    const wintest::Box& failure = answer.boxes.back();
    EXPECT_TRUE(failure.stopIcon());
    if (c.message.empty()) {
      // The head uses the full path, even in the case that typed a relative name; the system's
      // text for the error follows it.
      const std::string head = "The song could not be opened\n" + c.path + ": ";
      EXPECT_EQ(failure.text.rfind(head, 0), 0u) << failure.text;
      EXPECT_GT(failure.text.size(), head.size());
    } else {
      EXPECT_EQ(failure.text, c.message);
    }
    EXPECT_EQ(caption(), "Dynatune - good.mid");
    EXPECT_EQ(fields(), before);
    // 127 − 41 = 86: the unsaved range is kept.
    EXPECT_EQ(bar(IDC_MINBAR), 86);
    EXPECT_EQ(text(IDC_SONGTEXT), songText);
    EXPECT_TRUE(enabled(IDC_SAVE));
  }
  EXPECT_EQ(wintest::readFile(good), songs::demoMidi());

  // An argument longer than a path: refused, nothing loaded.
  wintest::BoxAnswerer answer;
  // 300 characters is far longer than MAX_PATH; only one box appears, so the name is refused
  // without the question about saving.
  open(std::string(300, 'a') + ".mid");
  ASSERT_EQ(answer.boxes.size(), 1u);
  EXPECT_EQ(caption(), "Dynatune - good.mid");
}

TEST_F(EditorWindow, OpenMessageNeedsItsTagAndCommandsTheirZeroCode) {
  std::string path = file("tag.mid", songs::demoMidi());
  std::string quoted = "\"" + path + "\"";
  // This word parameter differs from DYNATUNE_OPEN_TAG in its lowest byte, so the message is
  // ignored and returns 0.
  EXPECT_EQ(
      SendMessageA(window_, WM_DYNATUNE_OPEN, 0x44594E42, reinterpret_cast<LPARAM>(quoted.c_str())),
      0);
  wintest::pump();
  EXPECT_EQ(caption(), "Dynatune - Set MIDI Velocities");
  open(path);
  scroll(IDC_MINBAR, SB_LINEUP);
  // A notification other than a click does not restore.
  SendMessageA(window_, WM_COMMAND, MAKEWPARAM(IDC_RESTORE, BN_SETFOCUS), 0);
  wintest::pump();
  EXPECT_EQ(text(IDC_LOWEST), "41");
}

TEST_F(EditorWindow, SmoothedWidensTheGraphOnly) {
  // clang-format off
  Bytes one = songs::midiFile(0, {{0x00, 0x90, 0x3C, 60, 0x00, 0x90, 0x3D, 70, 0x00, 0xFF, 0x2F, 0x00}});
  // clang-format on
  open(file("two.mid", one));
  Graph plain = graph();
  // Without smoothing, only the two velocities that notes actually have show bars.
  EXPECT_EQ(plain.whiteRun(plain.column(61)), 0);
  SendDlgItemMessageA(window_, IDC_SMOOTHED, BM_CLICK, 0, 0);
  wintest::pump();
  EXPECT_EQ(IsDlgButtonChecked(window_, IDC_SMOOTHED), BST_CHECKED);
  Graph smooth = graph();
  // Width 5: 56..64 and 66..74 carry counts; 60 and 70 are the peaks (5 each).
  EXPECT_EQ(smooth.whiteRun(smooth.column(60)), smooth.h);
  EXPECT_EQ(smooth.whiteRun(smooth.column(70)), smooth.h);
  for (uint32_t v : {56u, 64u, 66u, 74u})
    EXPECT_EQ(smooth.whiteRun(smooth.column(v)), dynatune::barHeight(1, smooth.h, 5)) << v;
  for (uint32_t v : {55u, 65u, 75u})
    EXPECT_EQ(smooth.at(smooth.column(v), smooth.h - 1), kGround) << v;
  // Smoothing changes only the drawing: the range and the note count stay as loaded.
  EXPECT_EQ(fields(), "60 70 2");
}

TEST_F(EditorWindow, AboutBoxClosesWithOkOrEscape) {
  for (WPARAM reply : {WPARAM(IDOK), WPARAM(IDCANCEL)}) {
    // The reply closes the box with OK in one pass and with Cancel, as Escape does, in the other.
    wintest::BoxAnswerer answer(reply);
    command(IDC_ABOUT);
    ASSERT_EQ(answer.boxes.size(), 1u);
    EXPECT_EQ(answer.boxes[0].caption, "About Dynatune");
    EXPECT_EQ(answer.boxes[0].text.substr(0, 47),
              "Dynatune version 1.1|E-SEQ disk suite, version ");
    EXPECT_NE(answer.boxes[0].icon, nullptr);
  }
  EXPECT_TRUE(IsWindowEnabled(window_));  // no owner: the main window stays enabled
}

TEST_F(EditorWindow, OpenDialogOffersFourFiltersAndLoadsTheChosenFile) {
  std::string path = file("chosen.mid", songs::demoMidi());
  std::string title;
  std::vector<std::string> filters;
  wintest::BoxAnswerer answer;
  answer.then([&](HWND box) {
    title = wintest::windowText(box);
    HWND types = GetDlgItem(box, 0x470);  // cmb1, the file types
    int n = int(SendMessageA(types, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
      char item[256] = "";
      SendMessageA(types, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(item));
      filters.push_back(item);
    }
    wintest::setOpenDialogFileName(box, path);
    PostMessageA(box, WM_COMMAND, IDOK, 0);
    return true;
  });
  command(IDC_OPEN);
  // The dialog's title and its four filters are read inside the handler, while the dialog is still
  // open.
  EXPECT_EQ(title, "Select MIDI file");
  EXPECT_EQ(filters,
            (std::vector<std::string>{"MIDI / ESEQ (*.MID;*.FIL;*.YFD;*.ESQ)", "MIDI (*.MID)",
                                      "ESEQ (*.FIL;*.YFD;*.ESQ)", "All Files (*.*)"}));
  EXPECT_EQ(caption(), "Dynatune - chosen.mid");
  EXPECT_EQ(text(IDC_LOWEST), "40");
}

TEST_F(EditorWindow, CancelledOpenDialogChangesNothing) {
  Bytes song = songs::demoMidi();
  std::string path = file("kept.mid", song);
  open(path);
  {
    // The scope ends the answerer before the save below, so that no timer is left running.
    wintest::BoxAnswerer answer(IDCANCEL);
    command(IDC_OPEN);
    ASSERT_EQ(answer.boxes.size(), 1u);
  }
  EXPECT_EQ(caption(), "Dynatune - kept.mid");
  scroll(IDC_MINBAR, SB_LINEUP);
  command(IDC_SAVE);  // still saves into the song loaded
  Bytes saved = wintest::readFile(path);
  ASSERT_EQ(saved.size(), song.size());
  for (size_t at : changedOffsets(song, saved)) EXPECT_EQ(saved[at], song[at] + 1) << at;
  EXPECT_FALSE(changedOffsets(song, saved).empty());
}

// Each action that drops the song asks about a range not saved; Yes saves
// and goes on, No goes on and writes nothing, Cancel changes nothing at all.
TEST_F(EditorWindow, UnsavedChangesAreAskedAboutBeforeEachAction) {
  enum class Action { CloseButton, CloseBox, Open, Drop };
  const Action actions[] = {Action::CloseButton, Action::CloseBox, Action::Open, Action::Drop};
  const int answers[] = {IDYES, IDNO, IDCANCEL};
  const Bytes song = songs::demoMidi();
  // The expected file after Yes is computed with the same walk as Save, mapping 40..100 onto
  // 41..101.
  Bytes remapped = song;  // what Save writes for 41..101
  char message[dynatune::kMessageSize];
  ASSERT_TRUE(dynatune::walkSongRemap(remapped, message, {40, 100}, {41, 101}));
  ASSERT_NE(remapped, song);
  for (Action action : actions) {
    for (int reply : answers) {
      SCOPED_TRACE("action " + std::to_string(int(action)) + " answer " + std::to_string(reply));
      // SetUp is run again whenever the previous answer let Close destroy the window.
      if (!IsWindow(window_)) SetUp();
      wintest::TempDir folder("dynatune");
      std::string a = folder.file("a.mid"), b = folder.file("b.mid");
      ASSERT_TRUE(wintest::writeFile(a, song));
      ASSERT_TRUE(wintest::writeFile(b, songs::demoEseq()));
      open(a);
      {
        // Bars moved and moved back: nothing to save, nothing asked.
        wintest::BoxAnswerer none;
        scroll(IDC_MINBAR, SB_LINEUP);
        scroll(IDC_MINBAR, SB_LINEDOWN);
        // Dropping the same file with nothing unsaved must load it again without asking.
        if (action == Action::Drop) dropFiles({a});
        EXPECT_TRUE(none.boxes.empty());
      }
      scroll(IDC_MINBAR, SB_LINEUP);  // 41..101

      // Every box gets this reply: the question, and for Open the dialog as well.
      wintest::BoxAnswerer answer{WPARAM(reply)};
      switch (action) {
        case Action::CloseButton:
          command(IDC_CLOSE);
          break;
        case Action::CloseBox:
          SendMessageA(window_, WM_SYSCOMMAND, SC_CLOSE, 0);
          wintest::pump();
          break;
        case Action::Open:
          openByDialog(answer, b);
          break;
        case Action::Drop:
          dropFiles({b});
          break;
      }
      std::vector<wintest::Box> questions;
      for (const auto& box : answer.boxes)
        if (box.text.rfind("Save changes", 0) == 0) questions.push_back(box);
      ASSERT_EQ(questions.size(), 1u);
      EXPECT_EQ(questions[0].text, "Save changes to a.mid?");
      EXPECT_EQ(questions[0].caption, "Dynatune");
      // For Open, the dialog counts as one more box, so there are two.
      EXPECT_EQ(answer.boxes.size(), action == Action::Open ? 2u : 1u);  // no failure shown

      EXPECT_EQ(wintest::readFile(a), reply == IDYES ? remapped : song);
      EXPECT_EQ(wintest::readFile(b), songs::demoEseq());
      const bool goesOn = reply != IDCANCEL;
      const bool closes = action == Action::CloseButton || action == Action::CloseBox;
      // The window is gone only after a close that was allowed to go on.
      EXPECT_EQ(IsWindow(window_) != 0, !(goesOn && closes));
      if (!IsWindow(window_)) continue;
      if (goesOn) {
        EXPECT_EQ(caption(), "Dynatune - b.mid");
        EXPECT_FALSE(enabled(IDC_SAVE));
      } else {
        EXPECT_EQ(caption(), "Dynatune - a.mid");
        EXPECT_EQ(text(IDC_LOWEST) + " " + text(IDC_HIGHEST), "41 101");
        EXPECT_EQ(bar(IDC_MINBAR), 86);
        EXPECT_TRUE(enabled(IDC_SAVE));
        // After Cancel, Save still writes into the first song.
        command(IDC_SAVE);  // still the song it was
        EXPECT_EQ(wintest::readFile(a), remapped);
      }
      DestroyWindow(window_);
      wintest::pump();
    }
  }
}

// A read-only song is refused even when the process could write it (Wine
// run by root): the system's access-denied text after the name, no byte
// changed, the attribute kept; and the Close that wanted the save stops.
TEST_F(EditorWindow, ReadOnlySongIsNotSavedAndStopsTheClose) {
  const Bytes song = songs::demoMidi();
  std::string path = file("locked.mid", song);
  open(path);
  ASSERT_TRUE(SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY));
  // One step down on the upper bar (highest 99) makes the range unsaved.
  scroll(IDC_MAXBAR, SB_LINEDOWN);
  char denied[512] = "";
  // The system's text for access denied, with the trailing line break and spaces that
  // FormatMessage adds removed.
  DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                           ERROR_ACCESS_DENIED, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), denied,
                           sizeof denied, nullptr);
  std::string reason(denied, n);
  while (!reason.empty() &&
         (reason.back() == '\n' || reason.back() == '\r' || reason.back() == ' '))
    reason.pop_back();
  ASSERT_FALSE(reason.empty());

  // IDYES closes the failure box here, and later answers the question that Close asks.
  wintest::BoxAnswerer answer(IDYES);
  command(IDC_SAVE);
  ASSERT_EQ(answer.boxes.size(), 1u);
  EXPECT_EQ(answer.boxes[0].text, path + ": " + reason);
  EXPECT_TRUE(answer.boxes[0].stopIcon());
  EXPECT_TRUE(enabled(IDC_SAVE));

  command(IDC_CLOSE);  // Yes, and the save fails
  // The question, and then the failed save; the close stops, so the window stays.
  ASSERT_EQ(answer.boxes.size(), 3u);
  EXPECT_EQ(answer.boxes[1].text, "Save changes to locked.mid?");
  EXPECT_EQ(answer.boxes[2].text, path + ": " + reason);
  EXPECT_TRUE(IsWindow(window_));
  EXPECT_EQ(wintest::readFile(path), song);
  EXPECT_EQ(GetFileAttributesA(path.c_str()) & FILE_ATTRIBUTE_READONLY,
            DWORD(FILE_ATTRIBUTE_READONLY));
  // The read-only attribute is cleared so that the scratch folder can be removed.
  SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
}

// The system takes '/' in a path as '\\': such a name loads, keeps its
// folder and saves into the same file.
TEST_F(EditorWindow, ForwardSlashPathOnTheCommandLineLoadsAndSaves) {
  const Bytes song = songs::demoMidi();
  std::string path = file("slash.mid", song);
  std::string typed = path;
  std::replace(typed.begin(), typed.end(), '\\', '/');
  open(typed);
  EXPECT_EQ(caption(), "Dynatune - slash.mid");
  EXPECT_EQ(text(IDC_LOWEST), "40");
  scroll(IDC_MINBAR, SB_LINEUP);
  wintest::BoxAnswerer answer;
  command(IDC_SAVE);
  // No box means the save through the slashed name succeeded.
  EXPECT_TRUE(answer.boxes.empty());
  Bytes saved = wintest::readFile(path);
  ASSERT_EQ(saved.size(), song.size());
  EXPECT_FALSE(changedOffsets(song, saved).empty());
  for (size_t at : changedOffsets(song, saved)) EXPECT_EQ(saved[at], song[at] + 1) << at;
}
