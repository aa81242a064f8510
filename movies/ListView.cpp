/*
 * Builds the movie list's rows and passes on taps only for movies that can be opened. LoadData
 * scrolls to the top, discards the old rows and adds new ones from the template, each reporting
 * its taps to OnRowSelected. The content's height is fitted right after loading and again every
 * frame.
 */
#include "movies/ListView.h"

#include "core/App.h"
#include "core/Localize.h"
#include "core/MessageBox.h"
#include "movies/Column.h"
#include "movies/Parts.h"
#include "platform/engine/registry.h"
#include "platform/engine/scene.h"

namespace Tessera::Movies::ListView {
namespace {

constexpr const char* kContentPath = "ScrollView/Content";

}  // namespace

void Controller::Awake() {
  _scrollView = FindPart<engine::ScrollView>(*this, "ScrollView");
  _content = FindPartNode(*this, kContentPath);
}

void Controller::LoadData(const MovieList& list) {
  _data = list;
  MoveToScrollTop();
  // The old rows stay among the children until the frame ends; FitColumnHeight leaves them out, so
  // the new height counts only the new rows.
  ClearChildren(kContentPath);
  if (!_content || !list.items()) return;
  for (const auto& movie : *list.items()) {
    engine::Node* row = engine::InstantiateTemplate(kRowTemplate, *_content);
    auto* node = row ? row->GetComponent<ListNode>() : nullptr;
    // A row that cannot be built is skipped and the other movies still get theirs.
    if (!node) continue;
    node->SetData(movie);
    node->OnSelect = Guard([this](ListNode& tapped) { OnRowSelected(tapped); });
  }
  FitColumnHeight(*_content);
}

void Controller::OnRowSelected(ListNode& row) {
  // Offline, the answer comes from the row's last check, not from a new look at the disk.
  if (App::IsOnline() || row.OpensOffline()) {
    OnClickListNode(row);
    return;
  }
  MessageBox::Alert(Localize::_("Error"), Localize::_("Please try again in a place with better reception."), {},
                    Localize::_("OK"));
}

void Controller::MoveToScrollTop() {
  if (!_scrollView) return;
  // Stopped first, so that leftover scrolling does not carry the list away from the top again.
  _scrollView->StopMovement();
  _scrollView->SetVerticalNormalizedPosition(1);
}

void Controller::Show() {
  node().SetActive(true);
  if (!_content) return;
  for (const auto& child : _content->children())
    if (auto* row = child->GetComponent<ListNode>()) row->RefreshDownloaded();
}

void Controller::Hide() { node().SetActive(false); }

void Controller::ClearChildren(const std::string& path) {
  engine::Node* container = node().Find(path);
  if (!container) return;
  for (const auto& child : container->children()) {
    // A child with this name is not a movie row and stays across loads.
    if (child->name() == "Spacer") continue;
    // The picture goes at once; the row at the end of the frame.
    if (auto* icon = child->Find("Icon"))
      if (auto* image = icon->GetComponent<engine::Image>()) image->sprite.reset();
    // Removal waits for the end of the frame, so the children being walked do not change under the
    // loop.
    child->Destroy();
  }
}

void Controller::Update(float) {
  // Repeated so that rows whose height changes after loading are still counted in full.
  if (_content) FitColumnHeight(*_content);
}

ENGINE_REGISTER_COMPONENT(Controller, "Tessera.Movies.ListView.Controller", );

}  // namespace Tessera::Movies::ListView
