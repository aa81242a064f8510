#pragma once
// Decoding application/x-www-form-urlencoded request bodies.

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace Tessera::Server {

// The fields of a URL-encoded form, "name=value" pairs joined by "&", where
// "+" stands for a space and "%XX" for the byte XX. A name given more than
// once keeps its first value. Nothing when an escape is malformed.
std::optional<std::map<std::string, std::string>> ParseUrlEncodedForm(std::string_view body);

}  // namespace Tessera::Server
