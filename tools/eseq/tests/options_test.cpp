// The option parser of the eseq tool: a table of options filling a plain
// record, operands in any order, and the usage errors.
#include "options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using cli::decimalValue;
using cli::Option;
using cli::OptionValue;
using cli::Syntax;

struct Record {
  std::vector<std::string_view> files;
  OptionValue out, level, all;
};

bool isLevel(std::string_view v) { return decimalValue(v, 2, 1, 10).has_value(); }

constexpr Option<Record> kOptions[] = {
    {"--out", "-o", true, &Record::out, nullptr, true},
    {"--level", "", true, &Record::level, isLevel, false, "N", "", "from 1 to 10"},
    {"--all", "", false, &Record::all},
};

// One file; anything else starting with '-' is an unknown option.
constexpr Syntax<Record> kOneFile{
    .usage = "u", .options = kOptions, .operands = &Record::files, .optionPrefix = "-"};
// Any number of files, none needed; only the table's names are options.
constexpr Syntax<Record> kFiles{.usage = "u",
                                .options = kOptions,
                                .operands = &Record::files,
                                .minOperands = 0,
                                .maxOperands = cli::kAnyNumber};
// One or two files; "--" starts an option, a single '-' does not.
constexpr Syntax<Record> kOneOrTwo{.usage = "u",
                                   .options = kOptions,
                                   .operands = &Record::files,
                                   .maxOperands = 2,
                                   .optionPrefix = "--"};

// The record as text, or "usage: " and what is wrong for a usage error.
std::string parse(const Syntax<Record>& syntax, std::vector<std::string_view> args) {
  Record r;
  std::string why;
  if (!cli::parseArguments(args, syntax, r, &why)) return "usage: " + why;
  // Appended piece by piece: GCC 12 warns falsely on "..." + std::string.
  std::string s = "files=";
  for (size_t i = 0; i < r.files.size(); ++i) s.append(i ? "|" : "").append(r.files[i]);
  if (r.out) s.append(" out=").append(*r.out);
  if (r.level) s.append(" level=").append(*r.level);
  if (r.all) s.append(" all").append(*r.all);
  return s;
}

struct Case {
  const Syntax<Record>* syntax;
  std::vector<std::string_view> args;
  const char* expected;
};

TEST(ParseArguments, FillsTheRecordOrRefuses) {
  const Case cases[] = {
      // Options before, between and after operands; an alias as its name.
      {&kOneFile, {"a"}, "files=a"},
      {&kOneFile, {"--out", "x", "a"}, "files=a out=x"},
      {&kOneFile, {"a", "-o", "x", "--all", "--level", "3"}, "files=a out=x level=3 all"},
      {&kFiles, {"a", "--all", "b", "-o", "x", "c"}, "files=a|b|c out=x all"},
      // A value is the next argument, whatever it looks like.
      {&kOneFile, {"-o", "-o", "a"}, "files=a out=-o"},
      {&kOneFile, {"-o", "", "a"}, "files=a out="},
      {&kOneFile, {"a", "-o"}, "usage: -o needs a value"},
      {&kOneFile, {"a", "--level"}, "usage: --level needs a value"},
      // A refused value; the last of several values counts, unless only one may be given.
      {&kOneFile, {"a", "--level", "11"}, "usage: --level 11: from 1 to 10"},
      {&kOneFile, {"a", "--level", "0"}, "usage: --level 0: from 1 to 10"},
      {&kOneFile, {"a", "--level", ""}, "usage: --level '': from 1 to 10"},
      {&kOneFile, {"a", "--level", "2", "--level", "10"}, "files=a level=10"},
      {&kOneFile, {"a", "--level", "0", "--level", "10"}, "usage: --level 0: from 1 to 10"},
      {&kOneFile, {"a", "-o", "x", "--out", "y"}, "usage: --out is given more than once"},
      {&kOneFile, {"a", "--all", "--all"}, "files=a all"},
      // Operand counts at and beside their limits.
      {&kOneFile, {}, "usage: too few arguments"},
      {&kOneFile, {"a", "b"}, "usage: too many arguments: b is one too many"},
      {&kOneOrTwo, {"a", "b"}, "files=a|b"},
      {&kOneOrTwo, {"a", "b", "c"}, "usage: too many arguments: c is one too many"},
      {&kFiles, {}, "files="},
      // What an unknown option is.
      {&kOneFile, {"-x"}, "usage: unknown option -x"},
      {&kOneFile, {"-"}, "usage: unknown option -"},
      {&kOneFile, {"--ALL", "a"}, "usage: unknown option --ALL"},
      {&kOneOrTwo, {"-x"}, "files=-x"},
      {&kOneOrTwo, {"a", "--x"}, "usage: unknown option --x"},
      {&kFiles, {"-x", "--x", "-"}, "files=-x|--x|-"},
      {&kOneFile, {""}, "files="},
      // "--" ends the options, once: what follows is an operand, however it looks.
      {&kOneFile, {"--", "-o"}, "files=-o"},
      {&kOneFile, {"--", "--"}, "files=--"},
      {&kOneFile, {"--"}, "usage: too few arguments"},
      {&kOneFile, {"--all", "--", "-x"}, "files=-x all"},
      {&kOneFile, {"a", "--", "--all"}, "usage: too many arguments: --all is one too many"},
      {&kOneOrTwo, {"--", "--x", "--level"}, "files=--x|--level"},
      {&kFiles, {"a", "--", "-o", "x"}, "files=a|-o|x"},
      // ...except as an option's value.
      {&kOneFile, {"-o", "--", "a"}, "files=a out=--"},
  };
  for (const auto& c : cases) {
    std::string args;
    for (auto a : c.args) args.append(" '").append(a).append("'");
    EXPECT_EQ(parse(*c.syntax, c.args), c.expected) << args;
  }
}

TEST(HelpRequest, IsSeenBeforeTheEndOfTheOptionsOnly) {
  const struct {
    std::vector<std::string_view> args;
    bool help;
  } cases[] = {
      {{"--help"}, true},        {{"a", "-o", "x", "--help"}, true},
      {{"--", "--help"}, false}, {{"-help"}, false},
      {{"--HELP"}, false},       {{}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(cli::asksForHelp(c.args), c.help) << c.args.size();
}

TEST(DecimalValue, DigitsOnlyWithinTheirBounds) {
  struct Number {
    const char* text;
    size_t maxDigits;
    uint32_t lo, hi;
    std::optional<uint32_t> value;
  };
  const Number cases[] = {
      {"1", 3, 1, 127, 1},
      {"0", 3, 1, 127, std::nullopt},
      {"127", 3, 1, 127, 127},
      {"128", 3, 1, 127, std::nullopt},
      {"064", 3, 1, 127, 64},
      {"0064", 3, 1, 127, std::nullopt},
      {"4294967295", 10, 0, UINT32_MAX, UINT32_MAX},
      {"4294967296", 10, 0, UINT32_MAX, std::nullopt},
      {"99999999999", 11, 0, UINT32_MAX, std::nullopt},
      {"", 3, 0, 127, std::nullopt},
      {"+5", 3, 0, 127, std::nullopt},
      {"-5", 3, 0, 127, std::nullopt},
      {" 5", 3, 0, 127, std::nullopt},
      {"5 ", 3, 0, 127, std::nullopt},
      {"5x", 3, 0, 127, std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(decimalValue(c.text, c.maxDigits, c.lo, c.hi), c.value) << c.text;
}

}  // namespace
