#pragma once
// The background music player: a native player that keeps playing while the
// app is hidden. The app only calls it synchronously from the main thread and
// follows its state by polling (current index, playing, position); it never
// calls back. One player is installed per process.

#include "platform/service.h"

#include <optional>
#include <string>
#include <vector>

namespace engine {

class MusicPlayer : public Service<MusicPlayer> {
 public:
  // Starts the player's own preparation; called once.
  virtual void setup() = 0;
  // Names of the cache sub-directories under which song files are found;
  // called right after setup(), once per name.
  virtual void addDataTypeDirName(const std::string& name) = 0;
  // True once the player is ready.
  virtual bool isSetup() const = 0;

  virtual void clearMusicList() = 0;
  virtual void clearShuffleMusicList() = 0;
  // Appends one song. `id` is the album id as text, `name` the song id, "/"
  // and the audio file's name; list positions follow call order.
  virtual void addMusicList(const std::string& id, int order, const std::string& name, const std::string& musicTitle,
                            const std::string& albumTitle, const std::string& artistName,
                            const std::string& fraction, int type) = 0;
  virtual void addShuffleMusicList(const std::string& id, int order, const std::string& name,
                                   const std::string& musicTitle, const std::string& albumTitle,
                                   const std::string& artistName, const std::string& fraction, int type) = 0;

  // Starts the song at `index` of the list in force, replacing what played.
  // An index outside that list changes nothing.
  virtual void play(int index) = 0;
  // False when paused, stopped, finished or when the song could not be played.
  virtual bool isPlaying() const = 0;
  virtual void pause() = 0;
  virtual void resume() = 0;
  virtual void stop() = 0;

  virtual int duration() const = 0;        // milliseconds
  virtual int getCurrentTime() const = 0;  // milliseconds
  virtual void setCurrentTime(float seconds) = 0;

  // Switches the list in force; the same song stays current.
  virtual void setShuffle(bool on) = 0;
  virtual bool getShuffle() const = 0;
  // 0 no repeat, 1 repeat the list, 2 repeat the song; applied when a song ends.
  virtual void setLoop(int mode) = 0;
  virtual int getLoop() const = 0;
  // Position of the current song in the list in force; changes by itself
  // when the player moves on.
  virtual int getCurrentIndex() const = 0;
  // Magnitudes of what is playing; nothing when the player has none.
  virtual std::optional<std::vector<float>> getSpectrums() const = 0;
};

}  // namespace engine
