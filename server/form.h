#pragma once
// Decoding the form bodies of POST requests: application/x-www-form-urlencoded
// and multipart/form-data. Bodies are held to their route's limit before they
// get here, so both are read whole.

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace Tessera::Server {

using FormFields = std::map<std::string, std::string>;

// The fields of a URL-encoded form, "name=value" pairs joined by "&", where
// "+" stands for a space and "%XX" for the byte XX. A name given more than
// once keeps its first value. Nothing when an escape is malformed.
std::optional<FormFields> ParseUrlEncodedForm(std::string_view body);

// The fields of a multipart/form-data body: each part's Content-Disposition
// name and its bytes (a file part's too). A name given more than once keeps
// its first value. Nothing when the parts are not delimited by the boundary.
std::optional<FormFields> ParseMultipartForm(std::string_view body, std::string_view boundary);

// The body read by its Content-Type: one of the two above; any other type
// holds no fields. Nothing when the body is malformed for its type.
std::optional<FormFields> ParseForm(std::string_view contentType, std::string_view body);

}  // namespace Tessera::Server
