/*
 * Routes playback to a single bridge, which Init chooses by whether a music player is installed.
 * Play takes an index into the plain or the shuffled group, has the song's missing files
 * downloaded and then passes the index to the bridge. Bridge, list, flags and poll are static, so
 * all callers share one player state. The list may be set before or after Init; whichever comes
 * second hands it to the bridge. Sound effects bypass the bridge and use an audio source on the
 * scene's BGM node.
 */
#include "music/Manager.h"

#include "core/LoadingMask.h"
#include "music/NativePluginBridge.h"
#include "platform/engine/engine.h"
#include "platform/engine/scene.h"
#include "platform/log.h"
#include "platform/music_player.h"
#include "store/FileManager.h"
#include "store/Musics.h"

namespace Tessera::Sound {
namespace {

// Positions among the BGM node's audio sources in the order GetComponents returns them, so
// reordering the sources would swap music and effects.
enum SceneSource : size_t { kMusicSource = 0, kEffectSource = 1 };

std::unique_ptr<PluginBridge> CreateBridge() {
  if (engine::MusicPlayer::installed()) return std::make_unique<Android::PluginBridge>();
  return std::make_unique<PluginBridge>();
}

engine::AudioSource* FirstSourceOf(const char* path) {
  auto* node = engine::Engine::the().scene().Find(path);
  return node ? node->GetComponent<engine::AudioSource>() : nullptr;
}

SongFiles CatalogSongFiles() {
  return {Store::Musics::IsExistItemFiles, File::Manager::DownloadFiles, File::Manager::CacheDirectoryPath};
}

}  // namespace

SongFiles Manager::songFiles = CatalogSongFiles();

void Manager::SetSongFiles(SongFiles files) { songFiles = std::move(files); }
const SongFiles& Manager::GetSongFiles() { return songFiles; }

void Manager::Init() {
  if (isInitialized) return;
  bridge = CreateBridge();
  isPlayed = false;
  bridge->Setup({"musics", "Podcast"});
  if (currentMusicList) bridge->ApplyList(*currentMusicList);
  // A second Init gets this far while the bridge is not ready yet, since isInitialized is still
  // false; the earlier poll is dropped so that only one runs.
  readinessPoll.Cancel();
  readinessPoll = engine::StartRepeating(10, [] {
    if (!bridge->IsSetup()) return;
    isInitialized = true;
    readinessPoll.Cancel();
  }, engine::FirstTick::AtOnce);
}

void Manager::CurrentMusicList(std::shared_ptr<Data::Request::PlayerList> list) {
  currentMusicList = std::move(list);
  if (currentMusicList && bridge) bridge->ApplyList(*currentMusicList);
}

void Manager::Play(int index) {
  engine::log::Info("Play Music : {}", index);
  if (!bridge) {
    engine::log::Warning("Play Music : the sound manager is not set up yet");
    return;
  }
  // The scene's own music gives way to the song; Resume does the same.
  if (auto* music = GetBgmAudioSource()) music->Stop();
  if (!currentMusicList) return;
  // The index counts in the list in force, so the same number can mean another song once shuffle
  // is switched.
  const auto& group = GetShuffle() > 0 ? currentMusicList->shuffledGroup : currentMusicList->group;
  if (index < 0 || index >= static_cast<int>(group->items->size())) {
    engine::log::Warning("Play Music : no song at {} of {}", index, group->items->size());
    return;
  }
  const auto song = group->items->at(index);
  const auto missing = songFiles.Missing(std::to_string(song->music_id), std::to_string(song->id));
  // Index and id are captured by value because a download can end after Play has returned.
  auto handOver = [index, songId = song->id] {
    engine::log::Info("mp3ファイルダウンロード処理完了：id {}", songId);
    LoadingMask::Hide();
    if (!bridge) return;  // torn down while the files were downloading
    bridge->Play(index);
    isPlayed = true;
  };
  // With nothing missing the song starts within this call, otherwise from the download's callback.
  if (missing.empty())
    handOver();
  else
    songFiles.Download(missing, handOver);
}

// Before Init there is no bridge: commands do nothing and queries answer as
// a player that holds no song.
int Manager::GetCurrentIndex() { return bridge ? bridge->GetCurrentIndex() : -1; }
bool Manager::IsPlaying() { return bridge && bridge->IsPlaying(); }
void Manager::SetTime(float time) { if (bridge) bridge->SetTime(time); }
int Manager::Duration() { return bridge ? bridge->Duration() : 0; }
int Manager::CurrentTime() { return bridge ? bridge->CurrentTime() : 0; }
void Manager::Stop() { if (bridge) bridge->Stop(); }
void Manager::Pause() { if (bridge) bridge->Pause(); }

void Manager::Resume() {
  if (!bridge) return;
  if (auto* music = GetBgmAudioSource()) music->Stop();
  bridge->Resume();
}

void Manager::SetShuffle(bool v) { if (bridge) bridge->SetShuffle(v); }
int Manager::GetShuffle() { return bridge ? bridge->GetShuffle() : 0; }
void Manager::SetLoop(int v) { if (bridge) bridge->SetLoop(v); }
int Manager::GetLoop() { return bridge ? bridge->GetLoop() : 0; }

std::vector<float> Manager::GetSpectrums() {
  return bridge ? bridge->GetSpectrums() : std::vector<float>(engine::audio::kSpectrumBins, 0.0f);
}

void Manager::PlaySE(const std::string& key) {
  auto* behaviour = GetBgmScript();
  auto* effects = GetSEAudioSource();
  if (!behaviour || !effects) return;
  auto clip = behaviour->Clips.Find(key);
  // The lookup comes before Stop, so an unknown key leaves the effect now sounding alone.
  if (!clip) return;
  effects->Stop();
  effects->SetClip(std::move(clip));
  effects->Play();
}

engine::Node* Manager::GetBgmObject() { return engine::Engine::the().scene().Find("/Canvas/BGM"); }

engine::AudioSource* Manager::BgmAudioSource(size_t index) {
  auto* bgm = GetBgmObject();
  if (!bgm) return nullptr;
  const auto sources = bgm->GetComponents<engine::AudioSource>();
  // Null also stands for a node with too few sources, which is why callers test the result.
  return index < sources.size() ? sources[index] : nullptr;
}

engine::AudioSource* Manager::GetBgmAudioSource() { return BgmAudioSource(kMusicSource); }
engine::AudioSource* Manager::GetSEAudioSource() { return BgmAudioSource(kEffectSource); }

SoundBehaviour* Manager::GetBgmScript() {
  auto* bgm = GetBgmObject();
  return bgm ? bgm->GetComponent<SoundBehaviour>() : nullptr;
}

engine::AudioSource* Manager::GetBackSEAudioSource() { return FirstSourceOf("/Canvas/BackSE"); }

void Manager::Reset() {
  // The poll has to end before the bridge is destroyed, because its callback dereferences the
  // bridge without a check.
  readinessPoll.Cancel();
  isInitialized = false;
  isPlayed = false;
  bridge.reset();
  currentMusicList.reset();
  songFiles = CatalogSongFiles();
}

}  // namespace Tessera::Sound
