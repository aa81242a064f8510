#pragma once
// The privacy and service policy views: a plain text in a vertical scroller,
// loaded from the cache (downloaded first when missing) each time the view
// opens, while the screen's cover hides it.

#include "api/ContentRecords.h"
#include "core/BaseBehaviour.h"
#include "platform/engine/ui/scroll_view.h"

#include <string>
#include <vector>

namespace Tessera::Systems {

class PolicyView : public BaseBehaviour {
 public:
  // true: the cover should hide the view while its text loads; false: done.
  engine::Event<bool> OnSwitchCover;
  bool IsShowed = false;

  // Activates the view at the top of its text and loads the text.
  void Show();
  // Deactivates the view and lets the cover go.
  void Hide();
  bool GetIsShowed() const { return IsShowed; }
  // Raises OnSwitchCover(true); 0.3 s later downloads the policy file when it
  // is missing, then shows it. A load that ends after the view closed (or
  // after a newer load began) only sets the text.
  void LoadContent();

 protected:
  using FilePath = std::string Data::Request::PoliciesListItem::*;
  using MissingFiles = std::vector<std::string> (*)();
  PolicyView(FilePath filepath, MissingFiles missingFiles) : _filepath(filepath), _missingFiles(missingFiles) {}

  void Start() override;

 private:
  // The policy's text from the cache, or one line saying there is none when
  // the list has no item or the item names no file.
  std::string ReadPolicy() const;
  // Shows `text` plain; the scroll content takes its whole height.
  void SetText(std::string text);

  FilePath _filepath;
  MissingFiles _missingFiles;
  engine::ScrollView* _scroller = nullptr;
  engine::Text* _text = nullptr;
  int _loads = 0;
};

namespace PrivacyPolicyView {
class Controller : public PolicyView {
 public:
  Controller();
};
}  // namespace PrivacyPolicyView

namespace ServicePolicyView {
class Controller : public PolicyView {
 public:
  Controller();
};
}  // namespace ServicePolicyView

}  // namespace Tessera::Systems
