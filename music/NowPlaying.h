#pragma once
// The now-playing bar along the bottom of the music views: the song playing,
// its cover, play/pause and next; a tap on the bar opens the player view.

#include "api/MusicRecords.h"
#include "core/BaseBehaviour.h"
#include "music/Playback.h"
#include "platform/engine/event.h"

#include <memory>

namespace Tessera::Musics::NowPlaying {

// A button of the bar: a tap raises OnClick.
class AbstractButton : public BaseBehaviour {
 protected:
  void Awake() override;
};
class PlayPauseButton final : public AbstractButton {};
class NextButton final : public AbstractButton {};

class Controller : public BaseBehaviour {
 public:
  // Scene fields.
  PlayPauseButton* _playPauseButton = nullptr;
  NextButton* _nextButton = nullptr;

  // False while Next waits for the player to reach the new song; the music
  // screen does not give the bar data meanwhile.
  bool IsAllowUpdate = true;
  engine::Event<> OnShowPlayer;

  // The play/pause icons follow the player; title and cover are redrawn when
  // the song is another one than shown.
  void SetData(std::shared_ptr<Data::Request::MusicGroup> album, std::shared_ptr<Data::Request::MusicItem> song);
  const std::shared_ptr<Data::Request::MusicItem>& CurrentItem() const { return _currentItem; }
  void Show() { node().SetActive(true); }
  void Hide() { node().SetActive(false); }
  // The bar's play/pause button: pauses a song that plays, resumes otherwise.
  void OnPlayPause();

 protected:
  void Awake() override;
  void Start() override;

 private:
  void OnNext();
  void ShowPlayingIcons();

  std::shared_ptr<Data::Request::MusicGroup> _currentGroup;
  std::shared_ptr<Data::Request::MusicItem> _currentItem;
  IndexWait _indexWait;
};

}  // namespace Tessera::Musics::NowPlaying
