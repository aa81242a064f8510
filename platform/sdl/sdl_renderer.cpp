#include "platform/sdl/sdl_renderer.h"

#include "platform/engine/engine.h"
#include "platform/engine/input.h"
#include "platform/engine/ui/camera.h"
#include "platform/engine/ui/input_field.h"
#include "platform/engine/ui/scroll_view.h"
#include "platform/log.h"

#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace engine::sdl {
namespace {

constexpr uint64_t kRasterFramesKept = 300;  // text rasters unused this long are dropped
constexpr uint64_t kSweepEvery = 60;         // frames between cache sweeps
constexpr float kCaretWidth = 2;             // design units

uint8_t Channel(float v) { return uint8_t(std::clamp(v, 0.f, 1.f) * 255.f + 0.5f); }

SDL_Color ToSdl(Color c, float alpha) { return {Channel(c.r), Channel(c.g), Channel(c.b), Channel(c.a * alpha)}; }

float VerticalFactor(TextAnchor anchor) {
  switch (anchor) {
    case TextAnchor::MiddleLeft:
    case TextAnchor::MiddleCenter:
    case TextAnchor::MiddleRight: return 0.5f;
    case TextAnchor::LowerLeft:
    case TextAnchor::LowerCenter:
    case TextAnchor::LowerRight: return 1;
    default: return 0;
  }
}

// The local y of the top of a text's content `height` high, aligned in `box`.
float ContentTop(const Rect& box, float height, TextAnchor anchor) {
  return box.yMax() - (box.height - height) * VerticalFactor(anchor);
}

// The focused input field whose text `text` shows, if any.
const InputField* FocusedFieldShowing(const Text& text) {
  auto* field = dynamic_cast<const InputField*>(input::Focus());
  return field && field->textComponent == &text ? field : nullptr;
}

// The largest rectangle of `aspect` (width / height) centred in `box`.
Rect FitAspect(Rect box, float aspect) {
  if (aspect <= 0 || box.height <= 0) return box;
  if (box.width / box.height > aspect) {
    float w = box.height * aspect;
    return {box.x + (box.width - w) / 2, box.y, w, box.height};
  }
  float h = box.width / aspect;
  return {box.x, box.y + (box.height - h) / 2, box.width, h};
}

bool Overlaps(const Rect& a, const Rect& b) {
  return a.x < b.xMax() && b.x < a.xMax() && a.y < b.yMax() && b.y < a.yMax();
}

}  // namespace

SceneRenderer::SceneRenderer(SDL_Renderer* renderer, const SdlFontMetrics& fonts) : renderer_(renderer), fonts_(fonts) {
  SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
}

SceneRenderer::~SceneRenderer() {
  for (auto& [key, entry] : textures_) SDL_DestroyTexture(entry.texture);
  for (auto& [key, entry] : texts_) SDL_DestroyTexture(entry.texture);
}

void SceneRenderer::Draw(Scene& scene) {
  ++frame_;
  int width = 0, height = 0;
  SDL_GetRendererOutputSize(renderer_, &width, &height);
  mapping_ = CanvasMapping::Fit(float(width), float(height), Engine::the().designSize());
  Engine::the().SetOutputScale(mapping_.scale);

  SDL_RenderSetClipRect(renderer_, nullptr);
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);

  Rect area = mapping_.OutputArea();
  clips_ = {SDL_Rect{int(std::lround(area.x)), int(std::lround(area.y)), int(std::lround(area.width)),
                     int(std::lround(area.height))}};
  ApplyClip();

  for (Canvas* canvas : CanvasesInDrawOrder(scene.root())) {
    viewports_.clear();
    Node& node = canvas->node();
    DrawNode(node, node.parent() ? EffectiveAlpha(*node.parent()) : 1.f);
  }
  SDL_RenderSetClipRect(renderer_, nullptr);
  if (frame_ % kSweepEvery == 0) DropUnused();
}

void SceneRenderer::DrawNode(Node& node, float alpha) {
  if (!node.activeSelf() || node.IsDestroyPending()) return;
  if (auto* camera = node.GetComponent<Camera>(); camera && !camera->enabled()) return;
  if (auto* group = node.GetComponent<CanvasGroup>(); group && group->enabled())
    alpha = group->ignoreParentGroups ? group->alpha : alpha * group->alpha;

  Rect canvasArea{0, 0, mapping_.design.x, mapping_.design.y};
  if (alpha > 0 && Overlaps(node.worldRect(), canvasArea)) {
    for (auto& component : node.components()) {
      if (!component->enabled()) continue;
      if (auto* text = dynamic_cast<const Text*>(component.get())) DrawText(*text, alpha);
      else if (auto* image = dynamic_cast<const Image*>(component.get())) DrawImage(*image, alpha);
      else if (auto* raw = dynamic_cast<const RawImage*>(component.get())) DrawRawImage(*raw, alpha);
    }
  }

  if (auto* scroll = node.GetComponent<ScrollView>(); scroll && scroll->enabled()) viewports_.push_back(&scroll->Viewport());
  auto* mask = node.GetComponent<RectMask>();
  bool clips = (mask && mask->enabled()) || std::find(viewports_.begin(), viewports_.end(), &node) != viewports_.end();
  if (clips) PushClip(node.worldRect());
  for (size_t i = 0; i < node.childCount(); ++i) DrawNode(*node.child(i), alpha);
  if (clips) PopClip();
}

void SceneRenderer::DrawImage(const Image& image, float alpha) {
  const Node& node = image.node();
  Rect box = node.localRect();
  if (!image.sprite) {
    if (!image.spritePath.empty()) return;  // the picture did not load: nothing is drawn
    FillRect(node, box, image.cornerRadius, nullptr, {0, 0, 1, 1}, ToSdl(image.color, alpha));
    return;
  }
  const Sprite& sprite = *image.sprite;
  SDL_Texture* texture = Upload(sprite.texture);
  if (!texture) return;
  float tw = float(sprite.texture->width), th = float(sprite.texture->height);
  Rect region = sprite.region.width > 0 && sprite.region.height > 0 ? sprite.region : Rect{0, 0, tw, th};
  Rect uv{region.x / tw, region.y / th, region.width / tw, region.height / th};
  if (image.preserveAspect) box = FitAspect(box, region.width / region.height);
  FillRect(node, box, image.cornerRadius, texture, uv, ToSdl(image.color, alpha));
}

void SceneRenderer::DrawRawImage(const RawImage& image, float alpha) {
  SDL_Texture* texture = image.texture ? Upload(image.texture) : nullptr;
  if (image.texture && !texture) return;
  // uvRect has its origin at the bottom of the texture; rows are stored top first.
  const Rect& r = image.uvRect;
  Rect uv{r.x, 1 - r.yMax(), r.width, r.height};
  FillRect(image.node(), image.node().localRect(), 0, texture, uv, ToSdl(image.color, alpha));
}

void SceneRenderer::DrawText(const Text& text, float alpha) {
  const Node& node = text.node();
  Rect box = node.localRect();
  const TextLayout& layout = Layout(text, box.width);
  float top = ContentTop(box, layout.preferredHeight, text.alignment);
  for (const TextLine& line : layout.lines) {
    for (const TextRun& run : line.runs) {
      const CachedRaster* raster = Raster(run);
      if (!raster) continue;
      SdlFontMetrics::Face face = fonts_.FaceFor(run.style);
      float runTop = line.baseline - float(TTF_FontAscent(face.font)) * face.scale;
      float w = float(raster->width) * face.scale, h = float(raster->height) * face.scale;
      Rect quad{box.x + run.x, top - runTop - h, w, h};
      Color color = text.color;
      if (run.color) color = {run.color->r, run.color->g, run.color->b, run.color->a * text.color.a};
      FillRect(node, quad, 0, raster->texture, {0, 0, 1, 1}, ToSdl(color, alpha));
    }
  }
  const InputField* field = FocusedFieldShowing(text);
  if (field && field->CaretVisible()) DrawCaret(text, layout, field->DisplayCaretPosition(), alpha);
}

void SceneRenderer::DrawCaret(const Text& text, const TextLayout& layout, size_t offset, float alpha) {
  Rect box = text.node().localRect();
  Rect caret = CaretRect(text, layout, box.width, offset);
  // An empty text has no height of its own: the caret is aligned as its first line would be.
  float top = ContentTop(box, std::max(layout.preferredHeight, caret.yMax()), text.alignment);
  Rect bar{box.x + caret.x - kCaretWidth / 2, top - caret.yMax(), kCaretWidth, caret.height};
  FillRect(text.node(), bar, 0, nullptr, {0, 0, 1, 1}, ToSdl(text.color, alpha));
}

void SceneRenderer::FillRect(const Node& node, Rect local, float radius, SDL_Texture* texture, Rect uv,
                             SDL_Color color) {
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
  if (r * mapping_.scale < 0.5f) {
    quad(x0, y0, x1, y1);
  } else {
    // Three axis-aligned bands (drawn as plain rectangles by the software
    // renderer) and a fan in each corner.
    quad(x0 + r, y0, x1 - r, y1);
    quad(x0, y0 + r, x0 + r, y1 - r);
    quad(x1 - r, y0 + r, x1, y1 - r);
    int segments = std::clamp(int(r * mapping_.scale / 3), 2, 12);
    const Vec2 centres[] = {{x1 - r, y1 - r}, {x0 + r, y1 - r}, {x0 + r, y0 + r}, {x1 - r, y0 + r}};
    for (int corner = 0; corner < 4; ++corner) {
      int centre = int(vertices.size());
      vertices.push_back({centres[corner], {}});
      for (int s = 0; s <= segments; ++s) {
        float angle = (float(corner) + float(s) / float(segments)) * 3.14159265f / 2;
        vertices.push_back({{centres[corner].x + r * std::cos(angle), centres[corner].y + r * std::sin(angle)}, {}});
        if (s > 0) {
          int last = int(vertices.size()) - 1;
          for (int i : {centre, last - 1, last}) indices.push_back(i);
        }
      }
    }
  }
  Submit(node, vertices, indices, local, uv, texture, color);
}

void SceneRenderer::Submit(const Node& node, const std::vector<Vertex>& vertices, const std::vector<int>& indices,
                           Rect local, Rect uv, SDL_Texture* texture, SDL_Color color) {
  const Affine& world = node.worldTransform();
  scratch_.clear();
  for (const Vertex& v : vertices) {
    Vec2 out = mapping_.ToOutput(world.Apply(v.local));
    float u = uv.x + (v.local.x - local.x) / local.width * uv.width;
    float t = uv.y + (local.yMax() - v.local.y) / local.height * uv.height;
    scratch_.push_back({{out.x, out.y}, color, {u, t}});
  }
  SDL_RenderGeometry(renderer_, texture, scratch_.data(), int(scratch_.size()), indices.data(), int(indices.size()));
}

void SceneRenderer::PushClip(const Rect& worldRect) {
  Vec2 a = mapping_.ToOutput({worldRect.x, worldRect.yMax()});
  Vec2 b = mapping_.ToOutput({worldRect.xMax(), worldRect.y});
  SDL_Rect next{int(std::floor(a.x)), int(std::floor(a.y)), int(std::ceil(b.x) - std::floor(a.x)),
                int(std::ceil(b.y) - std::floor(a.y))};
  SDL_Rect clipped{};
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
  if (!texture || texture->width <= 0 || texture->height <= 0 ||
      texture->pixels.size() < size_t(texture->width) * texture->height * 4)
    return nullptr;
  CachedTexture& entry = textures_[texture.get()];
  bool same = entry.texture && entry.source.lock() == texture;
  if (same && entry.version == texture->version) return entry.texture;
  int w = 0, h = 0;
  if (entry.texture) SDL_QueryTexture(entry.texture, nullptr, nullptr, &w, &h);
  if (!same || w != texture->width || h != texture->height) {
    Forget(entry);
    entry.texture = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC, texture->width,
                                      texture->height);
    if (!entry.texture) {
      log::Warning("texture of {}x{} not created: {}", texture->width, texture->height, SDL_GetError());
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
  SDL_QueryTexture(entry.texture, nullptr, nullptr, &w, &h);
  uploadedTextureBytes_ -= size_t(w) * h * 4;
  SDL_DestroyTexture(entry.texture);
}

const SceneRenderer::CachedRaster* SceneRenderer::Raster(const TextRun& run) {
  SdlFontMetrics::Face face = fonts_.FaceFor(run.style);
  std::string key = run.text;
  key += '\0';
  key += std::to_string(TTF_FontHeight(face.font)) + (run.style.bold ? "b" : "") + (run.style.italic ? "i" : "") +
         std::to_string(std::lround(run.style.size / face.scale));
  auto it = texts_.find(key);
  if (it == texts_.end()) {
    CachedRaster raster;
    if (SDL_Surface* surface = TTF_RenderUTF8_Blended(face.font, run.text.c_str(), SDL_Color{255, 255, 255, 255})) {
      raster.texture = SDL_CreateTextureFromSurface(renderer_, surface);
      raster.width = surface->w;
      raster.height = surface->h;
      SDL_FreeSurface(surface);
    }
    if (raster.texture) SDL_SetTextureScaleMode(raster.texture, SDL_ScaleModeLinear);
    it = texts_.emplace(std::move(key), raster).first;
  }
  it->second.lastFrame = frame_;
  return it->second.texture ? &it->second : nullptr;
}

const TextLayout& SceneRenderer::Layout(const Text& text, float width) {
  std::string key = fmt::format("{}\x1f{}|{}|{}|{}|{}|{}|{}|{}", text.text, text.fontSize, text.bold, text.italic,
                                text.wordWrap, text.lineSpacing, text.richText, int(text.alignment), width);
  CachedLayout& entry = layouts_[&text];
  if (entry.alive.expired() || entry.alive.lock() != text.lifetime().lock() || entry.key != key) {
    entry.alive = text.lifetime();
    entry.layout = LayoutText(text, width);
    entry.key = std::move(key);
  }
  return entry.layout;
}

void SceneRenderer::DropUnused() {
  std::erase_if(textures_, [this](auto& item) {
    if (!item.second.source.expired()) return false;
    Forget(item.second);
    return true;
  });
  std::erase_if(texts_, [this](auto& item) {
    if (frame_ - item.second.lastFrame < kRasterFramesKept) return false;
    if (item.second.texture) SDL_DestroyTexture(item.second.texture);
    return true;
  });
  std::erase_if(layouts_, [](auto& item) { return item.second.alive.expired(); });
}

SDL_Surface* SceneRenderer::CaptureRgb() const {
  Rect area = mapping_.OutputArea();
  SDL_Rect rect{int(std::lround(area.x)), int(std::lround(area.y)), int(std::lround(area.width)),
                int(std::lround(area.height))};
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, rect.w, rect.h, 24, SDL_PIXELFORMAT_RGB24);
  if (!surface) return nullptr;
  if (SDL_RenderReadPixels(renderer_, &rect, SDL_PIXELFORMAT_RGB24, surface->pixels, surface->pitch) != 0) {
    log::Warning("frame not read: {}", SDL_GetError());
    SDL_FreeSurface(surface);
    return nullptr;
  }
  return surface;
}

bool SceneRenderer::SavePng(const std::string& path) const {
  SDL_Surface* surface = CaptureRgb();
  if (!surface) return false;
  std::string partial = path + ".part";
  bool written = IMG_SavePNG(surface, partial.c_str()) == 0;
  SDL_FreeSurface(surface);
  if (!written || std::rename(partial.c_str(), path.c_str()) != 0) {
    log::Warning("screen capture \"{}\" not written: {}", path, written ? "rename failed" : IMG_GetError());
    std::remove(partial.c_str());
    return false;
  }
  return true;
}

}  // namespace engine::sdl
