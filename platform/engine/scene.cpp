/*
 * Builds node trees from YAML. A parsed document is walked recursively, creating nodes, components
 * from the registry and their field values, while references are queued and assigned once the
 * whole file's tree exists. The tree stays detached meanwhile, so its components wake when it is
 * put below a node in a scene. Each nested template gets a reader of its own, and so its own scope
 * for references. Bad input surfaces as a SceneError, which InstantiateTemplate turns into a log
 * entry and null.
 */
#include "platform/engine/scene.h"

#include "platform/engine/engine.h"
#include "platform/log.h"
#include "platform/resources.h"

#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>

namespace engine {

Scene::Scene() : Scene("") {}

Scene::Scene(std::string name) : name_(std::move(name)), root_(std::make_unique<Node>("(scene)")) {
  // Node::scene() climbs to this pointer, which is what makes the nodes below count as being in a
  // scene.
  root_->scene_ = this;
}

Scene::~Scene() = default;

// One leading slash is dropped, so "/Canvas/Home" equals "Canvas/Home". An empty path gives null
// here, where Node::Find would give the node itself.
Node* Scene::Find(std::string_view path) const {
  if (!path.empty() && path.front() == '/') path.remove_prefix(1);
  if (path.empty()) return nullptr;
  return root_->Find(path);
}

namespace {

std::string ReadFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw SceneError(file.string() + ": cannot be read");
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

YAML::Node ParseYaml(const std::string& text, const std::string& label) {
  try {
    return YAML::Load(text);
  } catch (const YAML::Exception& e) {
    throw SceneError(label + ": malformed YAML: " + e.what());
  }
}

// The parsed documents of template files, by path. A template file is read and
// parsed once per run; every instance is built anew from the parsed document
// (which is only read), so instances share nothing. The cache lives as long as
// the process: a template file that changes on disk after its first use is
// not read again, and the change is seen in the next run. Files that cannot
// be read or parsed are not kept, and fail again on the next use.
YAML::Node TemplateDocument(const std::filesystem::path& file) {
  static std::mutex mutex;
  static std::map<std::filesystem::path, YAML::Node> documents;
  // Held while reading and parsing too, so threads asking for the same new file parse it once.
  std::lock_guard lock(mutex);
  if (auto it = documents.find(file); it != documents.end()) return it->second;
  YAML::Node document = ParseYaml(ReadFile(file), file.string());
  documents.emplace(file, document);
  // Copying a YAML::Node copies a handle, not the data: writing to the result would change the
  // cached document and later instances.
  return document;
}

// Reads one file into a detached tree; references are resolved at the end.
class TreeReader final : public FieldContext {
 public:
  TreeReader(std::string fileLabel, std::set<std::string> templatesInUse)
      : file_(std::move(fileLabel)), templatesInUse_(std::move(templatesInUse)) {}

  // yaml-cpp throws its own exceptions wherever a value of the wrong YAML type
  // is read; they all end here and name the node and key being read.
  std::unique_ptr<Node> Read(const YAML::Node& document) {
    try {
      return ReadDocument(document);
    } catch (const YAML::Exception& e) {
      Fail(WrongTypeReason(e));
    }
  }

  // The node path and key are stored now because reading moves on before the reference is
  // resolved. The callback holds the address of the field to fill, which stays valid since
  // components keep their heap address when their owner moves.
  void ResolveLater(std::string path, std::function<void(Node&)> assign) override {
    references_.push_back({std::move(path), std::move(assign), nodePath_, key_});
  }

  // Reports whatever nodePath_ and key_ hold, so each reading step must set them before it can
  // fail. A bad pivot on B below A reads: node "A/B": key "rect.pivot": expected [x, y].
  [[noreturn]] void Fail(const std::string& reason) const override {
    std::string where = file_;
    where += ": node \"" + (nodePath_.empty() ? std::string("(root)") : nodePath_) + "\"";
    if (!key_.empty()) where += ": key \"" + key_ + "\"";
    throw SceneError(where + ": " + reason);
  }

 private:
  struct PendingReference {
    std::string path;
    std::function<void(Node&)> assign;
    std::string nodePath;
    std::string key;
  };

  std::unique_ptr<Node> ReadDocument(const YAML::Node& document) {
    if (!document.IsMap() || !document["root"]) {
      nodePath_ = "";
      key_ = "root";
      Fail("the file has no \"root\" node");
    }
    auto root = ReadNode(document["root"], "");
    // Must be set before the loop, as paths are resolved from it. Waiting until the tree is
    // complete lets a reference name a node that comes later in the file.
    root_ = root.get();
    for (auto& pending : references_) {
      nodePath_ = pending.nodePath;
      key_ = pending.key;
      Node* target = ResolvePath(pending.path);
      if (!target) Fail("the reference \"" + pending.path + "\" does not resolve");
      pending.assign(*target);
    }
    return root;
  }

  static std::string WrongTypeReason(const YAML::Exception& e) {
    // Some yaml-cpp exceptions carry no position; the others count lines and columns from zero,
    // hence the + 1.
    if (e.mark.is_null()) return "wrong type: " + e.msg;
    return "wrong type at line " + std::to_string(e.mark.line + 1) + ", column " + std::to_string(e.mark.column + 1) +
           ": " + e.msg;
  }

  // The root's own name is not part of the path: with root "Menu" and child "Title", the reference
  // is "Title".
  Node* ResolvePath(std::string_view path) const {
    if (path.empty() || path == ".") return root_;
    return root_->Find(path);
  }

  // For plain values only. A reference would be assigned later, when the local it points at is
  // gone.
  template <typename T>
  T Get(const YAML::Node& value, const char* key) {
    key_ = key;
    T out{};
    detail::ReadValue(value, *this, out);
    return out;
  }

  // Keys that are absent leave the node as it is, so a template instance keeps the template's
  // values for them.
  void ReadTransform(const YAML::Node& spec, Node& node) {
    if (auto v = spec["active"]) node.SetActive(Get<bool>(v, "active"));
    if (auto v = spec["position"]) node.localPosition = Get<Vec3>(v, "position");
    if (auto v = spec["scale"]) node.localScale = Get<Vec3>(v, "scale");
    if (auto v = spec["rotation"]) node.rotation = Get<float>(v, "rotation");
    if (auto r = spec["rect"]) {
      key_ = "rect";
      if (!r.IsMap()) Fail("expected a map");
      for (auto it : r) {
        // Set again on each pass, because Get leaves the previous entry's key behind.
        key_ = "rect";
        auto k = it.first.as<std::string>();
        if (k == "anchorMin") node.rect.anchorMin = Get<Vec2>(it.second, "rect.anchorMin");
        else if (k == "anchorMax") node.rect.anchorMax = Get<Vec2>(it.second, "rect.anchorMax");
        else if (k == "pivot") node.rect.pivot = Get<Vec2>(it.second, "rect.pivot");
        else if (k == "size") node.rect.sizeDelta = Get<Vec2>(it.second, "rect.size");
        else if (k == "anchor") node.rect.anchorMin = node.rect.anchorMax = Get<Vec2>(it.second, "rect.anchor");
        else {
          key_ = "rect." + k;
          Fail("unknown key");
        }
      }
    }
  }

  // The spec's values are laid over the template's node: the name replaces, components and
  // children are added after those already there. Without a template a name is required.
  std::unique_ptr<Node> ReadNode(const YAML::Node& spec, const std::string& parentPath) {
    nodePath_ = parentPath;
    key_ = "";
    if (!spec.IsMap()) Fail("a node must be a map");
    std::unique_ptr<Node> node;
    key_ = "name";
    std::string name = spec["name"] ? spec["name"].as<std::string>() : "";
    nodePath_ = parentPath.empty() ? name : parentPath + "/" + name;
    if (auto t = spec["template"]) {
      key_ = "template";
      node = ReadTemplate(t.as<std::string>());
      if (!name.empty()) node->SetName(name);
      nodePath_ = parentPath.empty() ? node->name() : parentPath + "/" + node->name();
    } else {
      if (name.empty()) {
        key_ = "name";
        Fail("a node needs a name");
      }
      node = std::make_unique<Node>(name);
    }
    static const std::set<std::string> known = {"name",     "template", "active",     "position", "scale",
                                                "rotation", "rect",     "components", "children"};
    key_ = "";
    for (auto it : spec) {
      auto k = it.first.as<std::string>();
      // A misspelt key fails the load instead of being ignored.
      if (!known.count(k)) {
        key_ = k;
        Fail("unknown key");
      }
    }
    ReadTransform(spec, *node);
    if (auto list = spec["components"]) ReadComponents(list, *node);
    // Reading a child overwrites nodePath_, so the path is kept for the siblings that follow and
    // restored at the end.
    std::string myPath = nodePath_;
    if (auto list = spec["children"]) {
      key_ = "children";
      if (!list.IsSequence()) Fail("expected a list");
      for (auto child : list) node->AddChild(ReadNode(child, myPath));
    }
    nodePath_ = myPath;
    return node;
  }

  void ReadComponents(const YAML::Node& list, Node& node) {
    key_ = "components";
    if (!list.IsSequence()) Fail("expected a list");
    for (auto spec : list) {
      key_ = "components";
      if (!spec.IsMap() || !spec["type"]) Fail("a component needs a type");
      key_ = "type";
      auto typeName = spec["type"].as<std::string>();
      auto* info = ComponentRegistry::the().Find(typeName);
      if (!info) Fail("unknown component type \"" + typeName + "\"");
      auto component = info->Create();
      if (auto e = spec["enabled"]) component->SetEnabled(Get<bool>(e, "enabled"));
      if (auto fields = spec["fields"]) {
        key_ = "fields";
        if (!fields.IsMap()) Fail("expected a map");
        for (auto it : fields) {
          key_ = "fields";
          auto fieldName = it.first.as<std::string>();
          key_ = typeName + "." + fieldName;
          // Also finds fields declared on the registered base types.
          auto* setter = info->FindSetter(fieldName);
          if (!setter) Fail("unknown field");
          (*setter)(*component, it.second, *this);
        }
      }
      // Added after its fields are read. The tree is still detached here, so Awake also waits for
      // the references.
      node.AddComponent(std::move(component));
    }
  }

  std::unique_ptr<Node> ReadTemplate(const std::string& resourcePath) {
    key_ = "template";
    if (templatesInUse_.count(resourcePath)) Fail("the template \"" + resourcePath + "\" includes itself");
    // Each nesting level extends its own copy, so the set holds the chain of templates being
    // entered and not every one used. Two siblings may share a template, while A including B
    // including A fails.
    auto inUse = templatesInUse_;
    inUse.insert(resourcePath);
    try {
      return BuildTemplate(resourcePath, std::move(inUse));
    } catch (const SceneError& e) {
      // Wraps the inner message, so an error deep in nested templates names each file on the way.
      Fail(std::string("in template: ") + e.what());
    }
  }

 public:
  static std::unique_ptr<Node> Build(const YAML::Node& document, const std::string& label,
                                     std::set<std::string> inUse) {
    TreeReader reader(label, std::move(inUse));
    return reader.Read(document);
  }

  static std::unique_ptr<Node> BuildTemplate(const std::string& resourcePath, std::set<std::string> inUse) {
    auto file = resources::TemplatePath(resourcePath);
    return Build(TemplateDocument(file), file.string(), std::move(inUse));
  }

 private:
  std::string file_;
  std::set<std::string> templatesInUse_;
  std::string nodePath_;
  std::string key_;
  Node* root_ = nullptr;
  std::vector<PendingReference> references_;
};

}  // namespace

// Reads the file anew on each call, unlike templates, which come from the cache.
std::unique_ptr<Node> LoadNodeTree(const std::filesystem::path& file) {
  return ParseNodeTree(ReadFile(file), file.string());
}

std::unique_ptr<Node> ParseNodeTree(const std::string& yamlText, const std::string& fileLabel) {
  return TreeReader::Build(ParseYaml(yamlText, fileLabel), fileLabel, {});
}

Node* InstantiateTemplate(const std::string& resourcePath, Node& parent) {
  try {
    // The template is fully built before the parent is touched, so a failed load leaves the parent
    // unchanged. The parent owns the new node; the returned pointer does not.
    return &parent.AddChild(TreeReader::BuildTemplate(resourcePath, {}));
  } catch (const SceneError& e) {
    log::Error("template \"{}\" not instantiated: {}", resourcePath, e.what());
    return nullptr;
  }
}

}  // namespace engine
