/*
 * Checks how Localize turns a key into text: the table is tab-separated, one row per key and one
 * column per language, with the key itself as column 0. A test fills the static Localize::Datas,
 * either through Load, which writes a temporary Langs.tsv and runs Localize::Init, or from the
 * shipped table. It then checks what Localize::_ returns or throws, what was logged and which rows
 * were kept. Datas and the installed device are global, so the fixture resets both around every
 * test.
 */
#include "core/Localize.h"
#include "tests/dialogs/dialog_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using dialogs_test::InstallDevice;
using dialogs_test::LeveledLog;
using dialogs_test::TemporaryResources;
using engine::SystemLanguage;
using Tessera::Localize;

namespace {

// A row whose column n reads "<key>:<n>", so a lookup shows which column it read.
std::string Row(const std::string& key, int columns = 8) {
  // Row("k", 3) gives "k\tk:1\tk:2\n": the bare key is column 0, so the numbered columns start at
  // 1.
  std::string row = key;
  for (int n = 1; n < columns; ++n) row += "\t" + key + ":" + std::to_string(n);
  return row + "\n";
}

class LocalizeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    device_ = &InstallDevice(SystemLanguage::Japanese);
    // Init keeps a table that is already loaded, so rows left from elsewhere would make the test's
    // own Load do nothing.
    Localize::Datas.clear();
  }
  void TearDown() override {
    Localize::Datas.clear();
    engine::Device::uninstall();
  }
  // Loads `table` as the resource "Langs" (none at all for nullopt).
  void Load(const std::optional<std::string>& table) {
    // The temporary resources last only until Load returns, so Init has to run inside this scope.
    TemporaryResources resources;
    if (table) resources.Write("Langs.tsv", *table);
    Localize::Init();
  }

  engine::DesktopDevice* device_ = nullptr;
  LeveledLog log_;
};

// "Ok" and "OK" are both listed because lookups tell upper from lower case.
const std::vector<std::string> kKeysOfTheApp = {
    "Ok", "Cancel", "OK", "Yes", "エラー", "Error", "確認", "リトライ", "キャンセル",
    "ネットワークを確認してください。", "サーバー側でエラーが発生しました。", "しばらくしてから再度お試しください。",
    "現在メンテナンス中です。",
    "ご利用のお客様には、ご迷惑をおかけし申し訳ございませんが、何卒ご理解・ご協力いただきますようお願い申し上げます。",
    "期間", "※メンテナンス期間は、予告なく変更される場合があります。", "保存せずに編集を終了しますか？",
    "Please try again in a place with better reception.",
};

}  // namespace

TEST_F(LocalizeTest, TheShippedTableHoldsEveryKeyOfTheAppInAllEightColumns) {
  dialogs_test::LoadShippedTable();
  EXPECT_TRUE(log_.ErrorsContaining("").empty()) << "the shipped table loads without an error";
  for (const auto& key : kKeysOfTheApp) {
    SCOPED_TRACE(key);
    // Counts every match instead of stopping at the first: a lookup takes the first matching row,
    // so a duplicate would otherwise go unnoticed.
    int matches = 0;
    for (const auto& row : Localize::Datas) {
      if (row.Text[0] != key) continue;
      ++matches;
      for (const auto& text : row.Text) {
        EXPECT_FALSE(text.empty());
        // Init does not strip carriage returns, so a table saved with CRLF line ends would show
        // one in its last column.
        EXPECT_EQ(text.find('\r'), std::string::npos);
      }
    }
    EXPECT_EQ(matches, 1);
  }
}

TEST_F(LocalizeTest, AJapaneseDeviceReadsTheKeyAndAnEnglishOneRealEnglish) {
  dialogs_test::LoadShippedTable();
  // Japanese reads column 0, which is the key, so this fails only if a key has no row and the
  // lookup throws.
  for (const auto& key : kKeysOfTheApp) EXPECT_EQ(Localize::_(key), key);

  device_->OverrideLanguage(SystemLanguage::English);
  EXPECT_EQ(Localize::_("リトライ"), "Retry");
  EXPECT_EQ(Localize::_("エラー"), "Error");
  EXPECT_EQ(Localize::_("ネットワークを確認してください。"), "Please check your network connection.");
}

// The column read and the code reported are separate expectations, since they need not belong to
// the same language.
struct LanguageCase {
  SystemLanguage language;
  int column;
  const char* code;
};

TEST_F(LocalizeTest, EachLanguageReadsItsColumnAndGivesItsCode) {
  Load(Row("key"));
  // Both plain and simplified Chinese read column 2. French, Thai and Unknown have no column: they
  // read the key in column 0, yet report "en" and not "ja".
  const LanguageCase cases[] = {
      {SystemLanguage::Japanese, 0, "ja"},           {SystemLanguage::English, 1, "en"},
      {SystemLanguage::ChineseSimplified, 2, "zh-CN"}, {SystemLanguage::Chinese, 2, "zh-CN"},
      {SystemLanguage::ChineseTraditional, 3, "zh-TW"}, {SystemLanguage::Korean, 4, "kr"},
      {SystemLanguage::Indonesian, 5, "in"},          {SystemLanguage::Portuguese, 6, "pt"},
      {SystemLanguage::German, 7, "de"},              {SystemLanguage::French, 0, "en"},
      {SystemLanguage::Thai, 0, "en"},                {SystemLanguage::Unknown, 0, "en"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.language));
    device_->OverrideLanguage(c.language);
    // Column 0 holds the key without a number; Korean, for example, must give "key:4".
    EXPECT_EQ(Localize::_("key"), c.column == 0 ? std::string("key") : "key:" + std::to_string(c.column));
    EXPECT_EQ(Localize::GetCurrentCode(), c.code);
  }
}

TEST_F(LocalizeTest, OkAndOKAreDifferentKeysAndTheFirstMatchingRowWins) {
  // The two "OK" rows differ in their values, so the result tells which was read: German takes
  // column 7, and "b7" means the earlier row won.
  Load("Ok\ta1\ta2\ta3\ta4\ta5\ta6\ta7\n"
       "OK\tb1\tb2\tb3\tb4\tb5\tb6\tb7\n"
       "OK\tc1\tc2\tc3\tc4\tc5\tc6\tc7\n");
  device_->OverrideLanguage(SystemLanguage::German);
  EXPECT_EQ(Localize::_("Ok"), "a7");
  EXPECT_EQ(Localize::_("OK"), "b7");
  EXPECT_THROW(Localize::_("ok"), Tessera::MissingTranslation);
}

TEST_F(LocalizeTest, TheLanguageIsReadAtEachLookup) {
  Load(Row("key"));
  device_->OverrideLanguage(SystemLanguage::Korean);
  EXPECT_EQ(Localize::_("key"), "key:4");
  device_->OverrideLanguage(SystemLanguage::Portuguese);
  EXPECT_EQ(Localize::_("key"), "key:6");
}

TEST_F(LocalizeTest, ATenthLineOfSevenColumnsKeepsOnlyTheRowsBeforeIt) {
  std::string table;
  for (int n = 1; n <= 9; ++n) table += Row("row" + std::to_string(n));
  // Seven columns, ending in "row10:6". The row after it is well formed but is lost too, because
  // loading stops at the first malformed line instead of skipping it.
  std::string tenth = Row("row10", 7);
  table += tenth + Row("row11");
  Load(table);

  ASSERT_EQ(Localize::Datas.size(), 9u);
  EXPECT_EQ(Localize::_("row9"), "row9");
  EXPECT_THROW(Localize::_("row10"), Tessera::MissingTranslation);
  EXPECT_THROW(Localize::_("row11"), Tessera::MissingTranslation);
  tenth.pop_back();  // the line as logged has no line feed
  EXPECT_EQ(log_.ErrorsContaining("言語数"),
            std::vector<std::string>{"言語数が一致しません、言語設定の過不足を確認してください。 : " + tenth});
}

TEST_F(LocalizeTest, ALineOfNineColumnsIsMalformedToo) {
  Load(Row("first") + Row("second", 9));
  EXPECT_EQ(Localize::Datas.size(), 1u);
  EXPECT_EQ(log_.ErrorsContaining("言語数が一致しません").size(), 1u);
}

TEST_F(LocalizeTest, EmptyLinesAreSkippedAndACarriageReturnStaysInTheLastColumn) {
  // One empty line at the start and two in the middle must produce neither rows nor errors.
  Load("\n" + Row("a") + "\n\n" + "b\t1\t2\t3\t4\t5\t6\t7\r\n");
  EXPECT_EQ(Localize::Datas.size(), 2u);
  EXPECT_TRUE(log_.ErrorsContaining("").empty());
  device_->OverrideLanguage(SystemLanguage::German);
  EXPECT_EQ(Localize::_("b"), "7\r");
}

TEST_F(LocalizeTest, AMissingTableIsLoggedAndEveryLookupThenFails) {
  Load(std::nullopt);
  EXPECT_EQ(log_.ErrorsContaining("言語ファイル"), std::vector<std::string>{"言語ファイルの読み込みに失敗しました。"});
  EXPECT_TRUE(Localize::Datas.empty());
  try {
    Localize::_("OK");
    // Reached only when nothing was thrown. The exception is caught by hand because its message is
    // checked as well as its type.
    ADD_FAILURE() << "the lookup did not throw";
  } catch (const Tessera::MissingTranslation& e) {
    EXPECT_STREQ(e.what(), "指定された翻訳がありません key = \"OK\"");
  }
}

TEST_F(LocalizeTest, ASecondInitKeepsTheTableLoadedFirst) {
  Load(Row("first"));
  // The second table is neither merged in nor swapped for the first.
  Load(Row("second"));
  EXPECT_EQ(Localize::Datas.size(), 1u);
  EXPECT_EQ(Localize::_("first"), "first");
  EXPECT_THROW(Localize::_("second"), Tessera::MissingTranslation);
}

TEST_F(LocalizeTest, AMissingKeyInsideTheFrameLoopIsLoggedAndTheLoopGoesOn) {
  tessera::testing::Harness h;
  dialogs_test::LoadShippedTable();
  bool reachedAfterLookup = false;
  int laterTicks = 0;
  // The lookup throws out of the timer callback, so the line after it must not run, while the
  // repeating timer shows that later frames still do their work.
  engine::StartSingleShot(0, [&] {
    Localize::_("存在しないキー");
    reachedAfterLookup = true;
  });
  engine::StartRepeating(10, [&] { ++laterTicks; });
  h.RunFrames(5);
  EXPECT_FALSE(reachedAfterLookup);
  EXPECT_GE(laterTicks, 4);
  EXPECT_EQ(log_.ErrorsContaining("指定された翻訳がありません key = \"存在しないキー\"").size(), 1u);
}
