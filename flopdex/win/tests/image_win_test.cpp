// Flopdex's real window on FAT12 disk images: opened as a place, commands
// run inside them and written back whole, files dropped on the window,
// full and damaged images, and New Disk Image.
#include <windows.h>
#include <commctrl.h>
#include <gtest/gtest.h>
#include <shlobj.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "demo_songs.h"
#include "encode.h"
#include "fat12.h"
#include "filecmds.h"
#include "image_files.h"
#include "imagecmds.h"
#include "mainwin_fixture.h"

namespace flopdex::testing {
namespace {

namespace fat12 = files::fat12;

using NamedBytes = std::vector<std::pair<std::string, Bytes>>;

Bytes demoMidi(const char* name) {
  for (auto& f : demo::midiFiles())
    if (f.name == name) return f.bytes;
  ADD_FAILURE() << "no demo file " << name;
  return {};
}

Bytes songBytes(const SongSpec& spec) { return makeSong(spec); }

// The index of the songs named, in order, as Create Index would start it.
Bytes indexOf(std::initializer_list<std::pair<const char*, SongSpec>> songs) {
  DiskIndex index;
  newIndex(index);
  size_t slot = 0;
  uint32_t ticks = 0;
  for (const auto& [name, spec] : songs) {
    fillSlot(index, slot++, name, spec);
    ticks += spec.ticks;
  }
  index.setSongCounter(uint16_t(slot + 1));
  index.setTotalTicks(ticks);
  return Bytes(index.bytes.begin(), index.bytes.end());
}

// A drop of files from the shell, as WM_DROPFILES carries it (the window
// frees it).
HDROP dropOf(const std::vector<std::string>& paths) {
  size_t chars = 1;
  for (const std::string& p : paths) chars += p.size() + 1;
  HGLOBAL h = GlobalAlloc(GHND, sizeof(DROPFILES) + chars);
  auto* drop = static_cast<DROPFILES*>(GlobalLock(h));
  drop->pFiles = sizeof(DROPFILES);
  char* at = reinterpret_cast<char*>(drop + 1);
  for (const std::string& p : paths) {
    std::memcpy(at, p.c_str(), p.size());
    at += p.size() + 1;
  }
  GlobalUnlock(h);
  return HDROP(h);
}

class ImageWindow : public MainWindowTest {
 protected:
  std::string slotNamesOf(const Bytes& indexFile) {
    DiskIndex index;
    std::memcpy(index.bytes.data(), indexFile.data(), std::min(indexFile.size(), kIndexSize));
    return slotNames(index);
  }
  std::string imagePath() const { return path("DISK.IMG"); }

  // An image made by the files layer, holding the files given.
  void makeImageFile(const NamedBytes& content, fat12::Size size = fat12::Size::k1440K) {
    files::ImageFiles image(files::systemFiles(), imagePath());
    image.makeNew(size, "SONGS", 0x12345678);
    for (const auto& [name, bytes] : content)
      ASSERT_TRUE(files::createFile(image.ops(), name, bytes, false).ok()) << name;
    ASSERT_TRUE(image.save().ok());
  }
  // The window on the test's folder, then on the image.
  void openImageWindow() {
    openWindow();
    ASSERT_TRUE(openFolder(main_, imagePath().c_str()));
    wintest::pump();
  }
  // A file as the image on disk holds it now; empty when it has none.
  Bytes inImage(const std::string& name) {
    files::ImageFiles image(files::systemFiles(), imagePath());
    EXPECT_TRUE(image.load().ok());
    files::Block block;
    if (!files::readWholeFile(image.ops(), name, block).ok()) return {};
    return Bytes(block.bytes().begin(), block.bytes().end());
  }
  // The names of the image's root on disk, joined by blanks.
  std::string namesInImage() {
    files::ImageFiles image(files::systemFiles(), imagePath());
    EXPECT_TRUE(image.load().ok());
    std::string names;
    for (const fat12::Entry& e : image.volume().entries())
      names += (names.empty() ? "" : " ") + e.name;
    return names;
  }
  // Queues an answer to the next box: its text kept, the button pressed.
  void answer(int button, std::string& text) {
    driver_.then([button, &text](HWND box) {
      text = wintest::readBox(box).text;
      wintest::pressButton(box, button);
      return true;
    });
  }
  void drop(const std::vector<std::string>& paths) {
    SendMessageA(main_, WM_DROPFILES, WPARAM(dropOf(paths)), 0);
    wintest::pump();
  }
  std::string hostFile(const char* name, const Bytes& bytes) {
    const std::string p = path(name);
    writeBytes(p, bytes);
    return p;
  }
};

const SongSpec kWaltz{"WALTZ", "", 750 * 60};
const SongSpec kMarch{"MARCH", "", 750 * 30};

TEST_F(ImageWindow, OpensAsAPlaceWithItsNameInTheTitle) {
  makeImageFile({{"WALTZ.FIL", songBytes(kWaltz)},
                 {kIndexFileName, indexOf({{"WALTZ.FIL", kWaltz}})},
                 {"MARCH.FIL", songBytes(kMarch)}});
  openImageWindow();
  EXPECT_EQ(windowTitle(), std::string(kTitlePrefix) + "DISK.IMG");
  EXPECT_EQ(rowsText(), "IndexPresent PIANODIR.FIL | SongPresent WALTZ.FIL | NotIndexed MARCH.FIL");
  EXPECT_EQ(cell(1, ColTitle), "WALTZ");
  // Back to a folder: its own files again, none of the image's.
  ASSERT_TRUE(openFolder(main_, dir_.c_str()));
  EXPECT_EQ(state().image, nullptr);
  EXPECT_EQ(findRow("WALTZ.FIL"), -1);
}

TEST_F(ImageWindow, CommandLineNamesThePlace) {
  const struct {
    const char* line;
    const char* place;
  } cases[] = {
      {"", ""},
      {"   ", ""},
      {"C:\\Songs\\DISK.IMG", "C:\\Songs\\DISK.IMG"},
      {" \"C:\\My Songs\\DISK 1.IMG\" ", "C:\\My Songs\\DISK 1.IMG"},
      {"\"", "\""},
  };
  for (const auto& c : cases) EXPECT_EQ(startPlaceOf(c.line), c.place) << c.line;
}

// Each command reads the image again and writes it back once: what
// another program put there meanwhile stays.
TEST_F(ImageWindow, CommandsWorkInsideAndKeepAnotherProgramsChange) {
  makeImageFile({{"WALTZ.FIL", songBytes(kWaltz)}, {"LOOSE.TXT", Bytes{'x'}}});
  openImageWindow();
  ASSERT_EQ(rowsText(), "IndexAbsent PIANODIR.FIL | NotIndexed LOOSE.TXT | NotIndexed WALTZ.FIL");

  {  // another program adds a song to the image
    files::ImageFiles other(files::systemFiles(), imagePath());
    ASSERT_TRUE(other.load().ok());
    ASSERT_TRUE(files::createFile(other.ops(), "MARCH.FIL", songBytes(kMarch), false).ok());
    ASSERT_TRUE(other.save().ok());
  }
  // Create Index indexes the songs listed; the one added meanwhile is kept.
  selectRows({0});
  command(IDM_CREATEINDEX);
  EXPECT_EQ(slotNamesOf(inImage(kIndexFileName)), "WALTZ.FIL");
  EXPECT_EQ(inImage("MARCH.FIL"), songBytes(kMarch));
  EXPECT_EQ(rowsText(),
            "IndexPresent PIANODIR.FIL | SongPresent WALTZ.FIL | NotIndexed LOOSE.TXT | "
            "NotIndexed MARCH.FIL");
  selectNames({"MARCH.FIL"});
  command(IDM_ADDSONGS);
  EXPECT_EQ(slotNamesOf(inImage(kIndexFileName)), "WALTZ.FIL MARCH.FIL");

  // Delete File(s), after its question.
  selectNames({"LOOSE.TXT"});
  std::string question;
  answer(IDOK, question);
  command(IDM_DELETEFILES);
  EXPECT_EQ(namesInImage(), "WALTZ.FIL MARCH.FIL PIANODIR.FIL");

  // Set File Time on a song: the image's entry carries the new time.
  selectNames({"MARCH.FIL"});
  driver_.then([](HWND dlg) {
    SetDlgItemTextA(dlg, IDC_FT_YEAR, "2001");
    SendDlgItemMessageA(dlg, IDC_FT_MONTH, CB_SETCURSEL, 1, 0);
    SetDlgItemTextA(dlg, IDC_FT_DAY, "3");
    SetDlgItemTextA(dlg, IDC_FT_HOUR, "4");
    SetDlgItemTextA(dlg, IDC_FT_MINUTE, "05");
    SetDlgItemTextA(dlg, IDC_FT_SECOND, "06");
    wintest::pressButton(dlg, IDOK);
    return true;
  });
  command(IDM_SETFILETIME);
  files::ImageFiles image(files::systemFiles(), imagePath());
  ASSERT_TRUE(image.load().ok());
  files::FileInfo info;
  files::Error error = 0;
  ASSERT_TRUE(image.ops().info(image.ops().ctx, "MARCH.FIL", info, error));
  SYSTEMTIME utc{}, local{};
  FILETIME ft{DWORD(info.modified), DWORD(info.modified >> 32)};
  FileTimeToSystemTime(&ft, &utc);
  SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local);
  EXPECT_EQ(local.wYear, 2001);
  EXPECT_EQ(local.wMonth, 2);
  EXPECT_EQ(local.wDay, 3);
  EXPECT_EQ(local.wMinute, 5);
  EXPECT_EQ(local.wSecond, 6);

  // Refresh shows what another program removed.
  {
    files::ImageFiles other(files::systemFiles(), imagePath());
    ASSERT_TRUE(other.load().ok());
    ASSERT_TRUE(files::removeFile(other.ops(), "WALTZ.FIL").ok());
    ASSERT_TRUE(other.save().ok());
  }
  command(IDM_REFRESH);
  EXPECT_EQ(rowsText(),
            "IndexPresent PIANODIR.FIL | SongMissing WALTZ.FIL | SongPresent MARCH.FIL");
}

TEST_F(ImageWindow, DropCopiesAndEncodesWithoutQuestion) {
  makeImageFile({});
  openImageWindow();
  const Bytes midi = demoMidi("valse.mid");
  const Bytes text{'h', 'i'};
  drop({hostFile("valse.mid", midi), hostFile("README.TXT", text)});
  std::vector<uint8_t> song;
  ASSERT_TRUE(encodora::convertToVector(midi, "VALSE.FIL", song).ok());
  EXPECT_EQ(inImage("VALSE.FIL"), song);
  EXPECT_EQ(inImage("README.TXT"), text);
  EXPECT_EQ(rowsText(), "IndexAbsent PIANODIR.FIL | NotIndexed README.TXT | NotIndexed VALSE.FIL");
  // Into a folder the same way.
  ASSERT_TRUE(openFolder(main_, dir_.c_str()));
  CreateDirectoryA(path("in").c_str(), nullptr);
  ASSERT_TRUE(openFolder(main_, path("in").c_str()));
  drop({path("valse.mid")});
  EXPECT_EQ(readBytes(path("in\\VALSE.FIL")), song);
}

// Two MIDI files of one name: the second song gets the next ~N name, and
// the box after the drop says so.
TEST_F(ImageWindow, DropOfTwoMidiFilesOfOneNameTellsTheOtherName) {
  makeImageFile({});
  openImageWindow();
  ASSERT_TRUE(CreateDirectoryA(path("b").c_str(), nullptr));
  const Bytes midi = demoMidi("valse.mid");
  std::string told;
  answer(IDOK, told);
  drop({hostFile("valse.mid", midi), hostFile("b\\valse.mid", midi)});
  EXPECT_EQ(driver_.pending(), 0u);
  EXPECT_EQ(namesInImage(), "VALSE.FIL VALSE~1.FIL");
  EXPECT_NE(told.find("valse.mid -> VALSE~1.FIL"), std::string::npos) << told;
}

// A name that stands: Yes replaces, No skips, Cancel leaves the rest; the
// question comes with Cancel only when more files follow.
TEST_F(ImageWindow, DropAsksBeforeReplacing) {
  const Bytes old{'o', 'l', 'd'};
  makeImageFile({{"A.TXT", old}, {"B.TXT", old}, {"C.TXT", old}});
  openImageWindow();
  const std::string a = hostFile("A.TXT", {'n', 'e', 'w', 'A'});
  const std::string b = hostFile("B.TXT", {'n', 'e', 'w', 'B'});
  const std::string c = hostFile("C.TXT", {'n', 'e', 'w', 'C'});
  const std::string d = hostFile("D.TXT", {'n', 'e', 'w', 'D'});
  std::string q1, q2, q3;
  answer(IDNO, q1);
  answer(IDYES, q2);
  answer(IDCANCEL, q3);
  drop({a, b, c, d});
  EXPECT_EQ(driver_.pending(), 0u);
  EXPECT_NE(q1.find("A.TXT already exists"), std::string::npos) << q1;
  EXPECT_NE(q1.find("Cancel"), std::string::npos) << q1;
  EXPECT_EQ(inImage("A.TXT"), old);
  EXPECT_EQ(inImage("B.TXT"), (Bytes{'n', 'e', 'w', 'B'}));
  EXPECT_EQ(inImage("C.TXT"), old);
  EXPECT_EQ(inImage("D.TXT"), Bytes{});  // after Cancel
  // One file alone: Yes or No, No by default.
  driver_.then([](HWND box) {
    EXPECT_EQ(GetDlgItem(box, IDCANCEL), nullptr);
    EXPECT_EQ(wintest::readBox(box).defaultButton, IDNO);
    wintest::pressButton(box, IDNO);
    return true;
  });
  drop({a});
  EXPECT_EQ(driver_.pending(), 0u);
  EXPECT_EQ(inImage("A.TXT"), old);
}

TEST_F(ImageWindow, DropOfANameThatIsNo83NameIsRefused) {
  makeImageFile({});
  openImageWindow();
  std::string text;
  answer(IDOK, text);
  drop({hostFile("Long name.txt", {'x'})});
  EXPECT_NE(text.find("is not an 8.3 name"), std::string::npos) << text;
  EXPECT_EQ(namesInImage(), "");
}

// A full image refuses before anything is written: the box names the
// image and the room, and the image on disk is as it was.
TEST_F(ImageWindow, FullImageRefusesTheChange) {
  files::ImageFiles blank(files::systemFiles(), imagePath());
  blank.makeNew(fat12::Size::k720K, "", 1);
  // All but one 1024-byte cluster taken.
  makeImageFile({{"WALTZ.FIL", songBytes(kWaltz)},
                 {"FILLER.BIN", Bytes(size_t(blank.volume().freeBytes()) - 2048, 0)}},
                fat12::Size::k720K);
  const Bytes before = readBytes(imagePath());
  openImageWindow();
  selectRows({0});
  std::string text;
  answer(IDOK, text);
  command(IDM_CREATEINDEX);
  EXPECT_EQ(driver_.pending(), 0u);
  EXPECT_EQ(text, imagePath() + " is full: PIANODIR.FIL needs 6144 bytes, 1024 are free");
  EXPECT_EQ(readBytes(imagePath()), before);
  EXPECT_EQ(rowsText(), "IndexAbsent PIANODIR.FIL | NotIndexed FILLER.BIN | NotIndexed WALTZ.FIL");
}

// A damaged image opens read-only, told once; every change is refused
// with the same words and the image is not written. One whose boot sector
// cannot be used does not open at all.
TEST_F(ImageWindow, DamagedImageIsReadOnly) {
  makeImageFile({{"WALTZ.FIL", songBytes(kWaltz)}});
  Bytes bytes = readBytes(imagePath());
  bytes[512 + 9 * 512 + 4] ^= 0xFF;  // the second FAT disagrees with the first
  writeBytes(imagePath(), bytes);
  openWindow();
  std::string told;
  answer(IDOK, told);
  ASSERT_TRUE(openFolder(main_, imagePath().c_str()));
  EXPECT_NE(told.find("DISK.IMG is damaged: "), std::string::npos) << told;
  EXPECT_NE(told.find(kDamagedImageText), std::string::npos) << told;
  EXPECT_EQ(findRow("WALTZ.FIL"), 1);
  std::string refused;
  answer(IDOK, refused);
  selectRows({0});
  command(IDM_CREATEINDEX);
  EXPECT_EQ(refused, imagePath() + " is damaged: its FAT copies disagree");
  EXPECT_EQ(readBytes(imagePath()), bytes);

  bytes[11] = bytes[12] = 0;  // no bytes per sector
  writeBytes(imagePath(), bytes);
  ASSERT_TRUE(openFolder(main_, dir_.c_str()));
  std::string notOpened;
  answer(IDOK, notOpened);
  EXPECT_FALSE(openFolder(main_, imagePath().c_str()));
  EXPECT_NE(notOpened.find("DISK.IMG is damaged: "), std::string::npos) << notOpened;
  EXPECT_EQ(state().image, nullptr);
  EXPECT_EQ(state().folder, dir_);
}

// The write-back fails (the image made read-only meanwhile): the box names
// the image, and the list shows what is on disk.
TEST_F(ImageWindow, FailedWriteBackIsToldAndTheListShowsTheDisk) {
  makeImageFile({{"WALTZ.FIL", songBytes(kWaltz)}});
  const Bytes before = readBytes(imagePath());
  openImageWindow();
  SetFileAttributesA(imagePath().c_str(), FILE_ATTRIBUTE_READONLY);
  std::string text;
  answer(IDOK, text);
  selectRows({0});
  command(IDM_CREATEINDEX);
  SetFileAttributesA(imagePath().c_str(), FILE_ATTRIBUTE_NORMAL);
  EXPECT_NE(text.find("DISK.IMG"), std::string::npos) << text;
  EXPECT_EQ(readBytes(imagePath()), before);
  EXPECT_EQ(rowsText(), "IndexAbsent PIANODIR.FIL | NotIndexed WALTZ.FIL");
}

TEST_F(ImageWindow, MakeImageOfEachSizeAndOpenIt) {
  openWindow();
  const struct {
    fat12::Size size;
    size_t bytes;
  } cases[] = {{fat12::Size::k720K, 737280}, {fat12::Size::k1440K, 1474560}};
  for (const auto& c : cases) {
    DeleteFileA(imagePath().c_str());
    ASSERT_TRUE(makeImage(main_, imagePath(), c.size, "MY SONGS", false));
    EXPECT_EQ(readBytes(imagePath()).size(), c.bytes);
    EXPECT_EQ(windowTitle(), std::string(kTitlePrefix) + "DISK.IMG");
    ASSERT_NE(state().image, nullptr);
    EXPECT_EQ(state().image->volume().label(), "MY SONGS");
    EXPECT_EQ(rowsText(), "IndexAbsent PIANODIR.FIL");
  }
  // A file there stays unless replacing was agreed.
  std::string text;
  answer(IDOK, text);
  EXPECT_FALSE(makeImage(main_, imagePath(), fat12::Size::k720K, "", false));
  EXPECT_EQ(readBytes(imagePath()).size(), 1474560u);
  EXPECT_TRUE(makeImage(main_, imagePath(), fat12::Size::k720K, "", true));
  EXPECT_EQ(readBytes(imagePath()).size(), 737280u);
}

// New Disk Image through its dialogs: the Save dialog's name, the question
// before a file there (No keeps it), then size and label.
TEST_F(ImageWindow, NewDiskImageDialogs) {
  openWindow();
  writeBytes(imagePath(), {'k', 'e', 'e', 'p'});
  auto saveAs = [this](HWND dlg) {
    wintest::setOpenDialogFileName(dlg, imagePath());
    PostMessageA(dlg, WM_COMMAND, IDOK, 0);
    return true;
  };
  std::string question;
  driver_.then(saveAs);
  answer(IDNO, question);
  command(IDM_NEWIMAGE);
  EXPECT_EQ(driver_.pending(), 0u);
  EXPECT_NE(question.find("already exists"), std::string::npos) << question;
  EXPECT_EQ(readBytes(imagePath()), (Bytes{'k', 'e', 'e', 'p'}));

  std::string badLabel;
  driver_.then(saveAs);
  answer(IDYES, question);
  // The dialog refuses a label no volume can hold, with a box over it, and
  // stays for another one.
  int visits = 0;
  driver_.then([&](HWND box) {
    if (!GetDlgItem(box, IDC_NI_LABEL)) {
      badLabel = wintest::readBox(box).text;
      wintest::pressButton(box, IDOK);
      return false;
    }
    if (visits++ == 0) {
      SendDlgItemMessageA(box, IDC_NI_720K, BM_CLICK, 0, 0);
      SetDlgItemTextA(box, IDC_NI_LABEL, "A*B");
    } else {
      SetDlgItemTextA(box, IDC_NI_LABEL, "WALTZES");
    }
    wintest::pressButton(box, IDOK);
    return visits == 2;
  });
  command(IDM_NEWIMAGE);
  EXPECT_EQ(driver_.pending(), 0u);
  EXPECT_NE(badLabel.find("A*B"), std::string::npos) << badLabel;
  EXPECT_EQ(readBytes(imagePath()).size(), 737280u);
  ASSERT_NE(state().image, nullptr);
  EXPECT_EQ(state().image->volume().label(), "WALTZES");
}

// One session inside an image: songs dropped in, indexed, reordered, a
// title edited and a song renamed. The image is left where
// ESEQ_SCENARIO_IMAGE says, for the host's own disk tools to check.
TEST_F(ImageWindow, SessionInsideAnImage) {
  makeImageFile({});
  openImageWindow();
  drop({hostFile("valse.mid", demoMidi("valse.mid")),
        hostFile("nocturne.mid", demoMidi("nocturne.mid")),
        hostFile("toccata.mid", demoMidi("toccata.mid"))});
  ASSERT_EQ(rowsText(),
            "IndexAbsent PIANODIR.FIL | NotIndexed NOCTURNE.FIL | NotIndexed TOCCATA.FIL | "
            "NotIndexed VALSE.FIL");
  selectRows({0});
  command(IDM_CREATEINDEX);
  ASSERT_EQ(slotNamesOf(inImage(kIndexFileName)), "NOCTURNE.FIL TOCCATA.FIL VALSE.FIL");

  // VALSE first: dragged behind the index row.
  selectRows({3});
  startDrag(3);
  dropOnRow(0);
  EXPECT_EQ(slotNamesOf(inImage(kIndexFileName)), "VALSE.FIL NOCTURNE.FIL TOCCATA.FIL");

  selectNames({"VALSE.FIL"});
  driver_.then([](HWND dlg) {
    SetDlgItemTextA(dlg, IDC_SP_TITLE1, "The Waltz");
    wintest::pressButton(dlg, IDOK);
    return true;
  });
  command(IDM_SONGPROPERTIES);
  EXPECT_EQ(driver_.pending(), 0u);
  const Bytes valse = inImage("VALSE.FIL");
  ASSERT_GT(valse.size(), 0x57u + 9);
  EXPECT_EQ(std::string(valse.begin() + 0x57, valse.begin() + 0x57 + 9), "The Waltz");

  selectNames({"NOCTURNE.FIL"});
  startRename(main_);
  HWND edit = HWND(SendMessageA(list(), LVM_GETEDITCONTROL, 0, 0));
  ASSERT_NE(edit, nullptr);
  SetWindowTextA(edit, "NIGHT.FIL");
  SendMessageA(edit, WM_KEYDOWN, VK_RETURN, 0);
  wintest::pump();
  EXPECT_EQ(slotNamesOf(inImage(kIndexFileName)), "VALSE.FIL NIGHT.FIL TOCCATA.FIL");
  EXPECT_EQ(namesInImage(), "VALSE.FIL TOCCATA.FIL PIANODIR.FIL NIGHT.FIL");

  if (const char* out = std::getenv("ESEQ_SCENARIO_IMAGE")) {
    EXPECT_TRUE(CopyFileA(imagePath().c_str(), out, FALSE)) << out;
  }
}

}  // namespace
}  // namespace flopdex::testing
