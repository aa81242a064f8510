/*
 * Moves a view along one axis and keeps its other coordinate, either with a tween or at once. Both
 * ways cancel the running tween first, so a hide left over from an earlier slide cannot switch off
 * a view that has since been shown.
 */
#include "music/SlideView.h"

namespace Tessera::Musics {

void SlideView::Apply(Place place, float& x, float& y) const { (place.axis == Axis::X ? x : y) = place.at; }

void SlideView::SlideTo(Place place, std::function<void()> ended, std::function<void()> callback) {
  move_.Cancel();
  if (!place.hides) Show();
  engine::Vec3 to = node().localPosition;
  Apply(place, to.x, to.y);
  move_ = engine::TweenMove(node(), to, kSlideSeconds,
                            {.onComplete = Guard([this, hides = place.hides, ended = std::move(ended),
                                                  callback = std::move(callback)] {
                               // Hides before the callbacks run, so a callback that shows the view
                               // again has the last word.
                               if (hides) Hide();
                               if (ended) ended();
                               if (callback) callback();
                             }),
                             .owner = lifetime()});
}

void SlideView::PlaceAt(Place place) {
  move_.Cancel();
  Apply(place, node().localPosition.x, node().localPosition.y);
  node().SetActive(!place.hides);
}

}  // namespace Tessera::Musics
