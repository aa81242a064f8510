#pragma once
// The full-screen loading overlay: a dimmed backdrop, the animated loading
// icon (two layers) and an optional line of text. One overlay per scene,
// created on the first Prepare or Show and then only enabled and disabled.
// Main thread only.

#include "core/BaseBehaviour.h"
#include "platform/engine/tween.h"
#include "platform/engine/media/animated_image.h"

#include <functional>
#include <string>

namespace Tessera {

class LoadingMask : public BaseBehaviour {
 public:
  // Creates the overlay hidden and calls `complete` once its icon is animating.
  static void Prepare(std::function<void()> complete);
  // Enables the overlay above every other element and fades it in over 0.1 s;
  // `message` appears when the fade ends. The alpha only rises while the icon
  // plays (Prepare first). Cancels a Hide still fading.
  static void Show(const std::string& message = "");
  static void SetText(const std::string& message);
  // Fades the overlay out over 0.1 s, then disables it; nothing without an overlay.
  static void Hide();
  // The overlay of this scene, or null.
  static LoadingMask* instance();
  bool IsVisible() const;

  // Fields of the overlay template. The two icon layers play the packaged
  // "LoadingIcon.gif" from the moment the overlay is built; their images stay
  // transparent until the overlay is first shown with the icon playing.
  engine::AnimatedImage* _iconBack = nullptr;
  engine::AnimatedImage* _iconFront = nullptr;
  engine::Text* _text = nullptr;
  engine::Canvas* _canvas = nullptr;

 protected:
  void Awake() override;

 private:
  static LoadingMask* Create();
  bool IconPlaying() const { return _iconFront && _iconFront->IsPlaying(); }
  float Alpha() const;
  void SetAlpha(float alpha);
  void ShowIcons();
  void FadeIn(const std::string& message);
  void FadeOut();

  engine::CanvasGroup* group_ = nullptr;
  engine::TweenHandle fade_;
  engine::TimerHandle iconWait_;
  engine::TimerHandle prepareWait_;
};

}  // namespace Tessera
