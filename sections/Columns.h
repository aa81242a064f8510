#pragma once
// The columns section: Tessera.Columns.ScreenController and its list,
// Tessera.Columns.ScrollerController, on the article section pattern.

#include "sections/ArticleScreen.h"
#include "sections/ColumnsCellView.h"
#include "store/Columns.h"

#include <string>
#include <string_view>
#include <vector>

namespace Tessera::Articles {

struct ColumnsSection {
  using Store = Tessera::Store::Columns;
  using Data = Columns::ScrollerData;
  using Cell = Columns::CellView;

  static constexpr std::string_view kFolder = "column/";
  static constexpr float kRowHeight = 50;
  // The bottom filler row fills the list up to this height …
  static constexpr float kListHeight = 1138;
  // … or has this height when the rows are longer than that.
  static constexpr float kLongListFiller = 200;

  // The columns' rows, then always the bottom filler row (alone when there
  // is no list).
  static void ShowList(ScrollerController<ColumnsSection>& scroller, const Store::Items* items);
  static std::vector<Data> Rows(const Store::Items* items);
  static float RowHeight(const std::vector<Data>& rows, std::size_t index);
  static std::vector<std::string> MissingFiles(const Data& row) {
    return Store::IsExistFiles(std::to_string(row.Number));
  }
  static void Opening(const Data&);
  static std::string Downloaded(const Data&) { return "ファイルダウンロード処理完了"; }
};

}  // namespace Tessera::Articles

namespace Tessera::Columns {

class ScrollerController : public Articles::ScrollerController<Articles::ColumnsSection> {};

class ScreenController : public Articles::ScreenController<Articles::ColumnsSection> {};

}  // namespace Tessera::Columns
