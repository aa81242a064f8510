/*
 * Runs the movie section as two layers, a list and a page, with at most one stepped into at a
 * time. Show fetches the catalog, builds the list and fades the screen in; a chosen row hides the
 * list and opens the page. Hide and the back button both look at the page's IsShowed to decide
 * between returning to the list and leaving. While off screen the node is parked at another
 * position, so Start has to note the real one first.
 */
#include "movies/ScreenController.h"

#include "core/LoadingMask.h"
#include "core/Localize.h"
#include "core/MessageBox.h"
#include "core/RegistrationFailureDialog.h"
#include "movies/Parts.h"
#include "platform/engine/registry.h"
#include "platform/log.h"
#include "store/Movies.h"

namespace Tessera::Movies {

void ScreenController::Awake() {
  _fade.Bind(*this, DoAnimation);
  _listView = FindPart<ListView::Controller>(*this, "ListView");
  _pageView = FindPart<PageView::Controller>(*this, "PageView");
  _backButton = FindPart<Share::BackButton>(*this, "Header/BackButton");
}

void ScreenController::Start() {
  _screenPosition = node().localPosition;
  // Parked only after _screenPosition is taken; the other way round, FadeIn would restore the
  // parked position.
  node().localPosition = Boot::kParkedPosition;
  _fade.SetAlpha(0);
  if (_pageView) {
    _pageView->Hide();
    _pageView->OnSwtichBackButton = Guard([this](bool usable) { SetBackButtonUsable(usable); });
  }
  if (_listView) _listView->OnClickListNode = Guard([this](ListView::ListNode& row) { OpenPage(row); });
  if (_backButton) _backButton->OnClick = Guard([this] { OnBackButton(); });
  Share::Screen::Controller::Start();
}

void ScreenController::OpenPage(ListView::ListNode& row) {
  if (!_listView || !_pageView) return;
  _listView->Hide();
  _pageView->Show();
  _pageView->LoadData(_data, row.ListItem());
}

void ScreenController::Show(std::function<void()> complete) {
  LoadingMask::Show("");
  Store::Movies::FetchData(
      Guard([this, complete = std::move(complete)](bool result, Request::Base::Reason reason,
                                                    Request::Base::ErrorInfo info) {
        // A failed fetch passes null here, which replaces any list kept from an earlier Show.
        _data = ScreenList(result ? Store::Movies::GetData().get() : nullptr);
        if (_listView) _listView->LoadData(_data);
        if (result) {
          engine::log::Info("Movie Load 完了");
        } else {
          const auto dialog = detail::DialogFor(reason, info);
          MessageBox::Alert(Localize::_(dialog.caption), dialog.message, {}, Localize::_("OK"));
        }
        FadeIn(complete);
      }));
}

void ScreenController::FadeIn(std::function<void()> complete) {
  node().localPosition = _screenPosition;
  // The loading mask stays up until the fade ends, and only then does the caller hear of it.
  _fade.To(1, [complete = std::move(complete)] {
    LoadingMask::Hide();
    if (complete) complete();
  });
}

void ScreenController::Hide(std::function<void()> complete) {
  if (_pageView && _pageView->IsShowed) return StepBackToList();
  _fade.To(0, Guard([this, complete = std::move(complete)] {
    // Parking waits for the end of the fade, or the screen would jump away while still visible.
    node().localPosition = Boot::kParkedPosition;
    if (complete) complete();
  }));
}

void ScreenController::OnBackButton() {
  // Checked here as well as through the canvas group, which may be missing.
  if (!_backUsable) return;
  if (_pageView && _pageView->IsShowed) return StepBackToList();
  OnBackButtonClick();
}

// Both callers have checked _pageView. Unload goes first: it also cancels a page load still
// waiting, and raises the back button again if it ends a download.
void ScreenController::StepBackToList() {
  _pageView->Unload();
  _pageView->Hide();
  if (_listView) _listView->Show();
}

void ScreenController::SetBackButtonUsable(bool usable) {
  // Stored before the button is looked for, so the rule holds for OnBackButton even without one.
  _backUsable = usable;
  if (!_backButton) return;
  if (auto* group = _backButton->node().GetComponent<engine::CanvasGroup>()) {
    group->alpha = usable ? 1 : kUnusableBackAlpha;
    group->interactable = usable;
  }
}

ENGINE_REGISTER_COMPONENT(ScreenController, "Tessera.Movies.ScreenController", );

}  // namespace Tessera::Movies
