/*
 * Fills a news list cell and passes its taps on. SetData copies the row into the cell, and
 * OnClickHandler checks that copy, so the screen receives the item the cell shows now.
 */
#include "sections/NewsCellView.h"

#include "platform/engine/registry.h"
#include "sections/RowParts.h"

namespace Tessera::News {

void CellView::Awake() {
  Articles::OnRowTap(*this, [this] { OnClickHandler(); });
}

void CellView::SetData(const ScrollerData& row) {
  Data = row;
  const bool item = !row.IsSpacer;
  // Parts are switched on as well as off, because the same cell may hold a spacer first and an
  // item later.
  for (engine::Component* part : std::initializer_list<engine::Component*>{_background, _caption, _description, _date})
    Articles::ShowPart(part, item);
  Articles::SetTappable(*this, item);
  // A spacer keeps the former texts, which stay hidden until an item overwrites them.
  if (!item) return;
  Articles::SetFitted(_caption, row.Caption, kCaptionLines);
  Articles::SetFitted(_description, row.Description, kDescriptionLines);
  if (_date) _date->text = Articles::RowDate(row.UpdateAt);
}

void CellView::OnClickHandler() {
  if (!Data.IsSpacer) OnClick(*this);
}

ENGINE_REGISTER_COMPONENT(CellView, "Tessera.News.CellView",
                          .Field("reuseIdentifier", &CellView::reuseIdentifier)
                              .Field("_background", &CellView::_background)
                              .Field("_caption", &CellView::_caption)
                              .Field("_description", &CellView::_description)
                              .Field("_date", &CellView::_date));

}  // namespace Tessera::News
