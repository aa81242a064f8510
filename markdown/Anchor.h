#pragma once
// The anchor pattern that finds links in element text: the parser uses it to
// give an image the address of the link around it, the paragraph text of the
// markdown view to turn anchors into tappable regions.

#include <re2/re2.h>

#include <string>
#include <string_view>

namespace Tessera {

// <a\s+[^>]*href\s*=\s*["'](?P<href>[^"']*)["'][^>]*>(?P<text>[^<]*)</a>
// Group 1 is "href", group 2 is "text".
const re2::RE2& AnchorPattern();

// The "href" of the first anchor in a text that only grows at its end,
// followed by a "</a>" that closes a link still open at the end of the text.
// The search runs again only when the text added since the last one can
// change the answer, so asking after every small addition stays cheap: only
// additions that close an opening tag, complete a "</a>", or cut the link
// text of a match that needs the added "</a>" cost a search.
class FirstAnchorHref {
 public:
  // The "href" group of the first match in text + "</a>", or "" when nothing
  // matches. Between two Reset() calls each text must extend the one before.
  const std::string& Find(std::string_view text);
  void Reset();

 private:
  std::size_t TextLength() const { return _subject.size() - kClosingTag.size(); }
  // Appends to the text and tells whether the addition can change the answer.
  bool Append(std::string_view added);
  void Search();

  static constexpr std::string_view kClosingTag = "</a>";
  std::string _subject{kClosingTag};  // the text seen so far, then "</a>"
  std::size_t _firstOpening = std::string::npos;  // where "<a" first occurs in the text
  bool _quoteSinceLastGreater = false;  // a quote stands after the text's last ">"
  bool _searched = false;
  bool _matchTakesClosingTag = false;  // the last match ended in the added "</a>"
  std::string _href;
};

}  // namespace Tessera
