// tessera: the desktop app. Flags, backends, the scene, the loop.
#include "app/backends.h"
#include "app/options.h"
#include "app/run_loop.h"
#include "app/script.h"
#include "app/stdout_log.h"
#include "core/ConfigProvider.h"
#include "platform/engine/engine.h"
#include "platform/log.h"

#include <cstdio>
#include <fstream>
#include <sstream>

using namespace tessera::app;

namespace {

// Returns nullopt only when the file cannot be opened; an empty file gives an empty string.
std::optional<std::string> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// The result 2 is the exit code main returns, the same as for a bad command line.
int StartupError(const std::string& message) {
  std::printf("tessera: %s\n", message.c_str());
  std::fflush(stdout);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string error;
  auto options = ParseOptions(argc, argv, error);
  if (!options) {
    // An empty error means help was asked for: usage then goes to stdout with exit code 0, not to
    // stderr with 2.
    if (!error.empty()) std::fprintf(stderr, "tessera: %s\n", error.c_str());
    std::fputs(kUsage, error.empty() ? stdout : stderr);
    return error.empty() ? 0 : 2;
  }

  // Has to run before InstallBackends brings SDL up, since it sets the hint that keeps SDL's own
  // signal handlers out.
  CatchQuitSignals();
  LogHistory history;  // before anything logs: wait-log sees every line
  std::optional<StdoutLog> stdoutLog;
  if (options->headless) stdoutLog.emplace();
  if (!options->logFile.empty()) engine::log::SetFile(options->logFile);
  // Must precede InstallBackends, which loads the configuration to find the address the online
  // monitor watches.
  if (!options->config.empty()) Tessera::ConfigProvider::SetSourceFile(options->config);

  // The script is read and parsed before any backend exists, so a mistake in it ends the program
  // before a window opens.
  std::optional<ScriptRunner> script;
  if (!options->script.empty()) {
    auto text = ReadFile(options->script);
    if (!text) return StartupError("script \"" + options->script + "\" cannot be read");
    try {
      script.emplace(ParseScript(*text), history);
    } catch (const ScriptError& e) {
      return StartupError("script \"" + options->script + "\": " + e.what());
    }
  }

  std::unique_ptr<Backends> backends;
  try {
    backends = InstallBackends(*options);
  } catch (const std::exception& e) {
    return StartupError(e.what());
  }

  if (!engine::Engine::the().LoadSceneNow(options->scene)) return StartupError("scene \"" + options->scene + "\" did not load");
  int code = RunLoop(*options, *backends, script ? &*script : nullptr);
  // Teardown happens here rather than at scope exit, so that whatever it logs comes before the
  // closing line and is covered by the flush.
  backends.reset();
  engine::log::Info("app: ended with exit code {}", code);
  engine::log::Flush();
  return code;
}
