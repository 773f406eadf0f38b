// The calendar side of Set File Time: the calendar-time record the dialog
// edits, its conversion to and from a file time (100 ns since 1 Jan 1601)
// with the platform's rules for impossible dates, the month list and the
// ways the dialog shows its fields. Portable; the time zone comes in as a
// bias.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace flopdex {

// The layout of the platform's calendar-time record.
struct CalendarTime {
  uint16_t year = 0;
  uint16_t month = 0;  // 1 to 12
  uint16_t dayOfWeek = 0;
  uint16_t day = 0;
  uint16_t hour = 0;
  uint16_t minute = 0;
  uint16_t second = 0;
  uint16_t milliseconds = 0;
};

inline constexpr uint64_t kTicksPerSecond = 10'000'000;  // file time units

// The first field, in the order year, month, day, hour, minute, second,
// that makes a date or time impossible, with a sentence saying what it
// may hold ("The day must be from 1 to 28."); empty when the date and
// time exist. dayOfWeek and milliseconds are not looked at.
struct CalendarProblem {
  uint16_t CalendarTime::*field;
  std::string text;
};
std::optional<CalendarProblem> calendarProblem(const CalendarTime& calendar);

// False for a date or time that does not exist (month 0, 29 Feb 1999, hour
// 24, minute or second 60, milliseconds 1000, a year outside 1601..30827).
// dayOfWeek is not looked at.
bool calendarToFileTime(const CalendarTime& calendar, uint64_t& fileTime);
// False for a file time of 2^63 or more; dayOfWeek is set (0 = Sunday).
bool fileTimeToCalendar(uint64_t fileTime, CalendarTime& calendar);

inline constexpr std::array<const char*, 12> kMonthNames = {
    "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// How the Set File Time dialog shows a field.
enum class FieldShow { Number, TwoDigits, MonthList };

// An edit field's text: "%u" or "%02u".
std::string timeFieldText(uint16_t value, FieldShow show);

// "YYYY-MM-DD HH:MM:SS" (the command line's form) into a calendar time;
// false when the text does not have that shape. The date itself is checked
// by calendarToFileTime.
bool parseCalendarText(std::string_view text, CalendarTime& calendar);

}  // namespace flopdex
