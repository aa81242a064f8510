#pragma once

#include <string>

namespace Tessera::Util {

class Time {
 public:
  // "mm:ss" from whole minutes and whole seconds, each at least two digits:
  // 75.4 gives "01:15", 6000 gives "100:00".
  static std::string TimeToString(double seconds);
};

}  // namespace Tessera::Util
