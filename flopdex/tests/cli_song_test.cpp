// `eseq song`, `eseq rename` and `eseq touch` run as a program on folders
// written here.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "diskindex.h"
#include "eseq.h"
#include "fault_files.h"
#include "files.h"
#include "run_eseq.h"
#include "testfiles.h"

using flopdex::testing::Bytes;
using flopdex::testing::readBytes;
using flopdex::testing::writeBytes;

namespace {

using cli::testing::ScratchFolder;

// True for any name that resolves, a folder included; the tests use it only to check that a file
// is gone or was never made.
bool exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// A shell script's exit code and its standard output.
int runShell(const std::string& script, std::string& out) {
  // Only the script's standard output is captured; scripts that want their commands quiet redirect
  // them inside the script.
  out.clear();
  FILE* p = popen(script.c_str(), "r");
  if (!p) return -1;
  char buf[256];
  while (size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
  const int status = pclose(p);
  // A script killed by a signal gives -1, as a popen that could not start does; no test expects -1
  // as an exit code.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Dates shown and read in UTC, whatever the machine's zone.
int runEseq(const std::string& args, std::string& out) {
  // The third argument puts the run in UTC, so the epoch seconds checked in the touch test do not
  // depend on the machine's zone.
  return cli::testing::runEseq(args, out, "TZ=UTC");
}

// A song: header with a stale name, then the stream.
Bytes makeSong(const Bytes& stream, uint8_t flags, uint32_t ticks) {
  Bytes b = flopdex::testing::withHeader(eseq::newSongHeader(), stream);
  eseq::EseqHeader hdr(b.data());
  // The name field at 0x27 holds a blank-padded 8-plus-3 name. A stale one shows whether a command
  // rewrites it from the file's own name; the song test shows it as STALE.FIL.
  std::memcpy(b.data() + 0x27, "STALE   FIL", 11);
  std::memcpy(hdr.titleLine1().data(), "OLD TITLE       ", 16);
  // fileLength covers the whole block, so the two bytes after kStream's F2 end mark lie inside the
  // song and compaction has them to drop.
  hdr.setFileLength(uint32_t(b.size()));
  hdr.setEventLength(uint32_t(stream.size()));
  hdr.setSongType(eseq::LRSplit);
  hdr.setSongFlags(flags);
  // songTicks is taken as given and need not match the stream's waits: 45000 shows as 1:00 at 750
  // ticks a second.
  hdr.setSongTicks(ticks);
  return b;
}

// F1 00 | lead-in 16 | note on | F3 05 F3 06 | note off | F3 05 | F2 | AA BB
const Bytes kStream = {0xF1, 0x00, 0xF4, 0x10, 0x00, 0x90, 0x3C, 0x40, 0xF3, 0x05,
                       0xF3, 0x06, 0x80, 0x3C, 0x00, 0xF3, 0x05, 0xF2, 0xAA, 0xBB};

// PIANODIR.FIL holding the named songs of the folder, in order.
flopdex::DiskIndex writeIndex(const std::string& dir, const std::vector<std::string>& names) {
  flopdex::DiskIndex index;
  flopdex::newIndex(index);
  for (const auto& n : names) {
    Bytes song = readBytes(dir + n);
    flopdex::HeaderBuffer h{};
    // addEntry takes only the header, copied from the song's first bytes; every song made by
    // makeSong is longer than a header.
    std::memcpy(h.data(), song.data(), h.size());
    // Slots fill in the order of names, so {"B.FIL", "A.FIL"} puts A.FIL in slot 1.
    flopdex::addEntry(index, h, n, flopdex::plainText());
  }
  // Written directly, not through the tool; the returned index lets a test compare bytes or build
  // a changed copy.
  writeBytes(dir + "PIANODIR.FIL", Bytes(index.bytes.begin(), index.bytes.end()));
  return index;
}

}  // namespace

TEST(EseqSong, ShowsTheHeader) {
  ScratchFolder folder("flopdex-cli");
  const std::string& dir = folder.path;
  // Flags 0x80 show as write protect on. The lead-in F4 10 00 is 16 ticks, and floor(16 * 4 / 3) =
  // 21 ms. After is none because the byte at 0x73 + eventLength (stream offset 16) is the 05 of F3
  // 05, not an F4.
  writeBytes(dir + "A.FIL", makeSong(kStream, 0x80, 45000));
  std::string out;
  ASSERT_EQ(runEseq("song " + dir + "A.FIL", out), 0) << out;
  EXPECT_EQ(out,
            "Name:          STALE.FIL\n"
            "Title line 1:  OLD TITLE\n"
            "Title line 2:  \n"
            "Comment:       \n"
            "Type:          L-R Split\n"
            "Write protect: on\n"
            "Duration:      1:00 (45000 ticks)\n"
            "Before:        21 ms\n"
            "After:         none\n");
  // A stream without its end mark exits 1 with the refusal text.
  writeBytes(dir + "B.FIL", makeSong({0xF1, 0x00, 0x90, 0x3C, 0x40}, 0, 0));  // no end mark
  EXPECT_EQ(runEseq("song " + dir + "B.FIL", out), 1);
  EXPECT_NE(out.find("Unrecognized or Missing Statement in file"), std::string::npos) << out;
}

TEST(EseqSong, SavesLikeTheDialogAndUpdatesTheSlot) {
  ScratchFolder folder("flopdex-cli");
  const std::string& dir = folder.path;
  writeBytes(dir + "A.FIL", makeSong(kStream, 0x81, 32));
  // B.FIL's lead-in F4 6E 05 is 110 + 5 * 128 = 750 ticks, which it adds to the index total.
  writeBytes(dir + "B.FIL", makeSong({0xF1, 0x00, 0xF4, 0x6E, 0x05, 0xF2}, 0, 750));
  writeIndex(dir, {"B.FIL", "A.FIL"});
  Bytes original = readBytes(dir + "A.FIL");
  ASSERT_GT(original.size(), eseq::kHeaderSize);
  std::string out;
  ASSERT_EQ(runEseq("song " + dir +
                        "A.FIL --title1 Hello --title2 '' --comment 'AB ' --type solo "
                        "--protect off --before 1001 --after 2000",
                    out),
            0)
      << out;

  // The first 119 bytes are the header; the stream starts at 0x77.
  Bytes expected(original.begin(), original.begin() + 119);
  // --before 1001 gives floor(1001 * 3 / 4) = 750 ticks, F4 6E 05. F3 05 F3 06 merge into F3 0B.
  // The closing F3 05 becomes the LongWait that --after 2000 sets to 1500 ticks, 5C 0B (92 + 11 *
  // 128). The AA BB after F2 are gone.
  for (uint8_t b : {0xF1, 0x00, 0xF4, 0x6E, 0x05, 0x90, 0x3C, 0x40, 0xF3, 0x0B, 0x80, 0x3C, 0x00,
                    0xF4, 0x5C, 0x0B, 0xF2})
    expected.push_back(b);
  eseq::EseqHeader e(expected.data());
  // 119 header bytes plus 17 stream bytes make 136.
  e.setFileLength(136);
  e.setEventLength(17);
  std::memcpy(expected.data() + 0x27, "A       FIL", 11);
  // songTicks is recomputed from the new stream as 750 + 11 + 1500 = 2261; the old 32 is not kept.
  e.setSongTicks(750 + 11 + 1500);
  // "AB " is stored trimmed and zero-padded, and the empty --title2 leaves the 32-byte title zero
  // apart from Hello.
  std::memset(e.comment().data(), 0, 8);
  std::memcpy(e.comment().data(), "AB", 2);
  std::memset(e.title().data(), 0, 32);
  std::memcpy(e.title().data(), "Hello", 5);
  e.setSongType(eseq::Solo);
  // --protect off clears 0x80 from 0x81 and leaves bit 0x01 set.
  e.setSongFlags(0x01);
  EXPECT_EQ(readBytes(dir + "A.FIL"), expected);

  Bytes index = readBytes(dir + "PIANODIR.FIL");
  ASSERT_EQ(index.size(), flopdex::kIndexSize);
  // Slot n's 80 bytes start at 0x10 + 80 * n and mirror the song's header from 0x27.
  EXPECT_EQ(std::memcmp(index.data() + 0x10 + 80, expected.data() + 0x27, 80), 0);  // slot 1
  // The total at 0x1310 is B.FIL's 750 plus A.FIL's new 2261.
  EXPECT_EQ(bytes::readU32LE(index.data() + 0x1310), 750u + 2261u);
  // The replaced song leaves no temporary file behind.
  EXPECT_FALSE(exists(dir + "ESEQ0000.TMP"));
}

TEST(EseqSong, NotIndexedSongLeavesTheIndexAlone) {
  ScratchFolder folder("flopdex-cli");
  const std::string& dir = folder.path;
  writeBytes(dir + "A.FIL", makeSong(kStream, 0, 32));
  writeBytes(dir + "B.FIL", makeSong(kStream, 0, 32));
  writeIndex(dir, {"B.FIL"});
  Bytes index = readBytes(dir + "PIANODIR.FIL");
  std::string out;
  ASSERT_EQ(runEseq("song " + dir + "A.FIL --type ensemble", out), 0) << out;
  // A song outside the index is saved without changing a byte of PIANODIR.FIL; the type byte sits
  // at 0x50.
  EXPECT_EQ(readBytes(dir + "PIANODIR.FIL"), index);
  EXPECT_EQ(readBytes(dir + "A.FIL")[0x50], eseq::Ensemble);
}

TEST(EseqSong, RefusalsLeaveTheFile) {
  ScratchFolder folder("flopdex-cli");
  const std::string& dir = folder.path;
  // The 0x3C stands where a status should be, so the stream does not scan.
  writeBytes(dir + "BAD.FIL", makeSong({0xF1, 0x00, 0x90, 0x3C, 0x40, 0x3C, 0xF2}, 0, 0));
  writeBytes(dir + "NOTE.TXT", Bytes{'h', 'i'});
  Bytes bad = readBytes(dir + "BAD.FIL");
  std::string out;
  EXPECT_EQ(runEseq("song " + dir + "BAD.FIL --title1 X", out), 1);
  EXPECT_NE(out.find("Unrecognized or Missing Statement in file"), std::string::npos) << out;
  EXPECT_EQ(readBytes(dir + "BAD.FIL"), bad);
  // A file without the signature is refused under its own message.
  EXPECT_EQ(runEseq("song " + dir + "NOTE.TXT --title1 X", out), 1);
  EXPECT_NE(out.find("Not an E-SEQ file"), std::string::npos) << out;
  EXPECT_EQ(runEseq("song " + dir + "BAD.FIL --title1 ABCDEFGHIJKLMNOPQ", out), 1);
  // An unknown --type value ends with exit 2, unlike the 1 of a refused file.
  EXPECT_EQ(runEseq("song " + dir + "BAD.FIL --type duet", out), 2);
}

TEST(EseqRename, IndexedSongTakesTheNameAndIsProtected) {
  ScratchFolder folder("flopdex-cli");
  const std::string& dir = folder.path;
  writeBytes(dir + "A.FIL", makeSong(kStream, 0x01, 32));
  writeIndex(dir, {"A.FIL"});
  Bytes original = readBytes(dir + "A.FIL");
  std::string out;
  // The new name is given in lower case and lands as B.FIL.
  ASSERT_EQ(runEseq("rename " + dir + "A.FIL b.fil", out), 0) << out;
  EXPECT_FALSE(exists(dir + "A.FIL"));
  Bytes renamed = readBytes(dir + "B.FIL");
  Bytes expected = original;
  ASSERT_GT(expected.size(), eseq::kHeaderSize);
  const char newName[] = "B       FIL";
  // The name field is rewritten blank-padded, and the flags byte at 0x4F gains 0x80 (0x01 becomes
  // 0x81), so an indexed song comes out write-protected.
  for (size_t i = 0; i < 11; ++i) expected.at(0x27 + i) = uint8_t(newName[i]);
  expected.at(0x4F) = 0x81;
  EXPECT_EQ(renamed, expected);
  Bytes index = readBytes(dir + "PIANODIR.FIL");
  ASSERT_EQ(index.size(), flopdex::kIndexSize);
  // Slot 0 matches the renamed song's header bytes.
  EXPECT_EQ(std::memcmp(index.data() + 0x10, expected.data() + 0x27, 80), 0);
}

TEST(EseqRename, OtherFilesAndRefusals) {
  ScratchFolder folder("flopdex-cli");
  const std::string& dir = folder.path;
  Bytes song = makeSong(kStream, 0, 32);
  writeBytes(dir + "X.FIL", song);
  writeBytes(dir + "Y.TXT", Bytes{'y'});
  std::string out;

  ASSERT_EQ(runEseq("rename " + dir + "X.FIL Z.FIL", out), 0) << out;
  EXPECT_EQ(readBytes(dir + "Z.FIL"), song);  // not indexed: the bytes stay
  EXPECT_FALSE(exists(dir + "PIANODIR.FIL"));

  // NEW may be a path, to the same folder only, however it is spelt.
  const std::string leaf = dir.substr(dir.rfind('/', dir.size() - 2) + 1);
  ASSERT_EQ(runEseq("rename " + dir + "Z.FIL " + dir + "W.FIL", out), 0) << out;
  ASSERT_EQ(runEseq("rename " + dir + "W.FIL " + dir + "./../" + leaf + "Z.FIL", out), 0) << out;
  EXPECT_EQ(readBytes(dir + "Z.FIL"), song);
  // A name in a subfolder is refused with exit 1, and the message names both paths.
  EXPECT_EQ(runEseq("rename " + dir + "Z.FIL " + dir + "sub/V.FIL", out), 1);
  EXPECT_NE(out.find("sub/V.FIL: not in the folder of " + dir + "Z.FIL"), std::string::npos) << out;
  EXPECT_EQ(runEseq("rename " + dir + "Z.FIL /V.FIL", out), 1);
  EXPECT_EQ(readBytes(dir + "Z.FIL"), song);

  EXPECT_EQ(runEseq("rename " + dir + "Z.FIL A+B.FIL", out), 1);
  EXPECT_NE(out.find("\"A+B.FIL\" is not a valid file name: a name has at most 8 characters"),
            std::string::npos)
      << out;
  // A rename onto an existing file is refused, and both files keep their bytes.
  EXPECT_EQ(runEseq("rename " + dir + "Z.FIL Y.TXT", out), 1);
  EXPECT_EQ(readBytes(dir + "Y.TXT"), Bytes{'y'});
  EXPECT_EQ(readBytes(dir + "Z.FIL"), song);

  // The index keeps its name, whatever the case it is given in.
  const flopdex::DiskIndex index = writeIndex(dir, {"Z.FIL"});
  for (const char* name : {"PIANODIR.FIL", "pianodir.fil"}) {
    // Both spellings of the index name are refused with the same message, and X.FIL never appears.
    EXPECT_EQ(runEseq("rename " + dir + name + " X.FIL", out), 1) << name;
    EXPECT_NE(out.find("the index file is not renamed"), std::string::npos) << out;
    EXPECT_EQ(readBytes(dir + "PIANODIR.FIL"), Bytes(index.bytes.begin(), index.bytes.end()));
    EXPECT_FALSE(exists(dir + "X.FIL"));
  }
}

// A renamed song, indexed or not, keeps its permissions and its group.
TEST(EseqRename, PermissionsAndGroupAreKept) {
  // Runs once with the song in the index, where the rename rewrites its header, and once outside
  // the index.
  for (bool indexed : {true, false}) {
    SCOPED_TRACE(indexed ? "indexed" : "outside the index");
    ScratchFolder folder("flopdex-cli");
    const std::string& dir = folder.path;
    writeBytes(dir + "A.FIL", makeSong(kStream, 0x01, 32));
    if (indexed) writeIndex(dir, {"A.FIL"});
    // A group the process is not in, where it may give one (root).
    const gid_t group = geteuid() == 0 ? 29 : getegid();
    ASSERT_EQ(chown((dir + "A.FIL").c_str(), geteuid(), group), 0);
    ASSERT_EQ(chmod((dir + "A.FIL").c_str(), 0640), 0);
    std::string out;
    ASSERT_EQ(runEseq("rename " + dir + "A.FIL B.FIL", out), 0) << out;
    struct stat st {};
    ASSERT_EQ(stat((dir + "B.FIL").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, mode_t(0640));
    EXPECT_EQ(st.st_gid, group);
    EXPECT_EQ(st.st_uid, geteuid());
  }
}

// Outputs that are inputs under another name: the index is no link to a
// song that a save would write over.
TEST(EseqIndex, AnIndexThatIsALinkToASongIsNotWrittenOverIt) {
  // PIANODIR.FIL is a symbolic link to A.FIL, so writing the index would write over the song.
  ScratchFolder folder("flopdex-cli");
  const std::string& dir = folder.path;
  const Bytes song = makeSong(kStream, 0x01, 32);
  writeBytes(dir + "A.FIL", song);
  ASSERT_EQ(symlink("A.FIL", (dir + "PIANODIR.FIL").c_str()), 0);
  for (const char* command : {"create", "rebuild"}) {
    std::string out;
    EXPECT_EQ(runEseq("index " + dir + " " + command, out), 1) << command;
    EXPECT_NE(out.find("PIANODIR.FIL: Output file selected as input"), std::string::npos) << out;
    EXPECT_EQ(readBytes(dir + "A.FIL"), song) << command;
  }
  // A delete takes the link away, not the song.
  std::string out;
  // delete succeeds and removes only the link; the song it pointed to keeps its bytes.
  EXPECT_EQ(runEseq("index " + dir + " delete", out), 0) << out;
  EXPECT_EQ(readBytes(dir + "A.FIL"), song);
  EXPECT_FALSE(exists(dir + "PIANODIR.FIL"));
}

// A song and its index changed together, stopped between the two (a
// rename that fails, and its undo too): the next command in the folder
// finishes the change from the journal, or, with the index's new content
// cut short, takes the song's back; either way it says so, and no
// temporary file stays.
TEST(EseqIndex, AnInterruptedChangeIsFinishedOrUndoneByTheNextCommand) {
  for (bool torn : {false, true}) {
    SCOPED_TRACE(torn ? "new index cut short" : "new index whole");
    ScratchFolder folder("flopdex-cli");
    const std::string& dir = folder.path;
    // The two songs differ only in songTicks (32 and 48), and the two indexes only in their total,
    // so each file shows which version it holds.
    const Bytes songOld = makeSong(kStream, 0x01, 32), songNew = makeSong(kStream, 0x01, 48);
    writeBytes(dir + "A.FIL", songOld);
    flopdex::DiskIndex index = writeIndex(dir, {"A.FIL"});
    const Bytes indexOld(index.bytes.begin(), index.bytes.end());
    index.setTotalTicks(48);
    const Bytes indexNew(index.bytes.begin(), index.bytes.end());

    // FaultFiles wraps the real file operations. Only renames fail, from the third one on, and the
    // 100 failures make the undo's renames fail too.
    files::FaultFiles faults(files::systemFiles());
    faults.kinds = files::kOpRename;
    faults.failAt = 3;  // the journal's, the song's, then the index's
    faults.failCount = 100;
    const files::Change changes[] = {{files::ChangeKind::Replace, dir + "A.FIL", songNew},
                                     {files::ChangeKind::Replace, dir + "PIANODIR.FIL", indexNew}};
    // After the failure the song holds its new bytes and the index its old ones, and the journal
    // is still there.
    ASSERT_FALSE(files::replaceTogether(faults.ops(), changes).ok());
    ASSERT_EQ(readBytes(dir + "A.FIL"), songNew);
    ASSERT_EQ(readBytes(dir + "PIANODIR.FIL"), indexOld);
    const Bytes journal = readBytes(dir + files::kJournalName);
    ASSERT_FALSE(journal.empty());
    if (torn) {
      const std::string text(journal.begin(), journal.end());
      const size_t line = text.find("R PIANODIR.FIL ");
      ASSERT_NE(line, std::string::npos) << text;
      // 15 is the length of "R PIANODIR.FIL ", so temp is the next word on that line: the
      // temporary file holding the new index.
      const size_t from = line + 15;
      const std::string temp = text.substr(from, text.find(' ', from) - from);
      Bytes cut = readBytes(dir + temp);
      // Dropping one byte makes the new index incomplete, so the next command must undo the change
      // rather than finish it.
      cut.pop_back();
      writeBytes(dir + temp, cut);
    }

    std::string out;
    // A plain listing is enough to trigger the recovery.
    EXPECT_EQ(runEseq("index " + dir, out), 0) << out;
    EXPECT_NE(out.find(std::string("A.FIL, PIANODIR.FIL: an interrupted change was ") +
                       (torn ? "undone" : "finished")),
              std::string::npos)
        << out;
    EXPECT_EQ(readBytes(dir + "A.FIL"), torn ? songOld : songNew);
    EXPECT_EQ(readBytes(dir + "PIANODIR.FIL"), torn ? indexOld : indexNew);
    std::string left;
    // ls sorts its output, so the check shows that only the song and the index remain: the journal
    // and the temporary files are gone.
    runShell("ls '" + dir + "'", left);
    EXPECT_EQ(left, "A.FIL\nPIANODIR.FIL\n");
  }
}

// The suite's temporary files are no songs: not listed, not indexed; the
// next command removes those older than itself, and leaves a younger one
// to the job that writes it.
TEST(EseqIndex, TheSuitesTemporaryFilesAreNoSongs) {
  ScratchFolder folder("flopdex-cli");
  const std::string& dir = folder.path;
  const Bytes song = makeSong(kStream, 0x01, 32);
  writeBytes(dir + "A.FIL", song);
  writeIndex(dir, {"A.FIL"});
  // Both temporary files hold a whole song, so only their names keep them out of the list and the
  // index.
  writeBytes(dir + "ESEQ12AB.TMP", song);
  writeBytes(dir + "ESEQ34CD.TMP", song);
  // The access and modification times are both set: ESEQ12AB.TMP is older than the run, and
  // ESEQ34CD.TMP is in the future and so younger than it.
  const timeval old[2] = {{946684800, 0}, {946684800, 0}};  // 2000
  ASSERT_EQ(utimes((dir + "ESEQ12AB.TMP").c_str(), old), 0);
  const timeval later[2] = {{4102444800, 0}, {4102444800, 0}};  // 2100
  ASSERT_EQ(utimes((dir + "ESEQ34CD.TMP").c_str(), later), 0);
  std::string out;
  EXPECT_EQ(runEseq("index " + dir, out), 0) << out;
  EXPECT_EQ(out.find("ESEQ"), std::string::npos) << out;
  EXPECT_FALSE(exists(dir + "ESEQ12AB.TMP"));
  EXPECT_TRUE(exists(dir + "ESEQ34CD.TMP"));
  // A rebuild still counts only A.FIL.
  EXPECT_EQ(runEseq("index " + dir + " rebuild", out), 0) << out;
  EXPECT_EQ(out.find("ESEQ"), std::string::npos) << out;
  EXPECT_NE(out.find("Total Songs: 1 "), std::string::npos) << out;
}

// Two changes of one folder at once, in two processes, each round: both
// changes stay, and the index never names a file that is gone.
TEST(EseqIndex, TwoWritersAtOnceKeepBothChanges) {
  ScratchFolder tmplFolder("flopdex-cli"), dirFolder("flopdex-cli");
  const std::string& tmpl = tmplFolder.path;
  writeBytes(tmpl + "X.FIL", makeSong(kStream, 0x01, 32));
  writeBytes(tmpl + "Y.FIL", makeSong(kStream, 0x01, 48));
  writeBytes(tmpl + "Z.FIL", makeSong(kStream, 0x01, 64));
  writeIndex(tmpl, {"Z.FIL"});
  const std::string& dir = dirFolder.path;
  // ESEQ_TOOL is the path of the built tool, used directly in the shell script.
  const std::string eseq = ESEQ_TOOL;
  struct Pair {
    const char* name;
    std::string first, second;
    std::vector<std::string> indexed;  // the songs the index names after both
  };
  const Pair pairs[] = {
      {"add beside add", "add X.FIL", "add Y.FIL", {"Z.FIL", "X.FIL", "Y.FIL"}},
      {"rename beside add", "", "add Y.FIL", {"W.FIL", "Y.FIL"}},
      {"remove beside add", "remove Z.FIL", "add X.FIL", {"X.FIL"}},
  };
  for (const Pair& pair : pairs) {
    SCOPED_TRACE(pair.name);
    // The rename pair is not an index subcommand, so its empty first string selects a plain rename
    // of Z.FIL to W.FIL.
    const std::string first = pair.first.empty() ? eseq + " rename " + dir + "Z.FIL W.FIL"
                                                 : eseq + " index " + dir + " " + pair.first;
    int lost = 0;
    for (int round = 0; round < 100; ++round) {
      std::string out;
      // Each round restores the template folder and starts both commands in the background at
      // once. It waits for both, then lists the folder; that listing is the script's only output.
      const std::string script = "rm -rf '" + dir + "' && cp -r '" + tmpl + "' '" + dir + "' && (" +
                                 first + " >/dev/null 2>&1 & " + eseq + " index " + dir + " " +
                                 pair.second + " >/dev/null 2>&1 & wait) && " + eseq + " index " +
                                 dir;
      ASSERT_EQ(runShell(script, out), 0) << out;
      std::vector<std::string> indexed;
      size_t at = 0;
      // 12 is the length of "SongPresent\t"; the name runs to the next tab.
      while ((at = out.find("SongPresent\t", at)) != std::string::npos) {
        at += 12;
        indexed.push_back(out.substr(at, out.find('\t', at) - at));
      }
      // A SongMissing row would mean the index names a file that is gone.
      EXPECT_EQ(out.find("SongMissing"), std::string::npos) << out;
      std::sort(indexed.begin(), indexed.end());
      std::vector<std::string> expected = pair.indexed;
      std::sort(expected.begin(), expected.end());
      // Both lists are sorted, since the order in which the two writers land varies from round to
      // round.
      if (indexed != expected) ++lost;
    }
    EXPECT_EQ(lost, 0) << "rounds that lost a change";
  }
}

TEST(EseqTouch, SetsTheTimeOrRefusesTheDate) {
  ScratchFolder folder("flopdex-cli");
  const std::string& dir = folder.path;
  writeBytes(dir + "A.FIL", Bytes{1});
  writeBytes(dir + "PIANODIR.FIL", Bytes{2});
  std::string out;
  struct stat before {};
  stat((dir + "A.FIL").c_str(), &before);
  // 1999 is not a leap year, so 29 February is refused before either file changes.
  EXPECT_EQ(
      runEseq("touch " + dir + "A.FIL " + dir + "PIANODIR.FIL --time '1999-02-29 10:15:00'", out),
      1);
  struct stat st {};
  stat((dir + "A.FIL").c_str(), &st);
  EXPECT_EQ(st.st_mtime, before.st_mtime);

  ASSERT_EQ(
      runEseq("touch " + dir + "A.FIL " + dir + "PIANODIR.FIL --time '2000-02-29 10:15:00'", out),
      0)
      << out;
  for (const char* n : {"A.FIL", "PIANODIR.FIL"}) {
    stat((dir + n).c_str(), &st);
    EXPECT_EQ(st.st_mtime, 951819300) << n;  // 2000-02-29 10:15:00 UTC
  }
  // A missing file stops the run; the files before it keep the new time.
  EXPECT_EQ(runEseq("touch " + dir + "A.FIL " + dir + "GONE.FIL --time '2001-01-01 00:00:00'", out),
            1);
  stat((dir + "A.FIL").c_str(), &st);
  // 978307200 is the 2001-01-01 00:00:00 UTC given, kept on A.FIL although GONE.FIL stopped the
  // run.
  EXPECT_EQ(st.st_mtime, 978307200);
}

// A file with the signature but less than a whole header is a damaged
// song: shown as one, at the header's size and on both sides of it.
TEST(EseqSong, AFileShorterThanAHeaderIsADamagedSong) {
  ScratchFolder folder("flopdex-cli");
  const std::string& dir = folder.path;
  const Bytes song = makeSong(kStream, 0, 32);
  // The cuts are 15 bytes, then one byte short of the header, exactly the header, and one byte
  // past it.
  for (size_t size :
       {size_t(15), eseq::kHeaderSize - 1, eseq::kHeaderSize, eseq::kHeaderSize + 1}) {
    SCOPED_TRACE(size);
    Bytes cut(song.begin(), song.begin() + std::ptrdiff_t(size));
    writeBytes(dir + "CUT.FIL", cut);
    std::string out;
    // Each cut is reported under its path with exit 1 and left unchanged.
    EXPECT_EQ(runEseq("song " + dir + "CUT.FIL", out), 1);
    EXPECT_NE(out.find(dir + "CUT.FIL: "), std::string::npos) << out;
    EXPECT_EQ(readBytes(dir + "CUT.FIL"), cut);
  }
}

// Folders and read-only files are named for what they are, and left alone.
TEST(EseqCommands, FoldersAndReadOnlyFilesAreRefused) {
  ScratchFolder folder("flopdex-cli");
  const std::string& dir = folder.path;
  // A folder whose name looks like a song's.
  ASSERT_EQ(std::system(("mkdir '" + dir + "SUB.FIL'").c_str()), 0);
  const Bytes song = makeSong(kStream, 0x01, 32);
  writeBytes(dir + "RO.FIL", song);
  writeIndex(dir, {"RO.FIL"});
  const Bytes index = readBytes(dir + "PIANODIR.FIL");
  // 0444 takes away every write permission.
  ASSERT_EQ(chmod((dir + "RO.FIL").c_str(), 0444), 0);
  struct {
    std::string args, text;
  } cases[] = {
      {"song " + dir + "SUB.FIL", dir + "SUB.FIL: Is a folder, not a file"},
      {"touch " + dir + "SUB.FIL --time '2000-01-01 00:00:00'",
       dir + "SUB.FIL: Is a folder, not a file"},
      {"rename " + dir + "SUB.FIL X.FIL", dir + "SUB.FIL: Is a folder, not a file"},
      {"velocity " + dir + "SUB.FIL", dir + "SUB.FIL: Is a folder, not a file"},
      {"song " + dir + "RO.FIL --title1 NEW", dir + "RO.FIL: Permission denied"},
      {"touch " + dir + "RO.FIL --time '2000-01-01 00:00:00'", dir + "RO.FIL: Permission denied"},
      {"rename " + dir + "RO.FIL NEW.FIL", dir + "RO.FIL: Permission denied"},
  };
  // Each case must fail with exit 1 and its text, and must leave the song, the index and both
  // rename targets untouched.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    std::string out;
    EXPECT_EQ(runEseq(c.args, out), 1);
    EXPECT_NE(out.find(c.text), std::string::npos) << out;
    EXPECT_EQ(readBytes(dir + "RO.FIL"), song);
    EXPECT_EQ(readBytes(dir + "PIANODIR.FIL"), index);
    EXPECT_FALSE(exists(dir + "X.FIL") || exists(dir + "NEW.FIL"));
  }
}

// A damaged index lists as damaged; a rebuild starts from a fresh one.
TEST(EseqIndex, ADamagedIndexIsNamedAndRebuiltAfresh) {
  struct {
    const char* what;
    Bytes bytes;
    const char* text;
  } cases[] = {
      {"all 0xFF", Bytes(flopdex::kIndexSize, 0xFF), "the signature is wrong"},
      {"61 songs", {}, "Total Songs: 61, more than the 60 slots hold"},
      {"cut to 3000 bytes", {}, "only 3000 bytes, shorter than the 6144 of an index"},
  };
  flopdex::DiskIndex tooMany;
  flopdex::newIndex(tooMany);
  tooMany.setSongCounter(62);
  // Cases 1 and 2 need an index built first, so their bytes are filled in after the array.
  cases[1].bytes.assign(tooMany.bytes.begin(), tooMany.bytes.end());
  flopdex::DiskIndex cut;
  flopdex::newIndex(cut);
  cut.setTotalTicks(1000);
  cases[2].bytes.assign(cut.bytes.begin(), cut.bytes.begin() + 3000);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchFolder folder("flopdex-cli");
    const std::string& dir = folder.path;
    writeBytes(dir + "A.FIL", makeSong(kStream, 0x01, 32));
    writeBytes(dir + "PIANODIR.FIL", c.bytes);
    std::string out;
    EXPECT_EQ(runEseq("index " + dir, out), 1);
    EXPECT_NE(out.find(std::string("PIANODIR.FIL is damaged: ") + c.text), std::string::npos)
        << out;
    // The listing leaves the damaged index as it was; only the rebuild replaces it with a
    // full-size one that holds the one song.
    EXPECT_EQ(readBytes(dir + "PIANODIR.FIL"), c.bytes);
    ASSERT_EQ(runEseq("index " + dir + " rebuild", out), 0) << out;
    Bytes now = readBytes(dir + "PIANODIR.FIL");
    ASSERT_EQ(now.size(), flopdex::kIndexSize);
    EXPECT_TRUE(
        std::equal(flopdex::kIndexHeader.begin(), flopdex::kIndexHeader.end(), now.begin()));
    EXPECT_NE(out.find("Total Songs: 1"), std::string::npos) << out;
  }
}

// A delay is stored in whole ticks up to the longest wait the song holds;
// whatever differs from the milliseconds asked is told on stderr.
TEST(EseqSong, ADelayStoredOtherThanAskedIsTold) {
  const struct {
    const char* args;
    const char* told;  // the stderr line, or "" for none
  } cases[] = {
      {"--before 99999", "--before 99999: 21844 ms stored"},
      {"--before 21844", ""},
      {"--before 21845", "--before 21845: 21844 ms stored"},
      {"--after 1000", ""},
      {"--after 1001", "--after 1001: 1000 ms stored"},
      {"--after 1", "--after 1: 0 ms stored"},
  };
  // 99999 ms caps at 16383 ticks, shown as floor(16383 * 4 / 3) = 21844 ms. 21845 gives
  // floor(21845 * 3 / 4) = 16383 ticks, which reads back as 21844. 1001 gives 750 ticks and reads
  // back as 1000, and 1 gives 0 ticks. 21844 and 1000 convert back exactly, so nothing is told for
  // them.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    ScratchFolder folder("flopdex-cli");
    const std::string& dir = folder.path;
    // kStream has no closing LongWait, yet --after succeeds: as in the save test, its closing F3
    // 05 comes out as the LongWait the delay is written to.
    writeBytes(dir + "A.FIL", makeSong(kStream, 0, 32));
    std::string out;
    ASSERT_EQ(runEseq("song " + dir + "A.FIL " + c.args, out), 0) << out;
    // The told line opens the output, prefixed with "eseq: " and the path, and "nearest" must not
    // appear again after it.
    const std::string told =
        *c.told ? "eseq: " + dir + "A.FIL: " + c.told + ", the nearest delay the song holds\n" : "";
    EXPECT_EQ(out.substr(0, told.size()), told);
    EXPECT_EQ(out.find("nearest", told.size()), std::string::npos) << out;
  }
}
