/*
 * Fills a columns list cell and passes its taps on. SetData keeps a copy of the row, and
 * OnClickHandler later decides from that copy whether the tap counts.
 */
#include "sections/ColumnsCellView.h"

#include "platform/engine/registry.h"
#include "sections/RowParts.h"

namespace Tessera::Columns {

void CellView::Awake() {
  Articles::OnRowTap(*this, [this] { OnClickHandler(); });
}

void CellView::SetData(const ScrollerData& row) {
  Data = row;
  // Visibility is set both ways on each call, since a cell that showed the filler may next show a
  // column, or the reverse.
  const bool item = !row.IsSpacer && !row.IsBottomSpacer;
  for (engine::Component* part : std::initializer_list<engine::Component*>{_background, _title, _topLine, _arrow})
    Articles::ShowPart(part, item);
  Articles::ShowPart(_bottomLine, item && row.ShowsBottomLine);
  Articles::SetTappable(*this, item);
  // The filler leaves the former title text in place; it is hidden with its part.
  if (item) Articles::SetFitted(_title, row.Title, 1);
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
