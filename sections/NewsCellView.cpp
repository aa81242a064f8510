#include "sections/NewsCellView.h"

#include "platform/engine/registry.h"
#include "sections/FitText.h"

namespace Tessera::News {
namespace {

void Show(engine::Component* part, bool shown) {
  if (part) part->node().SetActive(shown);
}

void SetFitted(engine::Text* text, const std::string& value, int lines) {
  if (!text) return;
  text->node().RefreshLayout();
  text->text = Articles::FitLines(*text, value, text->node().localRect().width, lines);
}

}  // namespace

void CellView::Awake() {
  if (auto* button = node().GetComponent<engine::Button>())
    button->onClick.AddListener(Guard([this] { OnClickHandler(); }));
}

void CellView::SetData(const ScrollerData& row) {
  Data = row;
  const bool item = !row.IsSpacer;
  for (engine::Component* part : {static_cast<engine::Component*>(_background), static_cast<engine::Component*>(_caption),
                                  static_cast<engine::Component*>(_description), static_cast<engine::Component*>(_date)})
    Show(part, item);
  if (auto* button = node().GetComponent<engine::Button>()) button->interactable = item;
  if (!item) return;
  SetFitted(_caption, row.Caption, kCaptionLines);
  SetFitted(_description, row.Description, kDescriptionLines);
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
