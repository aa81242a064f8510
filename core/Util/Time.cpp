#include "core/Util/Time.h"

#include <cmath>
#include <fmt/format.h>

namespace Tessera::Util {

std::string Time::TimeToString(double seconds) {
  long long minutes = static_cast<long long>(std::trunc(seconds / 60));
  long long secs = static_cast<long long>(std::trunc(std::fmod(seconds, 60)));
  return fmt::format("{:02}:{:02}", minutes, secs);
}

}  // namespace Tessera::Util
