/*
 * Carries the video, thumbnail and cover from the page to this node and back. ApplyBridge records
 * where each part was, takes it over and starts the move; RestoreBridge uses those records as the
 * targets of the way back. Both go through Move, which sets a flag per part, and WhenMoved polls
 * the flags until all have cleared. Neither entry point does anything while a move runs, so the
 * bridge and the records stay unchanged under the tweens.
 */
#include "movies/FullscreenVideoView.h"

#include "movies/Parts.h"
#include "platform/engine/registry.h"

namespace Tessera::Movies::PageView::FullscreenVideoView {

void Controller::Awake() { _backdrop = FindPartNode(*this, "Backdrop"); }

// The order matters: _places, the targets and the flags share these indexes, and Move takes index
// 1 to be the thumbnail. Call it only once a complete bridge is stored, since it dereferences all
// three parts.
std::array<engine::Node*, 3> Controller::Parts() const {
  return {&_bridge.Video->node(), &_bridge.Thumbnail->node(), &_bridge.Cover->node()};
}

void Controller::ApplyBridge(const ScrollView::VideoNode::Bridge& bridge, std::function<void()> callback) {
  // A call turned away here never runs its callback.
  if (!bridge.Video || !bridge.Thumbnail || !bridge.Cover || _applied || IsTransforming()) return;
  _bridge = bridge;
  _applied = true;
  if (_backdrop) _backdrop->SetActive(true);
  std::array<Target, 3> targets;
  auto parts = Parts();
  // Every place first: moving one part out changes the sibling places of the others.
  for (size_t i = 0; i < parts.size(); ++i) {
    engine::Node& part = *parts[i];
    // Position, scale and rotation are relative to the old parent, so they must be read before
    // SetParent.
    _places[i] = {part.parent(), part.SiblingIndex(), part.localPosition, part.localScale, part.rotation};
  }
  for (size_t i = 0; i < parts.size(); ++i) {
    engine::Node& part = *parts[i];
    // Where it is drawn now is where its move begins.
    part.SetParent(node(), -1, true);
    targets[i] = {{part.localPosition.x, 0, part.localPosition.z}, kScale, kRotation};
  }
  Move(targets, Guard([this, callback = std::move(callback)] {
    // WhenMoved has just made the cover take taps again; hiding it comes after that.
    _bridge.Cover->Hide();
    if (callback) callback();
  }));
}

void Controller::RestoreBridge() {
  if (!_applied || IsTransforming()) return;
  // IsApplied() turns false as the way back begins, but IsTransforming() still holds off a new
  // ApplyBridge until it ends.
  _applied = false;
  // The parts are back inside the page at once; the black behind them would hide their way back.
  if (_backdrop) _backdrop->SetActive(false);
  std::array<Target, 3> targets;
  auto parts = Parts();
  for (size_t i = 0; i < parts.size(); ++i) {
    const Place& place = _places[i];
    // The part keeps its place on the screen, so the way back starts from full screen. The stored
    // parent is a plain pointer and must still exist.
    parts[i]->SetParent(*place.parent, place.siblingIndex, true);
    targets[i] = {place.position, place.scale, place.rotation};
  }
  Move(targets, {});
}

void Controller::Move(const std::array<Target, 3>& targets, std::function<void()> arrived) {
  // Set before any tween starts, so the first poll cannot take the move for finished.
  _isVideoTransforming = _isThumbnailTransforming = _isCoverTransforming = true;
  bool* flags[] = {&_isVideoTransforming, &_isThumbnailTransforming, &_isCoverTransforming};
  _bridge.Cover->SetInteractable(false);
  // The thumbnail moves out of sight, then shows or hides as it did.
  _thumbnailIsShowed = _bridge.Thumbnail->isShowed;
  // Made invisible before it is activated, so a hidden thumbnail does not flash up.
  _bridge.Thumbnail->SetVisible(false);
  _bridge.Thumbnail->node().SetActive(true);

  _tweens.clear();
  auto parts = Parts();
  for (size_t i = 0; i < parts.size(); ++i) {
    engine::Node& part = *parts[i];
    const Target& target = targets[i];
    const bool thumbnail = i == 1;
    // The member's address is copied from the local array, which is gone by the time the tweens
    // end.
    auto ended = Guard([this, flag = flags[i], thumbnail] {
      *flag = false;
      if (!thumbnail) return;
      // Shown or hidden first and made visible last, so the wrong state is never drawn.
      if (_thumbnailIsShowed) _bridge.Thumbnail->Show();
      else _bridge.Thumbnail->Hide();
      _bridge.Thumbnail->SetVisible(true);
    });
    auto started = engine::TweenParallel(
        {
            [&part, target](std::function<void()> done) {
              return engine::TweenRotate(part, target.rotation, kMoveSeconds, {.onComplete = std::move(done)});
            },
            [&part, target](std::function<void()> done) {
              return engine::TweenScale(part, target.scale, kMoveSeconds, {.onComplete = std::move(done)});
            },
            [&part, target](std::function<void()> done) {
              return engine::TweenMove(part, target.position, kMoveSeconds, {.onComplete = std::move(done)});
            },
        },
        ended);
    _tweens.insert(_tweens.end(), started.begin(), started.end());
  }
  WhenMoved(std::move(arrived));
}

void Controller::WhenMoved(std::function<void()> arrived) {
  _moveCheck.Cancel();
  _moveCheck = engine::StartRepeating(
      10,
      [this, arrived = std::move(arrived)] {
        if (IsTransforming()) return;
        // Cancelled before `arrived` runs, so that a move started from there keeps its own poll.
        _moveCheck.Cancel();
        _bridge.Cover->SetInteractable(true);
        if (arrived) arrived();
      },
      engine::FirstTick::AtOnce, lifetime());
}

ENGINE_REGISTER_COMPONENT(Controller, "Tessera.Movies.PageView.FullscreenVideoView.Controller", );

}  // namespace Tessera::Movies::PageView::FullscreenVideoView
