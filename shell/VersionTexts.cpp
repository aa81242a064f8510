/*
 * Writes the version into the Text found on its own node by Awake; where there is none, an error
 * is logged once and SetValue does nothing.
 */
#include "shell/VersionTexts.h"

#include "platform/engine/registry.h"
#include "platform/log.h"

namespace Tessera::Boot::Title {

void VersionText::Awake() {
  _text = node().GetComponent<engine::Text>();
  if (!_text) engine::log::Error("\"{}\" has no Text for the version", node().Path());
}

void VersionText::SetValue(const std::string& version) {
  if (_text) _text->text = version;
}

ENGINE_REGISTER_COMPONENT(VersionTitle::Controller, "Boot.Title.VersionTitle.Controller", );
ENGINE_REGISTER_COMPONENT(VersionValue::Controller, "Boot.Title.VersionValue.Controller", );

}  // namespace Tessera::Boot::Title
