#include "cmdline.h"

#include <gtest/gtest.h>

#include <string>

TEST(CommandLineArgument, Table) {
  struct Case {
    const char* line;
    const char* arg;
  };
  const Case cases[] = {
      {"\"C:\\Prog\\Decodora.exe\"", ""},
      {"\"C:\\Prog\\Decodora.exe\"   ", ""},
      {"\"C:\\Prog\\Decodora.exe\" C:\\Songs\\waltz.fil", "C:\\Songs\\waltz.fil"},
      {"\"C:\\Prog\\Decodora.exe\"    C:\\Songs\\waltz.fil", "C:\\Songs\\waltz.fil"},
      {"\"C:\\Program Files\\Decodora.exe\" \"C:\\My Songs\\waltz.fil\"",
       "C:\\My Songs\\waltz.fil"},
      {"\"C:\\Prog\\Decodora.exe\"C:\\waltz.fil", "C:\\waltz.fil"},
      // Unquoted program paths end at the first space.
      {"C:\\Prog\\Decodora.exe", ""},
      {"Decodora.exe C:\\Songs\\waltz.fil", "C:\\Songs\\waltz.fil"},
      {"Decodora.exe \"C:\\My Songs\\waltz.fil\"", "C:\\My Songs\\waltz.fil"},
      {"Decodora  a\"b\"c", "abc"},
      // A quote that never closes: the whole line is the program path.
      {"\"C:\\Prog\\Decodora.exe C:\\Songs\\waltz.fil", ""},
      {"\"", ""},
      {"", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(decodora::commandLineArgument(c.line, 260), c.arg) << c.line;
}

TEST(CommandLineArgument, TooLongForTheBufferIsLeftOut) {
  const std::string fits(259, 'a');
  EXPECT_EQ(decodora::commandLineArgument("\"D.exe\" " + fits, 260), fits);
  EXPECT_EQ(decodora::commandLineArgument("\"D.exe\" " + fits + "b", 260), "");
  // Quotes are not counted: they are left out.
  EXPECT_EQ(decodora::commandLineArgument("\"D.exe\" \"" + fits + "\"", 260), fits);
}
