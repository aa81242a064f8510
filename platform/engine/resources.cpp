/*
 * Turns resource names into paths below one process-wide root and reads text resources. The root
 * is chosen on first use, and SetRoot affects later look-ups.
 */
#include "platform/resources.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace engine::resources {
namespace {

std::filesystem::path DefaultRoot() {
  // An empty variable counts as unset.
  if (const char* env = std::getenv("TESSERA_RESOURCES"); env && *env) return env;
#ifdef TESSERA_DEFAULT_RESOURCES
  return TESSERA_DEFAULT_RESOURCES;
#else
  return "resources";
#endif
}

std::filesystem::path& MutableRoot() {
  static std::filesystem::path root = DefaultRoot();
  return root;
}

std::optional<std::string> ReadWhole(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

}  // namespace

void SetRoot(const std::filesystem::path& root) { MutableRoot() = root; }
const std::filesystem::path& Root() { return MutableRoot(); }

std::optional<std::string> LoadText(std::string_view name) {
  // The first regular file wins, so "menu" gives menu.yml even beside menu.txt. The bare name
  // comes last, for names that carry their extension. A file that is found but cannot be opened
  // ends the search with nullopt.
  for (const char* ext : {".yml", ".yaml", ".tsv", ".txt", ""}) {
    auto path = Root() / (std::string(name) + ext);
    if (std::filesystem::is_regular_file(path)) return ReadWhole(path);
  }
  return std::nullopt;
}

std::filesystem::path TemplatePath(std::string_view resourcePath) {
  return Root() / (std::string(resourcePath) + ".yml");
}

std::filesystem::path ScenePath(std::string_view sceneName) {
  return Root() / "scenes" / (std::string(sceneName) + ".yml");
}

std::filesystem::path PackagedPath(std::string_view fileName) { return Root() / "packaged" / std::string(fileName); }

std::filesystem::path FilePath(std::string_view relative) { return Root() / std::string(relative); }

}  // namespace engine::resources
