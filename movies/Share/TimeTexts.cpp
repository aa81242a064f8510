/*
 * Writes a number of seconds, formatted by TimeToString, into the Text on the label's own node. If
 * Awake finds no Text it logs that once, and SetSeconds then does nothing.
 */
#include "movies/Share/TimeTexts.h"

#include "platform/engine/registry.h"
#include "platform/log.h"

namespace Tessera::Share::Cover {

void TimeLabel::Awake() {
  _text = node().GetComponent<engine::Text>();
  if (!_text) engine::log::Error("\"{}\" has no Text for its time", node().Path());
}

void TimeLabel::SetSeconds(double seconds) {
  if (_text) _text->text = TimeToString(seconds);
}

ENGINE_REGISTER_COMPONENT(ElapsedTime::Controller, "Share.Cover.ElapsedTime.Controller", );
ENGINE_REGISTER_COMPONENT(RemainingTime::Controller, "Share.Cover.RemainingTime.Controller", );

}  // namespace Tessera::Share::Cover
