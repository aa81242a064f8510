#pragma once
// The command line of the tessera executable.

#include <optional>
#include <string>

namespace tessera::app {

struct Options {
  bool headless = false;  // software rendering into memory, no display needed
  bool fast = false;      // headless: virtual time as fast as the machine goes
  std::string script;     // automation script (one command a line)
  std::string config;     // configuration document instead of the packaged one
  std::string logFile;
  std::string frameStats;  // at exit: each frame's length and busy time, in ms
  std::string scene = "Boot";
  // Text put on the clipboard at the start (what Ctrl+V then pastes).
  std::optional<std::string> clipboard;
  // Songs through the engine's own audio instead of the background player.
  bool engineAudio = false;
  // Overrides the development-build flag of the build type (addresses, texts).
  std::optional<bool> development;
  int windowWidth = 480;
  int windowHeight = 852;
};

extern const char* const kUsage;

// The options, or nullopt with `error` set (an empty error: help was asked for).
std::optional<Options> ParseOptions(int argc, const char* const* argv, std::string& error);

}  // namespace tessera::app
