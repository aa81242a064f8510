/*
 * Lets a test see which calls reach the music player and choose what the player answers. List,
 * shuffle, loop and play commands are written to public members, and the queries read those
 * members back. A test therefore sets durationMs or spectrum before it asks, and looks at main or
 * played afterwards. Nothing is heard, and no index is checked against the lists.
 */
#pragma once
// A stand-in for the background music player that records what it is told.

#include "platform/music_player.h"

#include <optional>
#include <string>
#include <vector>

namespace Tessera::Test {

// The background player as the app sees it, recording what it is told.
class RecordingPlayer : public engine::MusicPlayer {
 public:
  struct Added {
    std::string id;
    int order;
    std::string name, musicTitle, albumTitle, artistName, fraction;
    int type;
    // Compares all eight fields, so a test can check a whole row with one EXPECT_EQ.
    bool operator==(const Added&) const = default;
  };

  void setup() override { ++setups; }
  void addDataTypeDirName(const std::string& name) override { dirNames.push_back(name); }
  bool isSetup() const override { return ready; }
  // The calls vector names the two clears only, so it shows their order but not their place among
  // the adds.
  void clearMusicList() override { calls.push_back("clearMusicList"); main.clear(); }
  void clearShuffleMusicList() override { calls.push_back("clearShuffleMusicList"); shuffled.clear(); }
  void addMusicList(const std::string& id, int order, const std::string& name, const std::string& musicTitle,
                    const std::string& albumTitle, const std::string& artistName, const std::string& fraction,
                    int type) override {
    main.push_back({id, order, name, musicTitle, albumTitle, artistName, fraction, type});
  }
  void addShuffleMusicList(const std::string& id, int order, const std::string& name, const std::string& musicTitle,
                           const std::string& albumTitle, const std::string& artistName, const std::string& fraction,
                           int type) override {
    shuffled.push_back({id, order, name, musicTitle, albumTitle, artistName, fraction, type});
  }
  void play(int index) override { played.push_back(index); }
  // Stays false even after play, so tests of real playback need another player.
  bool isPlaying() const override { return false; }
  void pause() override {}
  void resume() override {}
  void stop() override {}
  int duration() const override { return durationMs; }
  int getCurrentTime() const override { return currentMs; }
  void setCurrentTime(float) override {}
  void setShuffle(bool on) override { shuffle = on; }
  bool getShuffle() const override { return shuffle; }
  void setLoop(int mode) override { loop = mode; }
  int getLoop() const override { return loop; }
  // The index last given to play, or -1 before the first; setShuffle does not move it.
  int getCurrentIndex() const override { return played.empty() ? -1 : played.back(); }
  std::optional<std::vector<float>> getSpectrums() const override { return spectrum; }

  int setups = 0;
  // Starts false so the test decides when setup has finished.
  bool ready = false;
  std::vector<std::string> dirNames, calls;
  std::vector<Added> main, shuffled;
  std::vector<int> played;
  int durationMs = 0, currentMs = 0, loop = 0;
  bool shuffle = false;
  std::optional<std::vector<float>> spectrum;
};

}  // namespace Tessera::Test
