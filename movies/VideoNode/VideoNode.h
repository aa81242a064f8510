#pragma once
// VideoNode.Controller: one movie on the page: its video surface
// ("Video"), its thumbnail ("Thumbnail") and its cover of controls ("Cover").
// Every frame the cover follows the video: loading, paused or playing.

#include "core/BaseBehaviour.h"
#include "movies/MovieFiles.h"
#include "movies/VideoNode/Cover.h"
#include "movies/VideoNode/Thumbnail.h"
#include "movies/VideoNode/Video.h"

#include <optional>

namespace Tessera::Movies::PageView::ScrollView::VideoNode {

// The node's three parts, for the full-screen view that moves them.
struct Bridge {
  Video::Controller* Video = nullptr;
  Thumbnail::Controller* Thumbnail = nullptr;
  Cover::Controller* Cover = nullptr;
};

class Controller : public BaseBehaviour {
 public:
  static constexpr double kHideAfterLoadedMs = 250;

  engine::Event<> OnSwtichToFullscreen;
  engine::Event<> OnSwtichToRestorescreen;
  engine::Event<> OnNextMovie;
  engine::Event<> OnPrevMovie;
  engine::Event<> OnDownloadMovie;

  // Shows `item`'s thumbnail and starts it; a movie without a video file
  // shows nothing and does not play.
  void LoadData(const MovieList& data, const MovieListItem& item);
  void Unload();
  bool IsLoading() const;
  Bridge GetBridge() const { return {_video, _thumbnail, _cover}; }
  const std::optional<MovieListItem>& ListItem() const { return _listItem; }

 protected:
  void Awake() override;
  // Counts as started once the cover, thumbnail and video have started.
  void Start() override;
  void Update(float deltaSeconds) override;

 private:
  bool HasVideo() const { return _listItem && !_listItem->items.empty(); }
  void Wire();
  void OnPlayPause();
  void SeekToSlider();

  std::optional<MovieListItem> _listItem;
  Video::Controller* _video = nullptr;
  Thumbnail::Controller* _thumbnail = nullptr;
  Cover::Controller* _cover = nullptr;
  engine::TimerHandle _hideAfterLoaded;
};

}  // namespace Tessera::Movies::PageView::ScrollView::VideoNode
