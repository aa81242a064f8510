#include "core/Util/Time.h"

#include <cmath>
#include <fmt/format.h>

namespace Tessera::Util {

std::string Time::TimeToString(double seconds) {
  // A duration not known yet (NaN, infinite or beyond any song) shows as zero
  // rather than overflowing the conversion below.
  if (!std::isfinite(seconds) || std::fabs(seconds) > 1e12) seconds = 0;
  long long minutes = static_cast<long long>(std::trunc(seconds / 60));
  long long secs = static_cast<long long>(std::trunc(std::fmod(seconds, 60)));
  return fmt::format("{:02}:{:02}", minutes, secs);
}

}  // namespace Tessera::Util
