#pragma once
// Bridges that forward to the background music player installed as
// engine::MusicPlayer (a phone's native player, or the desktop's own).

#include "music/PluginBridge.h"

#include <optional>

namespace Tessera::Sound::Android {

class PluginBridge : public Sound::PluginBridge {
 public:
  ~PluginBridge() override;

  void Setup(const std::vector<std::string>& dataTypeDirNames) override;
  void ClearList() override;
  void ClearListShuffle() override;
  void AddList(const std::string& id, int order, const std::string& name, const std::string& musicTitle,
               const std::string& albumTitle, const std::string& artistName, const std::string& fraction,
               int type) override;
  void AddListShuffle(const std::string& id, int order, const std::string& name, const std::string& musicTitle,
                      const std::string& albumTitle, const std::string& artistName, const std::string& fraction,
                      int type) override;
  void Play(int index) override;
  bool IsPlaying() override;
  void Pause() override;
  void Resume() override;
  int Duration() override;
  int CurrentTime() override;
  void SetTime(float time) override;
  void SetShuffle(bool v) override;
  int GetShuffle() override;
  void SetLoop(int v) override;
  int GetLoop() override;
  void Stop() override;
  int GetCurrentIndex() override;
  std::vector<float> GetSpectrums() override;
  void ApplyList(const Data::Request::PlayerList& playList) override;

 private:
  engine::TimerHandle setupPoll_;
};

// The 4096 values the visualiser reads, shaped from the player's magnitudes:
// scaled by 1/150, a decay floor carried forward, every third bin smoothed.
std::vector<float> ShapeSpectrum(const std::optional<std::vector<float>>& magnitudes);

}  // namespace Tessera::Sound::Android

namespace Tessera::Sound::iOS {

class PluginBridge : public Sound::PluginBridge {};

}  // namespace Tessera::Sound::iOS
