#pragma once
// The song list of one album, with the album's header, and its rows.

#include "api/MusicRecords.h"
#include "music/SlideView.h"
#include "platform/engine/event.h"
#include "platform/engine/ui/scroll_view.h"

#include <memory>
#include <string>
#include <vector>

namespace Tessera::Musics {

// A song row: "Number" ("01. "), "Title", and the playing mark "Icon".
class ItemNode : public BaseBehaviour {
 public:
  engine::Event<std::shared_ptr<Data::Request::MusicItem>> OnClick;

  void SetData(int num, std::shared_ptr<Data::Request::MusicItem> song);
  const std::shared_ptr<Data::Request::MusicItem>& Data() const { return _data; }
  int Position() const { return _position; }
  // The playing mark instead of the number, or the number.
  void SetMarked(bool marked);

 protected:
  void Awake() override;

 private:
  std::shared_ptr<Data::Request::MusicItem> _data;
  int _position = 0;
};

namespace ItemView {

enum class Transition { Show = 0, Hide = 1 };

class Controller : public SlideView {
 public:
  // Scene fields.
  engine::ScrollView* _scrollView = nullptr;
  std::string _itemNodeTemplate = "Boot/Music/ItemNode";

  bool IsShow = false;
  // A song row was tapped: the song and the row's position in the album.
  engine::Event<std::shared_ptr<Data::Request::MusicItem>, int> OnSelectNode;
  // The header's add-to-playlist control: the album's songs.
  engine::Event<std::vector<std::shared_ptr<Data::Request::MusicItem>>> OnIntoPlaylist;

  void Transition(Musics::ItemView::Transition type, std::function<void()> callback = {});
  void SetDefaultPosition();
  // The album's header and one row "ItemNode_<song id>" per song.
  void SetData(std::shared_ptr<Data::Request::MusicGroup> album);
  void Clear();
  void ScrollToTop();
  const std::shared_ptr<Data::Request::MusicGroup>& Group() const { return _group; }
  std::vector<ItemNode*> Rows() const;

 protected:
  void Awake() override;
  // Marks the row of the song playing from this album.
  void Update(float deltaSeconds) override;

 private:
  engine::Node* Content() const { return _scrollView ? _scrollView->content : nullptr; }
  std::shared_ptr<Data::Request::MusicGroup> _group;
};

}  // namespace ItemView
}  // namespace Tessera::Musics
