/*
 * Wires a list row's tap to its OnClick handler and registers the row and its list controller for
 * the scene.
 */
#include "shell/SnsList.h"

#include "platform/engine/registry.h"
#include "shell/Fade.h"

namespace Tessera::Boot::SNS::SNSList {

void ListButton::Awake() { Shell::OnTap(*this, [this] { OnClickHandler(); }); }

ENGINE_REGISTER_COMPONENT(ListButton, "Boot.SNS.SNSList.ListButton", );
ENGINE_REGISTER_COMPONENT(Controller, "Boot.SNS.SNSList.Controller", .Field("_listButton1", &Controller::_listButton1));

}  // namespace Tessera::Boot::SNS::SNSList
