#include "core/UI/LocalizedText.h"

#include "core/App.h"
#include "core/Localize.h"
#include "platform/engine/registry.h"
#include "platform/log.h"

namespace Tessera::UI {

void LocalizedText::Awake() {
  _text = node().GetComponent<engine::Text>();
  if (!_text) engine::log::Error("\"{}\" has no Text to localise", node().Path());
}

std::string LocalizedText::Key() const { return key.empty() && _text ? _text->text : key; }

// The table is loaded by the first step of the init chain, which starts after
// the boot scene's components: until then the caption keeps its key. A scene
// built again later finds the table already loaded.
void LocalizedText::SafeStart() {
  if (!_text) return;
  // Fixed now: the Text's own text is about to become the translation.
  key = Key();
  if (!Localize::Datas.empty()) {
    ShowTranslation();
    return;
  }
  App::OnChangeAppState += Guard([this](App::AppState state) {
    if (state == App::AppState::EndInitLocalize) ShowTranslation();
  });
}

// A key the table lacks (or a table that failed to load) leaves the key shown.
void LocalizedText::ShowTranslation() {
  try {
    _text->text = Localize::_(key);
  } catch (const MissingTranslation& e) {
    engine::log::Error("\"{}\": {}", node().Path(), e.what());
  }
}

ENGINE_REGISTER_COMPONENT(LocalizedText, "UI.LocalizedText", .Field("key", &LocalizedText::key));

}  // namespace Tessera::UI
