#pragma once
// The two version texts of the title screen: the caption and the value.

#include "core/Controller.h"

#include <string>

namespace Tessera::Boot::Title {

// A text element of the title that can be shown, hidden and set.
class VersionText : public Tessera::Controller {
 public:
  void Show() { node().SetActive(true); }
  void Hide() { node().SetActive(false); }
  void SetValue(const std::string& version);

 protected:
  void Awake() override;

 private:
  engine::Text* _text = nullptr;
};

namespace VersionTitle {
class Controller final : public VersionText {};
}  // namespace VersionTitle

namespace VersionValue {
class Controller final : public VersionText {};
}  // namespace VersionValue

}  // namespace Tessera::Boot::Title
