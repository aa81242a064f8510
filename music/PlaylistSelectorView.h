#pragma once
// The song selector of playlist editing: every album with its songs, each
// song with a check box; the picked songs are kept grouped by album.

#include "api/MusicRecords.h"
#include "music/SlideView.h"
#include "platform/engine/event.h"
#include "platform/engine/ui/scroll_view.h"

#include <memory>
#include <string>
#include <vector>

namespace Tessera::Musics::PlaylistSelectorView {

// A song row: "Number", "Title" and the check box "Check" ("Check/On", "Check/Off").
class ItemNode : public BaseBehaviour {
 public:
  std::shared_ptr<Data::Request::MusicItem> Data;
  engine::Event<std::shared_ptr<Data::Request::MusicItem>, ItemNode*> OnCheckClick;

  void SetData(int number, std::shared_ptr<Data::Request::MusicItem> song);
  void SetChecked(bool checked);

 protected:
  void Awake() override;
};

enum class Transition { Show = 0, Hide = 1 };

class Controller : public SlideView {
 public:
  using Albums = std::vector<std::shared_ptr<Data::Request::MusicGroup>>;

  // Scene fields.
  engine::ScrollView* _scrollView = nullptr;
  std::string _headerTemplate = "Boot/Music/SelectorHeader";
  std::string _itemTemplate = "Boot/Music/SelectorItem";
  std::string _spacerTemplate = "Boot/Music/SelectorSpacer";

  // Raised after each pick or un-pick: whether anything is picked.
  engine::Event<bool> OnCheckClick;
  // True once the selector has fully slid in.
  bool IsActive = false;

  void Transition(Musics::PlaylistSelectorView::Transition type, std::function<void()> callback = {});
  void SetDefaultPosition();
  // Rows for every album: a header "SelectorGroup_<id>", the songs
  // "SelectorItem_<album id>_<order>", a spacer; nothing picked.
  void LoadData(const Albums& albums);
  // The picked songs (copies), album by album in the order first picked.
  const Albums& Selected() const { return _selected; }
  // Picks or un-picks the song of the row (by album id and order).
  void Toggle(const std::shared_ptr<Data::Request::MusicItem>& song, ItemNode* row);

 private:
  engine::Node* Add(const std::string& templatePath, const std::string& name);
  Albums _group;
  Albums _selected;
};

}  // namespace Tessera::Musics::PlaylistSelectorView
