#pragma once
// The drawable UI components and their data: textures, sprites, images, raw
// images, texts, canvases and canvas groups, buttons. The model runs headless;
// a render backend (platform/sdl) draws it.

#include "platform/engine/event.h"
#include "platform/engine/math.h"
#include "platform/engine/node.h"
#include "platform/engine/tween.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// The bytes held by the pixels of every texture alive, on any thread.
size_t LiveTextureBytes();

namespace detail {
void CountTextureBytes(std::ptrdiff_t change);
// Texture pixels are allocated through this so that LiveTextureBytes knows them.
template <typename T>
struct CountedAllocator {
  using value_type = T;
  CountedAllocator() = default;
  template <typename U>
  CountedAllocator(const CountedAllocator<U>&) {}
  T* allocate(size_t n) {
    T* p = std::allocator<T>{}.allocate(n);
    CountTextureBytes(std::ptrdiff_t(n * sizeof(T)));
    return p;
  }
  void deallocate(T* p, size_t n) {
    std::allocator<T>{}.deallocate(p, n);
    CountTextureBytes(-std::ptrdiff_t(n * sizeof(T)));
  }
  friend bool operator==(const CountedAllocator&, const CountedAllocator&) = default;
};
}  // namespace detail

// RGBA pixels, 8 bits a channel, rows top to bottom. A texture may be built on
// any thread; the backend uploads it when it is first drawn and again after
// `version` changes.
struct Texture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t, detail::CountedAllocator<uint8_t>> pixels;  // width * height * 4
  uint64_t version = 0;
  void MarkChanged() { ++version; }
};
using TexturePtr = std::shared_ptr<Texture>;

// Loads a picture under the resources root ("images/back.png") now; null and
// one log line when it is missing or does not decode. Results are cached by
// path. Decoding itself is in picture.h.
TexturePtr LoadResourceTexture(const std::string& relativePath);

// A region of a texture with a pivot (0..1 within the region).
struct Sprite {
  TexturePtr texture;
  Rect region;  // in texture pixels; empty = the whole texture
  Vec2 pivot{0.5f, 0.5f};
  // A sprite covering the whole texture.
  static std::shared_ptr<Sprite> Whole(TexturePtr texture, Vec2 pivot = {0.5f, 0.5f});
};
using SpritePtr = std::shared_ptr<Sprite>;

// The root of a drawn UI tree. Nodes are drawn only below a canvas.
class Canvas : public Component {
 public:
  std::string sortingLayer = "Default";
  int sortingOrder = 0;
};

// Alpha, interactivity and touch blocking for a subtree. Alphas multiply down
// the tree; a group that does not block touches lets hit tests pass through
// its subtree; a non-interactable group makes the buttons below it inert.
class CanvasGroup : public Component, public AlphaTarget {
 public:
  float alpha = 1;
  bool interactable = true;
  bool blocksRaycasts = true;
  bool ignoreParentGroups = false;

  float GetAlpha() const override { return alpha; }
  void SetAlpha(float a) override { alpha = a; }
};

// The canvases that are drawn below `root`, back to front: every enabled canvas
// on a path of active nodes without a switched-off camera, by sortingOrder,
// equal orders in hierarchy order. A canvas inside another one is drawn with
// it, in hierarchy order. The renderer draws in this order and hit testing
// goes through it backwards, so a touch goes to what is drawn on top.
std::vector<Canvas*> CanvasesInDrawOrder(Node& root);

// The alpha a node is drawn with: the product of every canvas group from the
// node up (stopping at one that ignores its parents).
float EffectiveAlpha(const Node& node);
// False when a canvas group on the node or above it is not interactable.
bool EffectiveInteractable(const Node& node);

// Something drawn with a colour that may catch touches.
class Graphic : public Component, public AlphaTarget {
 public:
  Color color;
  bool raycastTarget = true;

  float GetAlpha() const override { return color.a; }
  void SetAlpha(float a) override { color.a = a; }
};

class Image : public Graphic {
 public:
  SpritePtr sprite;            // none: a plain rectangle of `color`
  bool preserveAspect = false;
  float cornerRadius = 0;      // rounded corners, in design units
  std::string spritePath;      // a resource picture, loaded on awake when set

 protected:
  void Awake() override;
};

class RawImage : public Graphic {
 public:
  TexturePtr texture;
  Rect uvRect{0, 0, 1, 1};
};

enum class TextAnchor { UpperLeft, UpperCenter, UpperRight, MiddleLeft, MiddleCenter, MiddleRight, LowerLeft, LowerCenter, LowerRight };
// "UpperLeft" ... "LowerRight" as written in scene files; false for any other name.
bool TextAnchorFromName(const std::string& name, TextAnchor& out);
// Where an anchor puts a text down its box: 0 at the top, 0.5 in the middle, 1 at the bottom.
float VerticalFactor(TextAnchor anchor);

struct TextLayout;
struct TextLayoutCache;

// A text element. `richText` enables <b>, <i>, <color=…> and <size=…>.
// Layout and measurement come from the text layout (platform/engine/ui/text_layout.h).
class Text : public Graphic {
 public:
  std::string text;
  float fontSize = 24;
  bool bold = false;
  bool italic = false;
  TextAnchor alignment = TextAnchor::UpperLeft;
  bool wordWrap = true;
  float lineSpacing = 1.0f;
  bool richText = true;
  // At most this many lines are shown (0: no limit). When text is left out,
  // the last line shown ends in "…"; so does every shown line that is wider
  // than the box (a label without word wrap is cut to its box).
  int maxLines = 0;

  Text() { raycastTarget = false; }

 private:
  friend const TextLayout& CachedLayout(const Text& text, float width);
  // The last layout CachedLayout made of this text, with what it was made from.
  mutable std::shared_ptr<TextLayoutCache> layoutCache_;
};

// Clips what the children of its node draw, and where they take touches, to
// the node's rectangle (scroll view viewports carry one), or to a part of it.
class RectMask : public Component {
 public:
  // The part to clip to, in the node's local space; empty: the whole rectangle.
  Rect area;

  Rect LocalClip() const;
  // The clip's bounds in canvas coordinates.
  Rect WorldClip() const;
};

// A button: a tap on its node (or a child without a touch target of its own)
// runs every listener, unless the button or a canvas group above is not
// interactable. While interactable it looks pressed as long as a pointer holds
// it (and stays over it), and hovered while the mouse is over it (desktop):
// the renderer then draws the pictures of its subtree darker or lighter.
class Button : public Component {
 public:
  enum class Look { Normal, Hovered, Pressed };

  bool interactable = true;
  // Listener list: add, remove all, invoke.
  struct ClickEvent {
    std::vector<std::function<void()>> listeners;
    void AddListener(std::function<void()> f) { listeners.push_back(std::move(f)); }
    void RemoveAllListeners() { listeners.clear(); }
    void Invoke() const;
  } onClick;

  bool IsInteractable() const;
  // Called by the input system on a tap.
  void Click();

  Look look() const;
  // Called by the input system as pointers press, leave and hover.
  void SetHeld(bool held) { held_ = held; }
  void SetHovered(bool hovered) { hovered_ = hovered; }

 private:
  bool held_ = false;
  bool hovered_ = false;
};

// A colour as a button's look shows it: 15 % darker pressed, 6 % of the way
// to white hovered; alpha unchanged.
Color ApplyButtonLook(Color color, Button::Look look);

}  // namespace engine
