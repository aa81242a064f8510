#pragma once
// Draws the scene with an SDL_Renderer: every active node below a Canvas in
// hierarchy order (canvases by sorting order), images (sprite or plain colour,
// rounded corners, preserved aspect), raw images and texts, tinted by their
// colour and the alpha of the canvas groups above; the focused input field's
// text carries its blinking caret and the field an accent ring. Pictures below
// a pressed or hovered button are drawn in the button's look. Children of a node with an enabled
// RectMask, and the content of scroll view viewports, are clipped to that
// node's rectangle; nothing below a switched-off camera is drawn.
//
// Uploaded textures are cached by texture identity and version, text rasters
// by run text and style; entries whose source is gone are dropped.
//
// Text is rasterised at the output's scale (the design canvas fitted into the
// window), so that it stays sharp in a large window, and copied to whole
// pixels. Runs outside the clip (a RectMask, a scroll view's viewport, the
// canvas) are not rasterised. Text rasters are kept while they are drawn, for
// kRasterFramesKept frames after, and within a budget of bytes (the oldest go
// first); a change of scale drops them all.

#include "platform/capture.h"
#include "platform/engine/scene.h"
#include "platform/engine/ui/graphics.h"
#include "platform/engine/ui/text_layout.h"
#include "platform/sdl/canvas_mapping.h"
#include "platform/sdl/sdl_fonts.h"

#include <SDL.h>

#include <filesystem>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace engine::sdl {

class SceneRenderer {
 public:
  static constexpr size_t kDefaultTextRasterBudget = 64u << 20;
  SceneRenderer(SDL_Renderer* renderer, const SdlFontMetrics& fonts,
                size_t textRasterBudget = kDefaultTextRasterBudget);
  ~SceneRenderer();
  SceneRenderer(const SceneRenderer&) = delete;
  SceneRenderer& operator=(const SceneRenderer&) = delete;

  // Clears the output and draws the scene into it.
  void Draw(Scene& scene);
  // Where the canvas was drawn in the last frame (output pixels).
  const CanvasMapping& mapping() const { return mapping_; }

  // The canvas area of what was drawn last, as 24-bit RGB (caller frees).
  SDL_Surface* CaptureRgb() const;
  // Writes CaptureRgb() as PNG at once, as WritePng does.
  bool SavePng(const std::string& path) const;

  size_t cachedTextureCount() const { return textures_.size(); }
  // Bytes of the pictures uploaded and still cached (4 a pixel); a texture
  // whose source is gone is dropped within a second of frames.
  size_t uploadedTextureBytes() const { return uploadedTextureBytes_; }
  size_t cachedTextCount() const { return texts_.size(); }
  size_t cachedTextBytes() const { return textRasterBytes_; }

 private:
  struct Vertex {
    Vec2 local;
    Vec2 uv;
  };
  struct CachedTexture {
    std::weak_ptr<Texture> source;
    uint64_t version = 0;
    SDL_Texture* texture = nullptr;
  };
  struct CachedRaster {
    SDL_Texture* texture = nullptr;
    int width = 0, height = 0;  // pixels
    float unitsPerPixel = 1;    // design units a raster pixel covers
    float ascent = 0;           // design units from the raster's top to the baseline
    uint64_t lastFrame = 0;
    size_t bytes() const { return size_t(width) * size_t(height) * 4; }
  };

  void DrawNode(Node& node, float parentAlpha);
  void DrawImage(const Image& image, float alpha);
  void DrawRawImage(const RawImage& image, float alpha);
  void DrawText(const Text& text, float alpha);
  // The node-local bounding box of what the current clip lets through; none
  // when it lets nothing through.
  std::optional<Rect> VisibleLocalArea(const Node& node) const;
  // A text raster at `quad` (node-local), tinted by `color`.
  void DrawRaster(const Node& node, const Rect& quad, const CachedRaster& raster, SDL_Color color);
  // A thin bar in the text's colour before byte `offset` of its text.
  void DrawCaret(const Text& text, const TextLayout& layout, size_t offset, float alpha);
  // The keyboard focus: a ring just outside the node's rectangle, following
  // the rounded corners of its image.
  void DrawFocusRing(const Node& node, float alpha);
  // Points around a rounded rectangle, counter-clockwise from the top right
  // corner, `segments` + 1 a corner.
  static std::vector<Vec2> RoundedOutline(Rect rect, float radius, int segments);
  // A rectangle of `node`'s local space with rounded corners, textured
  // (uv = texture coordinates of its corners, top-left to bottom-right) or not.
  void FillRect(const Node& node, Rect local, float radius, SDL_Texture* texture, Rect uv, SDL_Color color);
  // A plain rectangle of a node that is not rotated, with corners of `radius`
  // (design units), filled as spans of whole output pixels: with the software
  // renderer many times faster than the same shape as geometry, and opaque
  // ones are not blended at all. False for a rotated node.
  bool FillPixels(const Node& node, const Rect& local, float radius, SDL_Color color);
  void Submit(const Node& node, const std::vector<Vertex>& vertices, const std::vector<int>& indices, Rect local,
              Rect uv, SDL_Texture* texture, SDL_Color color);

  void PushClip(const Rect& worldRect);
  void PopClip();
  void ApplyClip();

  SDL_Texture* Upload(const TexturePtr& texture);
  // Destroys the entry's texture (the entry is then replaced or erased).
  void Forget(const CachedTexture& entry);
  const CachedRaster* Raster(const TextRun& run);
  void DropUnused();
  // Frees a raster's texture; the caller drops its entry.
  void DestroyRaster(const CachedRaster& raster);
  void DropTextRasters();
  // Drops rasters not drawn in this frame, the longest unused first, until
  // the rest fit in the budget.
  void DropOldestTextRasters();

  SDL_Renderer* renderer_;
  FaceCache rasterFaces_;  // faces at the sizes rasters are made at: design size x rasterScale_
  float rasterScale_ = 0;
  size_t textRasterBudget_;
  size_t textRasterBytes_ = 0;
  CanvasMapping mapping_;
  uint64_t frame_ = 0;
  std::vector<SDL_Rect> clips_;
  std::vector<const Node*> viewports_;
  std::unordered_map<const Texture*, CachedTexture> textures_;
  size_t uploadedTextureBytes_ = 0;
  std::unordered_map<std::string, CachedRaster> texts_;
  std::vector<SDL_Vertex> scratch_;
  std::vector<SDL_Rect> spans_;
  const Node* focusedNode_ = nullptr;   // the focused field's, this frame
  Button::Look look_ = Button::Look::Normal;  // of the nearest button above the node being drawn
};

// Writes `surface` to `path` as PNG, atomically (beside it, then renamed);
// false, with one log line, when it cannot. Callable on any thread.
bool WritePng(SDL_Surface& surface, const std::filesystem::path& path);

// The ScreenCapture service on the frames a SceneRenderer draws: the app hands
// it each frame once drawn. The pixels are read on the main thread, the file
// is written on a worker.
class FrameCapture final : public engine::ScreenCapture {
 public:
  FrameCapture() = default;
  // Requests that never saw a frame end as failed.
  ~FrameCapture() override;
  FrameCapture(const FrameCapture&) = delete;
  FrameCapture& operator=(const FrameCapture&) = delete;

  void CaptureNextFrame(std::filesystem::path path, Done done) override;
  void FrameDrawn(const SceneRenderer& renderer);

 private:
  struct Request {
    std::filesystem::path path;
    Done done;
  };
  std::vector<Request> waiting_;
};

}  // namespace engine::sdl
