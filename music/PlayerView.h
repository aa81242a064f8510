#pragma once
// The full player that slides up over the music screen: the current song
// with its cover, elapsed and remaining time with a seek slider, previous,
// play/pause and next, shuffle and repeat, the lyrics layer, adding the song
// to a playlist and sharing it. It keeps no playback state of its own: every
// frame it reads the sound manager and redraws.

#include "api/MusicRecords.h"
#include "music/Playback.h"
#include "music/SlideView.h"
#include "platform/engine/event.h"
#include "platform/engine/ui/slider.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Tessera::Musics::PlayerView {

class AbstractButton : public BaseBehaviour {
 protected:
  void Awake() override;
};
class PlayPauseButton final : public AbstractButton {};
class NextButton final : public AbstractButton {};
class PrevButton final : public AbstractButton {};
class RepeatButton final : public AbstractButton {};
class ShuffleButton final : public AbstractButton {};

enum class Transition { Show = 0, Hide = 1 };

class Controller : public SlideView {
 public:
  // The lyric file's bytes shown at most (a longer file is cut, with a log line).
  static constexpr size_t kLyricsLimitBytes = 256 * 1024;

  // Scene fields.
  PlayPauseButton* _playPauseButton = nullptr;
  NextButton* _nextButton = nullptr;
  PrevButton* _prevButton = nullptr;
  RepeatButton* _repeatButton = nullptr;
  ShuffleButton* _shuffleButton = nullptr;
  engine::Slider* _durationSlider = nullptr;

  engine::Event<> OnHidePlayer;
  engine::Event<std::shared_ptr<Data::Request::MusicItem>> OnIntoPlaylist;
  engine::Event<bool> OnSwitchVisualizatorCamera;

  // True once the show move has ended, false once the hide move has (or the
  // view was put back at its default place).
  bool IsRestoreView = false;
  bool IsAllowUpdate = true;

  void Transition(Musics::PlayerView::Transition type, std::function<void()> callback = {});
  void SetDefaultPosition();
  // Shows the song; nothing when it is the pair shown last.
  void SetData(std::shared_ptr<Data::Request::MusicGroup> group, std::shared_ptr<Data::Request::MusicItem> item);

  void OnNextClick();
  void OnPrevClick();
  void OnRepeat();
  void OnShuffle();
  void OnPlayPause();
  void OnDurationSliderPotentialDrag();
  void OnDurationSliderMove();
  void OnDurationSliderEndDrag();
  void OnDurationSliderClick();
  void OnFavorite();
  void OnLyricsOpen();
  void OnLyricsClose();
  bool IsLyricsOpen() const;
  // Stops the music, waits until it has stopped, captures the next frame
  // drawn and hands text, link and picture to the share sheet, then says
  // what the sheet did. A capture that fails (or a platform without one)
  // leaves the picture out. Nothing without a song or while a share is
  // under way.
  void OnShare();
  bool IsSharing() const { return _sharing; }
  void OnHidePlayerHandler() { OnHidePlayer(); }
  void OnSwitchVisualizatorCameraHandler(bool show) { OnSwitchVisualizatorCamera(show); }

  // The share text of a song: artist, album, title, tag and the store pages.
  static std::string ShareText(const Data::Request::MusicItem& song);

 protected:
  void Awake() override;
  void Start() override;
  void Update(float deltaSeconds) override;

 private:
  void Redraw();
  void ShowTimes(float elapsed);
  void ShowIcons();
  void LoadLyrics(int index);
  void ShowLyrics(const std::string& text);
  void ChangeSong(int index);
  void WaitUntilStopped(std::shared_ptr<Data::Request::MusicItem> song);
  void CaptureAndShare(std::shared_ptr<Data::Request::MusicItem> song);

  std::shared_ptr<Data::Request::MusicGroup> _group;
  std::shared_ptr<Data::Request::MusicItem> _item;
  bool _clickBeganOnDurationSlider = false;
  int loadedLyricsIndex = -1;
  std::shared_ptr<std::vector<std::shared_ptr<Data::Request::MusicItem>>> _preItems;
  int _lyricsRequest = 0;
  bool _sharing = false;
  engine::TimerHandle _shareWait;
  IndexWait _indexWait;
};

}  // namespace Tessera::Musics::PlayerView
