#pragma once
// The publish time of a list item, written "yyyy-MM-dd HH:mm:ss" by the
// server, and the date a row shows, "yyyy/MM/dd". No time zone is applied.

#include <optional>
#include <string>
#include <string_view>

namespace Tessera::Articles {

struct PublishTime {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  friend bool operator==(const PublishTime&, const PublishTime&) = default;
};

// Exactly "yyyy-MM-dd HH:mm:ss" naming a real moment; nothing otherwise.
std::optional<PublishTime> ParsePublishTime(std::string_view text);
// "yyyy/MM/dd"; "" for no time.
std::string RowDate(const std::optional<PublishTime>& time);

}  // namespace Tessera::Articles
