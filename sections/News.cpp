/*
 * Builds the news rows from the store's items and loads them into the list. Items come first and
 * empty spacer rows follow when there are few, so the row index of an item equals its index in the
 * store's list.
 */
#include "sections/News.h"

#include "platform/engine/registry.h"
#include "platform/log.h"

namespace Tessera::Articles {

std::vector<NewsSection::Data> NewsSection::Rows(const Store::Items& items) {
  std::vector<Data> rows;
  // Reserves for the larger of the two counts, so the padding below needs no second allocation.
  rows.reserve(std::max(items.size(), kFilledRows));
  for (const auto& item : items)
    rows.push_back({.Id = std::to_string(item.id),
                    .Caption = item.title,
                    .Description = item.summary,
                    .UpdateAt = ParsePublishTime(item.publish_at)});
  // Five items get three spacers; eight or more get none. The test matters, as resize would
  // otherwise cut a longer list down to eight.
  if (rows.size() < kFilledRows) rows.resize(kFilledRows, Data{.IsSpacer = true});
  return rows;
}

void NewsSection::ShowList(ScrollerController<NewsSection>& scroller, const Store::Items* items) {
  // Returns before LoadData, so neither the rows nor the scroll position change.
  if (!items) return;
  std::vector<Data> rows = Rows(*items);
  engine::log::Info("スクロールデータ読み込み開始");
  scroller.LoadData(std::move(rows));
}

}  // namespace Tessera::Articles

namespace Tessera::News {

ENGINE_REGISTER_COMPONENT(ScrollerController, "Tessera.News.ScrollerController",
                          .Field("_listView", &ScrollerController::_listView)
                              .Field("_cellTemplate", &ScrollerController::_cellTemplate));
ENGINE_REGISTER_COMPONENT(ScreenController, "Tessera.News.ScreenController",
                          .Field("_scrollerController", &ScreenController::_scrollerController)
                              .Field("_markdownView", &ScreenController::_markdownView)
                              .Field("_fontSizeSelector", &ScreenController::_fontSizeSelector)
                              .Field("_backButton", &ScreenController::_backButton));

}  // namespace Tessera::News
