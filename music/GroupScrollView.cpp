/*
 * Fills the album list from templates and slides the whole view in and out. Controller::SetData
 * makes a row for each album, gives it the record and binds its tap to `onOpen`, then pads the
 * list with spacers and fits the height. Rows are added to what the content already holds, so
 * Clear comes first when the list is replaced.
 */
#include "music/GroupScrollView.h"

#include "music/Rows.h"
#include "platform/engine/registry.h"
#include "platform/engine/scene.h"
#include "shell/Fade.h"

#include <stdexcept>

namespace Tessera::Musics {

void GroupNode::Awake() { Shell::OnTap(*this, [this] { OnClickHandler(); }); }

// `album` must not be null, as it is read right away; the list's SetData skips null entries before
// it gets here.
void GroupNode::SetData(std::shared_ptr<Data::Request::MusicGroup> album) {
  _data = std::move(album);
  SetLabel(node(), "Title", _data->title);
  SetLabel(node(), "Artist", _data->artist);
  SetLabel(node(), "Songs", std::to_string(_data->songs) + " Songs");
  if (auto* cover = CoverAt(node(), "Icon")) cover->ShowAlbum(*_data);
  node().localScale = {1, 1, 1};
}

void GroupNode::SetPartsActive(bool active) {
  for (const char* part : kParts) SetActiveAt(node(), part, active);
}

namespace GroupScrollView {

// The parameter type is spelled out in full because inside the class the plain name Transition
// means this method.
void Controller::Transition(Musics::GroupScrollView::Transition type, std::function<void()> callback) {
  switch (type) {
    case Transition::Show: return SlideTo({Axis::X, 0, false}, {}, std::move(callback));
    case Transition::Hide: return SlideTo({Axis::X, -640, true}, {}, std::move(callback));
  }
  // Reached by a value outside the enum, such as a cast from 2; `callback` is then never run.
  throw std::out_of_range("GroupScrollView: no such transition");
}

void Controller::SetData(const Data::Request::MusicGroupList& albums,
                         std::function<void(std::shared_ptr<Data::Request::MusicGroup>)> onOpen) {
  engine::Node* content = Content();
  if (!content) return;
  for (const auto& album : albums) {
    if (!album) continue;
    engine::Node* row = engine::InstantiateTemplate(_groupNodeTemplate, *content);
    auto* group = row ? row->GetComponent<GroupNode>() : nullptr;
    if (!group) continue;
    row->SetName("GroupNode_" + std::to_string(album->id));
    group->SetData(album);
    // The handler holds its own copy of `onOpen` and a share of the album, so both outlast this
    // call and the list passed in.
    group->OnClick = [onOpen, album] { onOpen(album); };
  }
  // Counts the rows present, not the albums, so skipped albums are made up for by spacers. Four
  // rows get two spacers; six or more get none.
  for (int rows = static_cast<int>(Rows().size()); rows < kMinimumRows; ++rows)
    if (engine::Node* spacer = engine::InstantiateTemplate(_spacerTemplate, *content))
      spacer->SetName("GroupSpacer(Clone)");
  // Comes last so that the height takes in the spacers as well.
  FitContentHeight(*content);
}

void Controller::Clear() {
  if (engine::Node* content = Content()) ClearChildren(*content);
}

void Controller::ScrollToTop() {
  // Qualified because the plain name would find this method, which takes no argument, instead of
  // the shared function.
  if (_scrollView) Musics::ScrollToTop(*_scrollView);
}

std::vector<GroupNode*> Controller::Rows() const { return RowsOf<GroupNode>(Content()); }

}  // namespace GroupScrollView

ENGINE_REGISTER_COMPONENT(GroupNode, "Musics.GroupNode", );
ENGINE_REGISTER_COMPONENT(GroupScrollView::Controller, "Musics.GroupScrollView.Controller",
                          .Field("_scrollView", &GroupScrollView::Controller::_scrollView)
                              .Field("_groupNodeTemplate", &GroupScrollView::Controller::_groupNodeTemplate)
                              .Field("_spacerTemplate", &GroupScrollView::Controller::_spacerTemplate));

}  // namespace Tessera::Musics
