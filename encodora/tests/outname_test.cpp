#include <gtest/gtest.h>

#include <string>

#include "encode.h"

namespace {

struct Result {
  std::string path, name, failure;
};

Result outputName(const std::string& input, const char* separators = ":\\") {
  encodora::OutputName out;
  const char* failure =
      encodora::makeOutputName(input, ".FIL", separators, encodora::asciiUpperCase, out);
  if (failure) return {"", "", failure};
  return {out.path, out.name(), ""};
}

}  // namespace

TEST(OutputName, Table) {
  struct Case {
    const char* input;
    const char* path;
    const char* failure;
  };
  const Case cases[] = {
      {"my song.mid", "MYSONG.FIL", ""},
      {"Symphony No 5.mid", "SYMPHONY.FIL", ""},
      {"a.b.c.mid", "A.FIL", ""},
      {"noext", "NOEXT.FIL", ""},
      {"LONGNAME12.FIL", "LONGNAME.FIL", ""},
      {"TUNE.FIL", "", "Output file selected as input"},
      {"tune.fil", "", "Output file selected as input"},
      {"my song.fil", "", "Output file selected as input"},
      {"Tune.Fil", "", "Output file selected as input"},
      {"D:song.mid", "D:SONG.FIL", ""},
      {"C:\\My Songs\\waltz.mid", "C:\\My Songs\\WALTZ.FIL",
       ""},  // the folder keeps its case and spaces
      {"\\\\server\\share\\x.y.mid", "\\\\server\\share\\X.FIL", ""},
      {"C:\\dir.v2\\readme", "C:\\dir.v2\\README.FIL", ""},
      {"C:\\a\\TUNE.FIL.MID", "C:\\a\\TUNE.FIL", ""},  // same base, other name: converted
  };
  for (const auto& c : cases) {
    Result r = outputName(c.input);
    EXPECT_EQ(r.failure, c.failure) << c.input;
    EXPECT_EQ(r.path, c.path) << c.input;
  }
}

TEST(OutputName, NamePartAndSeparators) {
  Result r = outputName("C:\\Music\\nocturne.mid");
  EXPECT_EQ(r.name, "NOCTURNE.FIL");
  // On Linux the tool also ends folder names at '/'.
  EXPECT_EQ(outputName("/home/me/my song.mid", ":\\/").path, "/home/me/MYSONG.FIL");
  EXPECT_EQ(outputName("/home/me/SONG.FIL", ":\\/").failure, "Output file selected as input");
  // Without '/' as a separator the whole path is the name.
  EXPECT_EQ(outputName("dir/song.mid").path, "DIR/SONG.FIL");
}

TEST(OutputName, UpperCasingComesFromTheCaller) {
  // A code-page upper-casing that also maps 0xE9 (e acute) to 0xC9.
  auto latin1 = [](char* text, size_t n) {
    encodora::asciiUpperCase(text, n);
    for (size_t i = 0; i < n; ++i)
      if (uint8_t(text[i]) == 0xE9) text[i] = char(0xC9);
  };
  encodora::OutputName out;
  ASSERT_EQ(encodora::makeOutputName("caf\xE9.mid", ".FIL", ":\\", latin1, out), nullptr);
  EXPECT_STREQ(out.path, "CAF\xC9.FIL");
  EXPECT_NE(encodora::makeOutputName("CAF\xE9.FIL", ".FIL", ":\\", latin1, out), nullptr);
}

TEST(OutputName, LongPathsAreRefusedNotCut) {
  // The path is built in 256 bytes: a folder of 247 characters and
  // "SONG.FIL" still fit with the terminator; a longer folder does not.
  std::string folder = "C:\\" + std::string(243, 'd') + "\\";
  EXPECT_EQ(outputName(folder + "song.mid").path, folder + "SONG.FIL");
  EXPECT_EQ(outputName(folder + "d\\song.mid").failure, "Output path too long");
  EXPECT_EQ(outputName(std::string(5000, 'x') + "\\a.mid").failure, "Output path too long");
}
