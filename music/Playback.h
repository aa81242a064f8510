#pragma once
// What the music views read of the sound manager's play list, and the wait
// for the player to reach a song after Next or Previous.

#include "api/MusicRecords.h"
#include "platform/engine/node.h"
#include "platform/engine/timers.h"

#include <functional>
#include <memory>

namespace Tessera::Musics {

// The list in force: the shuffled group while shuffle is on, else the group;
// null without a play list.
std::shared_ptr<Data::Request::MusicGroup> ListInForce();
// The song at the player's current index of the list in force, or null.
std::shared_ptr<Data::Request::MusicItem> CurrentSong();
// A new song with the id, title, album id, order, total and share address
// of `song` (and empty file lists).
std::shared_ptr<Data::Request::MusicItem> CopySongInfo(const Data::Request::MusicItem& song);

// The index after or before `index` in the play list, wrapping around.
int NextIndex(int index);
int PreviousIndex(int index);

// Waits until the player reports `index` (checked every 10 ms, the first
// time in the next timer phase), or gives up after 10 s with a log line, so
// that a song the player passes over does not freeze the waiting view.
class IndexWait {
 public:
  static constexpr double kLimitMs = 10000;
  void Start(int index, engine::Lifetime owner, std::function<void()> reached);
  void Cancel();
  bool Waiting() const { return poll_.Active(); }

 private:
  engine::TimerHandle poll_;
  engine::TimerHandle limit_;
};

}  // namespace Tessera::Musics
