/*
 * Tests the checks behind the file commands: which short names pass the 8.3-style rules, and which
 * calendar values are refused with which dialog sentence. Also covered: exact file-time values at
 * known points, round trips between file time and calendar, field formatting, and parsing of
 * fixed-shape command-line dates. File times use the Windows FILETIME scale, with tick 0 at
 * 1601-01-01 and 116444736000000000 at 1970-01-01.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <utility>

#include "filetime.h"
#include "shortname.h"

// Refused: a name over 8 characters, an extension over 3, a space, + , ; = [ ], a second dot, an
// empty name before a dot, and bytes of 0x80 or above. An empty name and * pass.
TEST(ValidateShortName, Examples) {
  struct {
    const char* name;
    bool valid;
  } cases[] = {
      // valid
      {"SONG.FIL", true},
      {"A", true},
      {"A.B", true},
      {"A.", true},
      {"ABCDEFGH.XYZ", true},
      {"ABCDEFGH.", true},
      // the rules pass these; the file system refuses them at the move
      {"", true},
      {"A*B", true},
      // invalid
      {"ABCDEFGHI", false},
      {"A.FILE", false},
      {"A B", false},
      {"A+B.FIL", false},
      {"A.B.C", false},
      {".FIL", false},
      {"A,B", false},
      {"A;B", false},
      {"A=B", false},
      {"A[B", false},
      {"A]B", false},
      {"A.B C", false},
      {"A.B+", false},
      {"\x80SONG", false},
      {"SONG.F\xE9", false},
      {"ABCDEFGH\xE9", false},
  };
  for (const auto& c : cases) EXPECT_EQ(flopdex::validateShortName(c.name), c.valid) << c.name;
}

namespace {

// Time defaults to midnight; milliseconds and dayOfWeek keep what CalendarTime sets by default.
flopdex::CalendarTime at(uint16_t y, uint16_t mo, uint16_t d, uint16_t h = 0, uint16_t mi = 0,
                         uint16_t s = 0) {
  flopdex::CalendarTime c;
  c.year = y;
  c.month = mo;
  c.day = d;
  c.hour = h;
  c.minute = mi;
  c.second = s;
  return c;
}

// Date and time in one value, so that a mismatch shows them all.
std::array<int, 6> fields(const flopdex::CalendarTime& c) {
  return {c.year, c.month, c.day, c.hour, c.minute, c.second};
}

}  // namespace

// Refused, with the field that is wrong and what it may hold (the
// dialog's message), or taken.
TEST(FileTime, ImpossibleDatesRefused) {
  // The day's upper bound follows month and year: 1900 is no leap year, 2000 and 2024 are.
  // 2001-02-31 is therefore refused with "1 to 28".
  struct {
    flopdex::CalendarTime c;
    const char* problem;  // null: the date exists
  } cases[] = {
      {at(1999, 2, 29), "The day must be from 1 to 28."},
      {at(2000, 2, 29), nullptr},
      {at(1900, 2, 29), "The day must be from 1 to 28."},
      {at(2024, 2, 29), nullptr},
      {at(2001, 4, 31), "The day must be from 1 to 30."},
      {at(2001, 4, 30), nullptr},
      {at(2001, 0, 1), "The month must be from 1 to 12."},
      {at(2001, 13, 1), "The month must be from 1 to 12."},
      {at(2001, 1, 0), "The day must be from 1 to 31."},
      {at(2001, 1, 1, 24), "The hour must be from 0 to 23."},
      {at(2001, 1, 1, 23, 60), "The minute must be from 0 to 59."},
      {at(2001, 1, 1, 23, 59, 60), "The second must be from 0 to 59."},
      {at(2001, 1, 1, 23, 59, 59), nullptr},
      {at(1600, 12, 31), "The year must be from 1601 to 30827."},
      {at(1601, 1, 1), nullptr},
      {at(30827, 12, 31), nullptr},
      {at(30828, 1, 1), "The year must be from 1601 to 30827."},
      // The first wrong field in the dialog's order is the one named; a
      // field left empty reads as 65535.
      {at(0, 0, 0, 99, 99, 99), "The year must be from 1601 to 30827."},
      {at(2001, 2, 31, 65535, 65535), "The day must be from 1 to 28."},
      {at(2001, 2, 28, 65535, 65535), "The hour must be from 0 to 23."},
  };
  using Field = uint16_t flopdex::CalendarTime::*;
  // Maps each word of the sentences to its CalendarTime member, so the member reported in
  // problem->field can be matched against the sentence text.
  const std::pair<const char*, Field> names[] = {
      {"year", &flopdex::CalendarTime::year},     {"month", &flopdex::CalendarTime::month},
      {"day", &flopdex::CalendarTime::day},       {"hour", &flopdex::CalendarTime::hour},
      {"minute", &flopdex::CalendarTime::minute}, {"second", &flopdex::CalendarTime::second}};
  for (const auto& c : cases) {
    uint64_t ft = 0;
    auto problem = flopdex::calendarProblem(c.c);
    std::string where = std::to_string(c.c.year) + "-" + std::to_string(c.c.month) + "-" +
                        std::to_string(c.c.day) + " " + std::to_string(c.c.hour) + ":" +
                        std::to_string(c.c.minute) + ":" + std::to_string(c.c.second);
    // calendarToFileTime succeeds exactly when calendarProblem finds nothing.
    EXPECT_EQ(flopdex::calendarToFileTime(c.c, ft), c.problem == nullptr) << where;
    ASSERT_EQ(problem.has_value(), c.problem != nullptr) << where;
    if (!problem) continue;
    EXPECT_EQ(problem->text, c.problem) << where;
    // The member named is the one the sentence speaks of.
    for (const auto& [name, field] : names) {
      if (field != problem->field) continue;
      EXPECT_NE(problem->text.find(std::string("The ") + name + " "), std::string::npos) << where;
    }
  }
  // Milliseconds of 1000 are refused by the conversion even though every sentence above names one
  // of the six other fields.
  flopdex::CalendarTime ms = at(2001, 1, 1);
  ms.milliseconds = 1000;
  uint64_t ft;
  EXPECT_FALSE(flopdex::calendarToFileTime(ms, ft));
}

TEST(FileTime, KnownPointsAndRoundTrip) {
  // Starting at 1 proves that the result 0 for 1601-01-01 was actually written.
  uint64_t ft = 1;
  ASSERT_TRUE(flopdex::calendarToFileTime(at(1601, 1, 1), ft));
  EXPECT_EQ(ft, 0u);
  ASSERT_TRUE(flopdex::calendarToFileTime(at(1970, 1, 1), ft));
  EXPECT_EQ(ft, 116444736000000000ull);
  flopdex::CalendarTime c = at(2000, 2, 29, 10, 15, 30);
  c.milliseconds = 250;
  ASSERT_TRUE(flopdex::calendarToFileTime(c, ft));
  flopdex::CalendarTime back;
  ASSERT_TRUE(flopdex::fileTimeToCalendar(ft, back));
  EXPECT_EQ(fields(back), (std::array<int, 6>{2000, 2, 29, 10, 15, 30}));
  EXPECT_EQ(back.milliseconds, 250);
  // 2000-02-29 was a Tuesday, so dayOfWeek counts from Sunday as 0.
  EXPECT_EQ(back.dayOfWeek, 2);  // a Tuesday
  // Every day from 1999 to 2001 converts there and back.
  for (uint64_t day = 0; day < 3 * 366; ++day) {
    // 29 * 365 + 7 days (seven leap days from 1972 to 1996) reach 1999-01-01. The 1098 days run
    // two days into 2002.
    uint64_t t = 116444736000000000ull + (29 * 365 + 7 + day) * 86400 * flopdex::kTicksPerSecond;
    ASSERT_TRUE(flopdex::fileTimeToCalendar(t, back));
    uint64_t again;
    ASSERT_TRUE(flopdex::calendarToFileTime(back, again));
    EXPECT_EQ(again, t);
  }
  // 2^63 ticks fall past the end of 30827, the last year allowed.
  EXPECT_FALSE(flopdex::fileTimeToCalendar(uint64_t(1) << 63, back));
}

TEST(FileTime, FieldsAndMonths) {
  EXPECT_EQ(flopdex::kMonthNames[0], std::string("Jan"));
  EXPECT_EQ(flopdex::kMonthNames[11], std::string("Dec"));
  // TwoDigits pads with a zero; Number writes the plain value, four digits for a year.
  EXPECT_EQ(flopdex::timeFieldText(5, flopdex::FieldShow::TwoDigits), "05");
  EXPECT_EQ(flopdex::timeFieldText(5, flopdex::FieldShow::Number), "5");
  EXPECT_EQ(flopdex::timeFieldText(2000, flopdex::FieldShow::Number), "2000");
}

TEST(FileTime, CommandLineText) {
  flopdex::CalendarTime c;
  c.dayOfWeek = 3;
  // Only the exact "YYYY-MM-DD HH:MM:SS" shape parses. A missing time, a one-digit month, a T
  // separator, a non-digit or a leading space fails.
  ASSERT_TRUE(flopdex::parseCalendarText("2000-02-29 10:15:00", c));
  EXPECT_EQ(fields(c), (std::array<int, 6>{2000, 2, 29, 10, 15, 0}));
  for (const char* bad : {"2000-02-29", "2000-2-29 10:15:00", "2000-02-29T10:15:00",
                          "2000-02-29 10:15:0x", " 2000-02-29 10:15:00"}) {
    flopdex::CalendarTime d;
    EXPECT_FALSE(flopdex::parseCalendarText(bad, d)) << bad;
  }
  flopdex::CalendarTime d;
  ASSERT_TRUE(flopdex::parseCalendarText("1999-02-29 00:00:00", d));  // shape only
  uint64_t ft;
  // The nonexistent 1999-02-29 that parsing let through is refused when converted.
  EXPECT_FALSE(flopdex::calendarToFileTime(d, ft));
}
