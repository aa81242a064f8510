#pragma once
// Tessera.Columns.CellView: one row of the columns list, 50 high: the
// column's title, a line above it and the arrow to the column; the last
// column also has the line below it. The bottom filler row shows nothing and
// takes no taps.

#include "platform/engine/event.h"
#include "platform/engine/ui/graphics.h"
#include "platform/engine/ui/list_view.h"

#include <string>

namespace Tessera::Columns {

// One row of the columns list.
struct ScrollerData {
  std::string Id;  // the column's id in decimal
  int Number = 0;  // the same id as a number
  bool IsSpacer = false;
  bool IsBottomSpacer = false;
  std::string Title;
  bool ShowsBottomLine = false;  // the last column's row
};

class CellView : public engine::ListCellView {
 public:
  ScrollerData Data;
  engine::Event<CellView&> OnClick;

  // Scene fields.
  engine::Image* _background = nullptr;
  engine::Text* _title = nullptr;
  engine::Image* _topLine = nullptr;
  engine::Image* _bottomLine = nullptr;
  engine::Image* _arrow = nullptr;

  void SetData(const ScrollerData& row);
  // Bound to the row's tap; raises OnClick for a column's row.
  void OnClickHandler();

 protected:
  void Awake() override;
};

}  // namespace Tessera::Columns
