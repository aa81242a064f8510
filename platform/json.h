#pragma once
// JSON: nlohmann/json plus a mapper between JSON documents and plain records.
//
// A record describes its members once, by key, in a function found by
// argument-dependent lookup:
//
//   struct Song { int id = 0; std::string title; std::vector<File> files; };
//   template <typename Mapper> void Map(Mapper& m, Song& s) {
//     m("id", s.id); m("title", s.title); m("files", s.files);
//   }
//
//   Song song = engine::json::ReadAs<Song>(body);   // throws engine::json::Error
//   std::string text = engine::json::Write(song);
//
// Reading: a key that is absent or null leaves the member as it was
// constructed (its zero value or in-memory default), a null list element is a
// zero-valued element, a std::shared_ptr member is never left null; keys the record does not
// name are ignored; a value of the wrong type fails with an Error naming the
// place ("$[2].files[0].id: expected an integer, got a string").
// Supported members: bool, integers, floating point, std::string, records,
// std::vector of these, and std::shared_ptr of these (read into a new object).

#include <nlohmann/json.hpp>

#include <concepts>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace engine::json {

using Json = nlohmann::json;

class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Parses text; malformed JSON throws Error with the parser's message.
inline Json Parse(std::string_view text) {
  try {
    return Json::parse(text);
  } catch (const Json::exception& e) {  // parse errors, and numbers out of range ("1e1111")
    throw Error(std::string("malformed JSON: ") + e.what());
  }
}

class Reader;
class Writer;

template <typename T>
struct IsVector : std::false_type {};
template <typename T>
struct IsVector<std::vector<T>> : std::true_type {};

template <typename T>
struct IsSharedPtr : std::false_type {};
template <typename T>
struct IsSharedPtr<std::shared_ptr<T>> : std::true_type {};

template <typename T>
concept Record = requires(Reader& reader, T& value) { Map(reader, value); };

namespace detail {

inline std::string TypeName(const Json& json) {
  switch (json.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return "a boolean";
    case Json::value_t::string: return "a string";
    case Json::value_t::array: return "an array";
    case Json::value_t::object: return "an object";
    case Json::value_t::number_float: return "a fractional number";
    default: return "an integer";
  }
}

[[noreturn]] inline void Mismatch(const std::string& path, std::string_view expected, const Json& json) {
  throw Error(path + ": expected " + std::string(expected) + ", got " + TypeName(json));
}

}  // namespace detail

template <typename T>
void ReadValue(const Json& json, T& out, const std::string& path);

// Hands the members of one JSON object to a record's Map function.
class Reader {
 public:
  Reader(const Json& object, std::string path) : object_(object), path_(std::move(path)) {}

  template <typename T>
  void operator()(std::string_view key, T& member) {
    auto found = object_.find(key);
    if (found == object_.end()) return;
    ReadValue(*found, member, path_ + "." + std::string(key));
  }

 private:
  const Json& object_;
  std::string path_;
};

template <typename T>
void ReadValue(const Json& json, T& out, const std::string& path) {
  // Null reads like an absent key; a shared record still gets an object of its own.
  if (json.is_null() && !IsSharedPtr<T>::value) return;
  if constexpr (std::same_as<T, bool>) {
    if (!json.is_boolean()) detail::Mismatch(path, "a boolean", json);
    out = json.get<bool>();
  } else if constexpr (std::integral<T>) {
    if (!json.is_number_integer()) detail::Mismatch(path, "an integer", json);
    bool fits = json.is_number_unsigned() ? std::in_range<T>(json.get<std::uint64_t>())
                                          : std::in_range<T>(json.get<std::int64_t>());
    if (!fits) throw Error(path + ": integer out of range");
    out = json.get<T>();
  } else if constexpr (std::floating_point<T>) {
    if (!json.is_number()) detail::Mismatch(path, "a number", json);
    out = json.get<T>();
  } else if constexpr (std::same_as<T, std::string>) {
    if (!json.is_string()) detail::Mismatch(path, "a string", json);
    out = json.get_ref<const std::string&>();
  } else if constexpr (IsVector<T>::value) {
    if (!json.is_array()) detail::Mismatch(path, "an array", json);
    T items;
    items.reserve(json.size());
    for (std::size_t i = 0; i < json.size(); ++i) {
      ReadValue(json[i], items.emplace_back(), path + "[" + std::to_string(i) + "]");
    }
    out = std::move(items);
  } else if constexpr (IsSharedPtr<T>::value) {
    auto fresh = std::make_shared<typename T::element_type>();
    ReadValue(json, *fresh, path);
    out = std::move(fresh);
  } else {
    static_assert(Record<T>, "a member type the JSON mapper does not know");
    if (!json.is_object()) detail::Mismatch(path, "an object", json);
    Reader reader(json, path);
    Map(reader, out);
  }
}

// A record (or list of records) from a parsed document; throws Error. A null
// document is no answer at all, so it fails rather than reading as zero values.
template <typename T>
T FromJson(const Json& json) {
  if (json.is_null()) detail::Mismatch("$", IsVector<T>::value ? "an array" : "an object", json);
  T value{};
  ReadValue(json, value, "$");
  return value;
}

// A record (or list of records) from JSON text; throws Error.
template <typename T>
T ReadAs(std::string_view text) {
  return FromJson<T>(Parse(text));
}

template <typename T>
Json ToJson(const T& value);

// Collects the members of a record into a JSON object.
class Writer {
 public:
  explicit Writer(Json& object) : object_(object) {}

  template <typename T>
  void operator()(std::string_view key, const T& member) {
    object_[std::string(key)] = ToJson(member);
  }

 private:
  Json& object_;
};

template <typename T>
Json ToJson(const T& value) {
  if constexpr (std::same_as<T, bool> || std::integral<T> || std::floating_point<T> || std::same_as<T, std::string>) {
    return value;
  } else if constexpr (IsVector<T>::value) {
    Json array = Json::array();
    for (const auto& item : value) array.push_back(ToJson(item));
    return array;
  } else if constexpr (IsSharedPtr<T>::value) {
    return value ? ToJson(*value) : Json();
  } else {
    static_assert(Record<T>, "a member type the JSON mapper does not know");
    Json object = Json::object();
    Writer writer(object);
    // Map takes the record by non-const reference so that one function serves
    // reading and writing; the Writer only reads the members it is handed.
    Map(writer, const_cast<T&>(value));
    return object;
  }
}

template <typename T>
std::string Write(const T& value) {
  return ToJson(value).dump();
}

}  // namespace engine::json
