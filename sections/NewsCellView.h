#pragma once
// Tessera.News.CellView: one row of the news list, 200 high: the article's
// title in two lines at most, its summary in one, and its date. A filler row
// shows nothing and takes no taps.

#include "platform/engine/event.h"
#include "platform/engine/ui/graphics.h"
#include "platform/engine/ui/list_view.h"
#include "sections/PublishTime.h"

#include <optional>
#include <string>

namespace Tessera::News {

// One row of the news list.
struct ScrollerData {
  std::string Id;  // the article's id in decimal
  bool IsSpacer = false;
  std::string Caption;
  std::string Description;
  std::optional<Articles::PublishTime> UpdateAt;
};

class CellView : public engine::ListCellView {
 public:
  static constexpr int kCaptionLines = 2;
  static constexpr int kDescriptionLines = 1;

  ScrollerData Data;
  engine::Event<CellView&> OnClick;

  // Scene fields.
  engine::Image* _background = nullptr;
  engine::Text* _caption = nullptr;
  engine::Text* _description = nullptr;
  engine::Text* _date = nullptr;

  void SetData(const ScrollerData& row);
  // Bound to the row's tap; raises OnClick for an item row.
  void OnClickHandler();

 protected:
  void Awake() override;
};

}  // namespace Tessera::News
