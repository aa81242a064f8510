/*
 * Works out the song and the neighbouring indexes from the sound manager's state, and lets a view
 * wait for the player to report an index. The lookups read the manager anew on each call and store
 * nothing. IndexWait runs a poll and a time limit side by side; the first to finish cancels both
 * and calls back.
 */
#include "music/Playback.h"

#include "music/Manager.h"
#include "platform/log.h"

namespace Tessera::Musics {

std::shared_ptr<Data::Request::MusicGroup> ListInForce() {
  const auto& list = Sound::Manager::CurrentMusicList();
  if (!list) return nullptr;
  return Sound::Manager::GetShuffle() > 0 ? list->shuffledGroup : list->group;
}

std::shared_ptr<Data::Request::MusicItem> CurrentSong() {
  const auto group = ListInForce();
  const int index = Sound::Manager::GetCurrentIndex();
  if (!group || index < 0 || index >= static_cast<int>(group->items->size())) return nullptr;
  return group->items->at(index);
}

std::shared_ptr<Data::Request::MusicItem> CopySongInfo(const Data::Request::MusicItem& song) {
  auto copy = std::make_shared<Data::Request::MusicItem>();
  copy->id = song.id;
  copy->title = song.title;
  copy->music_id = song.music_id;
  copy->order = song.order;
  copy->total = song.total;
  copy->shareUrl = song.shareUrl;
  return copy;
}

namespace {
int ListLength() {
  const auto& list = Sound::Manager::CurrentMusicList();
  return list && list->group ? static_cast<int>(list->group->items->size()) : 0;
}
}  // namespace

int NextIndex(int index) {
  const int next = index + 1;
  // With 3 songs, 2 wraps to 0. An empty list gives 0 as well, so callers still check the range.
  return next >= 0 && next < ListLength() ? next : 0;
}

int PreviousIndex(int index) {
  const int previous = index - 1;
  // With 3 songs, 0 wraps to 2; an empty list gives -1.
  return previous >= 0 && previous < ListLength() ? previous : ListLength() - 1;
}

void IndexWait::Start(int index, engine::Lifetime owner, std::function<void()> reached) {
  // A new wait replaces a running one, whose callback is then not called.
  Cancel();
  auto done = std::make_shared<std::function<void()>>(std::move(reached));
  poll_ = engine::StartRepeating(
      10,
      [this, index, done] {
        if (Sound::Manager::GetCurrentIndex() != index) return;
        Cancel();
        (*done)();
      },
      engine::FirstTick::AtOnce, owner);
  limit_ = engine::StartSingleShot(
      kLimitMs,
      [this, index, done] {
        engine::log::Warning("曲の切り替えを待てませんでした: index {} (now {})", index, Sound::Manager::GetCurrentIndex());
        Cancel();
        (*done)();
      },
      owner);
}

void IndexWait::Cancel() {
  poll_.Cancel();
  limit_.Cancel();
}

}  // namespace Tessera::Musics
