#pragma once
// ListView.Controller: the movie list, one row per movie in list order.

#include "core/BaseBehaviour.h"
#include "movies/ListNode.h"
#include "movies/MovieFiles.h"
#include "platform/engine/ui/scroll_view.h"

#include <string>

namespace Tessera::Movies::ListView {

class Controller : public BaseBehaviour {
 public:
  static constexpr const char* kRowTemplate = "Boot/Movies/ListView/ListNode";

  // A row that may be opened was tapped.
  engine::Event<ListNode&> OnClickListNode;

  void LoadData(const MovieList& list);
  void MoveToScrollTop();
  // Shown again, the rows check whether their movies are on disk now.
  void Show();
  void Hide();
  // Destroys the rows below `path` (a child of the list's node).
  void ClearChildren(const std::string& path);

 protected:
  void Awake() override;
  void Update(float deltaSeconds) override;

 private:
  void OnRowSelected(ListNode& row);

  engine::ScrollView* _scrollView = nullptr;
  engine::Node* _content = nullptr;
  MovieList _data;
};

}  // namespace Tessera::Movies::ListView
