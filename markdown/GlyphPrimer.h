#pragma once
// Measures the characters of an article's texts ahead of the nodes that show
// them, a little at a time within the frame's budget: the font measures a
// character slowly the first time it meets it in a style (tens of
// microseconds) and fast after, so a node whose characters were primed wraps
// quickly. Main thread only, as all font measuring is.

#include "markdown/ArticlePlan.h"
#include "platform/engine/ui/text_layout.h"

#include <chrono>
#include <cstddef>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace Tessera::Markdown {

class GlyphPrimer {
 public:
  using Clock = std::chrono::steady_clock;

  // Queues every distinct character of `text` in `style`.
  void Add(std::string_view text, engine::FontStyle style);
  // Queues what a text node draws at `scale`: its text in its own style, the
  // words in <b> and <i> bold and italic, and the plain face its line
  // height is measured in.
  void AddNode(const NodeSpec& spec, float scale);
  // Measures queued characters until `deadline`; true when none is left.
  bool Measure(Clock::time_point deadline);
  void Clear() { _jobs.clear(); }
  bool Empty() const { return _jobs.empty(); }

 private:
  struct Job {
    std::vector<std::string> characters;
    engine::FontStyle style;
    std::size_t next = 0;
  };
  std::deque<Job> _jobs;
};

}  // namespace Tessera::Markdown
