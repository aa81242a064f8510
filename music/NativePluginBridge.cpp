/*
 * Passes bridge calls on to the installed engine::MusicPlayer and converts its times and spectrum
 * for the app. ApplyList empties both of the player's lists and refills them from the plain and
 * the shuffled group in their own order, so that an index means the same song on both sides. Setup
 * starts the player, then polls it and sets isSetup once it reports ready.
 */
#include "music/NativePluginBridge.h"

#include "platform/log.h"
#include "platform/music_player.h"

#include <algorithm>

namespace Tessera::Sound::Android {
namespace {

using Data::Request::MusicGroup;
using Data::Request::MusicItem;

constexpr size_t kShapedBins = 4096;
constexpr float kMagnitudeScale = 150;

engine::MusicPlayer& Player() { return engine::MusicPlayer::the(); }

// "song id/file name" of the song's audio file (its first file entry). A song
// without one keeps its place in the player's list (positions must match the
// app's list) but names no file, so the player plays nothing for it.
std::string SongFileName(const MusicItem& song) {
  std::string fileName;
  if (song.files->empty()) {
    engine::log::Warning("song {} of album {} has no audio file; it cannot be played", song.id, song.music_id);
  } else {
    const std::string& path = song.files->front().filepath;
    // Without a slash find_last_of gives npos, and npos + 1 wraps to 0, so the whole path is the
    // name. For song 12, "a/b/c.mp3" ends as "12/c.mp3"; with no file entry the result is "12/".
    fileName = path.substr(path.find_last_of('/') + 1);
  }
  return std::to_string(song.id) + "/" + fileName;
}

// One walk serves both lists, with `add` deciding which is filled. The id passed is the album's
// music_id; the song's own id travels in the file name.
template <typename Add>
void AddSongs(const MusicGroup& group, Add add) {
  for (const auto& song : *group.items)
    add(std::to_string(song->music_id), song->order, SongFileName(*song), song->title, group.title, group.artist,
        song->fraction, song->type);
}

}  // namespace

// The poll's callback holds `this`, so it must not outlive the bridge.
PluginBridge::~PluginBridge() { setupPoll_.Cancel(); }

void PluginBridge::Setup(const std::vector<std::string>& dataTypeDirNames) {
  if (isSetup) return;
  Player().setup();
  for (const auto& name : dataTypeDirNames) Player().addDataTypeDirName(name);
  setupPoll_.Cancel();
  setupPoll_ = engine::StartRepeating(10, [this] {
    if (!Player().isSetup()) return;
    isSetup = true;
    setupPoll_.Cancel();
  }, engine::FirstTick::AtOnce);
}

void PluginBridge::ClearList() { Player().clearMusicList(); }
void PluginBridge::ClearListShuffle() { Player().clearShuffleMusicList(); }

void PluginBridge::AddList(const std::string& id, int order, const std::string& name, const std::string& musicTitle,
                           const std::string& albumTitle, const std::string& artistName, const std::string& fraction,
                           int type) {
  Player().addMusicList(id, order, name, musicTitle, albumTitle, artistName, fraction, type);
}

void PluginBridge::AddListShuffle(const std::string& id, int order, const std::string& name,
                                  const std::string& musicTitle, const std::string& albumTitle,
                                  const std::string& artistName, const std::string& fraction, int type) {
  Player().addShuffleMusicList(id, order, name, musicTitle, albumTitle, artistName, fraction, type);
}

void PluginBridge::Play(int index) { Player().play(index); }
bool PluginBridge::IsPlaying() { return Player().isPlaying(); }
void PluginBridge::Pause() { Player().pause(); }
void PluginBridge::Resume() { Player().resume(); }
// Integer division drops the remainder: 61999 becomes 61.
int PluginBridge::Duration() { return Player().duration() / 1000; }
int PluginBridge::CurrentTime() { return Player().getCurrentTime() / 1000; }
void PluginBridge::SetTime(float time) { Player().setCurrentTime(time); }
void PluginBridge::SetShuffle(bool v) { Player().setShuffle(v); }
int PluginBridge::GetShuffle() { return Player().getShuffle() ? 1 : 0; }
void PluginBridge::SetLoop(int v) { Player().setLoop(v); }
int PluginBridge::GetLoop() { return Player().getLoop(); }
void PluginBridge::Stop() { Player().stop(); }
int PluginBridge::GetCurrentIndex() { return Player().getCurrentIndex(); }
std::vector<float> PluginBridge::GetSpectrums() { return ShapeSpectrum(Player().getSpectrums()); }

void PluginBridge::ApplyList(const Data::Request::PlayerList& playList) {
  // Adding appends to the player's lists, so both are emptied before the new songs go in.
  ClearList();
  ClearListShuffle();
  AddSongs(*playList.group, [this](auto&&... args) { AddList(args...); });
  AddSongs(*playList.shuffledGroup, [this](auto&&... args) { AddListShuffle(args...); });
}

// The result has 4096 values whatever comes in: no magnitudes give zeros, a shorter input is
// padded with zeros and a longer one is cut. Traced for 150, 0, 0: scaling gives 1, 0, 0, the
// decay floor 1, 0.5, 0.25, and smoothing sets the middle value to 0.625, the mean of its
// neighbours.
std::vector<float> ShapeSpectrum(const std::optional<std::vector<float>>& magnitudes) {
  std::vector<float> output(kShapedBins, 0.0f);
  if (!magnitudes) return output;
  const size_t count = std::min(kShapedBins, magnitudes->size());
  for (size_t i = 0; i < count; ++i) output[i] = (*magnitudes)[i] / kMagnitudeScale;
  // Going left to right matters, as each step reads the value the step before may have raised;
  // that is what turns a lone peak into a halving tail.
  for (size_t i = 0; i + 1 < kShapedBins; ++i)
    if (output[i] > 0 && output[i + 1] < 0.5f * output[i]) output[i + 1] = 0.5f * output[i];
  // Smoothed bins 1, 4, ..., 4090: the last group of three that fits whole ends at 4091.
  for (size_t i = 0; i <= kShapedBins - 7; i += 3) output[i + 1] = (output[i] + output[i + 2]) * 0.5f;
  return output;
}

}  // namespace Tessera::Sound::Android
