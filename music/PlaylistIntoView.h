#pragma once
// The add-to-playlist panel: the stored playlists; a tap on one appends the
// song (or the album's songs) to it and saves.

#include "api/MusicRecords.h"
#include "music/SlideView.h"
#include "platform/engine/event.h"
#include "platform/engine/ui/scroll_view.h"

#include <memory>
#include <string>
#include <vector>

namespace Tessera::Musics::PlaylistIntoView {

enum class Transition { Show = 0, Hide = 1 };

class Controller : public SlideView {
 public:
  // Scene fields.
  engine::ScrollView* _scrollView = nullptr;
  std::string _playlistNodeTemplate = "Boot/Music/PlaylistNode";

  // The songs were added and saved.
  engine::Event<> OnHide;
  // The panel's close control.
  engine::Event<> OnClose;

  void Transition(Musics::PlaylistIntoView::Transition type, std::function<void()> callback = {});
  void SetDefaultPosition();
  // Off at once, where it is.
  void Hide_() { Hide(); }
  // One row "IntoNode_<id>" per stored playlist, for these songs.
  void LoadData(std::shared_ptr<Data::Request::MusicItem> song);
  void LoadData(std::vector<std::shared_ptr<Data::Request::MusicItem>> songs);

 protected:
  void Awake() override;

 private:
  void AddTo(const Data::Request::Playlist& target);
  std::vector<std::shared_ptr<Data::Request::MusicItem>> _songs;
};

}  // namespace Tessera::Musics::PlaylistIntoView
