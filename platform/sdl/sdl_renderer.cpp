/*
 * Walks every canvas's node tree once a frame and turns images, raw images and text into SDL draw
 * calls, mapping node-local rectangles through the node's world transform and then the canvas
 * mapping to output pixels. Draw sets up the per-frame state (frame number, scale, clip stack,
 * focused node, button look) that the recursive walk and its helpers read, so they only work
 * inside it. Shapes end up as pixel spans, texture copies or triangles. Pictures and text come
 * from two caches, which are trimmed after the walk, so nothing drawn in a frame is freed under
 * it. The last part reads a finished frame back and writes it as PNG, at once or on a worker with
 * callbacks.
 */
#include "platform/sdl/sdl_renderer.h"

#include "platform/engine/barrier.h"
#include "platform/engine/engine.h"
#include "platform/engine/tasks.h"
#include "platform/files.h"
#include "platform/engine/input.h"
#include "platform/engine/ui/camera.h"
#include "platform/engine/ui/input_field.h"
#include "platform/engine/ui/scroll_view.h"
#include "platform/log.h"

#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <utility>

namespace engine::sdl {
namespace {

constexpr uint64_t kRasterFramesKept = 300;  // text rasters unused this long are dropped
constexpr uint64_t kSweepEvery = 60;         // frames between cache sweeps
constexpr float kCaretWidth = 2;             // design units
constexpr float kFocusRingWidth = 2;         // design units
constexpr Color kFocusRingColor{0xE8 / 255.f, 0x45 / 255.f, 0x7C / 255.f, 1};

// Clamping comes first because converting an out-of-range float to uint8_t is undefined; adding
// 0.5 rounds to nearest, so 0.5 gives 127.5 + 0.5 = 128.
uint8_t Channel(float v) { return uint8_t(std::clamp(v, 0.f, 1.f) * 255.f + 0.5f); }

SDL_Color ToSdl(Color c, float alpha) { return {Channel(c.r), Channel(c.g), Channel(c.b), Channel(c.a * alpha)}; }

// The focused input field whose text `text` shows, if any.
const InputField* FocusedFieldShowing(const Text& text) {
  // With no focus the cast yields null, so callers need no check of their own.
  auto* field = dynamic_cast<const InputField*>(input::Focus());
  return field && field->textComponent == &text ? field : nullptr;
}

// The largest rectangle of `aspect` (width / height) centred in `box`.
Rect FitAspect(Rect box, float aspect) {
  // Both divisions below depend on this: without a usable aspect or height the box is returned as
  // it is.
  if (aspect <= 0 || box.height <= 0) return box;
  // A box of 200 x 100 with aspect 1 is too wide: the width becomes 100 and x moves by 50. In a
  // box that is too tall, the height shrinks the same way.
  if (box.width / box.height > aspect) {
    float w = box.height * aspect;
    return {box.x + (box.width - w) / 2, box.y, w, box.height};
  }
  float h = box.width / aspect;
  return {box.x, box.y + (box.height - h) / 2, box.width, h};
}

// The comparisons are strict, so rectangles that merely share an edge do not overlap.
bool Overlaps(const Rect& a, const Rect& b) {
  return a.x < b.xMax() && b.x < a.xMax() && a.y < b.yMax() && b.y < a.yMax();
}

// The text of an input field (a child of it) is moved within the field to
// keep the caret in view, so its own rectangle may lie wholly off the canvas
// while its end shows in the field: it is drawn while the field is on it.
bool ShownByFieldOnCanvas(const Node& node, const Rect& canvasArea) {
  // The last test before the overlap makes sure the node is the field's own text and not some
  // other child, such as a placeholder.
  const Node* parent = node.parent();
  auto* field = parent ? parent->GetComponent<InputField>() : nullptr;
  return field && field->textComponent && &field->textComponent->node() == &node &&
         Overlaps(parent->worldRect(), canvasArea);
}

Rect Grown(const Rect& r, float by) { return {r.x - by, r.y - by, r.width + 2 * by, r.height + 2 * by}; }

}  // namespace

SceneRenderer::SceneRenderer(SDL_Renderer* renderer, const SdlFontMetrics& fonts, size_t textRasterBudget)
    : renderer_(renderer), rasterFaces_(fonts.file()), textRasterBudget_(textRasterBudget) {
  // Blending is the resting state of the renderer. FillPixels switches it off for opaque fills and
  // must put it back, since untextured geometry uses this mode too.
  SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
}

// The cached textures belong to the renderer, so it must still exist when this runs.
SceneRenderer::~SceneRenderer() {
  for (auto& [key, entry] : textures_) SDL_DestroyTexture(entry.texture);
  DropTextRasters();
}

void SceneRenderer::Draw(Scene& scene) {
  // Advanced before anything is drawn, so that every raster used in this frame carries the number
  // that DropOldestTextRasters compares against.
  ++frame_;
  int width = 0, height = 0;
  SDL_GetRendererOutputSize(renderer_, &width, &height);
  mapping_ = CanvasMapping::Fit(float(width), float(height), Engine::the().designSize());
  // rasterScale_ starts at 0, so the first frame with a real scale also takes this branch. Raster
  // divides by rasterScale_, which therefore has to be set before any text is drawn.
  if (mapping_.scale != rasterScale_) {
    // Rasters and faces of the old scale would not be drawn again soon.
    DropTextRasters();
    rasterFaces_.Clear();
    rasterScale_ = mapping_.scale;
  }
  Engine::the().SetOutputScale(mapping_.scale);

  SDL_RenderSetClipRect(renderer_, nullptr);
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);

  Rect area = mapping_.OutputArea();
  // The bottom of the clip stack is the canvas area itself. PushClip and PopClip are paired in
  // DrawNode, so clips_.back() is valid throughout the walk and nothing is drawn into the bars
  // beside the canvas.
  clips_ = {SDL_Rect{int(std::lround(area.x)), int(std::lround(area.y)), int(std::lround(area.width)),
                     int(std::lround(area.height))}};
  ApplyClip();

  auto* focused = dynamic_cast<const InputField*>(input::Focus());
  // A field that has focus but cannot be interacted with gets no ring.
  focusedNode_ = focused && focused->IsInteractable() ? &focused->node() : nullptr;
  look_ = Button::Look::Normal;
  for (Canvas* canvas : CanvasesInDrawOrder(scene.root())) {
    viewports_.clear();
    Node& node = canvas->node();
    // DrawNode only applies groups from its own node downwards, so a canvas that sits below other
    // nodes must start with the alpha gathered above it.
    DrawNode(node, node.parent() ? EffectiveAlpha(*node.parent()) : 1.f);
  }
  SDL_RenderSetClipRect(renderer_, nullptr);
  if (frame_ % kSweepEvery == 0) DropUnused();
  // Checked after drawing, so a frame that needs more than the budget is still drawn whole.
  if (textRasterBytes_ > textRasterBudget_) DropOldestTextRasters();
}

void SceneRenderer::DrawNode(Node& node, float alpha) {
  // Returning here, or at the camera test below, skips the whole subtree, not just this node.
  if (!node.activeSelf() || node.IsDestroyPending()) return;
  if (auto* camera = node.GetComponent<Camera>(); camera && !camera->enabled()) return;
  // Nested groups multiply: 0.5 inside 0.5 gives 0.25. A group that ignores its parents starts
  // again from its own alpha, even below a fully transparent one.
  if (auto* group = node.GetComponent<CanvasGroup>(); group && group->enabled())
    alpha = group->ignoreParentGroups ? group->alpha : alpha * group->alpha;
  // A pressed or hovered button shows on every picture below it.
  Button::Look outerLook = look_;
  // A button in its normal look leaves look_ alone, so it still shows the look of a pressed or
  // hovered button further up.
  if (auto* button = node.GetComponent<Button>(); button && button->look() != Button::Look::Normal) look_ = button->look();

  Rect canvasArea{0, 0, mapping_.design.x, mapping_.design.y};
  // This only decides about the node's own pictures. The children are visited either way: they may
  // lie outside their parent's rectangle, or ignore an outer group's zero alpha.
  if (alpha > 0 && (Overlaps(node.worldRect(), canvasArea) || ShownByFieldOnCanvas(node, canvasArea))) {
    for (auto& component : node.components()) {
      if (!component->enabled()) continue;
      // Components are drawn in the order the node holds them, so later ones cover earlier ones.
      if (auto* text = dynamic_cast<const Text*>(component.get())) DrawText(*text, alpha);
      else if (auto* image = dynamic_cast<const Image*>(component.get())) DrawImage(*image, alpha);
      else if (auto* raw = dynamic_cast<const RawImage*>(component.get())) DrawRawImage(*raw, alpha);
    }
    // Drawn before the node's own clip is pushed, because the ring lies outside the rectangle that
    // clip would keep. Clips of nodes further up still cut it.
    if (&node == focusedNode_) DrawFocusRing(node, alpha);
  }

  // The viewport is noted here and clipped when the walk reaches that node. Noting it before the
  // search below also covers a scroll view that is its own viewport.
  if (auto* scroll = node.GetComponent<ScrollView>(); scroll && scroll->enabled()) viewports_.push_back(&scroll->Viewport());
  auto* mask = node.GetComponent<RectMask>();
  bool clips = (mask && mask->enabled()) || std::find(viewports_.begin(), viewports_.end(), &node) != viewports_.end();
  // An enabled mask decides the clip, even on a viewport; otherwise the node's world rectangle is
  // used.
  if (clips) PushClip(mask && mask->enabled() ? mask->WorldClip() : node.worldRect());
  for (size_t i = 0; i < node.childCount(); ++i) DrawNode(*node.child(i), alpha);
  if (clips) PopClip();
  // Restored so that a button's look does not spread to the siblings drawn after it.
  look_ = outerLook;
}

void SceneRenderer::DrawImage(const Image& image, float alpha) {
  const Node& node = image.node();
  Rect box = node.localRect();
  if (!image.sprite) {
    if (!image.spritePath.empty()) return;  // the picture did not load: nothing is drawn
    // Neither a sprite nor a path: the image is a plain coloured rectangle.
    FillRect(node, box, image.cornerRadius, nullptr, {0, 0, 1, 1}, ToSdl(ApplyButtonLook(image.color, look_), alpha));
    return;
  }
  const Sprite& sprite = *image.sprite;
  SDL_Texture* texture = Upload(sprite.texture);
  if (!texture) return;
  float tw = float(sprite.texture->width), th = float(sprite.texture->height);
  // A region without area stands for the whole texture, which also keeps the aspect division below
  // away from zero.
  Rect region = sprite.region.width > 0 && sprite.region.height > 0 ? sprite.region : Rect{0, 0, tw, th};
  // Pixels become fractions of the texture: a region at x 64, 32 wide, in a texture 256 wide gives
  // 0.25 and 0.125. The region's y counts from the top row, as FillRect places uv.y at the
  // rectangle's upper edge.
  Rect uv{region.x / tw, region.y / th, region.width / tw, region.height / th};
  // The aspect is that of the region, not of the whole texture, so a picture cut from a larger
  // sheet keeps its own proportions.
  if (image.preserveAspect) box = FitAspect(box, region.width / region.height);
  FillRect(node, box, image.cornerRadius, texture, uv, ToSdl(ApplyButtonLook(image.color, look_), alpha));
}

void SceneRenderer::DrawRawImage(const RawImage& image, float alpha) {
  SDL_Texture* texture = image.texture ? Upload(image.texture) : nullptr;
  // A missing texture means a plain coloured rectangle, but one that cannot be uploaded draws
  // nothing, so that no solid block appears in its place.
  if (image.texture && !texture) return;
  // uvRect has its origin at the bottom of the texture; rows are stored top first.
  const Rect& r = image.uvRect;
  // The lowest quarter (y 0, height 0.25) starts at 1 - 0.25 = 0.75 when counted from the top.
  Rect uv{r.x, 1 - r.yMax(), r.width, r.height};
  FillRect(image.node(), image.node().localRect(), 0, texture, uv, ToSdl(ApplyButtonLook(image.color, look_), alpha));
}

void SceneRenderer::DrawText(const Text& text, float alpha) {
  const Node& node = text.node();
  Rect box = node.localRect();
  const TextLayout& layout = CachedLayout(text, box.width);
  TextPlacement placement = PlaceLayout(text, layout, box);
  // Taken once for all runs, as the clip does not change while one text is drawn.
  std::optional<Rect> visible = VisibleLocalArea(node);
  for (const TextLine& line : layout.lines) {
    for (const TextRun& run : line.runs) {
      // Glyphs may reach past their advance (slant, overhang) and their line
      // box (a line spacing below 1): a margin of the font size keeps them.
      Rect area = placement.ToLocal(Rect{run.x, line.top, run.width, line.height});
      // This test comes before Raster, so a hidden run is neither rasterised nor marked as used,
      // and its old raster can age out.
      if (!visible || !Overlaps(Grown(area, run.style.size), *visible)) continue;
      const CachedRaster* raster = Raster(run);
      if (!raster) continue;
      float w = float(raster->width) * raster->unitsPerPixel, h = float(raster->height) * raster->unitsPerPixel;
      Vec2 origin = placement.ToLocal(Vec2{run.x, line.baseline});
      // Local y points up and a rectangle starts at its lower edge. With the baseline at 100, an
      // ascent of 20 and a height of 26, the quad spans 94 to 120.
      Rect quad{origin.x, origin.y + raster->ascent - h, w, h};
      Color color = text.color;
      // A run's own colour replaces the text's, but the text's alpha still applies, so fading the
      // text fades coloured runs too.
      if (run.color) color = {run.color->r, run.color->g, run.color->b, run.color->a * text.color.a};
      DrawRaster(node, quad, *raster, ToSdl(color, alpha));
    }
  }
  // The caret comes after the runs and so lies on top of the glyphs.
  const InputField* field = FocusedFieldShowing(text);
  if (field && field->CaretVisible()) DrawCaret(text, layout, field->DisplayCaretPosition(), alpha);
}

std::optional<Rect> SceneRenderer::VisibleLocalArea(const Node& node) const {
  const SDL_Rect& clip = clips_.back();
  if (clip.w <= 0 || clip.h <= 0) return std::nullopt;
  Vec2 topLeft = mapping_.ToCanvas({float(clip.x), float(clip.y)});
  Vec2 bottomRight = mapping_.ToCanvas({float(clip.x + clip.w), float(clip.y + clip.h)});
  // Output y grows downwards and canvas y upwards, hence the bottom right corner supplies the
  // lower edge.
  Rect onCanvas{topLeft.x, bottomRight.y, bottomRight.x - topLeft.x, topLeft.y - bottomRight.y};
  // For a rotated node the bounds are larger than the area really visible. That can let a hidden
  // run through, but does not drop a visible one.
  return node.worldTransform().Inverse().ApplyBounds(onCanvas);
}

void SceneRenderer::DrawRaster(const Node& node, const Rect& quad, const CachedRaster& raster, SDL_Color color) {
  const Affine& world = node.worldTransform();
  // The plain copy below handles only moving and positive scaling; rotated, skewed and mirrored
  // text is drawn as a textured quad.
  if (world.b != 0 || world.c != 0 || world.a <= 0 || world.d <= 0) {
    // On this path the vertex colours carry the tint, so the modulation left by an earlier copy of
    // the same raster is set back to neutral.
    SDL_SetTextureColorMod(raster.texture, 255, 255, 255);
    SDL_SetTextureAlphaMod(raster.texture, 255);
    FillRect(node, quad, 0, raster.texture, {0, 0, 1, 1}, color);
    return;
  }
  // Not rotated: copied to whole output pixels, so that a raster made at the
  // output's scale lands on the pixel grid one to one.
  Vec2 topLeft = mapping_.ToOutput(world.Apply({quad.x, quad.yMax()}));
  Vec2 bottomRight = mapping_.ToOutput(world.Apply({quad.xMax(), quad.y}));
  int x = int(std::lround(topLeft.x)), y = int(std::lround(topLeft.y));
  // The size is rounded from the difference, not from two rounded edges, so it does not change
  // with the position. Edges at 10.3 and 30.7 give round(20.4) = 20, where separate rounding would
  // give 31 - 10 = 21.
  SDL_Rect target{x, y, int(std::lround(bottomRight.x - topLeft.x)), int(std::lround(bottomRight.y - topLeft.y))};
  if (target.w <= 0 || target.h <= 0 || color.a == 0) return;
  // Rasters are white, so modulation gives exactly the wanted colour and one raster serves all
  // colours. The setting stays on the shared texture, hence it is made before each copy.
  SDL_SetTextureColorMod(raster.texture, color.r, color.g, color.b);
  SDL_SetTextureAlphaMod(raster.texture, color.a);
  SDL_RenderCopy(renderer_, raster.texture, nullptr, &target);
}

void SceneRenderer::DrawCaret(const Text& text, const TextLayout& layout, size_t offset, float alpha) {
  Rect box = text.node().localRect();
  Rect caret = CaretRect(text, layout, box.width, offset);
  // An empty text has no height of its own: the caret is aligned as its first line would be.
  float top = ContentTop(box, std::max(layout.preferredHeight, caret.yMax()), text.alignment);
  // The caret rectangle counts y downwards from the top of the content, so its yMax is the lower
  // edge of the bar. The bar is centred on the caret's x.
  Rect bar{box.x + caret.x - kCaretWidth / 2, top - caret.yMax(), kCaretWidth, caret.height};
  FillRect(text.node(), bar, 0, nullptr, {0, 0, 1, 1}, ToSdl(text.color, alpha));
}

void SceneRenderer::DrawFocusRing(const Node& node, float alpha) {
  auto* image = node.GetComponent<Image>();
  float radius = image ? image->cornerRadius : 0;
  Rect inner = node.localRect();
  float w = kFocusRingWidth;
  Rect outer{inner.x - w, inner.y - w, inner.width + 2 * w, inner.height + 2 * w};
  // Both outlines have the same points, corner by corner, joined by a strip.
  int segments = std::clamp(int((radius + w) * mapping_.scale / 3), 1, 12);
  std::vector<Vec2> outerPoints = RoundedOutline(outer, radius + w, segments);
  // With radius 0 each corner still yields segments + 1 points, all in one place, so both outlines
  // keep the same number of points.
  std::vector<Vec2> innerPoints = RoundedOutline(inner, radius, segments);
  std::vector<Vertex> vertices;
  std::vector<int> indices;
  int count = int(outerPoints.size());
  for (int i = 0; i < count; ++i) {
    vertices.push_back({outerPoints[size_t(i)], {}});
    vertices.push_back({innerPoints[size_t(i)], {}});
    // Outer points have even indices and inner ones odd. The modulo joins the last pair to the
    // first and closes the ring.
    int o = 2 * i, in = o + 1, nextO = 2 * ((i + 1) % count), nextIn = nextO + 1;
    for (int index : {o, nextO, in, in, nextO, nextIn}) indices.push_back(index);
  }
  Submit(node, vertices, indices, outer, {0, 0, 1, 1}, nullptr, ToSdl(kFocusRingColor, alpha));
}

std::vector<Vec2> SceneRenderer::RoundedOutline(Rect r, float radius, int segments) {
  // A radius above half the shorter side would make neighbouring corner arcs cross.
  radius = std::clamp(radius, 0.f, std::min(r.width, r.height) / 2);
  // The order must match the angles below: corner n sweeps from n to n + 1 quarter turns.
  const Vec2 centres[] = {{r.xMax() - radius, r.yMax() - radius},
                          {r.x + radius, r.yMax() - radius},
                          {r.x + radius, r.y + radius},
                          {r.xMax() - radius, r.y + radius}};
  std::vector<Vec2> points;
  for (int corner = 0; corner < 4; ++corner)
    for (int s = 0; s <= segments; ++s) {
      // Corner 1 begins at a quarter turn, straight above the top left centre, and ends at a half
      // turn, to its left.
      float angle = (float(corner) + float(s) / float(segments)) * 3.14159265f / 2;
      points.push_back({centres[corner].x + radius * std::cos(angle), centres[corner].y + radius * std::sin(angle)});
    }
  return points;
}

void SceneRenderer::FillRect(const Node& node, Rect local, float radius, SDL_Texture* texture, Rect uv,
                             SDL_Color color) {
  // Submit divides by the width and height to find texture coordinates, so empty rectangles must
  // stop here.
  if (local.width <= 0 || local.height <= 0 || color.a == 0) return;
  std::vector<Vertex> vertices;
  std::vector<int> indices;
  auto quad = [&](float x0, float y0, float x1, float y1) {
    int base = int(vertices.size());
    for (Vec2 p : {Vec2{x0, y1}, Vec2{x1, y1}, Vec2{x1, y0}, Vec2{x0, y0}}) vertices.push_back({p, {}});
    for (int i : {0, 1, 2, 0, 2, 3}) indices.push_back(base + i);
  };
  float x0 = local.x, y0 = local.y, x1 = local.xMax(), y1 = local.yMax();
  float r = std::min({radius, local.width / 2, local.height / 2});
  // FillPixels takes plain fills on nodes that are not rotated. Textured fills, and plain ones it
  // refuses, go on as triangles.
  if (!texture && FillPixels(node, local, r, color)) return;
  // A radius below half an output pixel would not be seen, so one quad is enough.
  if (r * mapping_.scale < 0.5f) {
    quad(x0, y0, x1, y1);
  } else {
    // Three axis-aligned bands (drawn as plain rectangles by the software
    // renderer) and a fan in each corner.
    quad(x0 + r, y0, x1 - r, y1);
    quad(x0, y0 + r, x0 + r, y1 - r);
    quad(x1 - r, y0 + r, x1, y1 - r);
    // About one segment per three output pixels of radius: 20 units at scale 1.5 are 30 pixels and
    // give 10 segments. The limits keep tiny corners round and large ones cheap.
    int segments = std::clamp(int(r * mapping_.scale / 3), 2, 12);
    const Vec2 centres[] = {{x1 - r, y1 - r}, {x0 + r, y1 - r}, {x0 + r, y0 + r}, {x1 - r, y0 + r}};
    for (int corner = 0; corner < 4; ++corner) {
      int centre = int(vertices.size());
      vertices.push_back({centres[corner], {}});
      for (int s = 0; s <= segments; ++s) {
        float angle = (float(corner) + float(s) / float(segments)) * 3.14159265f / 2;
        vertices.push_back({{centres[corner].x + r * std::cos(angle), centres[corner].y + r * std::sin(angle)}, {}});
        // The first rim point has no predecessor; each later one closes a triangle with the point
        // before it and the corner's centre.
        if (s > 0) {
          int last = int(vertices.size()) - 1;
          for (int i : {centre, last - 1, last}) indices.push_back(i);
        }
      }
    }
  }
  Submit(node, vertices, indices, local, uv, texture, color);
}

bool SceneRenderer::FillPixels(const Node& node, const Rect& local, float radius, SDL_Color color) {
  const Affine& world = node.worldTransform();
  // Spans run along pixel rows, so only a transform without rotation or skew will do; the caller
  // then falls back to triangles.
  if (world.b != 0 || world.c != 0) return false;
  Vec2 a = mapping_.ToOutput(world.Apply({local.x, local.yMax()}));
  Vec2 b = mapping_.ToOutput(world.Apply({local.xMax(), local.y}));
  // Edges are rounded separately, so two rectangles sharing an edge meet at the same pixel without
  // gap or overlap. Taking the minimum and maximum also handles mirrored nodes.
  int x0 = int(std::lround(std::min(a.x, b.x))), x1 = int(std::lround(std::max(a.x, b.x)));
  int y0 = int(std::lround(std::min(a.y, b.y))), y1 = int(std::lround(std::max(a.y, b.y)));
  int w = x1 - x0, h = y1 - y0;
  // True means dealt with: the rectangle rounds to no pixels, and false would send it on to be
  // drawn as geometry.
  if (w <= 0 || h <= 0) return true;
  // The rounded corners as one span a pixel row, each as wide as the circle
  // is at the row's middle; every pixel is filled once.
  float r = radius * mapping_.scale * std::min(std::fabs(world.a), std::fabs(world.d));
  // Capped at half the height, so the top and bottom corner rows do not meet and the middle span's
  // height is not negative.
  int rows = std::min(int(std::ceil(r - 0.5f)), h / 2);
  rows = std::max(rows, 0);
  spans_.clear();
  for (int i = 0; i < rows; ++i) {
    float dy = r - (float(i) + 0.5f);
    // With r = 4 the first row has dy = 3.5, and 4 - sqrt(16 - 12.25) is about 2.06, an inset of
    // 2. The next rows have insets 1, 0 and 0.
    int inset = int(std::lround(r - std::sqrt(std::max(0.f, r * r - dy * dy))));
    inset = std::min(inset, w / 2);
    spans_.push_back({x0 + inset, y0 + i, w - 2 * inset, 1});
    spans_.push_back({x0 + inset, y1 - 1 - i, w - 2 * inset, 1});
  }
  spans_.push_back({x0, y0 + rows, w, h - 2 * rows});
  SDL_SetRenderDrawColor(renderer_, color.r, color.g, color.b, color.a);
  if (color.a == 255) SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
  SDL_RenderFillRects(renderer_, spans_.data(), int(spans_.size()));
  SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
  return true;
}

void SceneRenderer::Submit(const Node& node, const std::vector<Vertex>& vertices, const std::vector<int>& indices,
                           Rect local, Rect uv, SDL_Texture* texture, SDL_Color color) {
  const Affine& world = node.worldTransform();
  scratch_.clear();
  for (const Vertex& v : vertices) {
    Vec2 out = mapping_.ToOutput(world.Apply(v.local));
    float u = uv.x + (v.local.x - local.x) / local.width * uv.width;
    // Texture rows run from the top, so the rectangle's upper edge gets uv.y and the lower edge
    // uv.y + uv.height.
    float t = uv.y + (local.yMax() - v.local.y) / local.height * uv.height;
    scratch_.push_back({{out.x, out.y}, color, {u, t}});
  }
  SDL_RenderGeometry(renderer_, texture, scratch_.data(), int(scratch_.size()), indices.data(), int(indices.size()));
}

void SceneRenderer::PushClip(const Rect& worldRect) {
  Vec2 a = mapping_.ToOutput({worldRect.x, worldRect.yMax()});
  Vec2 b = mapping_.ToOutput({worldRect.xMax(), worldRect.y});
  // Rounded outwards, so partly covered pixels stay visible: edges at 10.4 and 20.2 give x 10 and
  // width 21 - 10 = 11.
  SDL_Rect next{int(std::floor(a.x)), int(std::floor(a.y)), int(std::ceil(b.x) - std::floor(a.x)),
                int(std::ceil(b.y) - std::floor(a.y))};
  SDL_Rect clipped{};
  // An empty result stays on the stack as zero size. Everything nested in it is empty too, and
  // VisibleLocalArea can tell that no text needs rasterising.
  if (!SDL_IntersectRect(&clips_.back(), &next, &clipped)) clipped = {0, 0, 0, 0};
  clips_.push_back(clipped);
  ApplyClip();
}

void SceneRenderer::PopClip() {
  clips_.pop_back();
  ApplyClip();
}

void SceneRenderer::ApplyClip() {
  // An empty clip rectangle means "no clipping" to SDL; a 1-pixel clip far
  // outside the output draws nothing instead.
  SDL_Rect clip = clips_.back();
  if (clip.w <= 0 || clip.h <= 0) clip = {-10, -10, 1, 1};
  SDL_RenderSetClipRect(renderer_, &clip);
}

SDL_Texture* SceneRenderer::Upload(const TexturePtr& texture) {
  // SDL_UpdateTexture below reads width x height x 4 bytes, so a shorter pixel buffer must not get
  // that far.
  if (!texture || texture->width <= 0 || texture->height <= 0 ||
      texture->pixels.size() < size_t(texture->width) * texture->height * 4)
    return nullptr;
  CachedTexture& entry = textures_[texture.get()];
  // The key is a bare address, which a new texture may reuse after the old one is gone. Comparing
  // with the weak pointer's owner tells the two apart.
  bool same = entry.texture && entry.source.lock() == texture;
  if (same && entry.version == texture->version) return entry.texture;
  int w = 0, h = 0;
  if (entry.texture) SDL_QueryTexture(entry.texture, nullptr, nullptr, &w, &h);
  // The same texture with a new version but unchanged size keeps its SDL texture and only has its
  // pixels replaced.
  if (!same || w != texture->width || h != texture->height) {
    // Forget leaves the old pointer in the entry, so the assignment right after it is needed
    // before anything reads the entry again.
    Forget(entry);
    entry.texture = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC, texture->width,
                                      texture->height);
    if (!entry.texture) {
      log::Warning("texture of {}x{} not created: {}", texture->width, texture->height, SDL_GetError());
      // The lookup above has already made an entry; without erasing it, an entry with no texture
      // would remain and be counted.
      textures_.erase(texture.get());
      return nullptr;
    }
    uploadedTextureBytes_ += size_t(texture->width) * texture->height * 4;
    SDL_SetTextureBlendMode(entry.texture, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(entry.texture, SDL_ScaleModeLinear);
  }
  SDL_UpdateTexture(entry.texture, nullptr, texture->pixels.data(), texture->width * 4);
  entry.source = texture;
  entry.version = texture->version;
  return entry.texture;
}

void SceneRenderer::Forget(const CachedTexture& entry) {
  if (!entry.texture) return;
  int w = 0, h = 0;
  // The size is asked of SDL because the source may be gone or may have changed size since the
  // upload; what is subtracted must equal what Upload added.
  SDL_QueryTexture(entry.texture, nullptr, nullptr, &w, &h);
  uploadedTextureBytes_ -= size_t(w) * h * 4;
  SDL_DestroyTexture(entry.texture);
}

const SceneRenderer::CachedRaster* SceneRenderer::Raster(const TextRun& run) {
  FaceCache::Face face = rasterFaces_.FaceFor({run.style.size * rasterScale_, run.style.bold, run.style.italic});
  std::string key = run.text;
  // The zero byte separates text from style, so a text ending in digits cannot be mistaken for
  // another text at another height.
  key += '\0';
  key += std::to_string(TTF_FontHeight(face.font)) + (run.style.bold ? "b" : "") + (run.style.italic ? "i" : "");
  auto it = texts_.find(key);
  if (it == texts_.end()) {
    CachedRaster raster;
    // Turns raster pixels into design units: with a face scale of 1 and an output scale of 2, each
    // pixel covers half a unit.
    raster.unitsPerPixel = face.scale / rasterScale_;
    raster.ascent = float(TTF_FontAscent(face.font)) * raster.unitsPerPixel;
    if (SDL_Surface* surface = TTF_RenderUTF8_Blended(face.font, run.text.c_str(), SDL_Color{255, 255, 255, 255})) {
      raster.texture = SDL_CreateTextureFromSurface(renderer_, surface);
      raster.width = surface->w;
      raster.height = surface->h;
      SDL_FreeSurface(surface);
    }
    if (raster.texture) {
      SDL_SetTextureScaleMode(raster.texture, SDL_ScaleModeLinear);
      SDL_SetTextureBlendMode(raster.texture, SDL_BLENDMODE_BLEND);
      textRasterBytes_ += raster.bytes();
    }
    // A failed raster is stored as well, without a texture, so the same text is not tried again
    // each frame while it is in use.
    it = texts_.emplace(std::move(key), raster).first;
  }
  it->second.lastFrame = frame_;
  // The pointer stays valid while other rasters are added, since unordered_map does not move its
  // elements. Entries are erased only before or after the walk.
  return it->second.texture ? &it->second : nullptr;
}

void SceneRenderer::DropUnused() {
  std::erase_if(textures_, [this](auto& item) {
    if (!item.second.source.expired()) return false;
    Forget(item.second);
    return true;
  });
  std::erase_if(texts_, [this](auto& item) {
    // A raster last drawn in frame 100 may go from frame 400 on, which in practice means the sweep
    // at frame 420.
    if (frame_ - item.second.lastFrame < kRasterFramesKept) return false;
    DestroyRaster(item.second);
    return true;
  });
}

void SceneRenderer::DestroyRaster(const CachedRaster& raster) {
  // An entry without a texture was never added to the byte count, so nothing may be subtracted for
  // it.
  if (!raster.texture) return;
  SDL_DestroyTexture(raster.texture);
  textRasterBytes_ -= raster.bytes();
}

void SceneRenderer::DropTextRasters() {
  for (auto& [key, raster] : texts_) DestroyRaster(raster);
  texts_.clear();
}

void SceneRenderer::DropOldestTextRasters() {
  std::vector<std::pair<uint64_t, std::string>> byAge;
  // Keys are copied out because the loop below erases from the map. Rasters of the current frame
  // are left out, so the total can stay above the budget.
  for (auto& [key, raster] : texts_)
    if (raster.lastFrame < frame_) byAge.emplace_back(raster.lastFrame, key);
  std::sort(byAge.begin(), byAge.end());
  for (auto& [lastFrame, key] : byAge) {
    if (textRasterBytes_ <= textRasterBudget_) break;
    auto it = texts_.find(key);
    DestroyRaster(it->second);
    texts_.erase(it);
  }
}

SDL_Surface* SceneRenderer::CaptureRgb() const {
  Rect area = mapping_.OutputArea();
  SDL_Rect rect{int(std::lround(area.x)), int(std::lround(area.y)), int(std::lround(area.width)),
                int(std::lround(area.height))};
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, rect.w, rect.h, 24, SDL_PIXELFORMAT_RGB24);
  if (!surface) return nullptr;
  // mapping_ is that of the last Draw, and the pixels must still be in the render target, so this
  // has to run after drawing and before the frame is presented.
  if (SDL_RenderReadPixels(renderer_, &rect, SDL_PIXELFORMAT_RGB24, surface->pixels, surface->pitch) != 0) {
    log::Warning("frame not read: {}", SDL_GetError());
    SDL_FreeSurface(surface);
    return nullptr;
  }
  return surface;
}

bool SceneRenderer::SavePng(const std::string& path) const {
  std::unique_ptr<SDL_Surface, decltype(&SDL_FreeSurface)> surface(CaptureRgb(), SDL_FreeSurface);
  return surface && WritePng(*surface, path);
}

namespace {

// An SDL_RWops that appends what is written to a string.
SDL_RWops* StringWriter(std::string& bytes) {
  SDL_RWops* out = SDL_AllocRW();
  if (!out) return nullptr;
  // Only the address is kept, so the string must outlive the writer.
  out->hidden.unknown.data1 = &bytes;
  out->write = [](SDL_RWops* rw, const void* data, size_t size, size_t count) -> size_t {
    static_cast<std::string*>(rw->hidden.unknown.data1)->append(static_cast<const char*>(data), size * count);
    return count;
  };
  // The sink only appends: size and seek report failure and read returns nothing.
  out->size = [](SDL_RWops*) -> Sint64 { return -1; };
  out->seek = [](SDL_RWops*, Sint64, int) -> Sint64 { return -1; };
  out->read = [](SDL_RWops*, void*, size_t, size_t) -> size_t { return 0; };
  // The writer frees itself on closing, so whoever closes it must not touch it again.
  out->close = [](SDL_RWops* rw) {
    SDL_FreeRW(rw);
    return 0;
  };
  return out;
}

}  // namespace

namespace {

// The PNG of `surface`; nullopt, with a log line for each of `paths`, when it
// cannot be encoded.
std::optional<std::string> EncodePng(SDL_Surface& surface, const std::vector<std::filesystem::path>& paths) {
  std::string bytes;
  SDL_RWops* out = StringWriter(bytes);
  // The last argument makes SDL_image close the writer whether or not encoding succeeds, so it is
  // not freed here.
  if (out && IMG_SavePNG_RW(&surface, out, 1) == 0) return bytes;
  for (auto& path : paths) log::Warning("screen capture \"{}\" not written: {}", path.string(), IMG_GetError());
  return std::nullopt;
}

bool ReplaceWith(const std::string& png, const std::filesystem::path& path) {
  // Making the path absolute can throw as well as the write, so both are inside the try and
  // callers only see false.
  try {
    files::ReplaceFileAtomically(std::filesystem::absolute(path), png, 0644);
    return true;
  } catch (const std::exception& e) {
    log::Warning("screen capture \"{}\" not written: {}", path.string(), e.what());
    return false;
  }
}

}  // namespace

bool WritePng(SDL_Surface& surface, const std::filesystem::path& path) {
  auto png = EncodePng(surface, {path});
  return png && ReplaceWith(*png, path);
}

FrameCapture::~FrameCapture() {
  // FrameDrawn empties the list when it takes requests over, so those left here have not been
  // answered yet.
  for (auto& request : waiting_) {
    log::Warning("screen capture \"{}\" not written: no frame was drawn", request.path.string());
    RunGuarded("screen capture", [&] { request.done(false); });
  }
}

void FrameCapture::CaptureNextFrame(std::filesystem::path path, Done done) {
  waiting_.push_back({std::move(path), std::move(done)});
}

// The frame is encoded once on a worker (a surface is not safe to read on two
// threads at once: SDL keeps blit state in it) and written to every path.
void FrameCapture::FrameDrawn(const SceneRenderer& renderer) {
  // Reading pixels back is slow, so a frame nobody asked for costs only this check.
  if (waiting_.empty()) return;
  // The list is emptied first, so a request made from a callback waits for the next frame. The
  // shared pointer keeps the callbacks alive until the task has finished.
  auto requests = std::make_shared<std::vector<Request>>(std::exchange(waiting_, {}));
  std::vector<std::filesystem::path> paths;
  // The worker gets only the paths; the callbacks stay with the completion function.
  for (auto& request : *requests) paths.push_back(request.path);
  std::shared_ptr<SDL_Surface> frame(renderer.CaptureRgb(), SDL_FreeSurface);
  auto write = [frame, paths = std::move(paths)] {
    std::vector<char> written(paths.size(), false);
    // Without a frame or a PNG every entry stays false, so each request is still answered, as
    // failed.
    auto png = frame ? EncodePng(*frame, paths) : std::nullopt;
    for (size_t i = 0; png && i < paths.size(); ++i) written[i] = ReplaceWith(*png, paths[i]);
    return written;
  };
  RunTask<std::vector<char>>(std::move(write), [requests](std::optional<std::vector<char>> written) {
    // Results have the same order as the requests, so the index pairs them. If the task gave no
    // result at all, every request is told false.
    for (size_t i = 0; i < requests->size(); ++i)
      RunGuarded("screen capture", [&] { (*requests)[i].done(written && (*written)[i]); });
  });
}

}  // namespace engine::sdl
