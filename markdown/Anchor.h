#pragma once
// The anchor pattern that finds links in element text: the parser uses it to
// give an image the address of the link around it, the paragraph text of the
// markdown view to turn anchors into tappable regions.

#include <re2/re2.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Tessera {

// <a\s+[^>]*href\s*=\s*["'](?P<href>[^"']*)["'][^>]*>(?P<text>[^<]*)</a>
// Group 1 is "href", group 2 is "text".
const re2::RE2& AnchorPattern();

// The "href" of the first anchor in a text that only grows at its end,
// followed by a "</a>" that closes a link still open at the end of the text:
// the answer RE2 gives for AnchorPattern() searched in text + "</a>".
//
// Each byte of the text is read once, however often Find is asked: the text
// runs through the pattern's automaton (AnchorAutomaton in Anchor.cpp) in a
// Pike VM, which keeps, in RE2's priority order, at most one thread per
// automaton state. An answer runs a copy of those threads over the "</a>",
// so a paragraph of n bytes costs O(n) for any number of questions.
class FirstAnchorHref {
 public:
  // The "href" group of the first match in text + "</a>", or "" when nothing
  // matches. Between two Reset() calls each text must extend the one before.
  const std::string& Find(std::string_view text);
  void Reset();

 private:
  // One path through the automaton: where it stands and where its href
  // group lies in the text. Threads of a list are in priority order.
  struct Thread {
    std::uint8_t state = 0;
    std::size_t hrefBegin = 0;
    std::size_t hrefEnd = 0;
  };
  // The live threads at one position of the text (a new start thread joins
  // them as the next byte is read), and the best match found so far.
  struct Run {
    std::vector<Thread> threads;
    std::uint64_t queued = 0;  // one bit per automaton state that has a thread
    bool matched = false;
    std::size_t hrefBegin = 0;  // of the match
    std::size_t hrefEnd = 0;

    void Clear() {
      threads.clear();  // keeps its capacity for the next paragraph
      queued = 0;
      matched = false;
    }
  };

  // Adds the thread at the state, and at every state it reaches without a byte.
  static void Add(Run& run, int state, Thread thread, std::size_t position);
  // Runs every thread over the byte at the position.
  void Step(Run& run, unsigned char byte, std::size_t position);
  // At the end of the text: a thread that stands at the match wins.
  static void Finish(Run& run);

  std::size_t _length = 0;  // bytes of the text run so far
  Run _run;
  Run _withClosingTag;      // scratch: _run continued over the "</a>"
  Run _next;                // scratch: the threads after one byte
  std::string _href;
  bool _hrefSet = false;    // _href holds the text between _hrefBegin and _hrefEnd
  std::size_t _hrefBegin = 0;
  std::size_t _hrefEnd = 0;
};

}  // namespace Tessera
