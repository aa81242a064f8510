#pragma once
// The background music player of the desktop. Songs are decoded and played
// through the engine's audio output; a thread of its own starts a song once
// it is decoded and moves on when it ends, so playing goes on whatever the
// window does. Every call may come from any thread.

#include "platform/audio.h"
#include "platform/music_player.h"

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace engine {

class DesktopMusicPlayer final : public MusicPlayer {
 public:
  // Song files are looked up under `cacheRoot`; `output` must outlive the player.
  DesktopMusicPlayer(std::filesystem::path cacheRoot, audio::Output& output);
  ~DesktopMusicPlayer() override;
  DesktopMusicPlayer(const DesktopMusicPlayer&) = delete;
  DesktopMusicPlayer& operator=(const DesktopMusicPlayer&) = delete;

  void setup() override;
  void addDataTypeDirName(const std::string& name) override;
  bool isSetup() const override { return setupDone_.load(std::memory_order_acquire); }

  void clearMusicList() override;
  void clearShuffleMusicList() override;
  void addMusicList(const std::string& id, int order, const std::string& name, const std::string& musicTitle,
                    const std::string& albumTitle, const std::string& artistName, const std::string& fraction,
                    int type) override;
  void addShuffleMusicList(const std::string& id, int order, const std::string& name, const std::string& musicTitle,
                           const std::string& albumTitle, const std::string& artistName, const std::string& fraction,
                           int type) override;

  // An index outside the list in force is refused with a warning: what
  // plays goes on and the current index stays.
  void play(int index) override;
  bool isPlaying() const override;
  void pause() override;
  void resume() override;
  void stop() override;

  int duration() const override;
  int getCurrentTime() const override;
  void setCurrentTime(float seconds) override;

  void setShuffle(bool on) override;
  bool getShuffle() const override;
  void setLoop(int mode) override;
  int getLoop() const override;
  int getCurrentIndex() const override;
  std::optional<std::vector<float>> getSpectrums() const override;

  // The file a song of the lists would be played from; empty when none of
  // the places it may lie in holds it.
  std::filesystem::path FindSongFile(const std::string& albumId, const std::string& name) const;

 private:
  struct Song {
    std::string albumId;
    std::string name;  // song id + "/" + file name
    std::string title;
    std::string albumTitle;
    std::string artistName;
    std::string fraction;
    int order = 0;
    int type = 0;
  };
  enum class Phase { Idle, Loading, Playing, Paused, Stopped };

  const std::vector<Song>& ListInForce() const { return shuffle_ ? shuffled_ : songs_; }
  // With the lock held; `index` lies in the list in force. `skippedSoFar`
  // counts songs passed over in one move on.
  void Start(int index, int skippedSoFar = -1);
  void SongEnded();
  void MoveOn(int skippedSoFar);
  void Run();
  void Tick();

  const std::filesystem::path cacheRoot_;
  audio::Output& output_;
  std::unique_ptr<audio::Source> source_;

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::vector<std::string> dataTypeDirNames_;
  std::vector<Song> songs_;
  std::vector<Song> shuffled_;
  bool shuffle_ = false;
  int loop_ = 0;
  int current_ = -1;
  Phase phase_ = Phase::Idle;
  bool playWhenLoaded_ = false;
  std::shared_ptr<audio::Clip> clip_;
  int skippedSoFar_ = -1;  // >= 0 while the song being loaded was reached by moving on
  bool stopping_ = false;

  std::atomic<bool> setupDone_{false};
  std::thread thread_;
};

}  // namespace engine
