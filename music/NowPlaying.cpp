/*
 * Draws the song on the bar and turns taps into Manager calls. Start binds the buttons to
 * OnPlayPause and OnNext, while a tap on the bar itself raises OnShowPlayer. OnNext draws the
 * coming song before the player has switched and keeps IsAllowUpdate false until IndexWait calls
 * back.
 */
#include "music/NowPlaying.h"

#include "music/CoverImage.h"
#include "music/Manager.h"
#include "music/PlaylistManager.h"
#include "music/Rows.h"
#include "platform/engine/registry.h"
#include "shell/Fade.h"

namespace Tessera::Musics::NowPlaying {

void AbstractButton::Awake() { Shell::OnTap(*this, [this] { OnClickHandler(); }); }

void Controller::Awake() { Shell::OnTap(*this, [this] { OnShowPlayer(); }); }

void Controller::Start() {
  if (_playPauseButton) _playPauseButton->OnClick = Guard([this] { OnPlayPause(); });
  if (_nextButton) _nextButton->OnClick = Guard([this] { OnNext(); });
  BaseBehaviour::Start();
}

void Controller::OnPlayPause() {
  if (Sound::Manager::IsPlaying())
    Sound::Manager::Pause();
  else
    Sound::Manager::Resume();
}

void Controller::OnNext() {
  const int index = NextIndex(Sound::Manager::GetCurrentIndex());
  const auto group = ListInForce();
  // NextIndex gives 0 for an empty list, which this test then stops.
  if (!group || index >= static_cast<int>(group->items->size())) return;
  // Cleared before Play, since data for the song still reported by the player would put the former
  // title back.
  IsAllowUpdate = false;
  SetData(group, group->items->at(index));
  Sound::Manager::Stop();
  Sound::Manager::Play(index);
  _indexWait.Start(index, lifetime(), [this] { IsAllowUpdate = true; });
}

void Controller::ShowPlayingIcons() {
  const bool playing = Sound::Manager::IsPlaying();
  SetActiveAt(node(), "PlayPause/PlayIcon", !playing);
  SetActiveAt(node(), "PlayPause/PauseIcon", playing);
}

void Controller::SetData(std::shared_ptr<Data::Request::MusicGroup> album,
                         std::shared_ptr<Data::Request::MusicItem> song) {
  ShowPlayingIcons();
  // The icons are refreshed before this exit because pausing changes them but not the song. Songs
  // are compared by pointer, so a copy with equal ids is drawn again.
  if (!song || song == _currentItem) return;
  _currentGroup = std::move(album);
  _currentItem = std::move(song);
  SetLabel(node(), "Title", _currentItem->title);
  auto* cover = CoverAt(node(), "Icon");
  if (!cover) return;
  // The cover is looked up by the song's own album id, as `album` may be a shuffled group.
  if (auto own = PlaylistManager::GetGroup(_currentItem->music_id))
    cover->ShowAlbum(*own);
  else
    cover->Clear();
}

}  // namespace Tessera::Musics::NowPlaying

namespace Tessera::Musics {
ENGINE_REGISTER_COMPONENT(NowPlaying::PlayPauseButton, "Musics.NowPlaying.PlayPauseButton", );
ENGINE_REGISTER_COMPONENT(NowPlaying::NextButton, "Musics.NowPlaying.NextButton", );
ENGINE_REGISTER_COMPONENT(NowPlaying::Controller, "Musics.NowPlaying.Controller",
                          .Field("_playPauseButton", &NowPlaying::Controller::_playPauseButton)
                              .Field("_nextButton", &NowPlaying::Controller::_nextButton));
}  // namespace Tessera::Musics
