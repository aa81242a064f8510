/*
 * Plays songs of the Manager's current list through its background music source. Play picks a song
 * by index, starts loading its clip and polls until the load ends; only then does the source
 * switch over and the index change. That index counts within the plain or the shuffled group,
 * whichever the shuffle flag selects, so the two must be read together.
 */
#include "music/PluginBridge.h"

#include "music/Manager.h"
#include "platform/log.h"

#include <algorithm>
#include <cmath>

namespace Tessera::Sound {
namespace {

using Data::Request::MusicGroup;

// The server path without its first segment: where the file lies in the cache.
std::string WithoutFirstSegment(const std::string& serverPath) {
  // "a/b/c.mp3" becomes "b/c.mp3". A path without a slash becomes empty, which SongAddress
  // refuses.
  const auto slash = serverPath.find('/');
  return slash == std::string::npos ? std::string() : serverPath.substr(slash + 1);
}

// The local address of a song's audio file, or nothing when the song has none
// or its path would leave the cache.
std::optional<std::string> SongAddress(const Data::Request::MusicItem& song) {
  if (song.files->empty()) return std::nullopt;
  const std::string relative = WithoutFirstSegment(song.files->front().filepath);
  const std::filesystem::path path(relative);
  // A doubled slash such as "a//b" leaves "/b", which is refused as absolute. Comparing whole path
  // parts refuses "b/../c" but lets a name like "b..c" through.
  if (relative.empty() || path.is_absolute() ||
      std::any_of(path.begin(), path.end(), [](const auto& part) { return part == ".."; }))
    return std::nullopt;
  return "file://" + Manager::GetSongFiles().CacheDirectory() + relative;
}

int PositionOfSong(const MusicGroup& group, int songId) {
  const auto& items = *group.items;
  auto found = std::find_if(items.begin(), items.end(), [&](const auto& item) { return item->id == songId; });
  return found == items.end() ? -1 : static_cast<int>(found - items.begin());
}

}  // namespace

// The repeating check captures this, so it must not outlive the object.
PluginBridge::~PluginBridge() { loadCheck_.Cancel(); }

void PluginBridge::Setup(const std::vector<std::string>&) { isSetup = true; }

// The early returns come before anything is cancelled, so an index or song that cannot be played
// leaves the current music and a pending load as they were.
void PluginBridge::Play(int index) {
  const auto& list = Manager::CurrentMusicList();
  if (!list) return;
  const auto& group = isShuffle ? list->shuffledGroup : list->group;
  if (index < 0 || index >= static_cast<int>(group->items->size())) {
    engine::log::Warning("Tessera.Sound.PluginBridge: no song at {}", index);
    return;
  }
  const auto address = SongAddress(*group->items->at(index));
  if (!address) {
    engine::log::Warning("Tessera.Sound.PluginBridge: song {} has no playable audio file", group->items->at(index)->id);
    return;
  }
  engine::log::Info("play;{}", *address);
  // Ends the check of an earlier Play, which would otherwise start the new clip under its old
  // index.
  loadCheck_.Cancel();
  loadingClip_ = engine::audio::Output::the().LoadClip(address->substr(std::string("file://").size()));
  engine::log::Info("Tessera.Sound.PluginBridge Play終了");
  loadCheck_ = engine::StartRepeating(0, [this, index] { StartLoadedClip(index); }, engine::FirstTick::AtOnce);
}

void PluginBridge::StartLoadedClip(int index) {
  if (loadingClip_->State() == engine::audio::LoadState::Loading) return;
  // The check must stop before the clip is moved out, or its next tick would dereference an empty
  // pointer.
  loadCheck_.Cancel();
  auto clip = std::move(loadingClip_);
  if (clip->State() == engine::audio::LoadState::Failed) return;  // the output logged why
  auto* source = Manager::GetBgmAudioSource();
  if (!source) return;
  source->Stop();
  source->SetTime(0);
  source->SetClip(std::move(clip));
  source->Play();
  // Set last, so a failed load or a missing source leaves the index at the song started before.
  playIndex = index;
}

bool PluginBridge::IsPlaying() {
  auto* source = Manager::GetBgmAudioSource();
  return source && source->IsPlaying();
}

void PluginBridge::Pause() {
  if (auto* source = Manager::GetBgmAudioSource()) {
    _pausedTime = static_cast<float>(source->Time());
    source->Pause();
  }
}

void PluginBridge::Resume() {
  if (auto* source = Manager::GetBgmAudioSource()) {
    source->Play();
    source->SetTime(_pausedTime);
  }
}

int PluginBridge::Duration() {
  auto* source = Manager::GetBgmAudioSource();
  return source ? static_cast<int>(source->ClipLength()) : 0;
}

int PluginBridge::CurrentTime() {
  auto* source = Manager::GetBgmAudioSource();
  return source ? static_cast<int>(source->Time()) : 0;
}

void PluginBridge::SetTime(float time) {
  if (auto* source = Manager::GetBgmAudioSource()) source->SetTime(time);
}

void PluginBridge::SetShuffle(bool v) {
  const auto& list = Manager::CurrentMusicList();
  if (playIndex >= 0 && list) {
    const auto& leaving = isShuffle ? *list->shuffledGroup : *list->group;
    const auto& entering = isShuffle ? *list->group : *list->shuffledGroup;
    if (playIndex < static_cast<int>(leaving.items->size())) {
      // The same song has another place in the other group. With ids 10, 11, 12 and the shuffled
      // order 12, 10, 11, turning shuffle on during song 10 moves the index from 0 to 1. This has
      // to happen before the flag changes, as the flag tells which group the index belongs to.
      const int position = PositionOfSong(entering, leaving.items->at(playIndex)->id);
      if (position >= 0) playIndex = position;
    }
  }
  isShuffle = v;
}

int PluginBridge::GetShuffle() { return isShuffle ? 1 : 0; }

void PluginBridge::SetLoop(int v) { loop = v; }

int PluginBridge::GetLoop() { return loop; }

void PluginBridge::Stop() {
  if (auto* source = Manager::GetBgmAudioSource()) source->Stop();
}

int PluginBridge::GetCurrentIndex() { return playIndex; }

std::vector<float> PluginBridge::GetSpectrums() {
  auto* source = Manager::GetBgmAudioSource();
  if (!source) return std::vector<float>(engine::audio::kSpectrumBins, 0.0f);
  const auto spectrum = source->GetSpectrum();
  return {spectrum.begin(), spectrum.end()};
}

// An index into the former list means nothing in a new one; -1 also makes SetShuffle skip its
// search until a song has started.
void PluginBridge::ApplyList(const Data::Request::PlayerList&) { playIndex = -1; }

}  // namespace Tessera::Sound
