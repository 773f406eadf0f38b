// The shared Windows helpers on real files and the system's own texts,
// under Wine: the error text rules at their limits, reads and writes of
// whole files and file starts, the find handle, the conversion retry.
#include "winshared.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "wintest.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr DWORD kUnknownCode = 0x2000FFFF;  // a customer code: the system has no text for it

// The system's text as it writes it, line break included.
std::string rawSystemText(DWORD code) {
  char buf[1024] = {};
  // FormatMessageA returns the number of characters it wrote, not counting the terminator, or 0
  // when it has no text, so the string is built from that count and an unknown code gives an empty
  // string.
  const DWORD n =
      FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
                     MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), buf, sizeof buf, nullptr);
  return std::string(buf, n);
}

TEST(ErrorText, TheSystemsTextWithoutLineBreakOrTheFallback) {
  const std::string raw = rawSystemText(ERROR_FILE_NOT_FOUND);
  ASSERT_GT(raw.size(), 2u);
  const std::string text = win::systemErrorText(ERROR_FILE_NOT_FOUND);
  // The raw system text ends in CR LF, so the helper's text with those two characters appended
  // must give back the raw text exactly.
  EXPECT_EQ(text + "\r\n", raw);
  const size_t fits = raw.size() + 1;  // the buffer the text needs, terminator included

  struct Case {
    const char* what;
    DWORD code;
    win::ErrorTextRule rule;
    std::string expected;
  };
  // In each rule the first field is the buffer offered to the system, the second the length the
  // text is cut to, the third the fallback and the fourth whether the code follows it. A buffer of
  // fits - 1 is one byte too small for the system's text, so the fallback "none" comes back
  // instead. The numbered fallback shows 0x2000FFFF in decimal, 536936447.
  const Case cases[] = {
      {"a byte to spare", ERROR_FILE_NOT_FOUND, {fits + 1, 1024, "none", false}, text},
      {"fits exactly", ERROR_FILE_NOT_FOUND, {fits, 1024, "none", false}, text},
      {"a byte short: none", ERROR_FILE_NOT_FOUND, {fits - 1, 1024, "none", false}, "none"},
      {"cut one short",
       ERROR_FILE_NOT_FOUND,
       {1024, text.size() - 1, "", false},
       text.substr(0, text.size() - 1)},
      {"cut at its length", ERROR_FILE_NOT_FOUND, {1024, text.size(), "", false}, text},
      {"cut one beyond", ERROR_FILE_NOT_FOUND, {1024, text.size() + 1, "", false}, text},
      {"unknown code, numbered", kUnknownCode, {1024, 127, "Error ", true}, "Error 536936447"},
      {"unknown code, a sentence",
       kUnknownCode,
       {120, 119, "Is the disk full?", false},
       "Is the disk full?"},
      {"the fallback cut as well", kUnknownCode, {1024, 8, "Windows error ", true}, "Windows "},
  };
  // In the last case the fallback joined with its number, "Windows error 536936447", is cut to 8
  // characters and gives "Windows ", so the cut applies to the fallback as well as to the system's
  // text.
  for (const auto& c : cases) EXPECT_EQ(win::errorText(c.code, c.rule), c.expected) << c.what;
}

// Each test gets a fresh temporary folder, which TempDir's destructor removes together with
// everything the test left in it.
class Files : public ::testing::Test {
 protected:
  // Writes the bytes to the named file in the folder and returns its full path. A failed write is
  // reported, but the path is still returned and the test goes on.
  std::string write(const char* name, const Bytes& bytes) {
    const std::string path = dir_.file(name);
    EXPECT_TRUE(wintest::writeFile(path, bytes)) << path;
    return path;
  }
  wintest::TempDir dir_{"winshared"};
};

// Room functions turn a file size into the block size wanted; for the 5-byte file, twiceAndThree
// asks for 2 * 5 + 3 = 13 bytes and nothing asks for 0.
size_t twiceAndThree(size_t size) { return 2 * size + 3; }
size_t nothing(size_t) { return 0; }

TEST_F(Files, WholeFilesWithAndWithoutRoom) {
  const std::string path = write("song.fil", {1, 2, 3, 4, 5});
  win::HeapBlock block;
  ASSERT_TRUE(win::readWholeFile(path.c_str(), block));
  EXPECT_EQ(Bytes(block.data(), block.data() + block.size()), (Bytes{1, 2, 3, 4, 5}));

  size_t fileSize = 0;
  // The 5 file bytes come first in the 13-byte block and the 8 bytes of room are zero. fileSize
  // still reports the file's own size, 5.
  ASSERT_TRUE(win::readWholeFileWithRoom(path.c_str(), twiceAndThree, block, fileSize));
  EXPECT_EQ(fileSize, 5u);
  EXPECT_EQ(Bytes(block.data(), block.data() + block.size()),
            (Bytes{1, 2, 3, 4, 5, 0, 0, 0, 0, 0, 0, 0, 0}));
  // Never less than the file.
  ASSERT_TRUE(win::readWholeFileWithRoom(path.c_str(), nothing, block, fileSize));
  EXPECT_EQ(block.size(), 5u);

  // An empty file reads successfully into an empty block; it is not treated as a failure.
  const std::string empty = write("empty.fil", {});
  ASSERT_TRUE(win::readWholeFile(empty.c_str(), block));
  EXPECT_EQ(block.size(), 0u);

  // A failed read leaves the system's error code as the last error, for the caller to report.
  EXPECT_FALSE(win::readWholeFile(dir_.file("missing.fil").c_str(), block));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
}

TEST_F(Files, FileStartsReadAndWritten) {
  const std::string path = write("index.fil", {1, 2, 3, 4, 5, 6});
  uint8_t buffer[8] = {};
  // The capacities are below, at and above the 6-byte file, so got becomes 5, 6 and 6. got starts
  // at 99 so that a call which never sets it fails the check.
  for (size_t capacity : {size_t(5), size_t(6), size_t(7)}) {
    size_t got = 99;
    ASSERT_TRUE(win::readFileStart(path.c_str(), buffer, capacity, got)) << capacity;
    EXPECT_EQ(got, std::min<size_t>(capacity, 6)) << capacity;
  }
  // The last read, with capacity 7, filled the first 6 bytes of the buffer.
  EXPECT_EQ(Bytes(buffer, buffer + 6), (Bytes{1, 2, 3, 4, 5, 6}));

  // Over the start of a longer file: the rest stays.
  const uint8_t start[] = {9, 8};
  ASSERT_TRUE(win::writeFileStart(path.c_str(), start, sizeof start));
  EXPECT_EQ(wintest::readFile(path), (Bytes{9, 8, 3, 4, 5, 6}));
  // A whole file replaces it all.
  ASSERT_TRUE(win::writeWholeFile(path.c_str(), start, sizeof start));
  EXPECT_EQ(wintest::readFile(path), (Bytes{9, 8}));

  // A missing file is made only when asked.
  const std::string missing = dir_.file("new.fil");
  size_t got = 0;
  // Without the last argument, both the read and the write fail with ERROR_FILE_NOT_FOUND and no
  // file is created. With true, the file is made and holds just the two bytes.
  EXPECT_FALSE(win::readFileStart(missing.c_str(), buffer, sizeof buffer, got));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
  EXPECT_FALSE(win::writeFileStart(missing.c_str(), start, sizeof start));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
  EXPECT_FALSE(wintest::fileExists(missing));
  ASSERT_TRUE(win::writeFileStart(missing.c_str(), start, sizeof start, true));
  EXPECT_EQ(wintest::readFile(missing), (Bytes{9, 8}));
}

TEST_F(Files, FindHandleListsTheMatchesAndKeepsTheLastError) {
  for (const char* name : {"A.FIL", "B.FIL", "C.TXT"}) write(name, {1});
  std::set<std::string> names;
  {
    // The inner scope closes the search before the last error is checked, so the check shows that
    // closing leaves an error set inside untouched.
    win::FindHandle find((dir_.path() + "\\*.FIL").c_str());
    // ok() tells whether a first match was found and next() moves on to the following one; the
    // loop ends when next() fails, leaving ERROR_NO_MORE_FILES.
    for (bool more = find.ok(); more; more = find.next()) names.insert(find.data().cFileName);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NO_MORE_FILES));
    SetLastError(ERROR_DISK_FULL);
  }
  EXPECT_EQ(GetLastError(), DWORD(ERROR_DISK_FULL));  // closing the search changed nothing
  EXPECT_EQ(names, (std::set<std::string>{"A.FIL", "B.FIL"}));

  // A pattern that matches nothing leaves the handle not ok, with ERROR_FILE_NOT_FOUND as the last
  // error.
  win::FindHandle none((dir_.path() + "\\*.MID").c_str());
  EXPECT_FALSE(none.ok());
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
}

// The result the test conversion returns: a status that may report the output full, and the size
// it produced.
enum class Status { Ok, OutputFull };
struct Result {
  Status status = Status::Ok;
  size_t size = 0;
};

// The first block is 16 bytes and the larger one 64. The conversion runs in the first block and
// again in the second only when the first reports OutputFull.
TEST(ConvertIntoBlock, RetriedOnceInTheLargerBlockWhenTheFirstIsFull) {
  struct Case {
    size_t needed;  // the block size the conversion needs
    std::vector<size_t> tried;
    Status status;
  } cases[] = {
      {10, {16}, Status::Ok},
      {16, {16}, Status::Ok},
      {17, {16, 64}, Status::Ok},
      {64, {16, 64}, Status::Ok},
      {65, {16, 64}, Status::OutputFull},  // the caller's bound was wrong: it sees the result
  };
  for (const auto& c : cases) {
    std::vector<size_t> tried;
    win::HeapBlock block;
    Result result;
    ASSERT_TRUE(win::convertIntoBlock(
        16, 64,
        [&](std::span<uint8_t> out) {
          tried.push_back(out.size());
          // Reports OutputFull when the block is smaller than needed. Otherwise it marks the last
          // needed byte, so the test can see the result was written into the block that was kept.
          if (out.size() < c.needed) return Result{Status::OutputFull, 0};
          out[c.needed - 1] = 0xAB;
          return Result{Status::Ok, c.needed};
        },
        block, result))
        << c.needed;
    // Example: needed 17 tries 16, finds it full, then succeeds in 64. Needed 65 is full in both,
    // yet convertIntoBlock still returns true and passes the OutputFull status to the caller.
    EXPECT_EQ(tried, c.tried) << c.needed;
    EXPECT_EQ(result.status, c.status) << c.needed;
    // The block keeps the size of the last try, not the size the conversion used.
    EXPECT_EQ(block.size(), c.tried.back()) << c.needed;
    if (c.status == Status::Ok) {
      EXPECT_EQ(block.data()[c.needed - 1], 0xAB) << c.needed;
    }
  }
}

TEST(UpperCase, TheAnsiCodePagesLettersWithinTheLength) {
  char text[] = "waltz \xE9t\xE9.fil";
  // Only the first 9 characters are changed, using the ANSI code page, so the accented letters
  // within them become capitals and ".fil" beyond the length stays as it is.
  win::upperCase(text, 9);
  EXPECT_STREQ(text, "WALTZ \xC9T\xC9.fil");
  std::string s = "c:\\songs\\etude.fil";
  win::upperCase(s);
  EXPECT_EQ(s, "C:\\SONGS\\ETUDE.FIL");
  std::string empty;
  win::upperCase(empty);
  EXPECT_EQ(empty, "");
}

// A command-line name made full against the current folder, once.
TEST_F(Files, AbsolutePathAgainstTheCurrentFolder) {
  // The current folder belongs to the whole process, so it is saved here and set back once the
  // cases have run.
  char before[MAX_PATH];
  ASSERT_NE(GetCurrentDirectoryA(sizeof before, before), 0u);
  ASSERT_TRUE(CreateDirectoryA(dir_.file("sub").c_str(), nullptr));
  ASSERT_TRUE(SetCurrentDirectoryA(dir_.file("sub").c_str()));
  // An empty name stays empty. Relative names resolve against sub, with ".." climbing out of it,
  // and a name that is already full comes back unchanged.
  const struct {
    std::string given, full;
  } cases[] = {
      {"", ""},
      {"waltz.fil", dir_.file("sub\\waltz.fil")},
      {"..\\waltz.fil", dir_.file("waltz.fil")},
      {".\\My Songs\\waltz.fil", dir_.file("sub\\My Songs\\waltz.fil")},
      {dir_.file("x.mid"), dir_.file("x.mid")},
  };
  for (const auto& c : cases) EXPECT_EQ(win::absolutePath(c.given), c.full) << c.given;
  SetCurrentDirectoryA(before);
}

// The question names the file as stored, with its size beside the new
// content's; a file that is not there has no line of its own.
TEST_F(Files, ReplaceQuestionNamesTheStoredFile) {
  // The file is stored in lower case and asked for in upper case, so the question must take the
  // name as the folder holds it.
  const std::string stored = dir_.file("nocturne.mid");
  ASSERT_TRUE(wintest::writeFile(stored, {1, 2, 3, 4, 5}));
  const std::string asked = win::replaceQuestion(dir_.file("NOCTURNE.MID"), 1234);
  EXPECT_EQ(asked.substr(0, asked.find('\n')),
            "nocturne.mid already exists in " + dir_.file("") + ".");
  // The existing file's size and last-write time, formatted by the same local-time text that
  // lastWriteText uses.
  EXPECT_NE(asked.find("\n\nExisting file: 5 bytes, " + wintest::lastWriteText(stored) + "\n"),
            std::string::npos)
      << asked;
  EXPECT_NE(asked.find("\nNew file: 1234 bytes, "), std::string::npos) << asked;
  // For a file that is not there, the name is kept as given, in upper case, and no Existing line
  // appears.
  const std::string gone = win::replaceQuestion(dir_.file("GONE.MID"), 7);
  EXPECT_EQ(gone.find("Existing file"), std::string::npos) << gone;
  EXPECT_EQ(gone.substr(0, 8), "GONE.MID");
}

}  // namespace
