/*
 * Decodes POST bodies into a map of field names to values. ParseForm picks the decoder from the
 * Content-Type and, for multipart, takes the boundary out of that header with Parameter, which
 * later also reads each part's name. Both decoders walk the body from front to back over string
 * views and copy bytes only for names and values. A malformed body gives nullopt, whereas a
 * well-formed one without fields gives an empty map, and callers must keep the two apart.
 */
#include "server/form.h"

#include <cctype>

namespace Tessera::Server {
namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<std::string> Unescape(std::string_view text) {
  std::string decoded;
  decoded.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      decoded += text[i] == '+' ? ' ' : text[i];
      continue;
    }
    // An escape needs two more characters: "%4" at the end is refused, while "%41" gives 4 * 16 +
    // 1 = 65, the letter A.
    if (i + 2 >= text.size()) return std::nullopt;
    int high = HexDigit(text[i + 1]), low = HexDigit(text[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    decoded += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return decoded;
}

bool StartsWithoutCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    // tolower is undefined for negative values other than EOF, which a plain char above 0x7F may
    // have, hence the casts.
    if (std::tolower(static_cast<unsigned char>(text[i])) != std::tolower(static_cast<unsigned char>(prefix[i]))) {
      return false;
    }
  }
  return true;
}

// The value of `name="…"` or `name=…` among the parameters of a header value.
std::optional<std::string> Parameter(std::string_view header, std::string_view name) {
  std::size_t at = 0;
  while ((at = header.find(';', at)) != std::string_view::npos) {
    std::string_view rest = header.substr(++at);
    while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
    // Matching starts behind the semicolon and needs "=" right after the name, so looking for
    // "name" passes over "filename=". The prefix test comes first because substr throws when the
    // name is longer than what is left.
    if (!StartsWithoutCase(rest, name) || rest.substr(name.size(), 1) != "=") continue;
    rest.remove_prefix(name.size() + 1);
    if (rest.starts_with('"')) {
      std::size_t close = rest.find('"', 1);
      if (close == std::string_view::npos) return std::nullopt;
      return std::string(rest.substr(1, close - 1));
    }
    return std::string(rest.substr(0, rest.find_first_of("; \t")));
  }
  return std::nullopt;
}

// The Content-Disposition value among a part's header lines.
std::optional<std::string_view> Disposition(std::string_view head) {
  while (!head.empty()) {
    std::size_t end = head.find("\r\n");
    std::string_view line = head.substr(0, end);
    head = end == std::string_view::npos ? std::string_view() : head.substr(end + 2);
    if (StartsWithoutCase(line, "content-disposition:")) return line.substr(20);
  }
  return std::nullopt;
}

// Where the delimiter `between` ("\r\n--boundary") next ends a part at or
// after `from`: only where the line goes on with "--" (the last) or ends
// (after optional white space, the transport padding).
std::size_t NextDelimiter(std::string_view body, const std::string& between, std::size_t from) {
  // With the boundary "b", a content line that starts with "--bc" is no delimiter, so the search
  // resumes one byte further on.
  for (std::size_t at = body.find(between, from); at != std::string_view::npos; at = body.find(between, at + 1)) {
    std::size_t after = at + between.size();
    if (body.substr(after, 2) == "--") return at;
    while (after < body.size() && (body[after] == ' ' || body[after] == '\t')) ++after;
    if (body.substr(after, 2) == "\r\n") return at;
  }
  return std::string_view::npos;
}

}  // namespace

std::optional<FormFields> ParseMultipartForm(std::string_view body, std::string_view boundary) {
  if (boundary.empty()) return std::nullopt;
  const std::string delimiter = "--" + std::string(boundary);
  const std::string between = "\r\n" + delimiter;
  // A preamble may come before the first delimiter.
  std::size_t at = body.starts_with(delimiter) ? 0 : NextDelimiter(body, between, 0);
  if (at == std::string_view::npos) return std::nullopt;
  at += body.starts_with(delimiter) ? delimiter.size() : between.size();
  FormFields fields;
  // At the top of each round `at` stands just behind a delimiter, and what follows it decides
  // whether another part comes or the form is done.
  while (true) {
    if (body.substr(at, 2) == "--") return fields;  // the closing delimiter
    while (at < body.size() && (body[at] == ' ' || body[at] == '\t')) ++at;
    if (body.substr(at, 2) != "\r\n") return std::nullopt;
    std::size_t headEnd = body.find("\r\n\r\n", at);
    if (headEnd == std::string_view::npos) return std::nullopt;
    // The head may be empty: the blank line then follows the delimiter's line break at once.
    std::string_view head = body.substr(at + 2, headEnd >= at + 2 ? headEnd - at - 2 : 0);
    std::size_t contentStart = headEnd + 4;
    // The line break before a delimiter belongs to the delimiter, so it isn't part of the content.
    // A body cut off before its next delimiter is refused whole.
    std::size_t contentEnd = NextDelimiter(body, between, contentStart);
    if (contentEnd == std::string_view::npos) return std::nullopt;
    auto disposition = Disposition(head);
    auto name = disposition ? Parameter(*disposition, "name") : std::nullopt;
    // A part without a name is skipped; emplace doesn't replace an earlier field.
    if (name) fields.emplace(std::move(*name), std::string(body.substr(contentStart, contentEnd - contentStart)));
    at = contentEnd + between.size();
  }
}

std::optional<FormFields> ParseForm(std::string_view contentType, std::string_view body) {
  // Only the start of the type is compared, so parameters such as a charset may follow it.
  if (StartsWithoutCase(contentType, "application/x-www-form-urlencoded")) return ParseUrlEncodedForm(body);
  if (StartsWithoutCase(contentType, "multipart/form-data")) {
    auto boundary = Parameter(contentType, "boundary");
    if (!boundary) return std::nullopt;
    return ParseMultipartForm(body, *boundary);
  }
  return FormFields{};
}

std::optional<FormFields> ParseUrlEncodedForm(std::string_view body) {
  FormFields fields;
  while (!body.empty()) {
    std::size_t end = body.find('&');
    std::string_view pair = body.substr(0, end);
    body = end == std::string_view::npos ? std::string_view() : body.substr(end + 1);
    if (pair.empty()) continue;
    std::size_t equals = pair.find('=');
    // The pair is split before it is unescaped, so "a=1%262" stays one field with the value "1&2".
    // Without "=" the whole pair is the name and the value is empty.
    auto name = Unescape(pair.substr(0, equals));
    auto value = Unescape(equals == std::string_view::npos ? std::string_view() : pair.substr(equals + 1));
    if (!name || !value) return std::nullopt;
    fields.emplace(std::move(*name), std::move(*value));  // leaves an earlier value in place
  }
  return fields;
}

}  // namespace Tessera::Server
