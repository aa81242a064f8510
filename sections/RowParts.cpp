/*
 * Fits row texts by laying out trial strings on a throwaway text and searching for the longest
 * start that still fits. SetFitted feeds that search with a part's own style and width; the other
 * helpers act on a row's node or button and do nothing when it is absent.
 */
#include "sections/RowParts.h"

#include "markdown/WrapText.h"
#include "platform/engine/ui/text_layout.h"

#include <vector>

namespace Tessera::Articles {
namespace {

// More characters than a row shows in any of its lines.
constexpr std::size_t kCharactersMeasured = 512;
constexpr std::string_view kEllipsis = "…";

// The byte offsets where the first characters of `text` begin, and its end.
std::vector<std::size_t> CharacterStarts(std::string_view text, std::size_t limit) {
  std::vector<std::size_t> starts;
  // UTF-8 continuation bytes have the top bits 10, so only bytes that begin a character are kept
  // and a cut never splits one.
  for (std::size_t at = 0; at < text.size() && starts.size() < limit; ++at)
    if ((static_cast<unsigned char>(text[at]) & 0xC0) != 0x80) starts.push_back(at);
  return starts;
}

}  // namespace

std::string FitLines(const engine::Text& style, std::string_view text, float width, int maxLines) {
  engine::Text probe;
  Markdown::CopyTextStyle(style, probe);
  probe.wordWrap = true;
  auto fits = [&](std::string candidate) {
    probe.text = std::move(candidate);
    return engine::LayoutText(probe, width).lines.size() <= static_cast<std::size_t>(maxLines);
  };
  // One start beyond the limit tells a text of exactly 512 characters from a longer one, and gives
  // the offset at which the longer one is cut.
  const std::vector<std::size_t> starts = CharacterStarts(text, kCharactersMeasured + 1);
  // The first `count` characters.
  auto prefix = [&](std::size_t count) { return text.substr(0, count < starts.size() ? starts[count] : text.size()); };
  if (starts.size() <= kCharactersMeasured && fits(std::string(text))) return std::string(text);
  // The longest start that fits with the ellipsis; no characters always do.
  std::size_t low = 0, high = std::min(starts.size(), kCharactersMeasured);
  while (low < high) {
    // Rounding up keeps the loop moving: with low 5 and high 6, middle is 6, so either low rises
    // or high falls.
    const std::size_t middle = (low + high + 1) / 2;
    if (fits(std::string(prefix(middle)) + std::string(kEllipsis))) low = middle;
    else high = middle - 1;
  }
  return std::string(prefix(low)) + std::string(kEllipsis);
}

void SetFitted(engine::Text* text, const std::string& value, int maxLines) {
  if (!text) return;
  // The width below must come from a current layout, or the text would be fitted to an old one.
  text->node().RefreshLayout();
  text->text = FitLines(*text, value, text->node().localRect().width, maxLines);
}

void ShowPart(engine::Component* part, bool shown) {
  if (part) part->node().SetActive(shown);
}

void OnRowTap(engine::ListCellView& cell, std::function<void()> tapped) {
  if (auto* button = cell.node().GetComponent<engine::Button>()) button->onClick.AddListener(cell.Guard(std::move(tapped)));
}

void SetTappable(engine::ListCellView& cell, bool tappable) {
  if (auto* button = cell.node().GetComponent<engine::Button>()) button->interactable = tappable;
}

}  // namespace Tessera::Articles
