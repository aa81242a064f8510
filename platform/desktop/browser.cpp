#include "platform/desktop/browser.h"

#include "platform/log.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <thread>

extern char** environ;

namespace engine {

DesktopBrowser::DesktopBrowser(Mode mode, std::string opener) : _mode(mode), _opener(std::move(opener)) {}

bool DesktopBrowser::Open(std::string_view url) {
  // The query may carry a one-time key, so it stays out of the log.
  std::string shown = log::WithoutQuery(url);
  if (!IsOpenableUrl(url)) {
    log::Warning("Browser: refused to open {}", shown);
    return false;
  }
  std::string address(url);
  if (_mode == Mode::Record) {
    log::Info("Browser: would open {}", shown);
  } else if (!Launch(address)) {
    return false;
  } else {
    log::Info("Browser: opening {}", shown);
  }
  std::lock_guard lock(_mutex);
  _opened.push_back(std::move(address));
  return true;
}

std::vector<std::string> DesktopBrowser::Opened() const {
  std::lock_guard lock(_mutex);
  return _opened;
}

bool DesktopBrowser::Launch(const std::string& url) {
  std::string program = _opener;
  std::string argument = url;
  char* argv[] = {program.data(), argument.data(), nullptr};
  pid_t child = 0;
  int error = ::posix_spawnp(&child, program.c_str(), nullptr, nullptr, argv, environ);
  if (error != 0) {
    log::Error("Browser: cannot start {}: {}", _opener, std::strerror(error));
    return false;
  }
  // The opener may live as long as the browser it starts; a waiter reaps it
  // so no zombie is left, without holding up the frame.
  std::thread([child, opener = _opener] {
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) != 0)
      log::Warning("Browser: {} ended with status {}", opener, WEXITSTATUS(status));
  }).detach();
  return true;
}

}  // namespace engine
