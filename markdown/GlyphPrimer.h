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
#include <map>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_set>
#include <vector>

namespace Tessera::Markdown {

class GlyphPrimer {
 public:
  using Clock = std::chrono::steady_clock;

  // Queues every character of `text` in `style` that was not queued before.
  void Add(std::string_view text, engine::FontStyle style);
  // Queues what a text node draws at `scale`: its text in its own style, the
  // words in <b> and <i> bold and italic, and the plain face its line
  // height is measured in.
  void AddNode(const NodeSpec& spec, float scale);
  // Queues what most articles draw at `baseSize`: ASCII, kana and the common
  // Japanese marks, regular and bold, and bold in the three largest heading
  // sizes (with the plain faces of those sizes, which lines are measured in).
  void AddCommon(float baseSize);
  // Measures queued characters until `deadline`; true when none is left
  // and the deadline has not come.
  bool Measure(Clock::time_point deadline);
  // Drops what is queued and forgets what was (the font keeps what it measured).
  void Clear();
  bool Empty() const { return _jobs.empty(); }

 private:
  using StyleKey = std::tuple<float, bool, bool>;
  struct Job {
    std::vector<std::string> characters;
    engine::FontStyle style;
    std::size_t next = 0;
  };
  static StyleKey KeyOf(const engine::FontStyle& style) { return {style.size, style.bold, style.italic}; }

  std::deque<Job> _jobs;
  // The characters queued since the last Clear, by style: a character the
  // font knows costs a lookup too (a microsecond or two), and an article
  // repeats most of its characters.
  std::map<StyleKey, std::unordered_set<std::string>> _known;
};

}  // namespace Tessera::Markdown
