#pragma once
// YAML: yaml-cpp plus a strict reader of plain records.
//
// A record describes its members once, by key, in a function found by
// argument-dependent lookup (the same shape as the JSON mapper of json.h):
//
//   struct Url { std::string release, staging, debug; };
//   template <typename Mapper> void Map(Mapper& m, Url& u) {
//     m("release", u.release); m("staging", u.staging); m("debug", u.debug);
//   }
//   Url url = engine::yaml::ReadStrict<Url>(text);   // throws engine::yaml::Error
//
// Keys are compared exactly (letter case included). A key the record does not
// declare, a repeated key, a value that does not convert to the member's type
// and malformed YAML all fail with an Error; an absent or null value leaves the
// member at its zero value. Supported members: bool, integers, floating point,
// std::string, std::optional<std::string>, and records.

#include <yaml-cpp/yaml.h>

#include <concepts>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>

namespace engine::yaml {

class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Parses text; malformed YAML throws Error with the parser's message.
inline YAML::Node Parse(std::string_view text) {
  try {
    return YAML::Load(std::string(text));
  } catch (const YAML::Exception& e) {
    throw Error(std::string("malformed YAML: ") + e.what());
  }
}

class StrictReader;

template <typename T>
concept Record = requires(StrictReader& reader, T& value) { Map(reader, value); };

template <typename T>
void ReadValue(const YAML::Node& node, T& out, const std::string& path);

namespace detail {

inline std::string Where(const YAML::Node& node, const std::string& path) {
  return path + " (line " + std::to_string(node.Mark().line + 1) + ")";
}

[[noreturn]] inline void Mismatch(const YAML::Node& node, const std::string& path, std::string_view expected) {
  std::string found = node.IsScalar() ? "'" + node.Scalar() + "'" : node.IsMap() ? "a mapping" : "a sequence";
  throw Error(Where(node, path) + ": expected " + std::string(expected) + ", got " + found);
}

}  // namespace detail

// Hands the entries of one YAML mapping to a record's Map function and
// refuses entries that the record did not ask for.
class StrictReader {
 public:
  StrictReader(const YAML::Node& mapping, std::string path) : path_(std::move(path)) {
    for (const auto& entry : mapping) {
      if (!entry.first.IsScalar()) throw Error(detail::Where(entry.first, path_) + ": a key must be plain text");
      const std::string& key = entry.first.Scalar();
      if (!entries_.emplace(key, entry.second).second) {
        throw Error(detail::Where(entry.first, path_) + ": key '" + key + "' appears twice");
      }
    }
  }

  template <typename T>
  void operator()(std::string_view key, T& member) {
    declared_.emplace(key);
    auto found = entries_.find(std::string(key));
    if (found == entries_.end() || found->second.IsNull()) return;
    ReadValue(found->second, member, path_ + "." + std::string(key));
  }

  // Throws for the first key that no Map call declared.
  void RefuseUndeclared() const {
    for (const auto& [key, value] : entries_) {
      if (!declared_.contains(key)) throw Error(detail::Where(value, path_) + ": undeclared key '" + key + "'");
    }
  }

 private:
  std::string path_;
  std::map<std::string, YAML::Node> entries_;
  std::set<std::string, std::less<>> declared_;
};

template <typename T>
void ReadValue(const YAML::Node& node, T& out, const std::string& path) {
  if constexpr (std::same_as<T, std::string>) {
    if (!node.IsScalar()) detail::Mismatch(node, path, "text");
    out = node.Scalar();
  } else if constexpr (std::same_as<T, std::optional<std::string>>) {
    ReadValue(node, out.emplace(), path);
  } else if constexpr (std::same_as<T, bool> || std::integral<T> || std::floating_point<T>) {
    constexpr std::string_view expected = std::same_as<T, bool> ? "true or false"
                                          : std::integral<T>    ? "an integer"
                                                                : "a number";
    if (!node.IsScalar() || !YAML::convert<T>::decode(node, out)) detail::Mismatch(node, path, expected);
  } else {
    static_assert(Record<T>, "a member type the YAML reader does not know");
    if (!node.IsMap()) detail::Mismatch(node, path, "a mapping");
    StrictReader reader(node, path);
    Map(reader, out);
    reader.RefuseUndeclared();
  }
}

// A record from YAML text; an empty document gives the record's zero values.
template <typename T>
T ReadStrict(std::string_view text) {
  YAML::Node root = Parse(text);
  T value{};
  if (!root.IsNull()) ReadValue(root, value, "$");
  return value;
}

}  // namespace engine::yaml
