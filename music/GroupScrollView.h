#pragma once
// The album list of the music screen and its rows.

#include "api/MusicRecords.h"
#include "music/CoverImage.h"
#include "music/SlideView.h"
#include "platform/engine/event.h"
#include "platform/engine/ui/scroll_view.h"

#include <memory>
#include <string>
#include <vector>

namespace Tessera::Musics {

// An album row: title, artist, song count and cover; a tap raises OnClick.
// Show and Hide switch its parts on and off together.
class GroupNode : public BaseBehaviour {
 public:
  static constexpr const char* kParts[] = {"Title", "Artist", "Songs", "Icon", "RightArrow", "Underline"};

  void SetData(std::shared_ptr<Data::Request::MusicGroup> album);
  const std::shared_ptr<Data::Request::MusicGroup>& Data() const { return _data; }
  void Show() { SetPartsActive(true); }
  void Hide() { SetPartsActive(false); }

 protected:
  void Awake() override;

 private:
  void SetPartsActive(bool active);
  std::shared_ptr<Data::Request::MusicGroup> _data;
};

namespace GroupScrollView {

enum class Transition { Show = 0, Hide = 1 };

class Controller : public SlideView {
 public:
  // Scene fields.
  engine::ScrollView* _scrollView = nullptr;
  std::string _groupNodeTemplate = "Boot/Music/GroupNode";
  std::string _spacerTemplate = "Boot/Music/GroupSpacer";

  // The list always fills at least this many rows.
  static constexpr int kMinimumRows = 6;

  void Transition(Musics::GroupScrollView::Transition type, std::function<void()> callback = {});
  // Rows "GroupNode_<id>" in catalog order, then spacer rows
  // "GroupSpacer(Clone)" up to kMinimumRows; `onOpen` runs on a row's tap.
  void SetData(const Data::Request::MusicGroupList& albums,
               std::function<void(std::shared_ptr<Data::Request::MusicGroup>)> onOpen);
  void Clear();
  void ScrollToTop();
  std::vector<GroupNode*> Rows() const;
  engine::Node* Content() const { return _scrollView ? _scrollView->content : nullptr; }
};

}  // namespace GroupScrollView
}  // namespace Tessera::Musics
