// The rows the news and columns lists build from their stores' lists: filler
// rows, row heights, dates, and titles of any length in their lines.

#include "platform/sdl/sdl_fonts.h"
#include "sections/Columns.h"
#include "sections/RowParts.h"
#include "sections/News.h"
#include "sections/PublishTime.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace Tessera;
using Articles::ColumnsSection;
using Articles::NewsSection;

// Ids start at 1, so the row at index 2 carries id 3.
NewsSection::Store::Items NewsItems(int count) {
  NewsSection::Store::Items items;
  for (int i = 1; i <= count; ++i)
    items.push_back({.id = i, .title = "title " + std::to_string(i), .summary = "summary", .publish_at = "2024-02-02 12:00:00"});
  return items;
}

// Ids start at 101, so an id cannot be mistaken for a row position.
ColumnsSection::Store::Items ColumnItems(int count) {
  ColumnsSection::Store::Items items;
  for (int i = 1; i <= count; ++i) items.push_back({.id = 100 + i, .title = "column " + std::to_string(i)});
  return items;
}

TEST(NewsRows, AShortListIsFilledUpToEightRowsAndALongOneIsNot) {
  struct Case {
    int items;
    size_t rows;
    size_t fillers;
  };
  // 7 and 8 items sit on either side of the limit: one filler, then none. An empty list still
  // gives eight rows, all fillers.
  for (const Case& c : {Case{0, 8, 8}, Case{3, 8, 5}, Case{7, 8, 1}, Case{8, 8, 0}, Case{12, 12, 0}}) {
    SCOPED_TRACE(c.items);
    const auto rows = NewsSection::Rows(NewsItems(c.items));
    EXPECT_EQ(rows.size(), c.rows);
    EXPECT_EQ(size_t(std::count_if(rows.begin(), rows.end(), [](const auto& r) { return r.IsSpacer; })), c.fillers);
    // Fillers are as high as items, so a list filled up to eight rows is 8 × 200 = 1600 high.
    for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(NewsSection::RowHeight(rows, i), 200);
  }
  const auto rows = NewsSection::Rows(NewsItems(3));
  EXPECT_EQ(rows[2].Id, "3");
  EXPECT_EQ(rows[2].Caption, "title 3");
  EXPECT_EQ(rows[2].Description, "summary");
  EXPECT_TRUE(rows[3].IsSpacer) << "the fillers come after the items";
}

// For 10 items the filler is 1138 − 50 × 11 = 588. With 21 items 38 is left; with 22 the sum would
// be −12, and the fixed 200 takes over.
TEST(ColumnRows, TheBottomFillerFillsTheListUpOrIs200High) {
  struct Case {
    int items;
    float filler;
  };
  // 1138 − 50 × (items + the filler itself)
  for (const Case& c : {Case{10, 588}, Case{30, 200}, Case{0, 1088}, Case{21, 38}, Case{22, 200}}) {
    SCOPED_TRACE(c.items);
    const auto items = ColumnItems(c.items);
    // Zero items are passed as a null list, which still gives the filler: 1138 − 50 = 1088.
    const auto rows = ColumnsSection::Rows(c.items ? &items : nullptr);
    ASSERT_EQ(rows.size(), size_t(c.items) + 1);
    EXPECT_TRUE(rows.back().IsBottomSpacer);
    EXPECT_EQ(ColumnsSection::RowHeight(rows, rows.size() - 1), c.filler);
    for (size_t i = 0; i + 1 < rows.size(); ++i) {
      EXPECT_EQ(ColumnsSection::RowHeight(rows, i), 50);
      EXPECT_EQ(rows[i].ShowsBottomLine, i + 2 == rows.size()) << "the last column's row has the line below";
    }
  }
  const auto items = ColumnItems(2);
  const auto rows = ColumnsSection::Rows(&items);
  EXPECT_EQ(rows[1].Id, "102");
  EXPECT_EQ(rows[1].Number, 102);
  EXPECT_EQ(rows[1].Title, "column 2");
}

// A text that is refused gives an empty date. 29 February passes in 2024 but not in 2023, and hour
// 24 is out of range. `2024-1-01 00:00:00 ` has the right 19 characters, so checking the length
// alone would let it through.
TEST(PublishTime, OnlyTheServersExactFormOfARealMomentIsRead) {
  struct Case {
    const char* text;
    const char* date;
  };
  for (const Case& c : {Case{"2024-02-02 12:00:00", "2024/02/02"}, Case{"1999-12-31 23:59:59", "1999/12/31"},
                        Case{"2024-02-29 00:00:00", "2024/02/29"}, Case{"2023-02-29 00:00:00", ""},
                        Case{"2024-13-01 00:00:00", ""}, Case{"2024-01-01 24:00:00", ""},
                        Case{"2024-01-01T00:00:00", ""}, Case{"2024-01-01 00:00:00Z", ""},
                        Case{"2024-1-01 00:00:00 ", ""}, Case{"", ""}, Case{"２０２４-01-01 00:00:00", ""}})
    EXPECT_EQ(Articles::RowDate(Articles::ParsePublishTime(c.text)), c.date) << c.text;
}

TEST(FitLines, ATitleKeepsToItsLinesWithAnEllipsis) {
  if (!engine::FontMetrics::installed()) engine::sdl::InstallFontMetrics();
  engine::Text style;
  style.fontSize = 26;
  style.bold = true;
  style.richText = false;
  // Measures with the same size, weight and width as the fitted style. Rich text is off, so the
  // `<b>` in the long title takes up room as plain characters.
  auto lines = [&](const std::string& text) {
    engine::Text probe;
    probe.fontSize = style.fontSize;
    probe.bold = true;
    probe.richText = false;
    probe.text = text;
    return engine::LayoutText(probe, 556).lines.size();
  };
  EXPECT_EQ(Articles::FitLines(style, "短いタイトル", 556, 2), "短いタイトル");
  std::string huge;
  while (huge.size() < 1024 * 1024) huge += "とても長いタイトル <b>そのまま</b> ";
  for (int maxLines : {1, 2}) {
    const std::string fitted = Articles::FitLines(style, huge, 556, maxLines);
    EXPECT_TRUE(fitted.ends_with("…"));
    // Exactly `maxLines`, so a cut made too early fails as well as one made too late.
    EXPECT_EQ(lines(fitted), size_t(maxLines)) << "as full as the lines allow";
    // About a megabyte goes in, and less than 600 bytes may come out.
    EXPECT_LT(fitted.size(), 600u);
  }
  EXPECT_EQ(Articles::FitLines(style, "", 556, 2), "");
}

}  // namespace
