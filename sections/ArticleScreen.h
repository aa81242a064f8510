#pragma once
// An article section screen (news, columns): the section's list from its
// store, and the reader. A tap on a row fetches the item's missing files,
// slides the list out and the reader in and shows the item's markdown; two
// buttons scale the reader's text. Back returns from the reader to the list
// and, at the list, leaves the section; Escape does the same while the
// screen is shown and nothing in it slides or opens.
//
// The section's traits type gives what differs between the sections:
// `Store`, `Data`, `Cell`, `kFolder` (the items' folder in the cache),
// `ShowList(scroller, items)`, `MissingFiles(row)`, `Opening(row)` (its log
// line, if any) and `Downloaded(row)` (the log line once the files are there).

#include "markdown/MarkdownView.h"
#include "sections/ArticleScroller.h"
#include "sections/FontSizeSelector.h"
#include "shell/Fade.h"
#include "shell/SectionScreen.h"
#include "shell/ShareBackButton.h"

#include <functional>
#include <string>

namespace Tessera::Articles {

// The reader's text scale: 1.0 at first, in steps of 0.25 from 0.5 to 2.0.
inline constexpr float kSmallestScale = 0.5f;
inline constexpr float kLargestScale = 2.0f;
inline constexpr float kScaleStep = 0.25f;

template <typename Section>
class ScreenController : public Boot::SectionScreen {
 public:
  using Data = typename Section::Data;
  using Cell = typename Section::Cell;

  bool DoAnimation = false;

  // Scene fields.
  ScrollerController<Section>* _scrollerController = nullptr;
  Markdown::MarkdownView* _markdownView = nullptr;
  FontSizeSelector* _fontSizeSelector = nullptr;
  Share::BackButton* _backButton = nullptr;

  // Under the loading overlay: loads the list, then comes back to the
  // screen's own position and fades in.
  void Show(std::function<void()> complete) override;
  void Hide(std::function<void()> complete) override;
  // Fetches the list (an alert when that fails) and shows its rows.
  void Load(std::function<void()> complete);
  // From the reader back to the list; at the list, out of the section.
  // Nothing while an item is being opened (the overlay is up).
  void OnBackButton() override;

  float FontScale() const { return _fontScale; }
  bool ShowsContents() const { return _showContents; }

 protected:
  void Awake() override;
  // Stores the designed position, then parks the screen.
  void Start() override;

 private:
  void Fetch(std::function<void()> done);
  void OpenItem(const Data& row);
  void ReadArticle(const Data& row);
  void ArticleShown(const std::string& folder);
  // Shown, and neither sliding nor opening an item.
  bool ClaimsBack() const;
  void ChangeFontScale(float step);

  Shell::GroupFade _fade;
  engine::Vec3 _screenPosition;
  bool _shown = false;  // from the end of Show to the start of Hide
  bool _showContents = false;
  bool _opening = false;
  float _fontScale = 1.0f;
  engine::TweenHandle _readerSlide;
};

}  // namespace Tessera::Articles
