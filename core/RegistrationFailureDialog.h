#pragma once
// The dialog the init chain shows when the device registration fails, as
// chosen from the failure reason. Only App.cpp shows it; the header exists so
// that the choice can be checked row by row without running the chain.

#include "api/RequestBase.h"
#include "core/MessageBox.h"

#include <string>

namespace Tessera::detail {

enum class OnPress { Quit, Retry };

struct FailureDialog {
  const char* caption;  // a translation key
  std::string message;  // already translated
  const char* button;   // a translation key
  MessageBox::ButtonColor color;
  OnPress onPress;
};

// An absent reason, Error and any value outside the enumeration end the app;
// the network and server reasons offer a retry.
FailureDialog DialogFor(const Request::Base::Reason& reason, const Request::Base::ErrorInfo& info);

}  // namespace Tessera::detail
