#pragma once
// Opens an address in the user's external browser (or mail program).
// Only http, https and mailto addresses are opened; others are refused.

#include "platform/service.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace engine {

class Browser : public Service<Browser> {
 public:
  // Returns false when the address was refused or could not be handed on.
  virtual bool Open(std::string_view url) = 0;
};

// True for the schemes links may open (http, https, mailto, in any letter
// case) with something after the scheme, and no spaces or control characters.
inline bool IsOpenableUrl(std::string_view url) {
  auto colon = url.find(':');
  if (colon == std::string_view::npos || colon + 1 == url.size()) return false;
  std::string scheme(url.substr(0, colon));
  std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
  if (scheme != "http" && scheme != "https" && scheme != "mailto") return false;
  return std::none_of(url.begin(), url.end(), [](unsigned char c) { return c <= ' ' || c == 0x7f; });
}

}  // namespace engine
