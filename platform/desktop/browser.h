#pragma once
// The desktop's external browser: hands the address to xdg-open (started
// directly, no shell), or in headless runs and tests only records it.

#include "platform/browser.h"

#include <mutex>
#include <string>
#include <vector>

namespace engine {

class DesktopBrowser final : public Browser {
 public:
  enum class Mode { Launch, Record };

  explicit DesktopBrowser(Mode mode, std::string opener = "xdg-open");

  bool Open(std::string_view url) override;

  // Every address accepted so far, in order (in both modes).
  std::vector<std::string> Opened() const;

 private:
  bool Launch(const std::string& url);

  Mode _mode;
  std::string _opener;
  mutable std::mutex _mutex;
  std::vector<std::string> _opened;
};

}  // namespace engine
