/*
 * Puts a movie's picture on the node's image and hides it in two independent ways. Show and Hide
 * switch the node itself and keep isShowed in step, while SetVisible changes the alpha and leaves
 * isShowed alone.
 */
#include "movies/VideoNode/Thumbnail.h"

#include "platform/engine/registry.h"
#include "platform/log.h"

namespace Tessera::Movies::PageView::ScrollView::VideoNode::Thumbnail {

void Controller::Awake() {
  _image = node().GetComponent<engine::Image>();
  _group = node().GetComponent<engine::CanvasGroup>();
  if (!_image) engine::log::Error("\"{}\" has no Image", node().Path());
}

void Controller::LoadImage(const MovieListItem& item) {
  if (!_image) return;
  const unsigned load = ++_shownLoad;
  // The lifetime is tested first because _shownLoad is read through `this`. With load 1 pending, a
  // second call makes _shownLoad 2, and the check for load 1 fails.
  ShowFirstPicture(*_image, item, [alive = lifetime(), this, load] { return !alive.expired() && load == _shownLoad; });
}

void Controller::Show() {
  node().SetActive(true);
  isShowed = true;
}

void Controller::Hide() {
  node().SetActive(false);
  isShowed = false;
}

void Controller::SetVisible(bool visible) {
  if (_group) _group->alpha = visible ? 1.f : 0.f;
}

ENGINE_REGISTER_COMPONENT(Controller, "Tessera.Movies.PageView.ScrollView.VideoNode.Thumbnail.Controller", );

}  // namespace Tessera::Movies::PageView::ScrollView::VideoNode::Thumbnail
