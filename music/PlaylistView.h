#pragma once
// The list of the user's playlists: first a row that starts a new one, then
// one row per stored playlist.

#include "api/MusicRecords.h"
#include "music/SlideView.h"
#include "platform/engine/event.h"
#include "platform/engine/ui/scroll_view.h"

#include <string>
#include <vector>

namespace Tessera::Musics {

namespace PlaylistView {

// A playlist row: "Title" and "Icon"; a tap raises OnClick with the row.
class Node : public BaseBehaviour {
 public:
  // The packaged icons shown while the cache holds none.
  static constexpr const char* kNewIconFile = "Images/Main/Musics/node_newicon.jpg";
  static constexpr const char* kIconFile = "Images/Main/Music/node_icon.jpg";
  static constexpr const char* kPackagedNewIcon = "images/playlist_new.png";
  static constexpr const char* kPackagedIcon = "images/playlist.png";

  bool IsCreate = false;
  Data::Request::Playlist Playlist;
  engine::Event<Node*> OnClick;

  // The row of a stored playlist: its title and the playlist icon.
  void SetData(Data::Request::Playlist playlist);
  // The row that starts a new playlist.
  void SetCreate(Data::Request::Playlist playlist);

 protected:
  void Awake() override;
};

enum class Transition { Show = 0, Hide = 1 };

class Controller : public SlideView {
 public:
  // Scene fields.
  engine::ScrollView* _scrollView = nullptr;
  std::string _playlistNodeTemplate = "Boot/Music/PlaylistNode";

  engine::Event<Node*> OnSelectNode;

  void Transition(Musics::PlaylistView::Transition type, std::function<void()> callback = {});
  void SetDefaultPosition();
  // "PlaylistNode_Create", then "PlaylistNode_<id>" per playlist in order.
  void SetData(const std::vector<Data::Request::Playlist>& playlists);
  std::vector<Node*> Rows() const;

 private:
  Node* AddRow(const std::string& name);
};

}  // namespace PlaylistView
}  // namespace Tessera::Musics
