#pragma once
// UI.LocalizedText: shows its node's Text in the device's language. The key
// is the Japanese text the scene writes, unless the scene names another one.

#include "core/UI/Text.h"
#include "platform/engine/ui/graphics.h"

#include <string>

namespace Tessera::UI {

class LocalizedText : public Text {
 public:
  // Scene field: the key to look up; empty means the Text's own text.
  std::string key;

  // The key this caption looks up.
  std::string Key() const;

 protected:
  void Awake() override;
  void SafeStart() override;

 private:
  void ShowTranslation();

  engine::Text* _text = nullptr;
};

}  // namespace Tessera::UI
