/*
 * Connects the rows of the settings list to their actions. Start looks up the scroll view and
 * gives each row its tap handler through Assign. Version and cache rows are handled here with
 * message boxes, while the other three pass the tap on as events.
 */
#include "settings/ListView.h"

#include "core/ConfigProvider.h"
#include "core/Localize.h"
#include "core/MessageBox.h"
#include "platform/engine/engine.h"
#include "platform/engine/registry.h"
#include "platform/log.h"
#include "settings/MenuNodes.h"
#include "store/FileManager.h"

#include <fmt/format.h>

namespace Tessera::Systems::ListView {

namespace {
constexpr const char* kAppVersion = "2.0.4";
}  // namespace

// Platforms other than iPhone and Android give "(none)". On Android the dialog text ends in "ver
// 2.0.4 (build:224)".
std::string BuildNumber(engine::RuntimePlatform platform) {
  switch (platform) {
    case engine::RuntimePlatform::IPhone: return "72";
    case engine::RuntimePlatform::Android: return "224";
    default: return "(none)";
  }
}

void Controller::Start() {
  if (engine::Node* scroller = node().Find("Scroller")) _scroller = scroller->GetComponent<engine::ScrollView>();
  Assign("AppVersionMenuNode", [] { ShowVersionDialog(); });
  Assign("ClearCacheMenuNode", [] { ConfirmClearCache(); });
  // The event is raised at tap time, so the screen can assign its handler after Start has run.
  Assign("InquiryMenuNode", Guard([this] { OnShowInquiryView(); }));
  Assign("PrivacyPolicyMenuNode", Guard([this] { OnShowPrivacyPolicyView(); }));
  Assign("ServicePolicyMenuNode", Guard([this] { OnShowServicePolicyView(); }));
  BaseBehaviour::Start();
}

// A row that is missing or has no MenuNode is logged and skipped; the remaining rows still get
// their handlers.
void Controller::Assign(const std::string& name, std::function<void()> onClick) {
  engine::Node* row = node().Find("Scroller/Container/" + name);
  auto* menuNode = row ? row->GetComponent<MenuNode>() : nullptr;
  if (!menuNode) {
    engine::log::Error("\"{}\" has no menu node \"{}\"", node().Path(), name);
    return;
  }
  menuNode->OnClick = std::move(onClick);
}

void Controller::MoveToScrollTop() {
  if (!_scroller) return;
  // Stopped first, since leftover movement could carry the list away from the top again. Position
  // 1 is the top.
  _scroller->StomMovement();
  _scroller->SetVerticalNormalizedPosition(1);
}

void Controller::ShowVersionDialog() {
  std::string message = fmt::format("{} ver {} (build:{})", ConfigProvider::app().Name, kAppVersion,
                                    BuildNumber(engine::Device::the().Platform()));
  MessageBox::Alert("version", message, MessageBox::AlertAction{}, Localize::_("OK"), MessageBox::ButtonColor::Blue);
}

// Clearing starts the app again from the boot scene: the init chain registers
// the device anew and writes a new token file.
void Controller::ConfirmClearCache() {
  MessageBox::Confirm(
      Localize::_("確認"), Localize::_("キャッシュを削除してよろしいですか？"),
      [](bool ok) {
        // Cancelling changes nothing. On OK the cache goes before the scene loads, so the boot
        // sequence starts without the old files. The callback captures nothing and so does not
        // depend on this list still existing.
        if (!ok) return;
        File::Manager::ClearCache();
        engine::Engine::the().LoadScene("Boot");
      },
      Localize::_("OK"), Localize::_("キャンセル"), MessageBox::ButtonColor::Blue, MessageBox::ButtonColor::Gray);
}

ENGINE_REGISTER_COMPONENT(Controller, "Systems.ListView.Controller", );

}  // namespace Tessera::Systems::ListView
