#pragma once
// Draws the scene with an SDL_Renderer: every active node below a Canvas in
// hierarchy order (canvases by sorting order), images (sprite or plain colour,
// rounded corners, preserved aspect), raw images and texts, tinted by their
// colour and the alpha of the canvas groups above; the focused input field's
// text carries its blinking caret. Children of a node with an enabled
// RectMask, and the content of scroll view viewports, are clipped to that
// node's rectangle; nothing below a switched-off camera is drawn. The lines of
// a text that lie outside the clip are skipped.
//
// Uploaded textures are cached by texture identity and version, text rasters
// by run text and style; entries whose source is gone are dropped.

#include "platform/engine/scene.h"
#include "platform/engine/ui/graphics.h"
#include "platform/engine/ui/text_layout.h"
#include "platform/sdl/canvas_mapping.h"
#include "platform/sdl/sdl_fonts.h"

#include <SDL.h>

#include <string>
#include <unordered_map>
#include <vector>

namespace engine::sdl {

class SceneRenderer {
 public:
  SceneRenderer(SDL_Renderer* renderer, const SdlFontMetrics& fonts);
  ~SceneRenderer();
  SceneRenderer(const SceneRenderer&) = delete;
  SceneRenderer& operator=(const SceneRenderer&) = delete;

  // Clears the output and draws the scene into it.
  void Draw(Scene& scene);
  // Where the canvas was drawn in the last frame (output pixels).
  const CanvasMapping& mapping() const { return mapping_; }

  // The canvas area of what was drawn last, as 24-bit RGB (caller frees).
  SDL_Surface* CaptureRgb() const;
  // Writes CaptureRgb() as PNG, atomically (beside, then renamed).
  bool SavePng(const std::string& path) const;

  size_t cachedTextureCount() const { return textures_.size(); }
  // Bytes of the pictures uploaded and still cached (4 a pixel); a texture
  // whose source is gone is dropped within a second of frames.
  size_t uploadedTextureBytes() const { return uploadedTextureBytes_; }
  size_t cachedTextCount() const { return texts_.size(); }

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
    int width = 0, height = 0;
    uint64_t lastFrame = 0;
  };
  struct CachedLayout {
    Lifetime alive;
    std::string key;
    TextLayout layout;
  };

  void DrawNode(Node& node, float parentAlpha);
  void DrawImage(const Image& image, float alpha);
  void DrawRawImage(const RawImage& image, float alpha);
  void DrawText(const Text& text, float alpha);
  // A thin bar in the text's colour before byte `offset` of its text.
  void DrawCaret(const Text& text, const TextLayout& layout, size_t offset, float alpha);
  // A rectangle of `node`'s local space with rounded corners, textured
  // (uv = texture coordinates of its corners, top-left to bottom-right) or not.
  void FillRect(const Node& node, Rect local, float radius, SDL_Texture* texture, Rect uv, SDL_Color color);
  void Submit(const Node& node, const std::vector<Vertex>& vertices, const std::vector<int>& indices, Rect local,
              Rect uv, SDL_Texture* texture, SDL_Color color);

  // Whether a rectangle of `node`'s local space overlaps the current clip.
  bool InClip(const Node& node, const Rect& local) const;
  void PushClip(const Rect& worldRect);
  void PopClip();
  void ApplyClip();

  SDL_Texture* Upload(const TexturePtr& texture);
  // Destroys the entry's texture (the entry is then replaced or erased).
  void Forget(const CachedTexture& entry);
  const CachedRaster* Raster(const TextRun& run);
  const TextLayout& Layout(const Text& text, float width);
  void DropUnused();

  SDL_Renderer* renderer_;
  const SdlFontMetrics& fonts_;
  CanvasMapping mapping_;
  uint64_t frame_ = 0;
  std::vector<SDL_Rect> clips_;
  std::vector<const Node*> viewports_;
  std::unordered_map<const Texture*, CachedTexture> textures_;
  size_t uploadedTextureBytes_ = 0;
  std::unordered_map<std::string, CachedRaster> texts_;
  std::unordered_map<const Text*, CachedLayout> layouts_;
  std::vector<SDL_Vertex> scratch_;
};

}  // namespace engine::sdl
