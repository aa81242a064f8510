#pragma once
// The one entry point through which the app plays songs: it owns the play
// list, makes sure a song's audio file is cached before it is played, and
// forwards transport commands to the platform bridge. Main thread only.

#include "api/MusicRecords.h"
#include "music/PluginBridge.h"
#include "music/SoundBehaviour.h"
#include "platform/engine/media/audio_source.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Tessera::Sound {

// Where the manager learns which of a song's files are missing from the cache
// and has them downloaded: the music catalog and the file manager unless a
// test binds others.
struct SongFiles {
  // Server paths of the song's audio files that are not cached yet.
  std::function<std::vector<std::string>(const std::string& musicId, const std::string& itemId)> Missing;
  // Downloads them; `done` runs once all ended, successfully or not (at once for none).
  std::function<void(const std::vector<std::string>& files, std::function<void()> done)> Download;
  // The cache root, ending with "/".
  std::function<std::string()> CacheDirectory;
};

class Manager {
 public:
  static void SetSongFiles(SongFiles files);
  static const SongFiles& GetSongFiles();

  // Once per process: the plug-in bridge when a background music player is
  // installed, the engine-audio bridge otherwise. A list set before is handed
  // to it. Before Init, playing and the transport commands do nothing and the
  // queries answer as a player holding no song (index -1, zero times, a flat
  // spectrum).
  static void Init();
  static bool IsInitialized() { return isInitialized; }
  static bool IsPlayed() { return isPlayed; }
  static void IsPlayed(bool value) { isPlayed = value; }

  static const std::shared_ptr<Data::Request::PlayerList>& CurrentMusicList() { return currentMusicList; }
  static void CurrentMusicList(std::shared_ptr<Data::Request::PlayerList> list);

  static void Play(int index);
  static int GetCurrentIndex();
  static bool IsPlaying();
  static void SetTime(float time);
  static int Duration();
  static int CurrentTime();
  static void Stop();
  static void Pause();
  static void Resume();
  static void SetShuffle(bool v);
  static int GetShuffle();
  static void SetLoop(int v);
  static int GetLoop();
  static std::vector<float> GetSpectrums();

  // Plays the clip of the first Clips row holding `key` on the effect source.
  static void PlaySE(const std::string& key);

  static engine::Node* GetBgmObject();
  static engine::AudioSource* GetBgmAudioSource();
  static engine::AudioSource* GetSEAudioSource();
  static SoundBehaviour* GetBgmScript();
  static engine::AudioSource* GetBackSEAudioSource();

  static PluginBridge* Bridge() { return bridge.get(); }

  // Back to the state before Init, with the catalog's song files (tests; the
  // app never tears it down).
  static void Reset();

 private:
  static engine::AudioSource* BgmAudioSource(size_t index);

  static inline bool isInitialized = false;
  static inline bool isPlayed = false;
  static inline std::unique_ptr<PluginBridge> bridge;
  static inline std::shared_ptr<Data::Request::PlayerList> currentMusicList;
  static inline engine::TimerHandle readinessPoll;
  static SongFiles songFiles;
};

}  // namespace Tessera::Sound
