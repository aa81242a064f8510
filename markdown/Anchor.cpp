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
  _searched = false;
  _href.clear();
}

// A match can start only at a "<", and the anchor's tag can only end after a
// quote and a ">". So text without any of < > " ' (and not continuing a "<"
// at the old end) can neither start a new match nor complete one that was
// still open; a match that took the closing "</a>" still does, its link text
// simply grows. The first match and its "href" stay the same.
bool FirstAnchorHref::AdditionCanChangeAnswer(std::string_view added) const {
  if (!_searched) return true;
  if (added.empty()) return false;
  const bool oldTextEndsWithLess = TextLength() > 0 && _subject[TextLength() - 1] == '<';
  return oldTextEndsWithLess || added.find_first_of("<>\"'") != std::string_view::npos;
}

const std::string& FirstAnchorHref::Find(std::string_view text) {
  if (text.size() < TextLength()) Reset();
  const std::string_view added = text.substr(TextLength());
  const bool search = AdditionCanChangeAnswer(added);

  _subject.resize(TextLength());
  _subject.append(added);
  _subject.append(kClosingTag);
  if (search) {
    re2::StringPiece href;
    _href = re2::RE2::PartialMatch(_subject, AnchorPattern(), &href) ? std::string(href) : std::string();
    _searched = true;
  }
  return _href;
}

}  // namespace Tessera
