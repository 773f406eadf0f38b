/*
 * Converts between calendar times and Windows file times, which are 100-nanosecond ticks since 1
 * January 1601 in the Gregorian calendar, by counting days: whole years through the leap rule,
 * then months. calendarProblem names the first field out of range together with its message, and
 * calendarToFileTime refuses whatever it rejects. fileTimeToCalendar goes the other way and also
 * fills in the weekday. Text is handled as fixed "YYYY-MM-DD HH:MM:SS" input and as plain or
 * two-digit field output.
 */
#include "filetime.h"

#include <cstdio>

namespace flopdex {

namespace {

// 1900 is not a leap year; 2000 and 2024 are.
bool isLeap(unsigned y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

unsigned daysInMonth(unsigned y, unsigned m) {
  static const unsigned days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // m must be 1 to 12; calendarProblem checks the month before the day, and the month loop in
  // fileTimeToCalendar stays within a year.
  return m == 2 && isLeap(y) ? 29 : days[m - 1];
}

// Days from 1 Jan 1601 to the first of the month.
uint64_t daysBefore(unsigned y, unsigned m) {
  // Counts leap days as yy/4 - yy/100 + yy/400, which holds because 1601 starts a 400-year cycle:
  // for 1970, yy is 369 and the count is 134685 + 92 - 3 = 134774 days.
  uint64_t yy = y - 1601;
  uint64_t days = yy * 365 + yy / 4 - yy / 100 + yy / 400;
  for (unsigned i = 1; i < m; ++i) days += daysInMonth(y, i);
  return days;
}

std::string fromTo(const char* what, unsigned low, unsigned high) {
  char text[64];
  std::snprintf(text, sizeof text, "The %s must be from %u to %u.", what, low, high);
  return text;
}

}  // namespace

// Checks the year, month, day, hour, minute and second in that order and reports only the first
// problem; the day's range follows the month, so 29 February 1900 gets "from 1 to 28".
std::optional<CalendarProblem> calendarProblem(const CalendarTime& c) {
  if (c.year < 1601 || c.year > 30827)
    return CalendarProblem{&CalendarTime::year, fromTo("year", 1601, 30827)};
  if (c.month < 1 || c.month > 12)
    return CalendarProblem{&CalendarTime::month, fromTo("month", 1, 12)};
  unsigned days = daysInMonth(c.year, c.month);
  if (c.day < 1 || c.day > days) return CalendarProblem{&CalendarTime::day, fromTo("day", 1, days)};
  if (c.hour > 23) return CalendarProblem{&CalendarTime::hour, fromTo("hour", 0, 23)};
  if (c.minute > 59) return CalendarProblem{&CalendarTime::minute, fromTo("minute", 0, 59)};
  if (c.second > 59) return CalendarProblem{&CalendarTime::second, fromTo("second", 0, 59)};
  return std::nullopt;
}

bool calendarToFileTime(const CalendarTime& c, uint64_t& fileTime) {
  // Milliseconds are checked here, since calendarProblem leaves them out.
  if (calendarProblem(c) || c.milliseconds > 999) return false;
  uint64_t days = daysBefore(c.year, c.month) + c.day - 1;
  // 1970-01-01 00:00:00 gives 134774 days, which is 11644473600 seconds.
  uint64_t seconds = ((days * 24 + c.hour) * 60 + c.minute) * 60 + c.second;
  fileTime = seconds * kTicksPerSecond + uint64_t(c.milliseconds) * 10'000;
  return true;
}

bool fileTimeToCalendar(uint64_t fileTime, CalendarTime& c) {
  if (fileTime >= (uint64_t(1) << 63)) return false;
  uint64_t ms = fileTime / 10'000;
  uint64_t seconds = ms / 1000;
  uint64_t days = seconds / 86400;
  uint64_t rest = seconds % 86400;
  CalendarTime out;
  out.milliseconds = uint16_t(ms % 1000);
  out.hour = uint16_t(rest / 3600);
  out.minute = uint16_t(rest / 60 % 60);
  out.second = uint16_t(rest % 60);
  out.dayOfWeek = uint16_t((days + 1) % 7);  // 1 Jan 1601 was a Monday
  // 400 years are 146097 days; then whole years, then months.
  unsigned year = 1601 + unsigned(days / 146097) * 400;
  days %= 146097;
  for (;;) {
    unsigned len = isLeap(year) ? 366 : 365;
    if (days < len) break;
    days -= len;
    ++year;
  }
  unsigned month = 1;
  while (days >= daysInMonth(year, month)) days -= daysInMonth(year, month++);
  out.year = uint16_t(year);
  out.month = uint16_t(month);
  out.day = uint16_t(days + 1);
  c = out;
  return true;
}

std::string timeFieldText(uint16_t value, FieldShow show) {
  char buf[8];
  // With two digits, 5 shows as "05"; the 8-byte buffer holds any 16-bit value.
  std::snprintf(buf, sizeof buf, show == FieldShow::TwoDigits ? "%02u" : "%u", unsigned(value));
  return buf;
}

bool parseCalendarText(std::string_view text, CalendarTime& c) {
  // YYYY-MM-DD HH:MM:SS, digits exactly where the picture has them.
  static constexpr std::string_view picture = "NNNN-NN-NN NN:NN:NN";
  // A wrong length, or a non-digit where the picture has N, fails before any field is read. Ranges
  // are not checked, so "2023-13-40 25:61:61" parses and must still pass calendarProblem.
  if (text.size() != picture.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    bool digit = text[i] >= '0' && text[i] <= '9';
    if (picture[i] == 'N' ? !digit : text[i] != picture[i]) return false;
  }
  auto num = [&](size_t at, size_t n) {
    unsigned v = 0;
    for (size_t i = 0; i < n; ++i) v = v * 10 + unsigned(text[at + i] - '0');
    return uint16_t(v);
  };
  // Starts from the caller's time, so fields that are not parsed, such as dayOfWeek, keep their
  // values; c changes only on success.
  CalendarTime out = c;
  out.year = num(0, 4);
  out.month = num(5, 2);
  out.day = num(8, 2);
  out.hour = num(11, 2);
  out.minute = num(14, 2);
  out.second = num(17, 2);
  out.milliseconds = 0;
  c = out;
  return true;
}

}  // namespace flopdex
