#include <gtest/gtest.h>

#include <array>

#include "filetime.h"
#include "shortname.h"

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

TEST(FileTime, ImpossibleDatesRefused) {
  struct {
    flopdex::CalendarTime c;
    bool ok;
  } cases[] = {
      {at(1999, 2, 29), false},
      {at(2000, 2, 29), true},
      {at(1900, 2, 29), false},
      {at(2024, 2, 29), true},
      {at(2001, 4, 31), false},
      {at(2001, 4, 30), true},
      {at(2001, 0, 1), false},
      {at(2001, 13, 1), false},
      {at(2001, 1, 0), false},
      {at(2001, 1, 1, 24), false},
      {at(2001, 1, 1, 23, 60), false},
      {at(2001, 1, 1, 23, 59, 60), false},
      {at(2001, 1, 1, 23, 59, 59), true},
      {at(1600, 12, 31), false},
      {at(1601, 1, 1), true},
      {at(30827, 12, 31), true},
      {at(30828, 1, 1), false},
  };
  for (const auto& c : cases) {
    uint64_t ft = 0;
    EXPECT_EQ(flopdex::calendarToFileTime(c.c, ft), c.ok)
        << c.c.year << "-" << c.c.month << "-" << c.c.day << " " << c.c.hour << ":" << c.c.minute
        << ":" << c.c.second;
  }
  flopdex::CalendarTime ms = at(2001, 1, 1);
  ms.milliseconds = 1000;
  uint64_t ft;
  EXPECT_FALSE(flopdex::calendarToFileTime(ms, ft));
}

TEST(FileTime, KnownPointsAndRoundTrip) {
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
  EXPECT_EQ(back.dayOfWeek, 2);  // a Tuesday
  // Every day from 1999 to 2001 converts there and back.
  for (uint64_t day = 0; day < 3 * 366; ++day) {
    uint64_t t = 116444736000000000ull + (29 * 365 + 7 + day) * 86400 * flopdex::kTicksPerSecond;
    ASSERT_TRUE(flopdex::fileTimeToCalendar(t, back));
    uint64_t again;
    ASSERT_TRUE(flopdex::calendarToFileTime(back, again));
    EXPECT_EQ(again, t);
  }
  EXPECT_FALSE(flopdex::fileTimeToCalendar(uint64_t(1) << 63, back));
}

TEST(FileTime, FieldsAndMonths) {
  EXPECT_EQ(flopdex::kMonthNames[0], std::string("Jan"));
  EXPECT_EQ(flopdex::kMonthNames[11], std::string("Dec"));
  EXPECT_EQ(flopdex::timeFieldText(5, flopdex::FieldShow::TwoDigits), "05");
  EXPECT_EQ(flopdex::timeFieldText(5, flopdex::FieldShow::Number), "5");
  EXPECT_EQ(flopdex::timeFieldText(2000, flopdex::FieldShow::Number), "2000");
}

TEST(FileTime, CommandLineText) {
  flopdex::CalendarTime c;
  c.dayOfWeek = 3;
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
  EXPECT_FALSE(flopdex::calendarToFileTime(d, ft));
}
