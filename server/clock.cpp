/*
 * Converts between epoch seconds and fixed-width UTC text. The parsers check length, separators
 * and digits before a number is used, and ParseTimestamp leans on IsCalendarDate so that timegm
 * gets only real dates.
 */
#include "server/clock.h"

#include <fmt/format.h>

#include <charconv>
#include <chrono>
#include <ctime>

namespace Tessera::Server {
namespace {

// Reads `count` digits at `pos` of `text` into `value`.
bool Digits(std::string_view text, std::size_t pos, std::size_t count, int& value) {
  if (pos + count > text.size()) return false;
  for (std::size_t i = pos; i < pos + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
  }
  std::from_chars(text.data() + pos, text.data() + pos + count, value);
  return true;
}

bool ValidDate(int year, int month, int day) {
  static constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month is checked before it indexes the table. February has 29 days there and the leap rule
  // below takes the last one back, so 1900-02-29 fails and 2000-02-29 passes.
  if (month < 1 || month > 12 || day < 1 || day > kDays[month - 1]) return false;
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return !(month == 2 && day == 29 && !leap);
}

}  // namespace

std::int64_t NowSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

std::string FormatTimestamp(std::int64_t seconds) {
  std::time_t t = static_cast<std::time_t>(seconds);
  std::tm utc{};
  // gmtime_r fills the caller's tm, so threads share no buffer as they would with gmtime.
  gmtime_r(&t, &utc);
  return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}", utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday,
                     utc.tm_hour, utc.tm_min, utc.tm_sec);
}

bool IsCalendarDate(std::string_view text) {
  int year = 0, month = 0, day = 0;
  return text.size() == 10 && Digits(text, 0, 4, year) && text[4] == '-' && Digits(text, 5, 2, month) &&
         text[7] == '-' && Digits(text, 8, 2, day) && ValidDate(year, month, day);
}

std::optional<std::int64_t> ParseTimestamp(std::string_view text) {
  int hour = 0, minute = 0, second = 0;
  // The length test must come first, since later tests index the text directly.
  if (text.size() != 19 || !IsCalendarDate(text.substr(0, 10)) || text[10] != ' ' ||
      !Digits(text, 11, 2, hour) || text[13] != ':' || !Digits(text, 14, 2, minute) || text[16] != ':' ||
      !Digits(text, 17, 2, second) || hour > 23 || minute > 59 || second > 59) {
    return std::nullopt;
  }
  std::tm utc{};
  // These reads cannot fail, as IsCalendarDate has already checked the same digits.
  Digits(text, 0, 4, utc.tm_year);
  Digits(text, 5, 2, utc.tm_mon);
  Digits(text, 8, 2, utc.tm_mday);
  utc.tm_year -= 1900;
  utc.tm_mon -= 1;
  utc.tm_hour = hour;
  utc.tm_min = minute;
  utc.tm_sec = second;
  // timegm reads the fields as UTC whatever the local zone: "1970-01-02 00:00:00" gives 86400.
  return static_cast<std::int64_t>(timegm(&utc));
}

}  // namespace Tessera::Server
