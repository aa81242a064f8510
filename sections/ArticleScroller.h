#pragma once
// The list half of an article section: the data source of the section's
// virtualised list (its rows, their heights, the cells filled for them) and
// the list's slide out of the way of the reader and back.
//
// A section describes itself to it with a traits type (NewsSection,
// ColumnsSection): its row type `Data`, its cell type `Cell` and
// `RowHeight(rows, index)`.

#include "core/BaseBehaviour.h"
#include "platform/engine/event.h"
#include "platform/engine/tween.h"
#include "platform/engine/ui/list_view.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace Tessera::Articles {

// The list's slide: 640 units over 0.25 s, linear.
inline constexpr float kSlideDistance = 640;
inline constexpr float kSlideSeconds = 0.25f;

// Moves `node` to local x over the slide time; `done` at the end.
engine::TweenHandle SlideTo(engine::Node& node, float x, const engine::Component& owner, std::function<void()> done);

template <typename Section>
class ScrollerController : public BaseBehaviour, public engine::ListViewDataSource {
 public:
  using Data = typename Section::Data;
  using Cell = typename Section::Cell;

  // Scene fields: the list view and the template of its cells.
  engine::ListView* _listView = nullptr;
  std::string _cellTemplate;

  // A tap on an item row.
  engine::Event<Cell&> OnCellViewClick;

  // Shows `rows`, scrolled to the top.
  void LoadData(std::vector<Data> rows) {
    _rows = std::move(rows);
    if (_listView) _listView->ReloadData(0);
  }
  // The rows shown; none before the first LoadData.
  const std::optional<std::vector<Data>>& Rows() const { return _rows; }

  // Slides the list back in (local x 0) or out to the left (−640).
  void Show(std::function<void()> complete) { _slide = SlideTo(node(), 0, *this, std::move(complete)); }
  void Hide(std::function<void()> complete) {
    _slide = SlideTo(node(), -kSlideDistance, *this, std::move(complete));
  }

  bool IsSliding() const { return _slide.Active(); }

  int GetNumberOfCells(engine::ListView&) override { return _rows ? int(_rows->size()) : 0; }
  float GetCellViewSize(engine::ListView&, int dataIndex) override {
    return Section::RowHeight(*_rows, static_cast<std::size_t>(dataIndex));
  }
  engine::ListCellView* GetCellView(engine::ListView& list, int dataIndex) override {
    auto* cell = dynamic_cast<Cell*>(list.GetCellView(_cellTemplate));
    if (!cell) return nullptr;
    cell->SetData((*_rows)[static_cast<std::size_t>(dataIndex)]);
    cell->OnClick = Guard([this](Cell& clicked) { OnCellViewClick(clicked); });
    return cell;
  }

 protected:
  void Awake() override {
    if (_listView) _listView->SetDataSource(this);
  }

 private:
  std::optional<std::vector<Data>> _rows;
  engine::TweenHandle _slide;
};

}  // namespace Tessera::Articles
