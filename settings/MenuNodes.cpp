/*
 * Gives each settings row its tap handling and its caption. Awake routes taps to the click handler
 * at once, while the caption waits in Start until the app is initialised.
 */
#include "settings/MenuNodes.h"

#include "core/App.h"
#include "platform/engine/registry.h"
#include "platform/log.h"
#include "shell/Fade.h"

#include <string>

namespace Tessera::Systems::ListView {

void MenuNode::Awake() { Shell::OnTap(*this, [this] { OnClickHandler(); }); }

void MenuNode::Start() {
  WaitForCondition([] { return App::Initialized(); }, Guard([this] { SetCaption(); }), 10);
  BaseBehaviour::Start();
}

// Shadow and front text get the same caption. If one child is missing it is logged and the other
// is still written. The caption is a view, so a row must pass text that outlives it, as the string
// literals do.
void MenuNode::SetCaption() {
  for (const char* path : {"Image/ShadowText", "Image/Text"}) {
    engine::Node* child = node().Find(path);
    auto* text = child ? child->GetComponent<engine::Text>() : nullptr;
    if (text)
      text->text = std::string(_caption);
    else
      engine::log::Error("\"{}\" has no Text at \"{}\"", node().Path(), path);
  }
}

ENGINE_REGISTER_COMPONENT(AppVersionMenuNode::Controller, "Systems.ListView.AppVersionMenuNode.Controller", );
ENGINE_REGISTER_COMPONENT(ClearCacheMenuNode::Controller, "Systems.ListView.ClearCacheMenuNode.Controller", );
ENGINE_REGISTER_COMPONENT(InquiryMenuNode::Controller, "Systems.ListView.InquiryMenuNode.Controller", );
ENGINE_REGISTER_COMPONENT(PrivacyPolicyMenuNode::Controller, "Systems.ListView.PrivacyPolicyMenuNode.Controller", );
ENGINE_REGISTER_COMPONENT(ServicePolicyMenuNode::Controller, "Systems.ListView.ServicePolicyMenuNode.Controller", );

}  // namespace Tessera::Systems::ListView
