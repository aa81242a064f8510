/*
 * Looks up component types by name or C++ type, and field setters along the chain of named base
 * types.
 */
#include "platform/engine/registry.h"

namespace engine {

// A type's own setter hides its base's; an unregistered base ends the search with null.
const ComponentTypeInfo::Setter* ComponentTypeInfo::FindSetter(const std::string& key) const {
  auto it = setters_.find(key);
  if (it != setters_.end()) return &it->second;
  if (baseName_.empty()) return nullptr;
  auto* base = ComponentRegistry::the().Find(baseName_);
  return base && base != this ? base->FindSetter(key) : nullptr;
}

ComponentRegistry& ComponentRegistry::the() {
  // Built on first use, so static initialisers may register in any order.
  static ComponentRegistry registry;
  return registry;
}

const ComponentTypeInfo* ComponentRegistry::Find(const std::string& name) const {
  auto it = byName_.find(name);
  return it == byName_.end() ? nullptr : it->second.get();
}

std::optional<std::string> ComponentRegistry::NameOf(const std::type_info& type) const {
  auto it = byType_.find(std::type_index(type));
  if (it == byType_.end()) return std::nullopt;
  return it->second;
}

}  // namespace engine
