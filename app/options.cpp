/*
 * Turns the command line into Options, in one pass from left to right. Plain text options are
 * looked up in a table, while the others have their own branch with its checks. The first mistake
 * ends the parse with a message in `error`, and the options gathered so far are dropped.
 */
#include "app/options.h"

#include <cstdio>
#include <string_view>
#include <utility>

namespace tessera::app {

const char* const kUsage =
    "usage: tessera [--headless] [--fast] [--script FILE] [--config FILE] [--log FILE] [--scene NAME]\n"
    "               [--window WIDTHxHEIGHT] [--engine-audio] [--development on|off] [--frame-stats FILE]\n"
    "               [--clipboard TEXT]\n"
    "  --headless      render into memory (no display needed)\n"
    "  --fast          with --headless: run the clock as fast as the machine goes\n"
    "  --script FILE   run the automation commands in FILE\n"
    "  --config FILE   read the configuration from FILE\n"
    "  --log FILE      also write the log to FILE\n"
    "  --scene NAME    the scene to open (default: Boot)\n"
    "  --engine-audio  play songs through the engine's audio, not the background player\n"
    "  --development on|off  override the development-build flag of the build type\n"
    "  --window WxH    the window's first size (default: 480x852)\n"
    "  --frame-stats FILE  at exit, write a line a frame to FILE: the frame's length and\n"
    "                  its busy part (without the wait for the next 1/60 s), in ms\n"
    "  --clipboard TEXT  put TEXT on the clipboard at the start (Ctrl+V pastes it)\n";

namespace {

// The field that `flag` sets to the text after it; null when `flag` is not such an option.
std::string* TextOption(Options& options, std::string_view flag) {
  // Pairs each flag with a pointer to its member, so a further plain text option needs just a row
  // here, a field and a usage line.
  const std::pair<std::string_view, std::string Options::*> kTextOptions[] = {
      {"--script", &Options::script}, {"--config", &Options::config},         {"--log", &Options::logFile},
      {"--scene", &Options::scene},   {"--frame-stats", &Options::frameStats},
  };
  for (const auto& [name, field] : kTextOptions)
    if (flag == name) return &(options.*field);
  return nullptr;
}

}  // namespace

std::optional<Options> ParseOptions(int argc, const char* const* argv, std::string& error) {
  Options options;
  // Starts at 1 because argv[0] is the program's name.
  for (int i = 1; i < argc; ++i) {
    std::string_view flag = argv[i];
    // Takes the next argument as the value and moves `i` past it, so the loop does not read it as
    // a flag. It is taken whatever it looks like: "--script --fast" sets the script to "--fast".
    // `flag` keeps the option's own name for the message.
    auto value = [&](std::string& out) {
      if (i + 1 >= argc) {
        error = std::string(flag) + " needs a value";
        return false;
      }
      out = argv[++i];
      return true;
    };
    if (flag == "--headless") {
      options.headless = true;
    } else if (flag == "--fast") {
      options.fast = true;
    } else if (std::string* target = TextOption(options, flag)) {
      // A repeated option overwrites the earlier value, so the last one counts.
      if (!value(*target)) return std::nullopt;
    } else if (flag == "--clipboard") {
      // emplace makes the optional hold a string that `value` then fills, so an empty argument
      // still counts as clipboard text given.
      if (!value(options.clipboard.emplace())) return std::nullopt;
    } else if (flag == "--engine-audio") {
      options.engineAudio = true;
    } else if (flag == "--development") {
      std::string setting;
      if (!value(setting)) return std::nullopt;
      if (setting != "on" && setting != "off") {
        error = "--development wants on or off";
        return std::nullopt;
      }
      // Stays unset without the flag, which is how InstallBackends tells "off" from no override.
      options.development = setting == "on";
    } else if (flag == "--window") {
      std::string size;
      if (!value(size)) return std::nullopt;
      // Both numbers must be read and be at least 64: "480x" yields one number and "32x640" is too
      // narrow, so both are refused. The fields are written before the check, which does no harm
      // as a refusal drops `options`.
      if (std::sscanf(size.c_str(), "%dx%d", &options.windowWidth, &options.windowHeight) != 2 ||
          options.windowWidth < 64 || options.windowHeight < 64) {
        error = "--window wants WIDTHxHEIGHT, e.g. 360x640";
        return std::nullopt;
      }
    } else if (flag == "--help" || flag == "-h") {
      // The empty error is what tells main that help was wanted. Arguments after this one are not
      // looked at.
      error.clear();
      return std::nullopt;
    } else {
      error = "unknown option " + std::string(flag);
      return std::nullopt;
    }
  }
  return options;
}

}  // namespace tessera::app
