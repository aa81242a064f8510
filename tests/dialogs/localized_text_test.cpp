// UI.LocalizedText: a caption shows its key until the translation table is
// loaded and its translation after; a failed lookup leaves the key. The Boot
// scene's captions: a full row each in the shipped table, and every
// translation fits its caption.

#include "core/App.h"
#include "core/Localize.h"
#include "core/UI/LocalizedText.h"
#include "platform/engine/ui/text_layout.h"
#include "platform/sdl/sdl_fonts.h"
#include "tests/dialogs/dialog_fixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

using dialogs_test::InstallDevice;
using dialogs_test::LeveledLog;
using engine::SystemLanguage;
using Tessera::App;
using Tessera::Localize;
using Tessera::UI::LocalizedText;

namespace {

constexpr const char* kCaptions = R"(
root:
  name: Captions
  children:
    - name: OwnKey
      components: [{type: Text, fields: {text: "ニュース"}}, {type: UI.LocalizedText}]
    - name: NamedKey
      components: [{type: Text, fields: {text: "NEWS"}}, {type: UI.LocalizedText, fields: {key: "設定"}}]
)";

class LocalizedTextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallDevice(SystemLanguage::English);
    App::Reset();
    Localize::Datas.clear();
  }
  void TearDown() override {
    App::Reset();
    Localize::Datas.clear();
    engine::Device::uninstall();
  }

  const std::string& TextOf(const std::string& path) { return h.Find(path)->GetComponent<engine::Text>()->text; }
  // What the init chain does in its first step, as far as the captions see it.
  static void RunLocalizeStep() {
    App::OnChangeAppState(App::AppState::BeginInitLocalize);
    Localize::Init();
    App::OnChangeAppState(App::AppState::EndInitLocalize);
  }

  tessera::testing::Harness h;
  LeveledLog log_;
};

// Every caption component of the Boot scene, in scene order.
std::vector<LocalizedText*> BootCaptions(engine::Node& node) {
  std::vector<LocalizedText*> found;
  std::function<void(engine::Node&)> walk = [&](engine::Node& at) {
    for (auto* caption : at.GetComponents<LocalizedText>()) found.push_back(caption);
    for (auto& child : at.children()) walk(*child);
  };
  walk(node);
  return found;
}

}  // namespace

TEST_F(LocalizedTextTest, ACaptionShowsItsKeyUntilTheTableIsLoadedThenItsTranslation) {
  h.Build(kCaptions);
  h.RunFrames(3);
  EXPECT_EQ(TextOf("OwnKey"), "ニュース");
  EXPECT_EQ(TextOf("NamedKey"), "NEWS");

  RunLocalizeStep();
  EXPECT_EQ(TextOf("OwnKey"), "News");
  EXPECT_EQ(TextOf("NamedKey"), "Settings");
  EXPECT_TRUE(log_.ErrorsContaining("").empty());
}

TEST_F(LocalizedTextTest, ACaptionBuiltOnceTheTableIsLoadedShowsItsTranslationAtItsStart) {
  Localize::Init();
  h.Build(kCaptions);
  h.RunFrames(1);
  EXPECT_EQ(TextOf("OwnKey"), "News");
  EXPECT_EQ(TextOf("NamedKey"), "Settings");
}

TEST_F(LocalizedTextTest, WithoutATableTheKeyStaysAndEachCaptionLogsItsFailedLookupOnce) {
  h.Build(kCaptions);
  h.RunFrames(1);
  {
    dialogs_test::TemporaryResources empty;
    RunLocalizeStep();
  }
  h.RunFrames(3);
  EXPECT_EQ(TextOf("OwnKey"), "ニュース");
  EXPECT_EQ(TextOf("NamedKey"), "NEWS");
  EXPECT_EQ(log_.ErrorsContaining("key = \"ニュース\"").size(), 1u);
  EXPECT_EQ(log_.ErrorsContaining("key = \"設定\"").size(), 1u);
}

TEST_F(LocalizedTextTest, EveryCaptionOfTheBootSceneHasAFullRowInTheShippedTable) {
  ASSERT_TRUE(h.LoadScene("Boot"));
  dialogs_test::LoadShippedTable();
  std::set<std::string> keys;
  for (auto* caption : BootCaptions(*h.Find("Canvas"))) keys.insert(caption->Key());
  EXPECT_THAT(keys, ::testing::IsSupersetOf({"ニュース", "コラム", "ミュージック", "ギャラリー", "チケット", "SNS",
                                             "動画チャンネル", "設定", "タップしてはじめる"}));
  for (const auto& key : keys) {
    SCOPED_TRACE(key);
    int rows = 0;
    for (const auto& row : Localize::Datas) {
      if (row.Text[0] != key) continue;
      ++rows;
      ASSERT_EQ(row.Text.size(), Localize::Langs.size());
      for (const auto& text : row.Text) EXPECT_FALSE(text.empty());
    }
    EXPECT_EQ(rows, 1);
  }
}

TEST_F(LocalizedTextTest, EveryTranslationOfABootCaptionFitsItsBox) {
  engine::sdl::InstallFontMetrics();
  ASSERT_TRUE(h.LoadScene("Boot"));
  h.engine().RunLayout();
  dialogs_test::LoadShippedTable();
  auto captions = BootCaptions(*h.Find("Canvas"));
  ASSERT_FALSE(captions.empty());
  for (auto* caption : captions) {
    // The scene does not run: each translation is measured in the caption's own Text.
    std::string key = caption->Key();
    auto& text = *caption->node().GetComponent<engine::Text>();
    // Captions of views that start hidden are laid out here, as they will be when shown.
    caption->node().RefreshLayout();
    float width = caption->node().localRect().width;
    for (const auto& row : Localize::Datas) {
      if (row.Text[0] != key) continue;
      for (const auto& translation : row.Text) {
        text.text = translation;
        EXPECT_LE(engine::PreferredWidth(text), width) << caption->node().Path() << ": " << translation;
      }
    }
  }
  engine::FontMetrics::uninstall();
}
