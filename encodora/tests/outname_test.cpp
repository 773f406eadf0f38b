#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "encode.h"

namespace {

struct Result {
  std::string path, name, failure;
};

Result outputName(const std::string& input, const char* separators = ":\\") {
  encodora::OutputName out;
  const char* failure = encodora::makeOutputName(
      input, ".FIL", separators, encodora::asciiUpperCase, encodora::decodeUtf8, out);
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

// Windows-1252 as the ANSI code page decodes it: Latin-1 but for 0x80-0x9F.
std::u32string decodeCp1252(std::string_view name) {
  static constexpr char16_t k80[32] = {
      0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
      0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
      0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};
  std::u32string out;
  for (char ch : name) {
    const auto b = uint8_t(ch);
    out.push_back(b >= 0x80 && b < 0xA0 ? k80[b - 0x80] : b);
  }
  return out;
}

TEST(OutputName, UpperCasingComesFromTheCaller) {
  // A code-page upper-casing that also maps 0xE9 (e acute) to 0xC9: the
  // same-as-input test upper-cases the input name with it.
  auto latin1 = [](char* text, size_t n) {
    encodora::asciiUpperCase(text, n);
    for (size_t i = 0; i < n; ++i)
      if (uint8_t(text[i]) == 0xE9) text[i] = char(0xC9);
  };
  encodora::OutputName out;
  ASSERT_EQ(encodora::makeOutputName("caf\xE9.mid", ".FIL", ":\\", latin1, decodeCp1252, out),
            nullptr);
  EXPECT_STREQ(out.path, "CAFE.FIL");
  // CAFE.FIL is another file than CAF\xC9.FIL: converted.
  EXPECT_EQ(encodora::makeOutputName("CAF\xE9.FIL", ".FIL", ":\\", latin1, decodeCp1252, out),
            nullptr);
  EXPECT_STREQ(encodora::makeOutputName("CAFE.FIL", ".FIL", ":\\", latin1, decodeCp1252, out),
               encodora::kSameAsInput);
}

// Letters outside ASCII become their plain letters before the cut to 8,
// so that the cut never splits a character; other characters go.
TEST(OutputName, LettersOutsideAsciiAreFolded) {
  struct Case {
    const char* input;
    encodora::DecodeFn decode;
    const char* name;
  };
  const Case cases[] = {
      // UTF-8 names (Linux).
      {"a\u00e9\u00e9\u00e9\u00e9.mid", encodora::decodeUtf8, "AEEEE.FIL"},
      // Eight letters of two bytes each: the cut comes after the eighth letter.
      {"\u00e9\u00e8\u00ea\u00eb\u00e0\u00e2\u00e4\u00f4\u00f6.mid", encodora::decodeUtf8,
       "EEEEAAAO.FIL"},
      {"Stra\u00dfe.mid", encodora::decodeUtf8, "STRASSE.FIL"},
      {"\u00c6on \u0152uvre.mid", encodora::decodeUtf8, "AEONOEUV.FIL"},
      {"\u0141\u00f3d\u017a.mid", encodora::decodeUtf8, "LODZ.FIL"},
      {"\u00c0\u00ff\u0100\u017f.mid", encodora::decodeUtf8, "AYAS.FIL"},  // table ends
      // No letter: dropped (a sign, Cyrillic, CJK, an emoji, a bad byte).
      {"1\u00d72\u00f7.mid", encodora::decodeUtf8, "12.FIL"},
      {"\u0416ok\u6f22\U0001F3B5o\xFF\xC3.mid", encodora::decodeUtf8, "OKO.FIL"},
      {"\xC0\xAFx\xED\xA0\x80y.mid", encodora::decodeUtf8, "XY.FIL"},  // overlong, surrogate
      // The ANSI code page (Windows-1252) of the same names.
      {"a\xE9\xE9\xE9\xE9.mid", decodeCp1252, "AEEEE.FIL"},
      {"\x8A"
       "cherzo \x9Cuvre.mid",
       decodeCp1252, "SCHERZOO.FIL"},
      {"\x80uro \x9F.mid", decodeCp1252, "UROY.FIL"},
  };
  for (const auto& c : cases) {
    encodora::OutputName out;
    ASSERT_EQ(
        encodora::makeOutputName(c.input, ".FIL", ":\\/", encodora::asciiUpperCase, c.decode, out),
        nullptr)
        << c.input;
    EXPECT_STREQ(out.name(), c.name) << c.input;
  }
}

// ---- Names in one batch ----

struct Batch {
  std::vector<std::string> given;
  std::set<std::string> onDisk;

  // The name the next input of the batch gets, or the failure.
  std::string claim(const std::string& input) {
    encodora::OutputName out;
    if (const char* m = encodora::makeOutputName(input, ".FIL", ":\\/", encodora::asciiUpperCase,
                                                 encodora::decodeUtf8, out))
      return m;
    if (const char* m = encodora::claimOutputName(
            out, given, [&](const char* path) { return onDisk.count(path) != 0; }))
      return m;
    return out.path;
  }
};

TEST(ClaimOutputName, LaterInputsOfTheSameNameGetTildeNumbers) {
  Batch b;
  EXPECT_EQ(b.claim("Symphony No 5.mid"), "SYMPHONY.FIL");
  EXPECT_EQ(b.claim("Symphony No 9.mid"), "SYMPHO~1.FIL");
  EXPECT_EQ(b.claim("symphony.mid"), "SYMPHO~2.FIL");
  EXPECT_EQ(b.claim("other.mid"), "OTHER.FIL");
  // Another folder is another name.
  EXPECT_EQ(b.claim("sub/Symphony No 1.mid"), "sub/SYMPHONY.FIL");
  EXPECT_EQ(b.given, (std::vector<std::string>{"SYMPHONY.FIL", "SYMPHO~1.FIL", "SYMPHO~2.FIL",
                                               "OTHER.FIL", "sub/SYMPHONY.FIL"}));
}

TEST(ClaimOutputName, FilesOnDiskAreSkippedOnlyForNewNames) {
  Batch b;
  b.onDisk = {"SYMPHONY.FIL", "SYMPHO~1.FIL", "SYMPHO~3.FIL"};
  // The first keeps its name (the caller asks about replacing it).
  EXPECT_EQ(b.claim("Symphony No 5.mid"), "SYMPHONY.FIL");
  EXPECT_EQ(b.claim("Symphony No 9.mid"), "SYMPHO~2.FIL");
  EXPECT_EQ(b.claim("Symphony No 7.mid"), "SYMPHO~4.FIL");
}

TEST(ClaimOutputName, NumbersAtTheirLimits) {
  struct Case {
    const char* input;
    size_t before;     // inputs of the same name before it
    const char* name;  // the name it gets
  };
  const Case cases[] = {
      {"symphony.mid", 9, "SYMPHO~9.FIL"},
      {"symphony.mid", 10, "SYMPH~10.FIL"},  // one more digit: one letter less
      {"symphony.mid", 11, "SYMPH~11.FIL"},
      {"symphony.mid", 99, "SYMPH~99.FIL"},
      {"symphony.mid", 100, "SYMP~100.FIL"},
      {"abc.mid", 1, "ABC~1.FIL"},  // a short base keeps its letters
      {"abcdef.mid", 1, "ABCDEF~1.FIL"},
      {"abcdefg.mid", 1, "ABCDEF~1.FIL"},
      {"abcdef.mid", 10, "ABCDE~10.FIL"},
      {"a.mid", 10, "A~10.FIL"},
      {"noext", 1, "NOEXT~1.FIL"},
  };
  for (const auto& c : cases) {
    Batch b;
    for (size_t i = 0; i < c.before; ++i) b.claim(c.input);
    EXPECT_EQ(b.claim(c.input), c.name) << c.input << " after " << c.before;
  }
}

TEST(ClaimOutputName, RefusedWhenNoNameIsFree) {
  Batch b;
  // Every other name is taken on disk.
  EXPECT_EQ(b.claim("a.mid"), "A.FIL");
  encodora::OutputName out;
  ASSERT_EQ(encodora::makeOutputName("a.mid", ".FIL", "/", encodora::asciiUpperCase,
                                     encodora::decodeUtf8, out),
            nullptr);
  EXPECT_STREQ(encodora::claimOutputName(out, b.given, [](const char*) { return true; }),
               encodora::kNoFreeName);
  EXPECT_STREQ(out.path, "A.FIL");  // unchanged
  // A folder that leaves no room for the longer name.
  const std::string folder = std::string(249, 'd') + "/";
  EXPECT_EQ(b.claim(folder + "a.mid"), folder + "A.FIL");
  EXPECT_EQ(b.claim(folder + "a.mid"), encodora::kPathTooLong);
}

TEST(OutputName, LongPathsAreRefusedNotCut) {
  // The path is built in 256 bytes: a folder of 247 characters and
  // "SONG.FIL" still fit with the terminator; a longer folder does not.
  std::string folder = "C:\\" + std::string(243, 'd') + "\\";
  EXPECT_EQ(outputName(folder + "song.mid").path, folder + "SONG.FIL");
  EXPECT_EQ(outputName(folder + "d\\song.mid").failure, "Output path too long");
  EXPECT_EQ(outputName(std::string(5000, 'x') + "\\a.mid").failure, "Output path too long");
}
