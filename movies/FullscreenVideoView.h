#pragma once
// PageView.FullscreenVideoView.Controller: full screen for the movie page.
// The video node's video, thumbnail and cover move under this view and turn
// a quarter clockwise, scaled to fill the screen sideways; restoring puts
// each back where it was (parent, sibling place and transform). Every move
// takes 0.5 s; the cover takes no taps meanwhile.

#include "core/BaseBehaviour.h"
#include "movies/VideoNode/VideoNode.h"
#include "platform/engine/tween.h"

#include <array>
#include <functional>

namespace Tessera::Movies::PageView::FullscreenVideoView {

class Controller : public BaseBehaviour {
 public:
  static constexpr float kMoveSeconds = 0.5f;
  static constexpr float kRotation = -90;
  static constexpr engine::Vec3 kScale{1.789f, 1.778f, 1};

  // Moves the bridge's parts in; `callback` once all three have arrived.
  void ApplyBridge(const ScrollView::VideoNode::Bridge& bridge, std::function<void()> callback);
  // Moves them back.
  void RestoreBridge();
  // Parts are moving (in or out).
  bool IsTransforming() const { return _isVideoTransforming || _isThumbnailTransforming || _isCoverTransforming; }
  // The parts are under this view (from the start of ApplyBridge to the start of RestoreBridge).
  bool IsApplied() const { return _applied; }

 protected:
  void Awake() override;

 private:
  // Where a part was before it moved in.
  struct Place {
    engine::Node* parent = nullptr;
    int siblingIndex = -1;
    engine::Vec3 position;
    engine::Vec3 scale{1, 1, 1};
    float rotation = 0;
  };
  struct Target {
    engine::Vec3 position;
    engine::Vec3 scale;
    float rotation;
  };

  std::array<engine::Node*, 3> Parts() const;
  // Moves the three parts to their targets over kMoveSeconds; the thumbnail
  // keeps out of sight meanwhile. `arrived` when all three have ended.
  void Move(const std::array<Target, 3>& targets, std::function<void()> arrived);
  void WhenMoved(std::function<void()> arrived);

  ScrollView::VideoNode::Bridge _bridge;
  std::array<Place, 3> _places;
  bool _applied = false;
  bool _isVideoTransforming = false;
  bool _isThumbnailTransforming = false;
  bool _isCoverTransforming = false;
  bool _thumbnailIsShowed = false;
  engine::Node* _backdrop = nullptr;
  std::vector<engine::TweenHandle> _tweens;
  engine::TimerHandle _moveCheck;
};

}  // namespace Tessera::Movies::PageView::FullscreenVideoView
