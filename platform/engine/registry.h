#pragma once
// The registry of component types that scene and template files may name.
//
//   ENGINE_REGISTER_COMPONENT(Tessera::News::ScreenController, "Tessera.News.ScreenController",
//       .Field("_listView", &Tessera::News::ScreenController::_listView)
//       .Field("Speed", &Tessera::News::ScreenController::Speed));
//
// Supported field types: bool, int, float, double, std::string, Vec2, Vec3,
// Color, vectors of those, Node* and pointers to components (references by
// path within the file: {ref: "Path/In/File"}), and vectors of references.

#include "platform/engine/math.h"
#include "platform/engine/node.h"

#include <yaml-cpp/yaml.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <typeindex>
#include <vector>

namespace engine {

// Raised while reading a scene or template; the message names the file, the
// node path and the key.
class SceneError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What a field reader may use: deferred reference resolution within the file.
class FieldContext {
 public:
  virtual ~FieldContext() = default;
  // Resolves `path` (relative to the file's root node) after the whole tree is
  // built, then calls `assign` with the node (never null; an unresolved path is
  // an error).
  virtual void ResolveLater(std::string path, std::function<void(Node&)> assign) = 0;
  [[noreturn]] virtual void Fail(const std::string& reason) const = 0;
};

namespace detail {

template <typename T>
struct is_vector : std::false_type {};
template <typename T>
struct is_vector<std::vector<T>> : std::true_type {};

template <typename T>
std::string RefPath(const YAML::Node& value, FieldContext& ctx) {
  if (value.IsScalar()) return value.as<std::string>();
  if (!value.IsMap() || !value["ref"]) ctx.Fail("expected a reference {ref: path}");
  return value["ref"].as<std::string>();
}

template <typename M>
void ReadValue(const YAML::Node& value, FieldContext& ctx, M& out) {
  if constexpr (std::is_same_v<M, Vec2>) {
    if (!value.IsSequence() || value.size() != 2) ctx.Fail("expected [x, y]");
    out = {value[0].as<float>(), value[1].as<float>()};
  } else if constexpr (std::is_same_v<M, Vec3>) {
    if (!value.IsSequence() || (value.size() != 2 && value.size() != 3)) ctx.Fail("expected [x, y, z]");
    out = {value[0].as<float>(), value[1].as<float>(), value.size() == 3 ? value[2].as<float>() : 0.f};
  } else if constexpr (std::is_same_v<M, Color>) {
    if (!value.IsScalar() || !Color::FromHex(value.as<std::string>().c_str(), out))
      ctx.Fail("expected a colour \"#RRGGBB\" or \"#RRGGBBAA\"");
  } else if constexpr (std::is_same_v<M, Node*>) {
    ctx.ResolveLater(RefPath<M>(value, ctx), [&out](Node& n) { out = &n; });
  } else if constexpr (std::is_pointer_v<M> && std::is_base_of_v<Component, std::remove_pointer_t<M>>) {
    using C = std::remove_pointer_t<M>;
    auto* context = &ctx;
    ctx.ResolveLater(RefPath<M>(value, ctx), [&out, context](Node& n) {
      out = n.GetComponent<C>();
      if (!out) context->Fail("the referenced node \"" + n.Path() + "\" has no component of the field's type");
    });
  } else if constexpr (is_vector<M>::value) {
    if (!value.IsSequence()) ctx.Fail("expected a list");
    out.clear();
    out.resize(value.size());
    for (size_t i = 0; i < value.size(); ++i) ReadValue(value[i], ctx, out[i]);
  } else {
    if (!value.IsScalar()) ctx.Fail("expected a single value");
    out = value.as<M>();
  }
}

}  // namespace detail

class ComponentTypeInfo {
 public:
  using Factory = std::function<std::unique_ptr<Component>()>;
  using Setter = std::function<void(Component&, const YAML::Node&, FieldContext&)>;

  ComponentTypeInfo(std::string name, Factory factory) : name_(std::move(name)), factory_(std::move(factory)) {}
  const std::string& name() const { return name_; }
  std::unique_ptr<Component> Create() const { return factory_(); }
  const Setter* FindSetter(const std::string& key) const;
  void AddSetter(std::string key, Setter setter) { setters_[std::move(key)] = std::move(setter); }
  // Fields not declared here are looked up on the named base type (at lookup
  // time, so registration order does not matter).
  void SetBase(std::string baseName) { baseName_ = std::move(baseName); }

 private:
  std::string name_;
  Factory factory_;
  std::map<std::string, Setter> setters_;
  std::string baseName_;
};

template <typename T>
class ComponentType {
 public:
  explicit ComponentType(ComponentTypeInfo& info) : info_(info) {}

  template <typename M, typename Owner>
  ComponentType& Field(std::string key, M Owner::*member) {
    static_assert(std::is_base_of_v<Owner, T>);
    info_.AddSetter(std::move(key), [member](Component& c, const YAML::Node& value, FieldContext& ctx) {
      detail::ReadValue(value, ctx, static_cast<T&>(c).*member);
    });
    return *this;
  }
  // A field with its own reader.
  ComponentType& Custom(std::string key, std::function<void(T&, const YAML::Node&, FieldContext&)> read) {
    info_.AddSetter(std::move(key), [read = std::move(read)](Component& c, const YAML::Node& v, FieldContext& ctx) {
      read(static_cast<T&>(c), v, ctx);
    });
    return *this;
  }
  // Takes every field the registered base type declares.
  ComponentType& Inherits(const std::string& baseName);

 private:
  ComponentTypeInfo& info_;
};

class ComponentRegistry {
 public:
  static ComponentRegistry& the();

  template <typename T>
  ComponentType<T> Register(std::string name) {
    auto info = std::make_unique<ComponentTypeInfo>(name, [] { return std::make_unique<T>(); });
    auto& ref = *info;
    byType_[std::type_index(typeid(T))] = name;
    byName_[std::move(name)] = std::move(info);
    return ComponentType<T>(ref);
  }
  const ComponentTypeInfo* Find(const std::string& name) const;
  std::optional<std::string> NameOf(const std::type_info& type) const;

 private:
  std::map<std::string, std::unique_ptr<ComponentTypeInfo>> byName_;
  std::map<std::type_index, std::string> byType_;
};

template <typename T>
ComponentType<T>& ComponentType<T>::Inherits(const std::string& baseName) {
  info_.SetBase(baseName);
  return *this;
}

}  // namespace engine

#define ENGINE_CONCAT_INNER(a, b) a##b
#define ENGINE_CONCAT(a, b) ENGINE_CONCAT_INNER(a, b)
// Registers a component type at static-initialisation time. Libraries holding
// registered types are linked whole (see the *_all targets in CMake).
#define ENGINE_REGISTER_COMPONENT(Type, Name, ...)                                       \
  static const bool ENGINE_CONCAT(engine_registered_, __COUNTER__) = [] {                \
    ::engine::ComponentRegistry::the().Register<Type>(Name) __VA_ARGS__;                 \
    return true;                                                                         \
  }()
