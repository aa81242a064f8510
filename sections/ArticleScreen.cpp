/*
 * Runs an article section as a chain of callbacks. Show loads the list, brings the screen in from
 * its parked position and fades it in; a tapped row goes through OpenItem, the download, the
 * reader's slide, ReadArticle and ArticleShown. Three flags keep the steps apart: _shown and
 * _opening decide whether the back key is claimed, and _showContents tells the reader from the
 * list. The loading overlay goes up at the start of either chain and comes down only in its last
 * step.
 */
#include "sections/ArticleScreen.h"

#include "core/LoadingMask.h"
#include "core/Localize.h"
#include "core/MessageBox.h"
#include "platform/engine/keys.h"
#include "platform/engine/sequence.h"
#include "platform/engine/tasks.h"
#include "platform/log.h"
#include "sections/Columns.h"
#include "sections/News.h"
#include "store/FileManager.h"

namespace Tessera::Articles {

template <typename Section>
void ScreenController<Section>::Awake() {
  _fade.Bind(*this, DoAnimation);
}

template <typename Section>
void ScreenController<Section>::Start() {
  _screenPosition = node().localPosition;
  node().localPosition = Boot::kParkedPosition;
  // Starts transparent, so that the first Show has something to fade in from.
  _fade.SetAlpha(0);
  if (_fontSizeSelector) {
    _fontSizeSelector->Hide();
    _fontSizeSelector->OnClickDown = Guard([this] { ChangeFontScale(-kScaleStep); });
    _fontSizeSelector->OnClickUp = Guard([this] { ChangeFontScale(kScaleStep); });
  }
  if (_scrollerController) _scrollerController->OnCellViewClick = Guard([this](Cell& cell) { OpenItem(cell.Data); });
  if (_backButton) _backButton->OnClick = Guard([this] { OnBackButton(); });
  engine::keys::OnBack(*this, [this] { return ClaimsBack(); },
                       [this] {
                         // The back button's own way: its sound, then one level back.
                         if (_backButton) _backButton->OnClickHandler();
                         else OnBackButton();
                       });
  if (!_scrollerController || !_markdownView || !_fontSizeSelector)
    engine::log::Error("\"{}\": the list, the reader or the font-size selector is missing", node().Path());
  SectionScreen::Start();
}

template <typename Section>
void ScreenController<Section>::Show(std::function<void()> complete) {
  LoadingMask::Show("");
  Load(Guard([this, complete = std::move(complete)] {
    node().localPosition = _screenPosition;
    _fade.To(1, Guard([this, complete] {
      // _shown is set only after the fade, yet before complete runs, so the caller already finds
      // the screen claiming the back key.
      LoadingMask::Hide();
      _shown = true;
      if (complete) complete();
    }));
  }));
}

template <typename Section>
void ScreenController<Section>::Hide(std::function<void()> complete) {
  // Cleared before the fade, so the back key is no longer claimed while the screen goes out;
  // parking waits for the end of the fade.
  _shown = false;
  _fade.To(0, Guard([this, complete = std::move(complete)] {
    node().localPosition = Boot::kParkedPosition;
    if (complete) complete();
  }));
}

template <typename Section>
void ScreenController<Section>::Load(std::function<void()> complete) {
  using Done = engine::Sequence::Done;
  engine::Sequence chain;
  // The second step reads the store, so it must wait until Fetch has called its done.
  chain.Then(Guard([this](Done done) { Fetch(std::move(done)); }))
      .Then(Guard([this](Done done) {
        if (_scrollerController) Section::ShowList(*_scrollerController, Section::Store::GetData().get());
        done();
      }));
  std::move(chain).Run(std::move(complete));
}

template <typename Section>
void ScreenController<Section>::Fetch(std::function<void()> done) {
  Section::Store::FetchData(Guard([done = std::move(done)](bool result, auto, auto) {
    if (result) {
      done();
      return;
    }
    // A failed fetch doesn't end the chain: done goes to the alert, and the list is then built
    // from whatever the store holds.
    MessageBox::Alert(Localize::_("エラー"), Localize::_("取得失敗"), done, Localize::_("OK"),
                      MessageBox::ButtonColor::Red);
  }));
}

template <typename Section>
void ScreenController<Section>::OpenItem(const Data& row) {
  // _showContents stays set from the tap until the list has slid back, so a second tap in between
  // is ignored.
  if (_showContents || !_markdownView || !_scrollerController) return;
  _markdownView->Clear();
  _showContents = true;
  _opening = true;
  Section::Opening(row);
  LoadingMask::Show("");
  _scrollerController->Hide({});
  // The row is copied into the callbacks because the reference points at the tapped cell's own
  // Data, which changes when that cell is filled again.
  File::Manager::DownloadFiles(Section::MissingFiles(row), Guard([this, row] {
                                 engine::log::Info(Section::Downloaded(row));
                                 _readerSlide = SlideTo(_markdownView->node(), 0, *this,
                                                        Guard([this, row] { ReadArticle(row); }));
                               }));
}

template <typename Section>
void ScreenController<Section>::ReadArticle(const Data& row) {
  // For the news item with Id 12 the folder is "news/12/", and the file read is news/12/index.md
  // below the cache directory.
  const std::string folder = std::string(Section::kFolder) + row.Id + "/";
  const std::string path = File::Manager::CacheDirectoryPath() + folder + "index.md";
  engine::RunTask<std::string>(
      [path] {
        engine::log::Info("Markdownファイル読み込み : " + path);
        return BaseBehaviour::ReadTextFile(path);
      },
      Guard([this, folder, path](std::optional<std::string> text) {
        // When there is no text, the error line is loaded as the article, so the opening still
        // moves on to ArticleShown.
        _markdownView->Load(text.value_or("READ ERROR: " + path), folder, Guard([this, folder] { ArticleShown(folder); }));
      }));
}

// A new article takes the scale the reader had, before the overlay goes.
template <typename Section>
void ScreenController<Section>::ArticleShown(const std::string& folder) {
  // Only the first call after OpenItem passes; a repeated one would show the selector again.
  if (!_opening) return;
  _opening = false;
  if (_fontScale != 1.0f) _markdownView->UpdateFontSize(_fontScale);
  LoadingMask::Hide();
  _fontSizeSelector->Show();
  engine::log::Info("記事表示完了 : " + folder);
}

template <typename Section>
void ScreenController<Section>::OnBackButton() {
  if (_opening) return;
  if (!_showContents) {
    OnBackButtonClick();
    return;
  }
  _markdownView->StomMovement();
  _fontSizeSelector->Hide();
  // The flag falls only when the list is back in place; until then another back press doesn't
  // leave the section.
  _scrollerController->Show(Guard([this] { _showContents = false; }));
  _readerSlide = SlideTo(_markdownView->node(), kSlideDistance, *this, {});
}

template <typename Section>
bool ScreenController<Section>::ClaimsBack() const {
  const bool sliding = _readerSlide.Active() || (_scrollerController && _scrollerController->IsSliding());
  return _shown && !_opening && !sliding;
}

template <typename Section>
void ScreenController<Section>::ChangeFontScale(float step) {
  // The limit is tested before the step. Multiples of 0.25 are exact in a float, so two steps down
  // from 1.0 land on 0.5 and a third is refused.
  if (step < 0 ? _fontScale <= kSmallestScale : _fontScale >= kLargestScale) return;
  _fontScale += step;
  _markdownView->UpdateFontSize(_fontScale);
}

// Every article section.
template class ScreenController<NewsSection>;
// The member functions are defined in this source file, so a new section needs its own
// instantiation here to link.
template class ScreenController<ColumnsSection>;

}  // namespace Tessera::Articles
