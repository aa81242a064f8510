/*
 * Looks up five buttons by name, turns their taps into events and switches them on and off along
 * with the controls of the base cover. The ChangeButton overrides call the base version first and
 * then set this class's own buttons. _isFullscreen decides which of the full-screen and restore
 * buttons is shown.
 */
#include "movies/VideoNode/Cover.h"

#include "movies/Parts.h"
#include "platform/engine/registry.h"
#include "platform/log.h"

namespace Tessera::Movies::PageView::ScrollView::VideoNode::Cover {
namespace {

void SetShown(engine::Node* node, bool shown) {
  if (node) node->SetActive(shown);
}

}  // namespace

engine::Node* Controller::Button(const char* name, std::function<void()> handler) {
  engine::Node* node = FindPartNode(*this, name);
  auto* button = node ? node->GetComponent<engine::Button>() : nullptr;
  if (button) button->onClick.AddListener(Guard(std::move(handler)));
  else if (node) engine::log::Error("\"{}\" has no Button", node->Path());
  // A node without a Button is still returned, so it is shown and hidden like the others; a node
  // that was not found gives null, which SetShown skips.
  return node;
}

void Controller::Start() {
  _downloadButton = Button("DownloadButton", [this] { OnDownloadMovie(); });
  _fullscreenButton = Button("FullscreenButton", [this] { OnFullscreenButton(); });
  _restorescreenButton = Button("RestorescreenButton", [this] { OnRestorescreenButton(); });
  _nextButton = Button("NextButton", [this] { OnNextMovie(); });
  _prevButton = Button("PrevButton", [this] { OnPrevMovie(); });
  ShowOwnButtons(false);
  Share::Cover::Controller::Start();
}

void Controller::ShowOwnButtons(bool shown) {
  for (engine::Node* button : {_downloadButton, _fullscreenButton, _restorescreenButton, _nextButton, _prevButton})
    SetShown(button, shown);
}

void Controller::SetLoadingState() {
  Share::Cover::Controller::SetLoadingState();
  ShowOwnButtons(false);
}

void Controller::ChangeButtonAtShow() {
  if (HasVideo) {
    Share::Cover::Controller::ChangeButtonAtShow();
    SetShown(_fullscreenButton, !_isFullscreen);
    SetShown(_restorescreenButton, _isFullscreen);
    SetShown(_downloadButton, !DisableDownloadButton);
  } else {
    // Without a video the shared controls are put in their hidden state even though the cover is
    // being shown, and next and previous below remain as the way to another movie.
    Share::Cover::Controller::ChangeButtonAtHide();
    SetShown(_fullscreenButton, false);
    SetShown(_restorescreenButton, false);
    SetShown(_downloadButton, false);
  }
  SetShown(_nextButton, true);
  SetShown(_prevButton, true);
}

void Controller::ChangeButtonAtHide() {
  Share::Cover::Controller::ChangeButtonAtHide();
  ShowOwnButtons(false);
}

void Controller::OnFullscreenButton() {
  engine::log::Info("FullScreenButton OnClick");
  // The flag changes before the event is raised, so a listener that asks IsFullscreen() gets the
  // new state, and a later ChangeButtonAtShow picks the same button as the two lines below.
  _isFullscreen = true;
  SetShown(_fullscreenButton, false);
  SetShown(_restorescreenButton, true);
  OnSwtichToFullscreen();
}

void Controller::OnRestorescreenButton() {
  _isFullscreen = false;
  SetShown(_fullscreenButton, true);
  SetShown(_restorescreenButton, false);
  OnSwtichToRestorescreen();
}

ENGINE_REGISTER_COMPONENT(Controller, "Tessera.Movies.PageView.ScrollView.VideoNode.Cover.Controller", );

}  // namespace Tessera::Movies::PageView::ScrollView::VideoNode::Cover
