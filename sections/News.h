#pragma once
// The news section: Tessera.News.ScreenController and its list,
// Tessera.News.ScrollerController, on the article section pattern.

#include "sections/ArticleScreen.h"
#include "sections/NewsCellView.h"
#include "store/News.h"

#include <string>
#include <string_view>
#include <vector>

namespace Tessera::Articles {

struct NewsSection {
  using Store = Tessera::Store::News;
  using Data = News::ScrollerData;
  using Cell = News::CellView;

  static constexpr std::string_view kFolder = "news/";
  static constexpr float kRowHeight = 200;
  // A short list is filled up with empty rows to this many.
  static constexpr std::size_t kFilledRows = 8;

  // The rows of the store's list, filled up when short; with no list the
  // list keeps what it shows.
  static void ShowList(ScrollerController<NewsSection>& scroller, const Store::Items* items);
  static std::vector<Data> Rows(const Store::Items& items);
  static float RowHeight(const std::vector<Data>&, std::size_t) { return kRowHeight; }
  static std::vector<std::string> MissingFiles(const Data& row) { return Store::IsExistFiles(row.Id); }
  static void Opening(const Data&) {}
  static std::string Downloaded(const Data& row) { return "ファイルダウンロード処理完了：id " + row.Id; }
};

}  // namespace Tessera::Articles

namespace Tessera::News {

class ScrollerController : public Articles::ScrollerController<Articles::NewsSection> {};

class ScreenController : public Articles::ScreenController<Articles::NewsSection> {};

}  // namespace Tessera::News
