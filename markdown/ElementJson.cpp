#include "markdown/ElementJson.h"

#include <nlohmann/json.hpp>

namespace Tessera {
namespace {

nlohmann::ordered_json StringOrNull(const std::optional<std::string>& text) {
  return text ? nlohmann::ordered_json(*text) : nlohmann::ordered_json(nullptr);
}

}  // namespace

std::string ToJson(const Parser::Element& element) {
  nlohmann::ordered_json json;
  json["Type"] = Name(element.Type);
  json["Content"] = StringOrNull(element.Content);
  json["LinkUrl"] = StringOrNull(element.LinkUrl);
  json["Level"] = element.Level;
  json["ListType"] = element.ListType;
  json["Count"] = element.Count;
  // Element text is valid UTF-8 (the parser replaces invalid bytes); replace
  // rather than throw should a caller build an element of its own.
  return json.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::ostream& operator<<(std::ostream& out, const Parser::Element& element) { return out << ToJson(element); }

}  // namespace Tessera
