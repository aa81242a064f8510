#include "sections/ColumnsCellView.h"

#include "platform/engine/registry.h"
#include "sections/FitText.h"

namespace Tessera::Columns {
namespace {

void Show(engine::Component* part, bool shown) {
  if (part) part->node().SetActive(shown);
}

}  // namespace

void CellView::Awake() {
  if (auto* button = node().GetComponent<engine::Button>())
    button->onClick.AddListener(Guard([this] { OnClickHandler(); }));
}

void CellView::SetData(const ScrollerData& row) {
  Data = row;
  const bool item = !row.IsSpacer && !row.IsBottomSpacer;
  Show(_background, item);
  Show(_title, item);
  Show(_topLine, item);
  Show(_arrow, item);
  Show(_bottomLine, item && row.ShowsBottomLine);
  if (auto* button = node().GetComponent<engine::Button>()) button->interactable = item;
  if (!item || !_title) return;
  _title->node().RefreshLayout();
  _title->text = Articles::FitLines(*_title, row.Title, _title->node().localRect().width, 1);
}

void CellView::OnClickHandler() {
  if (!Data.IsSpacer && !Data.IsBottomSpacer) OnClick(*this);
}

ENGINE_REGISTER_COMPONENT(CellView, "Tessera.Columns.CellView",
                          .Field("reuseIdentifier", &CellView::reuseIdentifier)
                              .Field("_background", &CellView::_background)
                              .Field("_title", &CellView::_title)
                              .Field("_topLine", &CellView::_topLine)
                              .Field("_bottomLine", &CellView::_bottomLine)
                              .Field("_arrow", &CellView::_arrow));

}  // namespace Tessera::Columns
