#pragma once
// The movie list's row (ListView.ListNode), built from the template
// "Boot/Movies/ListView/ListNode": picture, title, description, category
// badge and a "Downloaded" mark. Its cover (ListView.Cover.Controller) lies
// over a row that cannot be opened while offline.

#include "core/BaseBehaviour.h"
#include "movies/MovieFiles.h"
#include "platform/engine/ui/graphics.h"

#include <optional>

namespace Tessera::Movies::ListView {

namespace Cover {
class Controller : public BaseBehaviour {
 public:
  void Show() { node().SetActive(true); }
  void Hide() { node().SetActive(false); }
};
}  // namespace Cover

class ListNode : public BaseBehaviour {
 public:
  static constexpr size_t kMaxTitleBytes = 400;
  static constexpr size_t kMaxDescBytes = 600;

  // Raised by a tap on the row (whether or not it may be opened).
  engine::Event<ListNode&> OnSelect;

  void SetData(const MovieListItem& item);
  const MovieListItem& ListItem() const { return *_listItem; }
  // Whether the movie may be opened offline, checked again now.
  void RefreshDownloaded();
  bool OpensOffline() const { return _opensOffline; }

 protected:
  void Awake() override;
  void Update(float deltaSeconds) override;

 private:
  std::optional<MovieListItem> _listItem;
  bool _opensOffline = false;
  engine::Image* _icon = nullptr;
  engine::Text* _title = nullptr;
  engine::Text* _desc = nullptr;
  engine::Node* _category = nullptr;
  engine::Node* _downloaded = nullptr;
  Cover::Controller* _cover = nullptr;
};

}  // namespace Tessera::Movies::ListView
