// What only Windows has: attributes, creation times, device names.
#include <windows.h>

#include "files_test.h"

namespace files::testing {
namespace {

class Win32 : public ::testing::Test {
 protected:
  SystemPlace place;
  const FileOps& ops = systemFiles();
  std::string path(const std::string& name) { return place.path(name); }
};

// The hidden and archive bits must survive the replacement, and masking in FILE_ATTRIBUTE_READONLY
// as well checks that no read-only bit was added along the way.
TEST_F(Win32, AttributesAreKept) {
  place.put("SONG.FIL", pattern(10, 1));
  const DWORD attributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE;
  ASSERT_TRUE(SetFileAttributesA(path("SONG.FIL").c_str(), attributes));
  ASSERT_TRUE(replaceFile(ops, path("SONG.FIL"), pattern(20, 2)).ok());
  EXPECT_EQ(GetFileAttributesA(path("SONG.FIL").c_str()) & (attributes | FILE_ATTRIBUTE_READONLY),
            attributes);
  EXPECT_EQ(place.contents().at("SONG.FIL"), pattern(20, 2));
}

// Opening with FILE_READ_ATTRIBUTES alone is enough for GetFileTime, and asks for no access to the
// file's data; only the creation time is filled in, the other two times are passed as null.
FILETIME creationTime(const std::string& path) {
  FILETIME created{};
  HANDLE h = CreateFileA(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  EXPECT_NE(h, INVALID_HANDLE_VALUE);
  GetFileTime(h, &created, nullptr, nullptr);
  CloseHandle(h);
  return created;
}

TEST_F(Win32, CreationTimeIsKept) {
  place.put("SONG.FIL", pattern(10, 1));
  // FILETIME lists the low DWORD first, then the high one.
  const FILETIME old{0x12345600, 0x01C0AAAA};  // in 2000
  HANDLE h = CreateFileA(path("SONG.FIL").c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING,
                         0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  bool set = SetFileTime(h, &old, nullptr, nullptr);
  CloseHandle(h);
  FILETIME now = creationTime(path("SONG.FIL"));
  // Some file systems refuse the set or report another time than the one set; such a file system
  // cannot show whether a creation time is kept, so the test is skipped, not failed.
  if (!set || CompareFileTime(&now, &old) != 0)
    GTEST_SKIP() << "this file system keeps no creation time of its own";
  ASSERT_TRUE(replaceFile(ops, path("SONG.FIL"), pattern(20, 2)).ok());
  // Read again after the replacement: the file now at the name must carry the old file's creation
  // time, not the moment it was written.
  now = creationTime(path("SONG.FIL"));
  EXPECT_EQ(CompareFileTime(&now, &old), 0);
}

TEST_F(Win32, ReadOnlyIsRefusedWithTheSystemsText) {
  place.put("SONG.FIL", pattern(10, 1));
  ASSERT_TRUE(SetFileAttributesA(path("SONG.FIL").c_str(), FILE_ATTRIBUTE_READONLY));
  Status status = replaceFile(ops, path("SONG.FIL"), pattern(20, 2));
  EXPECT_EQ(status.error, kReadOnly);
  // The expected reason is built from ops.errorText itself, so it matches whatever language the
  // system words ERROR_ACCESS_DENIED in; in a box the message and the file are on separate lines.
  EXPECT_EQ(failureText(ops, "Error writing file", status, Medium::Box),
            "Error writing file\n" + path("SONG.FIL") + ": " +
                ops.errorText(nullptr, ERROR_ACCESS_DENIED));
  // The refused job leaves the old bytes in place.
  EXPECT_EQ(place.contents().at("SONG.FIL"), pattern(10, 1));
}

TEST_F(Win32, ADeviceIsRefused) {
  Block block;
  // NUL is a device name that opens from any folder; each job must refuse it with kNotRegular
  // rather than read from or write to it.
  EXPECT_EQ(readWholeFile(ops, "NUL", block).error, kNotRegular);
  EXPECT_EQ(createFile(ops, "NUL", pattern(5, 1), true).error, kNotRegular);
  EXPECT_EQ(replaceFile(ops, "NUL", pattern(5, 1)).error, kNotRegular);
}

TEST_F(Win32, SetFileTimeSetsTheLastWriteTime) {
  place.put("SONG.FIL", pattern(5, 1));
  const uint64_t fileTime = 0x01C08DB2'12345670;
  ASSERT_TRUE(setFileTime(ops, path("SONG.FIL"), fileTime).ok());
  WIN32_FILE_ATTRIBUTE_DATA data;
  ASSERT_TRUE(GetFileAttributesExA(path("SONG.FIL").c_str(), GetFileExInfoStandard, &data));
  // The high and low halves are joined back into one 64-bit count to compare with the value that
  // was set, so the whole value must round-trip unchanged.
  EXPECT_EQ(
      uint64_t(data.ftLastWriteTime.dwHighDateTime) << 32 | data.ftLastWriteTime.dwLowDateTime,
      fileTime);
}

// The same file under another letter case is the input: refused before a
// byte is written. Another file is not.
TEST_F(Win32, AnOutputThatIsTheInputInAnotherCaseIsRefused) {
  const Bytes song = pattern(40, 1);
  place.put("A.FIL", song);
  place.put("B.MID", pattern(10, 2));
  // The output differs from the input only in letter case; the identity check compares files, not
  // spellings, so it is refused.
  Status status = createFile(ops, path("a.fil"), pattern(50, 3), true, path("A.FIL"));
  EXPECT_EQ(status.error, kSameAsInput);
  EXPECT_EQ(place.contents().at("A.FIL"), song);
  EXPECT_TRUE(createFile(ops, path("B.MID"), pattern(50, 3), true, path("A.FIL")).ok());
  FileId a, b;
  Error e = 0;
  ASSERT_TRUE(ops.identity(ops.ctx, path("A.FIL").c_str(), a, e));
  // Looked up as "b.mid", the file written as B.MID is still found, because names match regardless
  // of case here.
  ASSERT_TRUE(ops.identity(ops.ctx, path("b.mid").c_str(), b, e));
  EXPECT_TRUE(a.found() && b.found());
  EXPECT_NE(a, b);
  // A missing file is not a failure: identity returns true and leaves the id not found.
  ASSERT_TRUE(ops.identity(ops.ctx, path("NONE.FIL").c_str(), a, e));
  EXPECT_FALSE(a.found());
}

// LockFileEx: one holder at a time; the lock file stays, hidden, and is
// one of the suite's own files.
TEST_F(Win32, TheFolderLockHasOneHolderAtATime) {
  const std::string folder = place.dir().string();
  FolderLock first, second;
  ASSERT_TRUE(first.lock(ops, folder).ok());
  EXPECT_TRUE(first.held());
  // The second holder waits up to 100 ms and is told the folder is in use.
  EXPECT_EQ(second.lock(ops, folder, 100).error, kFolderInUse);
  first.unlock();
  EXPECT_TRUE(second.lock(ops, folder, 0).ok());
  EXPECT_TRUE(second.held());
  second.unlock();
  // After both unlocks the lock file is still there, and hidden.
  const DWORD attributes = GetFileAttributesA(path(kLockName).c_str());
  ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
  EXPECT_TRUE(attributes & FILE_ATTRIBUTE_HIDDEN);
}

}  // namespace
}  // namespace files::testing
