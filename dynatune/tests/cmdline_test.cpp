/*
 * Tests the command-line helpers: skipProgramName passes over the program name, firstArgument
 * copies the next argument (quotes may open and close inside a word) into a fixed buffer, and
 * lastComponentIndex finds where the file name starts after the last slash, backslash or drive
 * colon.
 */
#include "cmdline.h"

#include <gtest/gtest.h>

#include <string>

using namespace dynatune;

TEST(CommandLine, ProgramNameAndFirstArgument) {
  struct Case {
    const char* line;
    const char* argument;
  } cases[] = {
      {"\"C:\\Program Files\\Dynatune.exe\" \"C:\\My Songs\\waltz.mid\"",
       "C:\\My Songs\\waltz.mid"},
      {"dynatune.exe   song.fil", "song.fil"},
      {"dynatune.exe song.fil other.mid", "song.fil"},
      {"dynatune.exe C:\\My\" \"Songs\\a.mid rest",
       "C:\\My Songs\\a.mid"},  // quotes switch mid-word
      {"\"dynatune.exe\"", ""},
      {"dynatune.exe", ""},
      {"dynatune.exe \"unclosed quote", "unclosed quote"},
      {"", ""},
  };
  for (const auto& c : cases) {
    char out[260];
    // firstArgument reads from the pointer skipProgramName returns, so both halves of the
    // splitting are checked together.
    EXPECT_TRUE(firstArgument(skipProgramName(c.line), out, sizeof out)) << c.line;
    EXPECT_STREQ(out, c.argument) << c.line;
  }
}

TEST(CommandLine, ArgumentLongerThanThePathBufferIsRefused) {
  // 259 characters plus the terminator fill the 260-byte buffer exactly.
  std::string exact = "x " + std::string(259, 'a');
  char out[260];
  EXPECT_TRUE(firstArgument(skipProgramName(exact.c_str()), out, sizeof out));
  EXPECT_EQ(std::string(out).size(), 259u);
  std::string tooLong = "x \"" + std::string(260, 'a') + "\"";
  // One character more cannot fit, so the argument is refused and out is left as an empty string.
  EXPECT_FALSE(firstArgument(skipProgramName(tooLong.c_str()), out, sizeof out));
  EXPECT_STREQ(out, "");
}

TEST(CommandLine, LastComponent) {
  EXPECT_EQ(lastComponentIndex("C:\\songs\\WALTZ~1.MID"), 9u);
  // With no slash, the drive colon ends the folder part: the name starts at index 2.
  EXPECT_EQ(lastComponentIndex("C:waltz.mid"), 2u);
  EXPECT_EQ(lastComponentIndex("waltz.mid"), 0u);
  EXPECT_EQ(lastComponentIndex("C:/songs/waltz.mid"), 9u);
  // Either slash counts, and the last one (index 7) wins, so the name starts at 8.
  EXPECT_EQ(lastComponentIndex("songs/a\\waltz.mid"), 8u);
}
