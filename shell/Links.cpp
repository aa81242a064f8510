/*
 * Hands an address to the external browser and logs a warning on failure, with the address passed
 * through WithoutQuery first.
 */
#include "shell/Links.h"

#include "platform/browser.h"
#include "platform/log.h"

namespace Tessera::Shell {

void OpenExternalPage(const std::string& url) {
  if (!engine::Browser::installed()) {
    engine::log::Warning("ブラウザがないためページを開けません : {}", engine::log::WithoutQuery(url));
    return;
  }
  if (!engine::Browser::the().Open(url))
    engine::log::Warning("ページを開けませんでした : {}", engine::log::WithoutQuery(url));
}

}  // namespace Tessera::Shell
