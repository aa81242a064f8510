#include "platform/engine/ui/list_view.h"

#include "platform/engine/engine.h"
#include "platform/engine/registry.h"
#include "platform/engine/scene.h"
#include "platform/log.h"

#include <algorithm>
#include <cmath>

namespace engine {

void ListView::Awake() {
  scrollView_ = node().GetComponent<ScrollView>();
  if (!scrollView_ || !scrollView_->content) {
    log::Error("list view \"{}\" needs a scroll view with a content node", node().Path());
    scrollView_ = nullptr;
    return;
  }
  scrollView_->onBeginDrag += Guard([this] { moveTween_.Cancel(); });
  scrollView_->onWheel += Guard([this] {
    moveTween_.Cancel();
    snapPending_ = false;
  });
  scrollView_->onEndDrag += Guard([this] {
    if (!snapping) return;
    scrollView_->StopMovement();  // no coasting past the cell to snap to
    snapPending_ = true;
  });
  PrepareContent();
}

void ListView::OnDestroy() { moveTween_.Cancel(); }

void ListView::SetDataSource(ListViewDataSource* source) {
  source_ = source;
  auto* component = dynamic_cast<Component*>(source);
  sourceIsComponent_ = component != nullptr;
  sourceAlive_ = component ? component->lifetime() : Lifetime{};
}

ListViewDataSource* ListView::Source() const {
  if (sourceIsComponent_ && sourceAlive_.expired()) return nullptr;
  return source_;
}

void ListView::PrepareContent() {
  scrollView_->horizontal = !Vertical();
  scrollView_->vertical = Vertical();
  Node& content = container();
  if (Vertical()) {
    content.rect.anchorMin = {0, 1};
    content.rect.anchorMax = {1, 1};
    content.rect.pivot = {0.5f, 1};
    content.rect.sizeDelta = {0, float(ContentLength())};
  } else {
    content.rect.anchorMin = {0, 0};
    content.rect.anchorMax = {0, 1};
    content.rect.pivot = {0, 0.5f};
    content.rect.sizeDelta = {float(ContentLength()), 0};
  }
}

void ListView::ReloadData(float position) {
  if (!scrollView_) return;
  moveTween_.Cancel();
  snapPending_ = false;
  RecycleAll();
  starts_.clear();
  ListViewDataSource* source = Source();
  int count = source ? std::max(0, source->GetNumberOfCells(*this)) : 0;
  if (count > 0) {
    starts_.reserve(size_t(count) + 1);
    double at = Vertical() ? padding.top : padding.left;
    for (int i = 0; i < count; ++i) {
      starts_.push_back(at);
      at += std::max(0.f, source->GetCellViewSize(*this, i)) + spacing;
    }
    starts_.push_back(at);
    // A wheel notch moves the list by about one row.
    if (double mean = (starts_.back() - starts_.front()) / count; mean > 0) scrollView_->wheelStep = float(mean);
  }
  PrepareContent();
  scrollView_->StopMovement();
  SetScrollPosition(std::clamp(position, 0.f, 1.f) * MaxScrollPosition());
  RefreshVisibleCells(true);
}

float ListView::CellSize(int dataIndex) const {
  return float(starts_[size_t(dataIndex) + 1] - starts_[size_t(dataIndex)] - spacing);
}

float ListView::ContentLength() const {
  if (starts_.empty()) return Vertical() ? padding.top + padding.bottom : padding.left + padding.right;
  return float(starts_.back() - spacing) + (Vertical() ? padding.bottom : padding.right);
}

float ListView::ViewportLength() const {
  if (!scrollView_) return 0;
  Rect view = scrollView_->ViewBounds();
  return Vertical() ? view.height : view.width;
}

float ListView::MaxScrollPosition() const { return std::max(0.f, ContentLength() - ViewportLength()); }

float ListView::ScrollPosition() const {
  if (!scrollView_) return 0;
  Vec3 at = container().localPosition;
  return Vertical() ? at.y : -at.x;
}

void ListView::SetScrollPosition(float position) {
  if (!scrollView_) return;
  Vec3& at = container().localPosition;
  if (Vertical()) at.y = position;
  else at.x = -position;
}

int ListView::GetDataIndexAtPosition(float position) const {
  int count = NumberOfCells();
  if (count == 0) return -1;
  auto end = starts_.begin() + count;
  auto after = std::upper_bound(starts_.begin(), end, double(position));
  return std::clamp(int(after - starts_.begin()) - 1, 0, count - 1);
}

float ListView::GetScrollPositionForDataIndex(int dataIndex, float viewportOffset, float cellOffset) const {
  int count = NumberOfCells();
  if (count == 0) return 0;
  dataIndex = std::clamp(dataIndex, 0, count - 1);
  float position = float(starts_[size_t(dataIndex)]) + cellOffset * CellSize(dataIndex) - viewportOffset * ViewportLength();
  return std::clamp(position, 0.f, MaxScrollPosition());
}

void ListView::MoveTo(float position, float seconds, std::function<void()> complete) {
  moveTween_.Cancel();
  scrollView_->StopMovement();
  if (seconds <= 0) {
    SetScrollPosition(position);
    RefreshVisibleCells(false);
    if (complete) complete();
    return;
  }
  // The scroll view's own movement stays stopped while the tween drives the content.
  moveTween_ = TweenFloat(
      node(), [this] { return ScrollPosition(); },
      [this](float value) {
        scrollView_->StopMovement();
        SetScrollPosition(value);
      },
      position, seconds, {snapEase, std::move(complete), lifetime()});
}

void ListView::JumpToDataIndex(int dataIndex, float viewportOffset, float cellOffset, float seconds,
                               std::function<void()> complete) {
  if (!scrollView_ || NumberOfCells() == 0) return;
  MoveTo(GetScrollPositionForDataIndex(dataIndex, viewportOffset, cellOffset), seconds, std::move(complete));
}

void ListView::Snap() {
  snapPending_ = false;
  if (!scrollView_ || NumberOfCells() == 0) return;
  int index = GetDataIndexAtPosition(ScrollPosition() + snapWatchOffset * ViewportLength());
  float target = GetScrollPositionForDataIndex(index, snapJumpToOffset, snapCellCenterOffset);
  MoveTo(target, snapTweenTime, Guard([this, index] { onSnapped(index); }));
}

void ListView::Update(float) {
  if (snapPending_) Snap();
}

void ListView::Layout() { RefreshVisibleCells(false); }

std::vector<ListCellView*> ListView::ActiveCells() const {
  std::vector<ListCellView*> out;
  for (auto& ref : active_)
    if (!ref.gone()) out.push_back(ref.cell);
  return out;
}

ListCellView* ListView::GetCellViewAtDataIndex(int dataIndex) const {
  for (auto& ref : active_)
    if (!ref.gone() && ref.cell->dataIndex == dataIndex) return ref.cell;
  return nullptr;
}

void ListView::DropDestroyedCells() {
  std::erase_if(active_, [](const CellRef& r) { return r.gone(); });
  std::erase_if(recycled_, [](const CellRef& r) { return r.gone(); });
}

void ListView::Recycle(CellRef ref) {
  ref.cell->dataIndex = -1;
  ref.cell->node().SetActive(false);
  recycled_.push_back(std::move(ref));
}

void ListView::RecycleAll() {
  DropDestroyedCells();
  for (auto& ref : active_) Recycle(ref);
  active_.clear();
  firstVisible_ = 0;
  lastVisible_ = -1;
}

ListCellView* ListView::DequeueCell(const std::string& reuseIdentifier) {
  DropDestroyedCells();
  for (size_t i = recycled_.size(); i-- > 0;) {
    if (recycled_[i].cell->reuseIdentifier != reuseIdentifier) continue;
    ListCellView* cell = recycled_[i].cell;
    recycled_.erase(recycled_.begin() + long(i));
    cell->node().SetActive(true);
    return cell;
  }
  return nullptr;
}

ListCellView* ListView::GetCellView(const std::string& templatePath) {
  if (ListCellView* cell = DequeueCell(templatePath)) return cell;
  Node* root = InstantiateTemplate(templatePath, container());
  if (!root) return nullptr;
  auto* cell = root->GetComponent<ListCellView>();
  if (!cell) cell = &root->AddComponent<ListCellView>();
  cell->reuseIdentifier = templatePath;
  return cell;
}

ListCellView* ListView::MakeCell(int dataIndex) {
  ListViewDataSource* source = Source();
  if (!source) return nullptr;
  ListCellView* cell = source->GetCellView(*this, dataIndex);
  if (!cell) return nullptr;
  if (cell->node().parent() != &container()) cell->node().SetParent(container());
  cell->node().SetActive(true);
  cell->dataIndex = dataIndex;
  PlaceCell(*cell);
  return cell;
}

void ListView::PlaceCell(ListCellView& cell) const {
  Node& n = cell.node();
  float start = float(starts_[size_t(cell.dataIndex)]);
  float size = CellSize(cell.dataIndex);
  Vec2 pivot = n.rect.pivot;
  if (Vertical()) {
    n.rect.anchorMin = {0, 1};
    n.rect.anchorMax = {1, 1};
    n.rect.sizeDelta = {0, size};
    n.localPosition = {0, -start - (1 - pivot.y) * size, n.localPosition.z};
  } else {
    n.rect.anchorMin = {0, 0};
    n.rect.anchorMax = {0, 1};
    n.rect.sizeDelta = {size, 0};
    n.localPosition = {start + pivot.x * size, 0, n.localPosition.z};
  }
}

void ListView::RefreshVisibleCells(bool force) {
  if (!scrollView_) return;
  float position = ScrollPosition();
  float viewport = ViewportLength();
  if (!force && position == shownPosition_ && viewport == shownViewport_) return;
  shownPosition_ = position;
  shownViewport_ = viewport;
  DropDestroyedCells();

  int first = 0, last = -1;
  if (NumberOfCells() > 0 && viewport > 0) {
    first = GetDataIndexAtPosition(position);
    // A row that begins exactly at the viewport's far edge is not in view.
    last = GetDataIndexAtPosition(std::nextafter(position + viewport, -INFINITY));
  }
  if (!force && first == firstVisible_ && last == lastVisible_ && active_.size() == size_t(last - first + 1)) return;
  firstVisible_ = first;
  lastVisible_ = last;

  // Recycle first, so that rows coming into view reuse the cells just freed.
  kept_.clear();
  for (auto& ref : active_) {
    if (ref.cell->dataIndex >= first && ref.cell->dataIndex <= last) kept_.push_back(ref);
    else Recycle(ref);
  }
  active_.clear();
  size_t next = 0;
  for (int i = first; i <= last; ++i) {
    if (next < kept_.size() && kept_[next].cell->dataIndex == i) {
      active_.push_back(kept_[next++]);
    } else if (ListCellView* cell = MakeCell(i)) {
      active_.push_back({cell, cell->lifetime()});
    }
  }
}

void ListView::RefreshActiveCellViews() {
  // Every row in view asks the data source again; the cells just freed come back
  // from the reuse queue, so no cell is created for rows that were shown.
  RecycleAll();
  RefreshVisibleCells(true);
}

namespace {
void ReadDirection(ListView& list, const YAML::Node& value, FieldContext& ctx) {
  auto name = value.as<std::string>();
  if (name == "Vertical") list.direction = ListView::Direction::Vertical;
  else if (name == "Horizontal") list.direction = ListView::Direction::Horizontal;
  else ctx.Fail("unknown list direction \"" + name + "\" (Vertical or Horizontal)");
}
}  // namespace

ENGINE_REGISTER_COMPONENT(ListView, "ListView",
                          .Field("spacing", &ListView::spacing)
                              .Field("snapping", &ListView::snapping)
                              .Field("snapWatchOffset", &ListView::snapWatchOffset)
                              .Field("snapJumpToOffset", &ListView::snapJumpToOffset)
                              .Field("snapCellCenterOffset", &ListView::snapCellCenterOffset)
                              .Field("snapTweenTime", &ListView::snapTweenTime)
                              .Custom("direction", ReadDirection)
                              .Custom("padding", [](ListView& l, const YAML::Node& v, FieldContext& ctx) {
                                ReadPadding(l.padding, v, ctx);
                              }));
ENGINE_REGISTER_COMPONENT(ListCellView, "ListCellView", .Field("reuseIdentifier", &ListCellView::reuseIdentifier));

}  // namespace engine
