/*
 * Drives one loading overlay through fades and short polling timers. Prepare and Show create it on
 * demand, while Hide and SetText act only on one that exists. The shared state pairs a raw pointer
 * with the overlay's lifetime, so once the overlay is destroyed the next Prepare or Show builds a
 * new one. Fade in and fade out share one tween handle, which lets the later request win, and the
 * canvas is switched off only when a fade out completes.
 */
#include "core/LoadingMask.h"

#include "platform/engine/engine.h"
#include "platform/engine/keys.h"
#include "platform/engine/registry.h"
#include "platform/engine/scene.h"
#include "platform/log.h"

namespace Tessera {
namespace {

constexpr const char* kTemplate = "LoadingMask/LoadingMask";
constexpr double kPollMs = 5;
constexpr float kFadeSeconds = 0.1f;
// Above every other element of the scene's top level.
constexpr int kTopSiblingIndex = 10000;

struct OverlayState {
  LoadingMask* overlay = nullptr;
  engine::Lifetime alive;
};

OverlayState& State() {
  static OverlayState state;
  return state;
}

}  // namespace

LoadingMask* LoadingMask::instance() {
  auto& state = State();
  // The pointer outlives its object, so the lifetime is tested before it is handed out.
  return state.alive.expired() ? nullptr : state.overlay;
}

LoadingMask* LoadingMask::Create() {
  if (auto* existing = instance()) return existing;
  engine::Node* node = engine::InstantiateTemplate(kTemplate, engine::Engine::the().scene().root());
  if (!node) return nullptr;
  auto* overlay = node->GetComponent<LoadingMask>();
  // The other methods use these members without testing them; _text may be null and is tested
  // where it is used. group_ comes from Awake, which must therefore have run by now.
  if (!overlay || !overlay->_canvas || !overlay->group_ || !overlay->_iconBack || !overlay->_iconFront) {
    engine::log::Error("template \"{}\" has no complete LoadingMask component", kTemplate);
    node->Destroy();
    return nullptr;
  }
  // Stored only when complete, so a failed creation is tried again on the next call.
  State() = {overlay, overlay->lifetime()};
  return overlay;
}

void LoadingMask::Awake() {
  group_ = node().GetComponent<engine::CanvasGroup>();
  // Shown, the overlay holds back the screens' keys as it holds back their
  // taps; both pass again as soon as it starts to fade out.
  engine::keys::BlockScreens(*this, [this] { return _canvas && _canvas->enabled() && group_ && group_->blocksRaycasts; });
}


void LoadingMask::Prepare(std::function<void()> complete) {
  LoadingMask* overlay = Create();
  if (!overlay) return;
  // An overlay already on screen disappears here at once, without a fade.
  overlay->_canvas->SetEnabled(false);
  // A second Prepare replaces a wait still running, and the first one's `complete` is then not
  // called.
  overlay->prepareWait_.Cancel();
  overlay->prepareWait_ = engine::StartRepeating(
      kPollMs,
      [overlay, complete = std::move(complete)] {
        if (!overlay->IconPlaying()) return;
        // Cancelled before the callback runs, so a `complete` that calls Prepare again keeps its
        // new wait.
        overlay->prepareWait_.Cancel();
        if (complete) complete();
      },
      engine::FirstTick::AfterPeriod, overlay->lifetime());
}

void LoadingMask::Show(const std::string& message) {
  if (LoadingMask* overlay = Create()) overlay->FadeIn(message);
}

void LoadingMask::Hide() {
  if (LoadingMask* overlay = instance()) overlay->FadeOut();
}

void LoadingMask::SetText(const std::string& message) {
  if (LoadingMask* overlay = instance(); overlay && overlay->_text) overlay->_text->text = message;
}

// An enabled canvas is not enough: at the start of a first fade in the alpha can still be 0.
bool LoadingMask::IsVisible() const { return _canvas->enabled() && Alpha() > 0; }

float LoadingMask::Alpha() const { return group_->alpha; }

void LoadingMask::SetAlpha(float alpha) { group_->alpha = alpha; }

void LoadingMask::FadeIn(const std::string& message) {
  _canvas->SetEnabled(true);
  // Set before the fade so that taps are held back from its first moment; the key block set up in
  // Awake reads the same flag.
  group_->blocksRaycasts = true;
  node().SetSiblingIndex(kTopSiblingIndex);
  // Keeps the previous message from showing during the fade.
  if (_text) _text->text.clear();
  fade_.Cancel();
  fade_ = engine::TweenFloat(
      node(), [this] { return Alpha(); },
      [this](float alpha) {
        // A step that finds the icon not playing is dropped, so the alpha keeps its last value
        // until a later step finds it playing.
        if (IconPlaying()) SetAlpha(alpha);
      },
      1, kFadeSeconds,
      {.ease = engine::Ease::Linear, .onComplete = Guard([this, message] { SetText(message); }), .owner = lifetime()});

  // Restarted on each Show, so repeated calls do not stack timers.
  iconWait_.Cancel();
  iconWait_ = engine::StartRepeating(
      kPollMs,
      [this] {
        if (!IconPlaying()) return;
        iconWait_.Cancel();
        ShowIcons();
      },
      engine::FirstTick::AfterPeriod, lifetime());
}

void LoadingMask::ShowIcons() {
  // Only the alpha changes; the images keep the tint of the template.
  for (auto* icon : {_iconBack, _iconFront})
    if (auto* image = icon->node().GetComponent<engine::Image>()) image->color.a = 1;
}

void LoadingMask::FadeOut() {
  // Whatever it uncovers takes taps from the moment the fade out starts.
  group_->blocksRaycasts = false;
  // A fade in still running would write the alpha against this one.
  fade_.Cancel();
  fade_ = engine::TweenFloat(
      node(), [this] { return Alpha(); }, [this](float alpha) { SetAlpha(alpha); }, 0, kFadeSeconds,
      {.ease = engine::Ease::Linear, .onComplete = Guard([this] { _canvas->SetEnabled(false); }), .owner = lifetime()});
}

// group_ is not a template field because Awake looks it up on the node.
ENGINE_REGISTER_COMPONENT(LoadingMask, "LoadingMask",
                          .Field("_iconBack", &LoadingMask::_iconBack)
                              .Field("_iconFront", &LoadingMask::_iconFront)
                              .Field("_text", &LoadingMask::_text)
                              .Field("_canvas", &LoadingMask::_canvas));

}  // namespace Tessera
