/*
 * Runs the music section by reacting to its sub-views: they raise callbacks, and the handlers here
 * load data into other views, slide them in or out and start playback. The current mode decides
 * what a step back means, and each handler must leave the mode, the visible views and the
 * now-playing bar's update flag in agreement. Start wires everything once; Show then fetches the
 * catalog, rebuilds the lists and fades in, and Hide steps back, fades out and parks the screen.
 * Update keeps the now-playing bar in line with the sound manager on every frame.
 */
#include "music/ScreenController.h"

#include "core/LoadingMask.h"
#include "core/Localize.h"
#include "core/MessageBox.h"
#include "core/RegistrationFailureDialog.h"
#include "music/Dialogs.h"
#include "music/Manager.h"
#include "music/Playback.h"
#include "music/PlaylistManager.h"
#include "music/Rows.h"
#include "platform/engine/engine.h"
#include "platform/engine/input.h"
#include "platform/engine/keys.h"
#include "platform/engine/media/audio_source.h"
#include "platform/engine/registry.h"
#include "platform/engine/scene.h"
#include "platform/log.h"
#include "store/Musics.h"

namespace Tessera::Musics {

using Data::Request::MusicGroup;
using Data::Request::MusicItem;

void ScreenController::Awake() { _fade.Bind(*this, DoAnimation); }

// The back button is not among the required views: the code that uses it tests for null, whereas
// the views listed here are used unchecked once _ready is set.
bool ScreenController::HasSceneElements() const {
  if (_appendButton && _playerView && _nowPlaying && _visualizatorCamera && _musicSwitch && _playlistView && _itemView &&
      _playlistSwitch && _playlistItemView && _playlistSelectorView && _playlistIntoView && _groupScrollView)
    return true;
  engine::log::Error("Musics.ScreenController \"{}\": a sub-view is missing from the scene", node().Path());
  return false;
}

void ScreenController::Start() {
  // The scene position has to be saved before parking overwrites it; FadeIn puts it back.
  _screenPosition = node().localPosition;
  node().localPosition = Boot::kParkedPosition;
  _fade.SetAlpha(0);
  // Show, Hide, BackOneLevel and Update all test this flag, so an incomplete scene is never wired
  // or driven.
  _ready = HasSceneElements();
  if (_ready) {
    WireSubViews();
    ClaimKeys();
  }
  SectionScreen::Start();
}

void ScreenController::ClaimKeys() {
  engine::keys::OnBack(
      *this, [this] { return _shown; },
      [this] {
        // The back button's own way: its sound, then one level back.
        if (_backButton) _backButton->OnClickHandler();
        else OnBackButton();
      });
  engine::keys::OnKey(*this, [this](const engine::KeyEvent& key) {
    // The order matters: TogglePlayPause has a side effect and must run only for Space on a shown
    // screen. Its result tells whether the key was used.
    return _shown && key == engine::KeyEvent{engine::Key::Space} && TogglePlayPause();
  });
}

// Guard ties each handler to this component's life, since the views keep the handlers. The
// handlers use several views without null checks, which holds because Start calls this only after
// HasSceneElements succeeded.
void ScreenController::WireSubViews() {
  if (_backButton) _backButton->OnClick = Guard([this] { OnBackButton(); });
  if (_musicSwitch) _musicSwitch->OnClick = Guard([this] { OnClickMusicSwitchButton(); });
  if (_playlistSwitch) _playlistSwitch->OnClick = Guard([this] { OnClickPlaylistSwitchButton(); });
  if (_appendButton)
    _appendButton->OnClick = Guard([this] {
      // The tabs were hidden when "add" opened the selector and come back here. The selection is
      // added to the contents before the selector is hidden, and Edit mode then keeps the
      // additions pending until they are saved or dropped.
      _musicSwitch->Show();
      _playlistSwitch->Show();
      _appendButton->Transition(AppendButton::Transition::Hide);
      _playlistItemView->AddItems(_playlistSelectorView->Selected());
      _playlistItemView->SetMode(PlaylistItemView::Mode::Edit);
      _playlistItemView->Transition(PlaylistItemView::Transition::ShowFromTop);
      _playlistSelectorView->Transition(PlaylistSelectorView::Transition::Hide);
    });
  if (_nowPlaying) _nowPlaying->OnShowPlayer = Guard([this] { ShowPlayer(); });
  if (_playerView) {
    _playerView->OnHidePlayer = Guard([this] { HidePlayer(); });
    _playerView->OnSwitchVisualizatorCamera = Guard([this](bool show) {
      // The camera only comes on behind a player view that is up.
      if (show && _playerView->IsActiveSelf())
        _visualizatorCamera->Show();
      else
        _visualizatorCamera->Hide();
    });
    _playerView->OnIntoPlaylist = Guard([this](std::shared_ptr<MusicItem> song) {
      EnterInto();
      _playlistIntoView->LoadData(std::move(song));
      // Without this, Update would show the bar again on the next frame while the panel is up.
      // ScreenLeave turns updates back on.
      _nowPlaying->IsAllowUpdate = false;
      _playerView->Hide();
      _visualizatorCamera->Hide();
      _nowPlaying->Hide();
      _playlistIntoView->Transition(PlaylistIntoView::Transition::Show);
    });
  }
  if (_playlistSelectorView)
    _playlistSelectorView->OnCheckClick = Guard([this](bool anything) {
      _appendButton->Transition(anything ? AppendButton::Transition::Show : AppendButton::Transition::Hide);
    });
  if (_playlistView)
    _playlistView->OnSelectNode = Guard([this](PlaylistView::Node* row) {
      // The contents are filled before they slide in, so the previous playlist is not seen on the
      // way.
      _playlistItemView->SetData(*row);
      _playlistView->Transition(PlaylistView::Transition::Hide);
      _playlistItemView->Transition(PlaylistItemView::Transition::Show);
    });
  if (_itemView)
    _itemView->OnIntoPlaylist = Guard([this](std::vector<std::shared_ptr<MusicItem>> songs) {
      EnterInto();
      _playlistIntoView->LoadData(std::move(songs));
      _playlistIntoView->Transition(PlaylistIntoView::Transition::Show);
    });
  if (_playlistIntoView) {
    _playlistIntoView->OnHide = Guard([this] {
      _nowPlaying->IsAllowUpdate = true;
      // The playlists are read again so that the list reflects what the panel may have changed.
      _playlistView->SetData(PlaylistManager::Load());
      ScreenLeave();
    });
    _playlistIntoView->OnClose = Guard([this] { ScreenLeave(); });
  }
}

void ScreenController::ShowPlayer() {
  // The camera is turned on from the transition's callback rather than at once, and it stays off
  // while the lyrics are open. HidePlayer turns it off before the view starts to slide.
  _playerView->Transition(PlayerView::Transition::Show, Guard([this] {
    if (!_playerView->IsLyricsOpen()) _visualizatorCamera->Show();
  }));
}

void ScreenController::HidePlayer() {
  _visualizatorCamera->Hide();
  _playerView->Transition(PlayerView::Transition::Hide);
}

bool ScreenController::TogglePlayPause() {
  // In Into mode the player view is passed over even if it is still active, and the now-playing
  // bar is tried instead.
  if (_playerView->IsActiveSelf() && _currentMode != Mode::Into)
    _playerView->OnPlayPause();
  else if (_nowPlaying->node().activeSelf())
    _nowPlaying->OnPlayPause();
  else
    return false;
  return true;
}

void ScreenController::EnterInto() {
  // Entering again from Into must not store Into as the mode to return to, or ScreenLeave would
  // restore Into and the screen could never get back to its tabs.
  if (_currentMode != Mode::Into) _modeBeforeInto = _currentMode;
  _currentMode = Mode::Into;
}

// ---- showing and hiding

void ScreenController::Show(std::function<void()> complete) {
  // The callback still runs on an incomplete scene, so a caller waiting for it is not held up.
  if (!_ready) {
    if (complete) complete();
    return;
  }
  LoadingMask::Show("");
  // Resets the views even if the fetch fails. On success Load calls this again, which cancels the
  // switch still waiting from here.
  SwitchToMusic();
  // Both the success and the failure handler need the callback; moving it into one would leave the
  // other empty, so they share it.
  auto shown = std::make_shared<std::function<void()>>(std::move(complete));
  Load(Guard([this, shown] {
         engine::log::Info("Music Load 完了");
         FadeIn(*shown);
       }),
       Guard([this, shown] { FadeIn(*shown); }));
}

void ScreenController::FadeIn(std::function<void()> complete) {
  // The screen is moved into place while still transparent. The keys are claimed only once the
  // fade has ended, because _shown is set in its callback.
  node().localPosition = _screenPosition;
  _fade.To(1, Guard([this, complete = std::move(complete)] {
    LoadingMask::Hide();
    _shown = true;
    if (complete) complete();
  }));
}

void ScreenController::Load(std::function<void()> complete, std::function<void()> failed) {
  engine::log::Info("Music　取得開始");
  GetListJson(Guard([this, complete = std::move(complete)] {
                engine::log::Info("Music取得完了");
                // The lists are filled before the switch to the Music tab, whose visible part
                // follows after its delay.
                RebuildLists();
                SwitchToMusic();
                engine::log::Info("Music Load 完了");
                if (complete) complete();
              }),
              [failed = std::move(failed)](Request::Base::Reason reason, Request::Base::ErrorInfo info) {
                // The mask is taken down before the alert so that it does not cover the dialog.
                // This callback touches no member, so it needs no Guard of its own.
                LoadingMask::Hide();
                const auto dialog = detail::DialogFor(reason, info);
                MessageBox::Alert(Localize::_(dialog.caption), dialog.message, MessageBox::AlertAction{},
                                  Localize::_("OK"));
                if (failed) failed();
              });
}

void ScreenController::GetListJson(std::function<void()> complete,
                                   std::function<void(Request::Base::Reason, Request::Base::ErrorInfo)> failed) {
  Store::Musics::FetchData([this, alive = lifetime(), complete = std::move(complete), failed = std::move(failed)](
                               bool result, Request::Base::Reason reason, Request::Base::ErrorInfo info) {
    // The store may answer after this component is gone, so the lifetime is checked before any
    // member is touched.
    if (alive.expired()) return;
    if (!result || !Store::Musics::GetData()) {
      engine::log::Warning("Music: the catalog could not be fetched");
      if (failed) failed(reason, info);
      return;
    }
    // RebuildLists dereferences _data, so it must run only after this point, where the pointer is
    // known to be non-null. A failed fetch leaves the earlier catalog in place.
    _data = Store::Musics::GetData();
    engine::log::Info("スクロールデータ読み込み開始");
    if (complete) complete();
  });
}

void ScreenController::RebuildLists() {
  // Old rows go before the new ones are made. The positions are reset last, so a reload also
  // closes an album, the player view or a playlist that was open.
  _groupScrollView->Clear();
  _itemView->Clear();
  _groupScrollView->ScrollToTop();
  _groupScrollView->SetData(*_data, [this](std::shared_ptr<MusicGroup> album) { OpenAlbum(album); });
  _playlistView->SetData(PlaylistManager::Load());
  _playlistItemView->OnFeatureButton = Guard([this](const std::string& feature) { OnFeature(feature); });
  SetItemScrollViewDefaultPos();
  SetPlaylistViewDefaultPos();
}

void ScreenController::Hide(std::function<void()> complete) {
  if (!_ready) {
    if (complete) complete();
    return;
  }
  // Cleared before the fade so that the back action and Space are released at once. Parking waits
  // for the end of the fade, since moving the screen earlier would make it vanish abruptly.
  _shown = false;
  engine::input::DropFocusUnder(node());
  ScreenLeave();
  _visualizatorCamera->Hide();
  _fade.To(0, Guard([this, complete = std::move(complete)] {
    node().localPosition = Boot::kParkedPosition;
    if (complete) complete();
  }));
}

void ScreenController::SetItemScrollViewDefaultPos() {
  _itemView->SetDefaultPosition();
  _playerView->SetDefaultPosition();
  // The player view is reset just above, so the camera that belongs behind it goes off too.
  _visualizatorCamera->Hide();
  _playlistIntoView->SetDefaultPosition();
}

void ScreenController::SetPlaylistViewDefaultPos() {
  _playlistView->SetDefaultPosition();
  _playlistItemView->SetDefaultPosition();
  _playlistSelectorView->SetDefaultPosition();
}

void ScreenController::ClearChildren(const std::string& path) {
  // The namespace must be spelled out: inside the class the plain name finds this member, which
  // takes a path, and hides the free function.
  if (engine::Node* container = NodeAt(node(), path)) Musics::ClearChildren(*container);
}

// ---- albums and songs

void ScreenController::OpenAlbum(const std::shared_ptr<MusicGroup>& album) {
  if (auto* sound = Sound::Manager::GetBackSEAudioSource()) sound->Play();
  // Everything is put back to its default place first, so the slides below start from a known
  // state whatever was open before.
  SetItemScrollViewDefaultPos();
  _groupScrollView->Transition(GroupScrollView::Transition::Hide);
  _itemView->Transition(ItemView::Transition::Show);
  _itemView->SetData(album);
  _itemView->OnSelectNode = Guard([this](std::shared_ptr<MusicItem> song, int position) { PlaySong(song, position); });
  _itemView->ScrollToTop();
}

void ScreenController::PlaySong(const std::shared_ptr<MusicItem>& song, int position) {
  engine::log::Info("OnSelectNode : {}", song->title);
  // The old song stops before the album is looked up, so playback ends even when the album is not
  // found. That path has to lower the mask itself.
  Sound::Manager::Stop();
  LoadingMask::Show("");
  auto list = Store::Musics::GetPlayerList(song->music_id);
  if (!list) {
    engine::log::Warning("Music: album {} is not in the catalog; nothing to play", song->music_id);
    LoadingMask::Hide();
    return;
  }
  // The tapped position wins over the song's own order: a song at position 2 that says order 3 is
  // played as 2, with a warning.
  if (position != song->order)
    engine::log::Warning("Music: song {} is at {} of its album but says order {}; playing {}", song->id, position,
                         song->order, position);
  list->IsPlaylist = false;
  // The list is handed over before Play, because the position counts within it. Shuffle is
  // switched off first so that the position refers to the album's own order.
  Sound::Manager::CurrentMusicList(std::move(list));
  Sound::Manager::SetShuffle(false);
  Sound::Manager::Play(position);
}

// ---- tabs

bool ScreenController::EditingWithChanges() const {
  return _playlistItemView->Mode() == PlaylistItemView::Mode::Edit && _playlistItemView->HasUnsavedChanges();
}

// Callers must not assume that `next` has run on return: with unsaved changes it waits for the
// user's answer. Whatever follows the question therefore belongs inside `next`.
void ScreenController::AfterAskingToLeaveEdit(std::function<void()> next) {
  if (EditingWithChanges())
    ConfirmLeavingEdit(std::move(next));
  else
    next();
}

void ScreenController::OnClickMusicSwitchButton() { AfterAskingToLeaveEdit(Guard([this] { SwitchToMusic(); })); }

void ScreenController::SwitchToMusic() {
  // The playlist views are reset at once, but the mode and the visible tab change only when the
  // timer fires. Until then _currentMode still holds the old mode.
  SetPlaylistViewDefaultPos();
  _playlistItemView->SetMode(PlaylistItemView::Mode::List);
  // At most one switch may wait. If the playlist tab is pressed 60 ms after this one,
  // SwitchToPlaylist cancels the timer, so the late switch cannot bring the albums back over the
  // playlists.
  _tabSwitch.Cancel();
  _tabSwitch = engine::StartSingleShot(kTabSwitchDelayMs, Guard([this] {
    _currentMode = Mode::Music;
    _groupScrollView->Show();
    _itemView->Show();
    _groupScrollView->Transition(GroupScrollView::Transition::Show);
    _itemView->Transition(ItemView::Transition::Hide);
    _playlistView->Hide();
    _playlistItemView->Hide();
    _playlistSelectorView->Hide();
    _playlistIntoView->Hide();
    _musicSwitch->IconOn();
    _playlistSwitch->IconOff();
  }), lifetime());
}

void ScreenController::OnClickPlaylistSwitchButton() { AfterAskingToLeaveEdit(Guard([this] { SwitchToPlaylist(); })); }

void ScreenController::SwitchToPlaylist() {
  // This direction has no delay: the mode and views change within the call, so a waiting switch to
  // Music has to go first.
  _tabSwitch.Cancel();
  _currentMode = Mode::Playlist;
  // The list back at its place: it may have slid out for a playlist's contents.
  SetPlaylistViewDefaultPos();
  _playlistItemView->SetMode(PlaylistItemView::Mode::List);
  _playlistView->Show();
  _playlistSelectorView->Hide();
  _playlistIntoView->Hide();
  _groupScrollView->Hide();
  _itemView->Hide();
  // IsAtTop and ScreenLeave read this flag in Music mode; left set, the hidden song list would
  // still count as an open level.
  _itemView->IsShow = false;
  _playlistItemView->Hide();
  _musicSwitch->IconOff();
  _playlistSwitch->IconOn();
}

// ---- one level back

bool ScreenController::IsAtTop() const {
  // Into is never the top, because leaving it always returns to the mode it was entered from. In
  // Playlist mode either the selector or the contents being active makes one more level.
  switch (_currentMode) {
    case Mode::Music: return !_itemView->IsShow;
    case Mode::Playlist: return !_playlistSelectorView->IsActiveSelf() && !_playlistItemView->IsActiveSelf();
    case Mode::Into: return false;
  }
  return true;
}

void ScreenController::BackOneLevel() {
  // A press under a dialog or the loading mask is swallowed, so the views cannot change beneath
  // them.
  if (!_ready || MessageBox::IsOpen()) return;
  if (auto* overlay = LoadingMask::instance(); overlay && overlay->IsVisible()) return;
  // In Into mode the panel is what the user leaves, so an active player view is skipped here and
  // ScreenLeave deals with it.
  if (_currentMode != Mode::Into && _playerView->IsActiveSelf()) {
    if (_playerView->IsLyricsOpen())
      _playerView->OnLyricsClose();
    else
      HidePlayer();
    return;
  }
  if (IsAtTop()) {
    _shown = false;  // leaving: a second Escape before the hide must not leave twice
    SectionScreen::OnBackButton();
  } else
    ScreenLeave();
}

void ScreenController::ScreenLeave() {
  switch (_currentMode) {
    case Mode::Music:
      // At the albums there is nothing to undo. Hide calls this whatever is open, so the top level
      // has to be a harmless case.
      if (!_itemView->IsShow) return;
      _itemView->Transition(ItemView::Transition::Hide);
      // Back on the albums the songs were opened from.
      _groupScrollView->Transition(GroupScrollView::Transition::Show);
      return;
    case Mode::Playlist: return LeavePlaylistStep();
    case Mode::Into:
      // Undoes what the player view's OnIntoPlaylist handler hid, when the view is marked for
      // restoring.
      if (_playerView->IsRestoreView) {
        _playerView->Show();
        _visualizatorCamera->Show();
        _nowPlaying->Show();
      }
      _playlistIntoView->Transition(PlaylistIntoView::Transition::Hide);
      _currentMode = _modeBeforeInto;
      // Every way out of Into has to allow updates again, or Update would return early and the bar
      // would keep showing an old song.
      _nowPlaying->IsAllowUpdate = true;
      return;
  }
}

void ScreenController::LeavePlaylistStep() {
  auto& contents = *_playlistItemView;
  const bool editing = contents.Mode() == PlaylistItemView::Mode::Edit;
  // The work may run after this function has returned, once the user answers. It therefore goes
  // through the member and a copied flag, not through the local reference `contents`.
  auto endEditing = [this](bool thenCloseSelector) {
    AfterAskingToLeaveEdit(Guard([this, thenCloseSelector] {
      _playlistItemView->Reload();
      _playlistItemView->SetMode(PlaylistItemView::Mode::List);
      if (thenCloseSelector) CloseSelector();
    }));
  };
  // The selector is handled before the contents because it is opened from them. If its IsActive is
  // set it just closes; otherwise, while editing, the question about unsaved changes comes first.
  if (_playlistSelectorView->IsActiveSelf()) {
    if (_playlistSelectorView->IsActive)
      CloseSelector();
    else if (editing)
      endEditing(true);
    return;
  }
  if (!contents.IsActiveSelf()) return;
  // Leaving Edit mode is a step of its own: the contents stay open in List mode, and the next step
  // back slides them out to the playlists.
  if (editing) return endEditing(false);
  _playlistView->Transition(PlaylistView::Transition::Show);
  contents.Transition(PlaylistItemView::Transition::Hide);
}

void ScreenController::CloseSelector() {
  // The counterpart of "add" in OnFeature, which hid the tabs and slid the contents up. Unlike the
  // append button's handler, it adds no songs and leaves the mode alone.
  _musicSwitch->Show();
  _playlistSwitch->Show();
  _appendButton->Transition(AppendButton::Transition::Hide);
  _playlistItemView->Transition(PlaylistItemView::Transition::ShowFromTop);
  _playlistSelectorView->Transition(PlaylistSelectorView::Transition::Hide);
}

void ScreenController::OnFeature(const std::string& feature) {
  if (feature == "add") {
    // The tabs stay hidden while songs are being picked; the append button's handler or
    // CloseSelector brings them back.
    _musicSwitch->Hide();
    _playlistSwitch->Hide();
    auto albums = PlaylistManager::GetListJson();
    // Without a catalog the selector opens with an empty list instead of dereferencing null.
    _playlistSelectorView->LoadData(albums ? *albums : Data::Request::MusicGroupList{});
    _playlistItemView->Transition(PlaylistItemView::Transition::HideToTop);
    _playlistSelectorView->Transition(PlaylistSelectorView::Transition::Show);
  } else if (feature == "edit") {
    _playlistSelectorView->Show();
  } else if (feature == "cancel") {
    SetPlaylistViewDefaultPos();
    ScreenLeave();
  } else if (feature == "save") {
    // Saving refreshes the list of playlists but keeps the contents open, whereas "remove" below
    // also steps back from the playlist that was removed.
    _playlistView->SetData(PlaylistManager::Load());
  } else if (feature == "remove") {
    _playlistView->SetData(PlaylistManager::Load());
    ScreenLeave();
  }
}

// ---- every frame

void ScreenController::Update(float) {
  if (!_ready) return;
  for (GroupNode* row : _groupScrollView->Rows()) row->Show();
  // Tested before IsAllowUpdate, so the bar is hidden when nothing has been played even while the
  // Into panel holds its updates.
  if (!Sound::Manager::IsPlayed()) {
    _nowPlaying->Hide();
    return;
  }
  if (!_nowPlaying->IsAllowUpdate) return;
  // A negative index means there is no current song to look up; the bar is still shown, with
  // whatever it held before.
  if (Sound::Manager::GetCurrentIndex() >= 0) {
    // An exception here would otherwise escape from the frame update. It costs a warning instead,
    // and the bar stays visible.
    try {
      _nowPlaying->SetData(ListInForce(), CurrentSong());
    } catch (const std::exception& e) {
      engine::log::Warning("NowPlaying: the current song could not be shown: {}", e.what());
    }
  }
  _nowPlaying->Show();
}

// These strings tie the scene's fields to the members. A required view added to the class needs an
// entry here and a test in HasSceneElements.
ENGINE_REGISTER_COMPONENT(ScreenController, "Musics.ScreenController",
                          .Field("_appendButton", &ScreenController::_appendButton)
                              .Field("_playerView", &ScreenController::_playerView)
                              .Field("_nowPlaying", &ScreenController::_nowPlaying)
                              .Field("_visualizatorCamera", &ScreenController::_visualizatorCamera)
                              .Field("_musicSwitch", &ScreenController::_musicSwitch)
                              .Field("_playlistView", &ScreenController::_playlistView)
                              .Field("_itemView", &ScreenController::_itemView)
                              .Field("_playlistSwitch", &ScreenController::_playlistSwitch)
                              .Field("_playlistItemView", &ScreenController::_playlistItemView)
                              .Field("_playlistSelectorView", &ScreenController::_playlistSelectorView)
                              .Field("_playlistIntoView", &ScreenController::_playlistIntoView)
                              .Field("_groupScrollView", &ScreenController::_groupScrollView)
                              .Field("_backButton", &ScreenController::_backButton));

}  // namespace Tessera::Musics
