/*
 * Starts the horizontal slide that list and reader share; y and z keep the values they have at the
 * call.
 */
#include "sections/ArticleScroller.h"

namespace Tessera::Articles {

engine::TweenHandle SlideTo(engine::Node& node, float x, const engine::Component& owner, std::function<void()> done) {
  return engine::TweenMove(node, {x, node.localPosition.y, node.localPosition.z}, kSlideSeconds,
                           {.ease = engine::Ease::Linear, .onComplete = std::move(done), .owner = owner.lifetime()});
}

}  // namespace Tessera::Articles
