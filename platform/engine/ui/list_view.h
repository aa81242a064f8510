#pragma once
// A virtualised list: a scroll view whose content holds cells only for the
// rows in view. A data source says how many rows there are, how long each is
// along the scroll axis, and fills a cell for a row; cells that scroll out of
// view are kept, inactive, and handed out again for the same reuse
// identifier. Snapping moves the list so that the cell under a watch point
// (a fraction of the viewport) comes to rest at a chosen place.
//
// The list needs a ScrollView on its node; it takes over the scroll view's
// content rectangle and sets its wheel step to the mean row length, so that a
// wheel notch moves about one row. Positions along the list ("scroll positions") are design
// units from the start of the content (its top, or its left edge) to the
// start of the viewport.

#include "platform/engine/event.h"
#include "platform/engine/node.h"
#include "platform/engine/tween.h"
#include "platform/engine/ui/layout_group.h"
#include "platform/engine/ui/scroll_view.h"

#include <functional>
#include <string>
#include <vector>

namespace engine {

class ListView;

// The component on a cell's root node. Cell types of the app derive from it.
class ListCellView : public Component {
 public:
  // Cells are recycled for requests with the same identifier.
  std::string reuseIdentifier;
  // The row the cell shows; -1 while it waits for reuse.
  int dataIndex = -1;
};

class ListViewDataSource {
 public:
  virtual ~ListViewDataSource() = default;
  virtual int GetNumberOfCells(ListView& list) = 0;
  // The row's length along the scroll axis (height, or width when horizontal).
  virtual float GetCellViewSize(ListView& list, int dataIndex) = 0;
  // A cell filled for the row, usually from list.GetCellView(template).
  virtual ListCellView* GetCellView(ListView& list, int dataIndex) = 0;
};

class ListView : public Component {
 public:
  enum class Direction { Vertical, Horizontal };

  Direction direction = Direction::Vertical;
  float spacing = 0;
  Padding padding;  // top and bottom (vertical) or left and right (horizontal)

  // Snap after every drag that ends.
  bool snapping = false;
  float snapWatchOffset = 0.5f;       // the watch point, a fraction of the viewport
  float snapJumpToOffset = 0;         // where the snapped cell comes to rest, a fraction of the viewport
  float snapCellCenterOffset = 0;     // which point of the cell rests there, a fraction of the cell
  float snapTweenTime = 0.25f;        // seconds; 0 jumps
  Ease snapEase = Ease::OutQuad;
  Event<int> onSnapped;               // the snapped row, when the snap movement has ended

  // A data source that is a component stops being used when it is destroyed.
  void SetDataSource(ListViewDataSource* source);
  ScrollView& scrollView() const { return *scrollView_; }
  Node& container() const { return *scrollView_->content; }

  // Reads the row count and sizes again and shows the list at `position`, a
  // fraction of the scrollable length (0: the start).
  void ReloadData(float position = 0);
  int NumberOfCells() const { return int(starts_.empty() ? 0 : starts_.size() - 1); }

  // A waiting cell with this identifier, active again, or null.
  ListCellView* DequeueCell(const std::string& reuseIdentifier);
  // A cell of the template at `templatePath` (resources/): a recycled one when
  // one waits, else a new instance. Its reuse identifier is the path.
  ListCellView* GetCellView(const std::string& templatePath);

  float ScrollPosition() const;
  void SetScrollPosition(float position);
  // The length of the viewport and of the content along the scroll axis.
  float ViewportLength() const;
  float ContentLength() const;
  float MaxScrollPosition() const;
  // The start of the row, with `cellOffset` of its length added and
  // `viewportOffset` of the viewport taken off, kept within the list.
  float GetScrollPositionForDataIndex(int dataIndex, float viewportOffset = 0, float cellOffset = 0) const;
  // The row at a position along the content (clamped to the rows).
  int GetDataIndexAtPosition(float position) const;
  // Moves to the row, at once or over `seconds`.
  void JumpToDataIndex(int dataIndex, float viewportOffset = 0, float cellOffset = 0, float seconds = 0,
                       std::function<void()> complete = nullptr);
  // Moves the row under the watch point to its resting place.
  void Snap();

  // The cells in view, in row order.
  std::vector<ListCellView*> ActiveCells() const;
  size_t RecycledCellCount() const { return recycled_.size(); }
  ListCellView* GetCellViewAtDataIndex(int dataIndex) const;
  // Fills every cell in view again from the data source, keeping the row
  // count, the row sizes and the scroll position (ReloadData reads those).
  void RefreshActiveCellViews();

 protected:
  void Awake() override;
  void Update(float deltaSeconds) override;
  void Layout() override;
  void OnDestroy() override;

 private:
  // Cells may be destroyed by others (a screen clearing its rows).
  struct CellRef {
    ListCellView* cell;
    Lifetime alive;
    bool gone() const { return alive.expired() || cell->node().IsDestroyPending(); }
  };

  ListViewDataSource* Source() const;
  void PrepareContent();
  void RefreshVisibleCells(bool force);
  ListCellView* MakeCell(int dataIndex);
  void PlaceCell(ListCellView& cell) const;
  void Recycle(CellRef cell);
  void RecycleAll();
  void DropDestroyedCells();
  float CellSize(int dataIndex) const;
  void MoveTo(float position, float seconds, std::function<void()> complete);
  bool Vertical() const { return direction == Direction::Vertical; }

  ScrollView* scrollView_ = nullptr;
  ListViewDataSource* source_ = nullptr;
  Lifetime sourceAlive_;
  bool sourceIsComponent_ = false;
  // starts_[i]: where row i begins; starts_[n]: past the last row and its spacing.
  std::vector<double> starts_;
  std::vector<CellRef> active_;
  std::vector<CellRef> recycled_;
  std::vector<CellRef> kept_;  // scratch, reused every refresh
  int firstVisible_ = 0, lastVisible_ = -1;
  float shownPosition_ = -1, shownViewport_ = -1;
  bool snapPending_ = false;
  TweenHandle moveTween_;
};

}  // namespace engine
