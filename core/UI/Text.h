#pragma once

#include "core/BaseBehaviour.h"
#include "core/Util/Time.h"

namespace Tessera {

namespace UI {
// The base of the app's text components.
class Text : public BaseBehaviour {};
}  // namespace UI

// A text showing a time as "mm:ss".
class TimeText : public UI::Text {
 public:
  static std::string TimeToString(double seconds) { return Util::Time::TimeToString(seconds); }
};

}  // namespace Tessera
