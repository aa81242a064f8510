#pragma once
// Musics.ScreenController: the music section. One screen with sliding
// sub-views: in Music mode the albums and an album's songs (a tap plays the
// song), in Playlist mode the user's playlists, their contents and the song
// selector, in Into mode the panel that adds songs to a playlist; the
// now-playing bar opens the full player view with the spectrum bars behind it.
// Playing goes on when the screen is left; the bar shows the song again on
// the first frame back. While shown, Escape goes one level back as the back
// button does, and Space plays or pauses when no field has the focus.

#include "api/MusicRecords.h"
#include "api/RequestBase.h"
#include "music/GroupScrollView.h"
#include "music/ItemView.h"
#include "music/NowPlaying.h"
#include "music/PlayerView.h"
#include "music/PlaylistIntoView.h"
#include "music/PlaylistItemView.h"
#include "music/PlaylistSelectorView.h"
#include "music/PlaylistView.h"
#include "music/Switches.h"
#include "music/VisualizatorCamera.h"
#include "shell/Fade.h"
#include "shell/SectionScreen.h"
#include "shell/ShareBackButton.h"

#include <functional>
#include <memory>
#include <string>

namespace Tessera::Musics {

enum class Mode { Music = 0, Playlist = 1, Into = 2 };

class ScreenController : public Boot::SectionScreen {
 public:
  // A tab press switches the views after this delay (a later press of the
  // other tab cancels a switch still waiting).
  static constexpr double kTabSwitchDelayMs = 100;

  bool DoAnimation = false;

  // Scene fields.
  AppendButton::Controller* _appendButton = nullptr;
  PlayerView::Controller* _playerView = nullptr;
  NowPlaying::Controller* _nowPlaying = nullptr;
  VisualizatorCamera::Controller* _visualizatorCamera = nullptr;
  MusicSwitch::Controller* _musicSwitch = nullptr;
  PlaylistView::Controller* _playlistView = nullptr;
  ItemView::Controller* _itemView = nullptr;
  PlaylistSwitch::Controller* _playlistSwitch = nullptr;
  PlaylistItemView::Controller* _playlistItemView = nullptr;
  PlaylistSelectorView::Controller* _playlistSelectorView = nullptr;
  PlaylistIntoView::Controller* _playlistIntoView = nullptr;
  GroupScrollView::Controller* _groupScrollView = nullptr;
  Share::BackButton* _backButton = nullptr;

  // Under the loading overlay: the catalog is fetched and every list rebuilt,
  // then the screen fades in. A failed fetch shows the error dialog and the
  // screen all the same, so that its back button works.
  void Show(std::function<void()> complete) override;
  // One step back, then faded out and parked.
  void Hide(std::function<void()> complete) override;
  // Fetches the catalog and rebuilds every list, then `complete`. A failed
  // fetch shows the error dialog, then `failed`.
  void Load(std::function<void()> complete, std::function<void()> failed = {});

  // One level back: the lyrics, then the player view, then ScreenLeave;
  // from the top level it raises OnBackButtonClick. Nothing under a dialog
  // or the loading overlay. The back button and Escape run it.
  void BackOneLevel();
  void OnBackButton() override { BackOneLevel(); }
  bool IsAtTop() const;
  // One level back inside the screen.
  void ScreenLeave();

  void OnClickMusicSwitchButton();
  void OnClickPlaylistSwitchButton();
  void SetItemScrollViewDefaultPos();
  void SetPlaylistViewDefaultPos();
  // Fetches the catalog; `complete` runs on success, `failed` otherwise
  // (also for a reported success that left no list).
  void GetListJson(std::function<void()> complete,
                   std::function<void(Request::Base::Reason, Request::Base::ErrorInfo)> failed);
  void ClearChildren(const std::string& path);

  Mode CurrentMode() const { return _currentMode; }

 protected:
  void Awake() override;
  void Start() override;
  void Update(float deltaSeconds) override;

 private:
  // False (with one error line) when a sub-view is missing; the screen then does nothing.
  bool HasSceneElements() const;
  void WireSubViews();
  // Escape goes back one level and Space plays or pauses, while the screen is shown.
  void ClaimKeys();
  void FadeIn(std::function<void()> complete);
  void RebuildLists();
  void OpenAlbum(const std::shared_ptr<Data::Request::MusicGroup>& album);
  void PlaySong(const std::shared_ptr<Data::Request::MusicItem>& song, int position);
  void SwitchToMusic();
  void SwitchToPlaylist();
  void EnterInto();
  void LeavePlaylistStep();
  void CloseSelector();
  void OnFeature(const std::string& feature);
  bool EditingWithChanges() const;
  // `next` at once, or after a "Yes" when a playlist is being edited with changes.
  void AfterAskingToLeaveEdit(std::function<void()> next);
  void ShowPlayer();
  void HidePlayer();
  // Space: the play/pause control on screen (the player view's, else the
  // now-playing bar's) toggles; false when neither is shown.
  bool TogglePlayPause();

  Shell::GroupFade _fade;
  engine::Vec3 _screenPosition;
  Mode _currentMode = Mode::Music;
  Mode _modeBeforeInto = Mode::Music;
  std::shared_ptr<Data::Request::MusicGroupList> _data;
  engine::TimerHandle _tabSwitch;
  bool _ready = false;
  // From the end of Show until the user leaves: the screen then claims the
  // back action and Space.
  bool _shown = false;
};

}  // namespace Tessera::Musics
