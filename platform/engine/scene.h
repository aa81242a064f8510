#pragma once
// A scene: the root of the node tree, loaded from a YAML file. Templates are
// node trees of their own, instantiated under a parent.
//
// File format (scenes under resources/scenes/<Name>.yml, templates at
// resources/<Resource/Path>.yml):
//
//   root:                      # the one top node of the file
//     name: Canvas
//     active: true             # optional
//     position: [x, y, z]      # optional local position
//     scale: [x, y, z]         # optional
//     rotation: 0              # optional, degrees
//     rect: {anchorMin: [0, 0], anchorMax: [1, 1], pivot: [0.5, 0.5], size: [0, 0]}
//     components:
//       - type: Tessera.Boot.Controller
//         enabled: true        # optional
//         fields: {_home: {ref: "Home"}, Speed: 2}
//     children:
//       - name: Home
//         ...
//       - template: MessageBox/Buttons/BlueButton   # a template instantiated here
//         name: OkButton                             # optional overrides: name, position, rect, active
//
// A reference {ref: "A/B"} is a path of exact child names from the file's root
// node ("" or "." is the root itself). Errors name the file, the node path and
// the key, and nothing of a failed load is kept.

#include "platform/engine/node.h"
#include "platform/engine/registry.h"

#include <filesystem>
#include <memory>
#include <string>

namespace engine {

class Scene {
 public:
  Scene();
  explicit Scene(std::string name);
  ~Scene();

  const std::string& name() const { return name_; }
  // The invisible container of the scene's top-level nodes.
  Node& root() { return *root_; }
  // "/Canvas/BGM" or "Canvas/BGM": exact names from the top level.
  Node* Find(std::string_view path) const;

 private:
  friend class Engine;
  std::string name_;
  std::unique_ptr<Node> root_;
};

// Builds the tree of a scene or template file without attaching it anywhere,
// reading and parsing the file each time. Throws SceneError.
std::unique_ptr<Node> LoadNodeTree(const std::filesystem::path& file);
std::unique_ptr<Node> ParseNodeTree(const std::string& yamlText, const std::string& fileLabel);

// Instantiates the template at `resourcePath` as the last child of `parent`
// (its components awake then). Returns null and logs when the template fails.
// Template files (these, and those a scene or template names) are read and
// parsed once per run: a file changed on disk after its first use is not seen
// until the next run.
Node* InstantiateTemplate(const std::string& resourcePath, Node& parent);

}  // namespace engine
