/*
 * Characters are collected per font style and measured until a deadline. AddNode and AddCommon
 * both feed Add, which drops characters already queued in that style and stores the rest as one
 * job. Measure takes jobs from the front and can stop inside one. Clear empties jobs and known
 * characters together; if the known ones stayed, Add would skip characters dropped unmeasured.
 */
#include "markdown/GlyphPrimer.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

namespace Tessera::Markdown {
namespace {

bool IsContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The words between every opening `tag` ("<b>") and its end.
std::string WordsIn(std::string_view text, std::string_view tag, std::string_view end) {
  std::string words;
  // An opening tag without an end takes the rest of the text: "a<b>cd</b>e<b>f" gives "cdf".
  for (std::size_t at = text.find(tag); at != std::string_view::npos; at = text.find(tag, at)) {
    at += tag.size();
    const std::size_t stop = text.find(end, at);
    words.append(text.substr(at, stop == std::string_view::npos ? stop : stop - at));
    if (stop == std::string_view::npos) break;
  }
  return words;
}

}  // namespace

void GlyphPrimer::Add(std::string_view text, engine::FontStyle style) {
  Job job{.style = style};
  auto& known = _known[KeyOf(style)];
  std::string character;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t length = 1;
    while (at + length < text.size() && IsContinuationByte(text[at + length])) ++length;
    character.assign(text.substr(at, length));
    // The insert succeeds only the first time, so "abca" queues a, b and c.
    if (known.insert(character).second) job.characters.push_back(character);
    at += length;
  }
  if (!job.characters.empty()) _jobs.push_back(std::move(job));
}

void GlyphPrimer::Clear() {
  _jobs.clear();
  _known.clear();
}

void GlyphPrimer::AddNode(const NodeSpec& spec, float scale) {
  const bool heading = spec.kind == NodeSpec::Kind::Heading;
  // Fractions are cut off, so 15 at scale 1.25 is primed at 18, and nearby sizes share one style
  // key.
  const float size = std::trunc(spec.fontSize * scale);
  Add(spec.text, {size, heading, false});
  // A heading is bold already, so its <b> words are covered by its own style and only the plain
  // space is added.
  if (heading) Add(" ", {size, false, false});
  else Add(WordsIn(spec.text, "<b>", "</b>"), {size, true, false});
  Add(WordsIn(spec.text, "<i>", "</i>"), {size, heading, true});
}

void GlyphPrimer::AddCommon(float baseSize) {
  static const std::string common = [] {
    std::string characters =
        "、。，．・ー「」『』（）【】〜！？：；…　"
        "ぁあぃいぅうぇえぉおかがきぎくぐけげこごさざしじすずせぜそぞただちぢっつづてでと"
        "どなにぬねのはばぱひびぴふぶぷへべぺほぼぽまみむめもゃやゅゆょよらりるれろゎわゐ"
        "ゑをんゔゕゖ"
        "ァアィイゥウェエォオカガキギクグケゲコゴサザシジスズセゼソゾタダチヂッツヅテデト"
        "ドナニヌネノハバパヒビピフブプヘベペホボポマミムメモャヤュユョヨラリルレロヮワヰ"
        "ヱヲンヴヵヶヷヸヹヺ";
    // Printable ASCII, from the space to '~'.
    for (char c = 0x20; c < 0x7F; ++c) characters += c;
    return characters;
  }();
  Add(common, {baseSize, false, false});
  Add(common, {baseSize, true, false});
  for (int level = 1; level <= 3; ++level) {
    const float size = HeadingSize(baseSize, level);
    Add(common, {size, true, false});
    Add(" ", {size, false, false});
  }
}

// A character in a style the font has not opened yet takes a millisecond or
// two, so the clock is read before every one.
bool GlyphPrimer::Measure(Clock::time_point deadline) {
  const engine::FontMetrics& metrics = engine::FontMetrics::the();
  // Also when nothing is queued: the callers queue more while this holds.
  if (Clock::now() >= deadline) return false;
  while (!_jobs.empty()) {
    Job& job = _jobs.front();
    while (job.next < job.characters.size()) {
      if (Clock::now() >= deadline) return false;
      // `next` moves on with each character, so a later call resumes exactly where the deadline
      // stopped this one.
      metrics.Advance(job.characters[job.next++], job.style);
    }
    _jobs.pop_front();
  }
  return true;
}

}  // namespace Tessera::Markdown
