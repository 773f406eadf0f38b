/*
 * Tests three parsers of the Windows entry. argumentText drops the program's own name from a
 * command line. commandLinePath takes one path from the rest under the quoting and full-stop rules
 * the cases show. openDialogPaths splits an open dialog's NUL-separated buffer into full paths.
 */
#include "arguments.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(CommandLine, ArgumentText) {
  struct Case {
    const char* line;
    const char* argument;
  };
  // The program's name ends at its first space unless it is quoted; spaces before the argument are
  // dropped, those after it kept.
  const Case cases[] = {
      {"Encodora.exe", ""},
      {"Encodora.exe ", ""},
      {"Encodora.exe song.mid", "song.mid"},
      {"Encodora.exe    song.mid", "song.mid"},
      {"\"C:\\Program Files\\Encodora.exe\" \"C:\\My Songs\\a.mid\"", "\"C:\\My Songs\\a.mid\""},
      {"\"C:\\Program Files\\Encodora.exe\"", ""},
      {"C:\\Enc\\Encodora.exe C:\\My Songs\\waltz.mid  ",
       "C:\\My Songs\\waltz.mid  "},  // kept unchanged
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(encodora::argumentText(c.line), c.argument) << c.line;
}

TEST(CommandLine, PathRules) {
  struct Case {
    const char* argument;
    const char* path;
  };
  // An unquoted space ends the path only once a full stop has been seen; quote marks are removed
  // wherever they stand.
  const Case cases[] = {
      {"song.mid", "song.mid"},
      {"C:\\My Songs\\waltz.mid", "C:\\My Songs\\waltz.mid"},  // spaces before the extension
      {"C:\\My Songs\\waltz.mid other.mid",
       "C:\\My Songs\\waltz.mid"},  // a space after it ends the path
      {"\"C:\\My Songs\\waltz.mid\"", "C:\\My Songs\\waltz.mid"},
      {"\"C:\\a.b\\my song.mid\" -x", "C:\\a.b\\my song.mid"},  // spaces inside quotes stay
      {"C:\\a.b\\my song.mid", "C:\\a.b\\my"},  // after a full stop, a space ends it
      {"no extension here", "no extension here"},
      {"say\"hi\".mid", "sayhi.mid"},
      {"", ""},
      {"\"\"", ""},  // nothing left: reading the empty path reports why
  };
  for (const auto& c : cases) {
    std::string path;
    EXPECT_TRUE(encodora::commandLinePath(c.argument, 4096, path)) << c.argument;
    EXPECT_EQ(path, c.path) << c.argument;
  }
  // A path that does not fit the buffer is not cut to another name.
  std::string path;
  // With a 4096-byte buffer the path and its NUL must fit, so 4095 characters is the longest
  // accepted.
  EXPECT_FALSE(encodora::commandLinePath(std::string(4096, 'a'), 4096, path));
  EXPECT_TRUE(encodora::commandLinePath(std::string(4095, 'a'), 4096, path));
  EXPECT_EQ(path, std::string(4095, 'a'));
}

TEST(OpenDialog, Paths) {
  using V = std::vector<std::string>;
  struct Case {
    const char* what;
    std::string buffer;
    size_t nameOffset;
    V paths;
  };
  using namespace std::string_literals;
  // In these cases nameOffset points just past a NUL when several names follow a folder, and into
  // the path when one file was chosen; names are joined to the folder without doubling a root's
  // backslash, and a list without its closing double NUL yields nothing.
  const Case cases[] = {
      {"one file", "C:\\Music\\a.mid\0"s, 9, {"C:\\Music\\a.mid"}},
      {"one file, old names behind it", "C:\\Music\\a.mid\0b.mid\0\0"s, 9, {"C:\\Music\\a.mid"}},
      {"several", "C:\\Music\0a.mid\0b c.mid\0\0"s, 9, {"C:\\Music\\a.mid", "C:\\Music\\b c.mid"}},
      {"several in a drive's root", "C:\\\0a.mid\0b.mid\0\0"s, 4, {"C:\\a.mid", "C:\\b.mid"}},
      {"cancelled", "\0"s, 0, {}},
      {"list without its end", "C:\\Music\0a.mid"s, 9, {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(encodora::openDialogPaths(c.buffer.data(), c.buffer.size(), c.nameOffset), c.paths)
        << c.what;
}
