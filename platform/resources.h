#pragma once
// Packaged resources: text resources and templates by resource path, and
// packaged files by name. The root is the repository's resources/ folder
// unless TESSERA_RESOURCES or SetRoot says otherwise.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace engine::resources {

void SetRoot(const std::filesystem::path& root);
const std::filesystem::path& Root();

// A text resource by name without extension ("config", "Langs"): the first of
// <root>/<name>.yml, .yaml, .tsv, .txt, or <root>/<name> itself that exists.
std::optional<std::string> LoadText(std::string_view name);

// The file of a template or scene by resource path ("MessageBox/MessageBox"):
// <root>/<path>.yml. Scenes live under <root>/scenes/<name>.yml.
std::filesystem::path TemplatePath(std::string_view resourcePath);
std::filesystem::path ScenePath(std::string_view sceneName);

// A packaged file read by name ("BG.mp4", "LoadingIcon.gif"): <root>/packaged/<name>.
std::filesystem::path PackagedPath(std::string_view fileName);

// Any other file under the root (images, fonts): <root>/<relative>.
std::filesystem::path FilePath(std::string_view relative);

}  // namespace engine::resources
