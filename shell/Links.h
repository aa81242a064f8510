#pragma once
// Pages outside the app, opened in the external browser.

#include <string>

namespace Tessera::Shell {

// Opens `url` in the external browser; logs a warning when there is no
// browser or the address is refused.
void OpenExternalPage(const std::string& url);

}  // namespace Tessera::Shell
