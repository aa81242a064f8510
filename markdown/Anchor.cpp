#include "markdown/Anchor.h"

namespace Tessera {

const re2::RE2& AnchorPattern() {
  // RE2 of this generation spells named groups (?P<name>...).
  static const re2::RE2 pattern(
      R"re(<a\s+[^>]*href\s*=\s*["'](?P<href>[^"']*)["'][^>]*>(?P<text>[^<]*)</a>)re");
  return pattern;
}

void FirstAnchorHref::Reset() {
  _subject.assign(kClosingTag);
  _firstOpening = std::string::npos;
  _quoteSinceLastGreater = false;
  _searched = false;
  _matchTakesClosingTag = false;
  _href.clear();
}

// When the answer can change: a match is an opening tag "<a ...>" whose href
// value sits between quotes, then link text without "<", then "</a>". A new
// match needs the addition to close an opening tag (a ">" with a quote since
// the ">" before it) or to complete a "</a>" of its own; otherwise the matches
// ending in the old text stay what they were. The one match that can be lost
// is one that ran on into the added "</a>": a "<" in its link text ends it.
bool FirstAnchorHref::Append(std::string_view added) {
  const std::size_t oldLength = TextLength();
  _subject.resize(oldLength);
  _subject.append(added);
  if (_firstOpening == std::string::npos) _firstOpening = _subject.find("<a", oldLength > 0 ? oldLength - 1 : 0);
  const bool completesClosingTag =
      _subject.find(kClosingTag, oldLength >= kClosingTag.size() ? oldLength - kClosingTag.size() + 1 : 0) !=
      std::string::npos;
  _subject.append(kClosingTag);

  bool closesOpeningTag = false;
  bool hasLess = false;
  for (const char c : added) {
    if (c == '"' || c == '\'') _quoteSinceLastGreater = true;
    if (c == '>') {
      closesOpeningTag = closesOpeningTag || _quoteSinceLastGreater;
      _quoteSinceLastGreater = false;
    }
    if (c == '<') hasLess = true;
  }
  return !_searched || closesOpeningTag || completesClosingTag || (hasLess && _matchTakesClosingTag);
}

// Matches start with "<a", so the search starts at its first occurrence.
void FirstAnchorHref::Search() {
  _searched = true;
  _href.clear();
  _matchTakesClosingTag = false;
  if (_firstOpening == std::string::npos) return;
  re2::StringPiece groups[2];
  if (!AnchorPattern().Match(_subject, _firstOpening, _subject.size(), re2::RE2::UNANCHORED, groups, 2)) return;
  const auto matchEnd = static_cast<std::size_t>(groups[0].data() + groups[0].size() - _subject.data());
  _matchTakesClosingTag = matchEnd > TextLength();
  _href.assign(groups[1].data(), groups[1].size());
}

const std::string& FirstAnchorHref::Find(std::string_view text) {
  if (text.size() < TextLength()) Reset();
  if (Append(text.substr(TextLength()))) Search();
  return _href;
}

}  // namespace Tessera
