/*
 * Plays songs from a plain and a shuffled list through one audio source. The calls that control
 * playback and the polling thread share their state under mutex_, and Start, MoveOn, SongEnded and
 * Tick expect it to be held. Start only begins a load; Tick later finds the clip decoded and plays
 * it, then notices its end and has MoveOn pick the next song, which goes through Start again.
 * Without setup there is no thread, so a song would stay in Loading.
 */
#include "platform/desktop_music/desktop_music_player.h"

#include "platform/log.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace engine {
namespace {

// How often the player's thread looks at the song being decoded or played.
constexpr auto kPollPeriod = std::chrono::milliseconds(2);

bool IsDecimal(const std::string& text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// One path segment that cannot climb out of its directory.
bool IsPlainSegment(const std::string& text) {
  return !text.empty() && text != "." && text != ".." && text.find('/') == std::string::npos &&
         text.find('\\') == std::string::npos;
}

}  // namespace

DesktopMusicPlayer::DesktopMusicPlayer(std::filesystem::path cacheRoot, audio::Output& output)
    : cacheRoot_(std::move(cacheRoot)), output_(output), source_(output.CreateSource()) {}

DesktopMusicPlayer::~DesktopMusicPlayer() {
  {
    // The flag is set under the mutex the thread waits with, so the wake-up cannot fall between
    // its test and its sleep.
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  // The lock is released by now, as Run needs it to leave its wait. The join comes before the
  // source is stopped because Tick uses the source.
  if (thread_.joinable()) thread_.join();
  source_->Stop();
}

void DesktopMusicPlayer::setup() {
  std::lock_guard lock(mutex_);
  // A second call keeps the running thread; assigning over a joinable std::thread would end the
  // program.
  if (thread_.joinable()) return;
  thread_ = std::thread([this] { Run(); });
}

void DesktopMusicPlayer::addDataTypeDirName(const std::string& name) {
  if (!IsPlainSegment(name)) {
    log::Warning("music player: ignoring the data directory name \"{}\"", name);
    return;
  }
  std::lock_guard lock(mutex_);
  dataTypeDirNames_.push_back(name);
}

// Only the list goes: the current clip and index stay. If the list is still empty when the song
// ends, MoveOn finds a count of 0 and stops.
void DesktopMusicPlayer::clearMusicList() {
  std::lock_guard lock(mutex_);
  songs_.clear();
}

void DesktopMusicPlayer::clearShuffleMusicList() {
  std::lock_guard lock(mutex_);
  shuffled_.clear();
}

void DesktopMusicPlayer::addMusicList(const std::string& id, int order, const std::string& name,
                                      const std::string& musicTitle, const std::string& albumTitle,
                                      const std::string& artistName, const std::string& fraction, int type) {
  std::lock_guard lock(mutex_);
  songs_.push_back({id, name, musicTitle, albumTitle, artistName, fraction, order, type});
}

void DesktopMusicPlayer::addShuffleMusicList(const std::string& id, int order, const std::string& name,
                                             const std::string& musicTitle, const std::string& albumTitle,
                                             const std::string& artistName, const std::string& fraction, int type) {
  std::lock_guard lock(mutex_);
  shuffled_.push_back({id, name, musicTitle, albumTitle, artistName, fraction, order, type});
}

void DesktopMusicPlayer::play(int index) {
  std::lock_guard lock(mutex_);
  const size_t count = ListInForce().size();
  if (index < 0 || static_cast<size_t>(index) >= count) {
    log::Warning("music player: no song at {} of a list of {}; nothing changes", index, count);
    return;
  }
  // Leaves skippedSoFar at -1, so a song asked for by index that is missing or fails to decode is
  // not passed over for another.
  Start(index);
}

bool DesktopMusicPlayer::isPlaying() const {
  std::lock_guard lock(mutex_);
  return phase_ == Phase::Playing && source_->IsPlaying();
}

void DesktopMusicPlayer::pause() {
  std::lock_guard lock(mutex_);
  if (phase_ == Phase::Playing) {
    source_->Pause();
    phase_ = Phase::Paused;
  }
  // While a song is loading this is all that pausing does: Tick then leaves the decoded song in
  // Paused, from where resume can play it.
  playWhenLoaded_ = false;
}

void DesktopMusicPlayer::resume() {
  std::lock_guard lock(mutex_);
  if (phase_ == Phase::Paused) {
    source_->Play();
    phase_ = Phase::Playing;
  }
  if (phase_ == Phase::Loading) playWhenLoaded_ = true;
}

void DesktopMusicPlayer::stop() {
  std::lock_guard lock(mutex_);
  source_->Stop();
  // Leaving Loading makes Tick ignore a clip that finishes decoding later. The index is kept;
  // before any song was chosen the phase stays as it is.
  if (current_ >= 0) phase_ = Phase::Stopped;
  playWhenLoaded_ = false;
}

int DesktopMusicPlayer::duration() const {
  std::lock_guard lock(mutex_);
  if (!clip_ || clip_->State() != audio::LoadState::Loaded) return 0;
  // Whole milliseconds, rounded down: 12.3456 seconds give 12345.
  return static_cast<int>(std::floor(clip_->LengthSeconds() * 1000));
}

int DesktopMusicPlayer::getCurrentTime() const {
  std::lock_guard lock(mutex_);
  // Milliseconds, whereas setCurrentTime takes seconds: a source position of 1.5 gives 1500.
  return static_cast<int>(std::floor(source_->PositionSeconds() * 1000));
}

void DesktopMusicPlayer::setCurrentTime(float seconds) {
  std::lock_guard lock(mutex_);
  source_->SetPositionSeconds(seconds);
}

void DesktopMusicPlayer::setShuffle(bool on) {
  std::lock_guard lock(mutex_);
  if (on == shuffle_) return;
  // ListInForce depends on shuffle_, so the list being left must be taken before the flag changes
  // below.
  const auto& leaving = ListInForce();
  const auto& entering = on ? shuffled_ : songs_;
  if (current_ >= 0 && current_ < static_cast<int>(leaving.size())) {
    const Song& song = leaving[current_];
    auto same = std::find_if(entering.begin(), entering.end(), [&](const Song& other) {
      return other.albumId == song.albumId && other.name == song.name;
    });
    // Playback is not touched; only the index is carried over. A song at 0 in one list and 3 in
    // the other gets index 3, so moving on goes to 4. When the other list lacks the song, the old
    // number stays.
    if (same != entering.end()) current_ = static_cast<int>(same - entering.begin());
  }
  shuffle_ = on;
}

bool DesktopMusicPlayer::getShuffle() const {
  std::lock_guard lock(mutex_);
  return shuffle_;
}

void DesktopMusicPlayer::setLoop(int mode) {
  std::lock_guard lock(mutex_);
  // 0 stops after the last song, 1 goes back to the first, 2 repeats the current song. Values
  // outside are pulled in: -1 becomes 0 and 7 becomes 2.
  loop_ = std::clamp(mode, 0, 2);
}

int DesktopMusicPlayer::getLoop() const {
  std::lock_guard lock(mutex_);
  return loop_;
}

int DesktopMusicPlayer::getCurrentIndex() const {
  std::lock_guard lock(mutex_);
  return current_;
}

std::optional<std::vector<float>> DesktopMusicPlayer::getSpectrums() const {
  std::lock_guard lock(mutex_);
  if (!clip_) return std::nullopt;
  const audio::Spectrum spectrum = source_->GetSpectrum();
  return std::vector<float>(spectrum.begin(), spectrum.end());
}

// Album "12" and name "34/a.ogg" are looked for as 12/34/a.ogg and then 12/a.ogg, under each data
// directory in the order added. A second slash would end up in the file name and is refused there.
std::filesystem::path DesktopMusicPlayer::FindSongFile(const std::string& albumId, const std::string& name) const {
  const auto slash = name.find('/');
  if (!IsDecimal(albumId) || slash == std::string::npos) return {};
  const std::string songId = name.substr(0, slash);
  const std::string fileName = name.substr(slash + 1);
  if (!IsDecimal(songId) || !IsPlainSegment(fileName)) return {};
  for (const auto& dir : dataTypeDirNames_) {
    const auto album = cacheRoot_ / dir / albumId;
    for (const auto& candidate : {album / songId / fileName, album / fileName}) {
      // With an error code, a folder that is missing or unreadable counts as "not here" instead of
      // throwing.
      std::error_code error;
      if (std::filesystem::is_regular_file(candidate, error)) return candidate;
    }
  }
  return {};
}

void DesktopMusicPlayer::Start(int index, int skippedSoFar) {
  // The old song is let go before the new file is looked up, so when none is found nothing is left
  // playing and the phase is Idle.
  source_->SetClip(nullptr);
  clip_.reset();
  current_ = index;
  phase_ = Phase::Idle;
  const Song& song = ListInForce()[index];
  const auto file = FindSongFile(song.albumId, song.name);
  if (file.empty()) {
    log::Warning("music player: no file for song \"{}\" of album {}", song.name, song.albumId);
    // Start and MoveOn call each other here; the count grows by one each round, and MoveOn ends
    // the chain once it reaches the list's length.
    if (skippedSoFar >= 0) MoveOn(skippedSoFar + 1);
    return;
  }
  clip_ = output_.LoadClip(file);
  source_->SetClip(clip_);
  phase_ = Phase::Loading;
  playWhenLoaded_ = true;
  // Kept so that Tick can go on with the same count if decoding fails later.
  skippedSoFar_ = skippedSoFar;
}

void DesktopMusicPlayer::SongEnded() { MoveOn(0); }

// Picks the song after the current one by the repeat mode. A song that cannot
// be played is passed over; once every song of the list was, playing stops.
void DesktopMusicPlayer::MoveOn(int skippedSoFar) {
  const int count = static_cast<int>(ListInForce().size());
  const bool repeatSong = loop_ == 2;
  // With three unplayable songs and loop_ at 1, the end of song 0 leads to tries of 1, 2 and 0,
  // and then a count of 3 stops it. A repeated song that fails stops at once, since the next try
  // would be the same song.
  if (skippedSoFar >= count || (repeatSong && skippedSoFar > 0)) {
    phase_ = Phase::Stopped;
    return;
  }
  int next = repeatSong ? current_ : current_ + 1;
  if (next >= count) {
    if (loop_ != 1) {
      phase_ = Phase::Stopped;
      return;
    }
    next = 0;
  }
  Start(next, skippedSoFar);
}

void DesktopMusicPlayer::Run() {
  // The release store pairs with the acquire load in isSetup.
  setupDone_.store(true, std::memory_order_release);
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    // The wait gives up the mutex while it sleeps, which is when calls from other threads get in.
    // A timeout is the normal case and leads to a Tick.
    wake_.wait_for(lock, kPollPeriod, [this] { return stopping_; });
    if (!stopping_) Tick();
  }
}

void DesktopMusicPlayer::Tick() {
  if (phase_ == Phase::Loading) {
    switch (clip_->State()) {
      case audio::LoadState::Loading:
        return;
      case audio::LoadState::Failed:  // the output has logged why
        phase_ = Phase::Idle;
        if (skippedSoFar_ >= 0) MoveOn(skippedSoFar_ + 1);
        return;
      case audio::LoadState::Loaded:
        if (playWhenLoaded_) {
          source_->Play();
          phase_ = Phase::Playing;
        } else {
          phase_ = Phase::Paused;
        }
        return;
    }
  }
  // pause and stop change the phase under the same lock, so a silent source in Playing means the
  // song ran out.
  if (phase_ == Phase::Playing && !source_->IsPlaying()) SongEnded();
}

}  // namespace engine
