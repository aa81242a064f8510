#pragma once
// The common part of the music screen's sub-views: each slides along one
// axis with a 0.5 s move, is switched on before a move that shows it and off
// after a move that hides it, and can be placed at once. A new move replaces
// the one running, whose completion then never runs.

#include "core/BaseBehaviour.h"
#include "platform/engine/tween.h"

#include <functional>

namespace Tessera::Musics {

class SlideView : public BaseBehaviour {
 public:
  static constexpr float kSlideSeconds = 0.5f;

  // Switch the view on or off where it is.
  void Show() { node().SetActive(true); }
  void Hide() { node().SetActive(false); }
  bool IsActiveSelf() const { return node().activeSelf(); }
  bool IsSliding() const { return move_.Active(); }

 protected:
  enum class Axis { X, Y };
  struct Place {
    Axis axis;
    float at;
    bool hides;  // the view goes off once it is there
  };

  // Slides to `place`, then runs `ended` (the view's own completion step)
  // and `callback`.
  void SlideTo(Place place, std::function<void()> ended, std::function<void()> callback);
  // Puts the view at `place` at once (stopping a move), off when it hides there.
  void PlaceAt(Place place);

 private:
  void Apply(Place place, float& x, float& y) const;
  engine::TweenHandle move_;
};

}  // namespace Tessera::Musics
