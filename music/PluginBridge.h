#pragma once
// The player the sound manager hands songs to. The base bridge is a complete
// player on the scene's music source (engine audio); derived bridges forward
// every operation to a native background player.

#include "api/MusicRecords.h"
#include "platform/audio.h"
#include "platform/engine/timers.h"

#include <memory>
#include <string>
#include <vector>

namespace Tessera::Sound {

class PluginBridge {
 public:
  virtual ~PluginBridge();

  virtual void Setup(const std::vector<std::string>& dataTypeDirNames);
  virtual void ClearList() {}
  virtual void ClearListShuffle() {}
  virtual void AddList(const std::string& id, int order, const std::string& name, const std::string& musicTitle,
                       const std::string& albumTitle, const std::string& artistName, const std::string& fraction,
                       int type) {}
  virtual void AddListShuffle(const std::string& id, int order, const std::string& name,
                              const std::string& musicTitle, const std::string& albumTitle,
                              const std::string& artistName, const std::string& fraction, int type) {}
  virtual void Play(int index);
  virtual bool IsPlaying();
  virtual void Pause();
  virtual void Resume();
  virtual int Duration();     // whole seconds
  virtual int CurrentTime();  // whole seconds
  virtual void SetTime(float time);
  virtual void SetShuffle(bool v);
  virtual int GetShuffle();
  virtual void SetLoop(int v);
  virtual int GetLoop();
  virtual void Stop();
  virtual int GetCurrentIndex();
  virtual std::vector<float> GetSpectrums();
  virtual void ApplyList(const Data::Request::PlayerList& playList);

  bool IsSetup() const { return isSetup; }

 protected:
  bool isSetup = false;

 private:
  void StartLoadedClip(int index);

  int playIndex = -1;
  bool isShuffle = false;
  int loop = 0;
  float _pausedTime = 0;
  std::shared_ptr<engine::audio::Clip> loadingClip_;
  engine::TimerHandle loadCheck_;
};

}  // namespace Tessera::Sound
