/*
 * Turns the store's columns into list rows and gives each row its height. ShowList builds the rows
 * and hands them to the scroller, which later asks RowHeight for each index. The filler row is
 * part of the data, so both sides count it.
 */
#include "sections/Columns.h"

#include "platform/engine/registry.h"
#include "platform/log.h"

namespace Tessera::Articles {

std::vector<ColumnsSection::Data> ColumnsSection::Rows(const Store::Items* items) {
  std::vector<Data> rows;
  if (items) {
    rows.reserve(items->size() + 1);
    for (const auto& item : *items)
      rows.push_back({.Id = std::to_string(item.id), .Number = item.id, .Title = item.title});
  }
  // Done before the filler is added, so the line goes to the last column; with no columns there is
  // no row to mark.
  if (!rows.empty()) rows.back().ShowsBottomLine = true;
  rows.push_back({.IsSpacer = true, .IsBottomSpacer = true});
  return rows;
}

float ColumnsSection::RowHeight(const std::vector<Data>& rows, std::size_t index) {
  if (!rows[index].IsBottomSpacer) return kRowHeight;
  // The row count includes the filler: 3 columns give 1138 − 50 × 4 = 938, 21 give 38, and 22
  // would give −12, so 200 is used.
  const float filler = kListHeight - kRowHeight * float(rows.size());
  return filler < 0 ? kLongListFiller : filler;
}

void ColumnsSection::ShowList(ScrollerController<ColumnsSection>& scroller, const Store::Items* items) {
  engine::log::Info("スクロールデータ生成開始");
  // Missing items still yield the filler row, so the load replaces the rows shown before.
  std::vector<Data> rows = Rows(items);
  engine::log::Info("スクロールデータ生成完了");
  engine::log::Info("スクロールデータ読み込み開始");
  scroller.LoadData(std::move(rows));
  engine::log::Info("スクロールデータ読み込み完了");
}

void ColumnsSection::Opening(const Data&) { engine::log::Info("CellView Clicked"); }

}  // namespace Tessera::Articles

namespace Tessera::Columns {

ENGINE_REGISTER_COMPONENT(ScrollerController, "Tessera.Columns.ScrollerController",
                          .Field("_listView", &ScrollerController::_listView)
                              .Field("_cellTemplate", &ScrollerController::_cellTemplate));
ENGINE_REGISTER_COMPONENT(ScreenController, "Tessera.Columns.ScreenController",
                          .Field("_scrollerController", &ScreenController::_scrollerController)
                              .Field("_markdownView", &ScreenController::_markdownView)
                              .Field("_fontSizeSelector", &ScreenController::_fontSizeSelector)
                              .Field("_backButton", &ScreenController::_backButton));

}  // namespace Tessera::Columns
