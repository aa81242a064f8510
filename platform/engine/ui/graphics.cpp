/*
 * Supplies picture loading, canvas ordering and the state that a node inherits from its ancestors.
 * CanvasesInDrawOrder walks down the tree, while EffectiveAlpha and EffectiveInteractable walk up
 * from a node through its enabled canvas groups. Button::Click depends on that upward walk, and
 * Image::Awake on the texture cache.
 */
#include "platform/engine/ui/graphics.h"

#include "platform/engine/barrier.h"
#include "platform/engine/ui/camera.h"
#include "platform/engine/ui/picture.h"
#include "platform/log.h"
#include "platform/resources.h"

#include <algorithm>
#include <atomic>
#include <fstream>
#include <map>
#include <mutex>

namespace engine {
namespace {

std::atomic<size_t> liveTextureBytes{0};

void CollectCanvases(Node& node, std::vector<Canvas*>& out) {
  if (!node.activeSelf() || node.IsDestroyPending()) return;
  if (auto* camera = node.GetComponent<Camera>(); camera && !camera->enabled()) return;
  if (auto* canvas = node.GetComponent<Canvas>(); canvas && canvas->enabled()) {
    out.push_back(canvas);
    // Stops at the first enabled canvas on a branch, so a canvas nested below another is not
    // listed separately. A disabled canvas does not stop the walk, and its children are still
    // searched.
    return;
  }
  for (auto& child : node.children()) CollectCanvases(*child, out);
}

}  // namespace

size_t LiveTextureBytes() { return liveTextureBytes.load(); }

// A negative change wraps when cast to size_t, and the unsigned addition wraps back, so -400
// lowers the total by 400.
void detail::CountTextureBytes(std::ptrdiff_t change) { liveTextureBytes += size_t(change); }

TexturePtr LoadResourceTexture(const std::string& relativePath) {
  static std::mutex mutex;
  static std::map<std::string, TexturePtr> cache;
  // Held through the read and the decoding, so two threads asking for the same picture do not load
  // it twice.
  std::lock_guard lock(mutex);
  if (auto it = cache.find(relativePath); it != cache.end()) return it->second;
  std::ifstream in(resources::FilePath(relativePath), std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  TexturePtr texture;
  if (bytes.empty()) {
    log::Warning("picture \"{}\" could not be loaded", relativePath);
  } else {
    texture = DecodeImage(bytes, {}, relativePath);  // which logs its own line when it fails
  }
  // A failure is cached as a null texture too, so later requests for that path return null without
  // reading the file or logging again.
  cache[relativePath] = texture;
  return texture;
}

std::shared_ptr<Sprite> Sprite::Whole(TexturePtr texture, Vec2 pivot) {
  auto sprite = std::make_shared<Sprite>();
  // Without a texture the region keeps its default, and the sprite is still returned.
  if (texture) sprite->region = {0, 0, float(texture->width), float(texture->height)};
  sprite->texture = std::move(texture);
  sprite->pivot = pivot;
  return sprite;
}

std::vector<Canvas*> CanvasesInDrawOrder(Node& root) {
  std::vector<Canvas*> canvases;
  CollectCanvases(root, canvases);
  // The sort must be stable so that canvases with equal sortingOrder keep their tree order: orders
  // 1, 0, 1 come out as the second, the first, then the third.
  std::stable_sort(canvases.begin(), canvases.end(),
                   [](const Canvas* a, const Canvas* b) { return a->sortingOrder < b->sortingOrder; });
  return canvases;
}

float EffectiveAlpha(const Node& node) {
  float alpha = 1;
  for (const Node* n = &node; n; n = n->parent()) {
    if (auto* group = n->GetComponent<CanvasGroup>(); group && group->enabled()) {
      // Alphas multiply on the way up: a group at 0.5 under one at 0.8 gives 0.4, or 0.5 if the
      // inner one ignores its parents.
      alpha *= group->alpha;
      if (group->ignoreParentGroups) break;
    }
  }
  return alpha;
}

bool EffectiveInteractable(const Node& node) {
  for (const Node* n = &node; n; n = n->parent()) {
    if (auto* group = n->GetComponent<CanvasGroup>(); group && group->enabled()) {
      // Tested before ignoreParentGroups, so a group that ignores its parents can still block its
      // own subtree.
      if (!group->interactable) return false;
      if (group->ignoreParentGroups) break;
    }
  }
  return true;
}

void Image::Awake() {
  // A sprite that is already set wins over spritePath, and a failed load leaves the sprite null.
  if (!spritePath.empty() && !sprite) {
    if (auto texture = LoadResourceTexture(spritePath)) sprite = Sprite::Whole(texture);
  }
}

void Button::ClickEvent::Invoke() const {
  // Iterates over a copy, so a listener may add or remove listeners during the click; such changes
  // count from the next Invoke.
  auto copy = listeners;
  for (auto& f : copy) RunGuarded("button listener", f);
}

bool Button::IsInteractable() const { return interactable && IsActiveAndEnabled() && EffectiveInteractable(node()); }

void Button::Click() {
  if (IsInteractable()) onClick.Invoke();
}

}  // namespace engine
