/*
 * Reads a fixed-width time text by checking its length and separators first, so that the digit
 * reads that follow stay inside the text, and turns the result into a row's date.
 */
#include "sections/PublishTime.h"

#include <fmt/format.h>

#include <chrono>

namespace Tessera::Articles {
namespace {

// The number written in `length` digits at `at`, or -1.
int Digits(std::string_view text, std::size_t at, std::size_t length) {
  int value = 0;
  for (std::size_t i = at; i < at + length; ++i) {
    if (text[i] < '0' || text[i] > '9') return -1;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

}  // namespace

std::optional<PublishTime> ParsePublishTime(std::string_view text) {
  constexpr std::string_view kShape = "yyyy-MM-dd HH:mm:ss";
  if (text.size() != kShape.size() || text[4] != '-' || text[7] != '-' || text[10] != ' ' || text[13] != ':' ||
      text[16] != ':')
    return std::nullopt;
  // A part with a character other than a digit becomes -1 here and is refused by the sign tests
  // below.
  PublishTime time{Digits(text, 0, 4), Digits(text, 5, 2),  Digits(text, 8, 2),
                   Digits(text, 11, 2), Digits(text, 14, 2), Digits(text, 17, 2)};
  const std::chrono::year_month_day date{std::chrono::year(time.year), std::chrono::month(unsigned(time.month)),
                                         std::chrono::day(unsigned(time.day))};
  // The calendar knows month lengths and leap years: "2023-02-29 10:00:00" has the right shape but
  // gives nothing, while the same day in 2024 passes.
  if (time.year < 0 || time.month < 0 || time.day < 0 || !date.ok()) return std::nullopt;
  if (time.hour < 0 || time.hour > 23 || time.minute < 0 || time.minute > 59 || time.second < 0 || time.second > 59)
    return std::nullopt;
  return time;
}

std::string RowDate(const std::optional<PublishTime>& time) {
  if (!time) return "";
  return fmt::format("{:04}/{:02}/{:02}", time->year, time->month, time->day);
}

}  // namespace Tessera::Articles
