#include "settings/PolicyView.h"

#include "core/Localize.h"
#include "platform/device.h"
#include "platform/engine/registry.h"
#include "platform/engine/ui/text_layout.h"
#include "platform/log.h"
#include "store/FileManager.h"
#include "store/Policies.h"

namespace Tessera::Systems {

namespace {
constexpr double kLoadDelayMs = 300;
// The scroller's height where the bottom bar shows below it.
constexpr float kScrollerHeight = 988;
// Room under the last line.
constexpr float kBottomPadding = 32;
}  // namespace

void PolicyView::Start() {
  if (engine::Node* scroller = node().Find("Scroller")) {
    _scroller = scroller->GetComponent<engine::ScrollView>();
    // The scroller is anchored to the top, so its size's height is its height.
    if (engine::Device::the().Platform() != engine::RuntimePlatform::Android)
      scroller->rect.sizeDelta.y = kScrollerHeight;
  }
  if (engine::Node* text = node().Find("Scroller/Text")) _text = text->GetComponent<engine::Text>();
  if (!_scroller || !_text) engine::log::Error("\"{}\" lacks its Scroller or Scroller/Text", node().Path());
  BaseBehaviour::Start();
}

void PolicyView::Show() {
  node().SetActive(true);
  if (_scroller) {
    _scroller->StopMovement();
    _scroller->SetContentPosition({_scroller->ContentPosition().x, 0});
  }
  LoadContent();
  IsShowed = true;
}

void PolicyView::Hide() {
  node().SetActive(false);
  IsShowed = false;
  OnSwitchCover(false);
}

void PolicyView::LoadContent() {
  OnSwitchCover(true);
  int load = ++_loads;
  File::Manager::Delay(kLoadDelayMs, Guard([this, load] {
    File::Manager::DownloadFiles(_missingFiles(), Guard([this, load] {
      SetText(ReadPolicy());
      if (IsShowed && load == _loads) OnSwitchCover(false);
    }));
  }));
}

std::string PolicyView::ReadPolicy() const {
  auto list = Store::Policies::GetData();
  const std::string filepath = list && !list->empty() ? list->front().*_filepath : "";
  // A path that would leave the cache has no local form and counts as none.
  auto local = filepath.empty() ? std::nullopt : File::Manager::LocalPath(filepath);
  if (!local) return Localize::_("表示できるポリシーがありません。");
  engine::log::Info("Load : {}{}", File::Manager::CacheDirectoryPath(), File::Manager::RemoveAppPath(filepath));
  return File::Manager::OpenTextFile(*local);
}

void PolicyView::SetText(std::string text) {
  if (!_text) return;
  // Policies are plain text: "<b>" in them is three characters.
  _text->richText = false;
  _text->text = std::move(text);
  engine::Node& content = _text->node();
  content.RefreshLayout();
  // The layout the renderer then draws: a long policy is laid out once.
  content.rect.sizeDelta.y = engine::CachedLayout(*_text, content.localRect().width).preferredHeight + kBottomPadding;
}

PrivacyPolicyView::Controller::Controller()
    : PolicyView(&Data::Request::PoliciesListItem::privacy_filepath, &Store::Policies::IsExistPrivacyFiles) {}
ServicePolicyView::Controller::Controller()
    : PolicyView(&Data::Request::PoliciesListItem::service_filepath, &Store::Policies::IsExistServiceFiles) {}

ENGINE_REGISTER_COMPONENT(PrivacyPolicyView::Controller, "Systems.PrivacyPolicyView.Controller", );
ENGINE_REGISTER_COMPONENT(ServicePolicyView::Controller, "Systems.ServicePolicyView.Controller", );

}  // namespace Tessera::Systems
