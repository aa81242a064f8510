// The news and columns screens from their templates, against the reference
// server: the list, opening an article with cached and missing files, the
// reader's text size, back to the list and out of the section, and the
// failure paths (no list, no article file, a screen gone mid-opening).

#include "core/App.h"
#include "core/ConfigProvider.h"
#include "core/Localize.h"
#include "core/MessageBox.h"
#include "markdown/Image.h"
#include "platform/cmark/cmark_commonmark.h"
#include "platform/desktop/browser.h"
#include "platform/engine/input.h"
#include "platform/resources.h"
#include "platform/sdl/sdl_fonts.h"
#include "platform/sdl/sdl_image.h"
#include "sections/Columns.h"
#include "sections/News.h"
#include "server/testing/reference_server.h"
#include "store/DeviceIdentifier.h"
#include "tests/filemanager/cache_test_support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Tessera::Test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ::testing::ElementsAre;

// A little longer than the loading overlay's 0.1 s fade.
constexpr int kOverlayFadeFrames = 12;

// Runs the screens on their shipped templates against a reference server in the same process.
// Tests make a screen, show it and open rows through the helpers; most progress is read from the
// log, so a test that opens the same article twice has to clear the log in between.
class ArticleScreenTest : public CacheTest {
 protected:
  void SetUp() override {
    CacheTest::SetUp();
    // ContentFolder is virtual and is called here rather than in a constructor, so a derived
    // fixture's folder is the one served. The server comes first because the configuration below
    // needs its addresses.
    server_ = std::make_unique<Testing::ReferenceServer>(ContentFolder());
    Configure({.apiUrl = server_->ApiUrl(), .apiVer = server_->ApiVer(), .monitorUrl = server_->MonitorUrl(),
               .appId = 1, .requestTimeoutSeconds = 5});
    // The templates and the translation table are the shipped ones.
    engine::resources::SetRoot(TESSERA_SOURCE_DIR "/resources");
    InitFileManager();
    push_->token = "push-screen-test";
    App::SetDeviceTokenForTests("push-screen-test");
    bool registered = false;
    Store::DeviceIdentifier::Instance().FetchData([&](bool result, auto, auto) { registered = result; });
    // The list fetches depend on this registration: without a token the server answers content
    // requests with 401.
    ASSERT_TRUE(Await([&] { return registered; }));
    // The table is static and outlives a test, so it is emptied before it is loaded again.
    Localize::Datas.clear();
    Localize::Init();
    // The Markdown parser and the font metrics stay installed from test to test, hence the checks;
    // the browser is installed anew each time and removed in TearDown.
    if (!engine::CommonMark::installed()) engine::CommonMark::install(std::make_unique<engine::CmarkCommonMark>());
    if (!engine::FontMetrics::installed()) engine::sdl::InstallFontMetrics();
    engine::sdl::InstallSdlImageDecoder();
    browser_ = &engine::Browser::install(std::make_unique<engine::DesktopBrowser>(engine::DesktopBrowser::Mode::Record));
    canvas_ = &harness_.engine().scene().root().CreateChild("Canvas");
    canvas_->AddComponent<engine::Canvas>();
    canvas_->rect = {{0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}};
  }
  void TearDown() override {
    // The scene goes first, so that no screen is left when the stores and the app state it works
    // with are reset. The server is dropped after them.
    harness_.engine().ResetScene();
    engine::Browser::uninstall();
    Store::News::Reset();
    Store::Columns::Reset();
    App::Reset();
    Localize::Datas.clear();
    server_.reset();
    CacheTest::TearDown();
  }

  // The content the reference server serves; ShortListTest overrides it with a smaller one.
  virtual fs::path ContentFolder() const { return TESSERA_SOURCE_DIR "/server/demo"; }

  template <typename Screen>
  Screen& MakeScreen(const std::string& resource) {
    engine::Node* node = harness_.Instantiate(resource, canvas_);
    EXPECT_NE(node, nullptr);
    // Lets the screen run its start, in which it parks itself and turns transparent.
    harness_.RunFrames(2);
    auto* screen = node->GetComponent<Screen>();
    // Stands in for the owner of the section: leaving is merely counted, so a test can tell a step
    // back inside the section from one out of it.
    screen->OnBackButtonClick = [this] { ++leftSection_; };
    return *screen;
  }

  // Show, run to its completion, and let the overlay fade out.
  template <typename Screen>
  void ShowAndWait(Screen& screen) {
    int shown = 0;
    // The screen has parked itself, so it is moved to the origin before it is shown.
    screen.node().localPosition = {0, 0, 0};
    screen.Show([&] { ++shown; });
    // A failed ASSERT leaves just this helper, not the test. Callers therefore wrap it in
    // ASSERT_NO_FATAL_FAILURE, and the same goes for OpenRow and OpenRowAt.
    ASSERT_TRUE(Await([&] { return shown > 0; }, 20s)) << harness_.log().All();
    harness_.RunFrames(kOverlayFadeFrames);
    // Checked after the fade, so a second completion during those frames would be noticed.
    EXPECT_EQ(shown, 1);
  }

  // Taps the row whose title shows `title` and waits for its article.
  void OpenRow(const std::string& cellPath, const std::string& folder) {
    ASSERT_TRUE(harness_.Tap(cellPath));
    // Searches the whole log since its last clearing. An earlier opening of the same folder would
    // satisfy it at once.
    ASSERT_TRUE(Await([&] { return harness_.log().Contains("記事表示完了 : " + folder); }, 20s)) << harness_.log().All();
    harness_.RunFrames(kOverlayFadeFrames);
  }

  // The same for the row of data index `index`, wherever the list is scrolled.
  void OpenRowAt(engine::ListView& list, int index, const std::string& folder) {
    engine::ListCellView* cell = list.GetCellViewAtDataIndex(index);
    ASSERT_NE(cell, nullptr);
    TapNode(cell->node());
    ASSERT_TRUE(Await([&] { return harness_.log().Contains("記事表示完了 : " + folder); }, 20s)) << harness_.log().All();
    harness_.RunFrames(kOverlayFadeFrames);
  }

  // Lists just the direct children of the reader's column, in order. The pointers are borrowed and
  // hold until the view builds another article.
  static std::vector<engine::Node*> ReaderNodes(const Markdown::MarkdownView& view) {
    std::vector<engine::Node*> nodes;
    for (const auto& child : view.column()->children()) nodes.push_back(child.get());
    return nodes;
  }
  // Gives the article's title in the demo, or the error text when the file could not be read.
  // Empty if no child has a text.
  static std::string FirstText(const Markdown::MarkdownView& view) {
    for (auto* node : ReaderNodes(view))
      if (auto* text = node->GetComponent<engine::Text>()) return text->text;
    return "";
  }

  // Taps the centre of `node` through the hit test, within a frame or two.
  void TapNode(engine::Node& node) {
    // Brings the transforms up to date first, as the tap position is worked out from them. Press
    // and release are a frame apart, so the engine sees both.
    harness_.engine().RunLayout();
    const engine::Vec2 at = node.worldTransform().Apply(node.localRect().center());
    engine::input::PointerDown(at);
    harness_.RunFrames(1);
    engine::input::PointerUp(at);
    harness_.RunFrames(1);
  }

  std::unique_ptr<Testing::ReferenceServer> server_;
  engine::DesktopBrowser* browser_ = nullptr;
  // Owned by the scene, so it is gone after the scene's reset in TearDown.
  engine::Node* canvas_ = nullptr;
  int leftSection_ = 0;
};

TEST_F(ArticleScreenTest, TheNewsScreenParksAtStartAndShowsTheServersListWhenShown) {
  auto& screen = MakeScreen<News::ScreenController>("Boot/News");
  // These two checks must come before ShowAndWait, which moves the screen and makes it visible.
  EXPECT_EQ(screen.node().localPosition, Boot::kParkedPosition);
  EXPECT_EQ(screen.node().GetComponent<engine::CanvasGroup>()->alpha, 0);
  ASSERT_NO_FATAL_FAILURE(ShowAndWait(screen));
  EXPECT_EQ(screen.node().GetComponent<engine::CanvasGroup>()->alpha, 1);
  const auto& rows = screen._scrollerController->Rows();
  ASSERT_TRUE(rows.has_value());
  ASSERT_EQ(rows->size(), 12u) << "the demo's twelve articles, no fillers";
  EXPECT_EQ(rows->front().Id, "10");
  EXPECT_EQ(rows->front().Caption, "誕生日メッセージ募集");
  EXPECT_TRUE(harness_.log().Contains("スクロールデータ読み込み開始"));
  // The first row as drawn.
  auto* cell = dynamic_cast<News::CellView*>(screen._scrollerController->_listView->GetCellViewAtDataIndex(0));
  ASSERT_NE(cell, nullptr);
  EXPECT_EQ(cell->_caption->text, "誕生日メッセージ募集");
  EXPECT_EQ(cell->_date->text, "2024/11/20");
  EXPECT_FALSE(screen._fontSizeSelector->IsShown());
}

TEST_F(ArticleScreenTest, OpeningAnArticleFetchesItsFilesAndShowsItWithItsPicture) {
  auto& screen = MakeScreen<News::ScreenController>("Boot/News");
  ASSERT_NO_FATAL_FAILURE(ShowAndWait(screen));
  ASSERT_NO_FATAL_FAILURE(OpenRow("CellView", "news/10/"));
  const std::string cacheRoot = File::Manager::CacheDirectoryPath();
  EXPECT_TRUE(fs::is_regular_file(cacheRoot + "news/10/index.md"));
  EXPECT_TRUE(fs::is_regular_file(cacheRoot + "news/10/photo.jpg"));
  const auto& log = harness_.log();
  // The log positions show the order: the article's files are complete before the Markdown is
  // read, so the picture can be found when the reader is built.
  EXPECT_LT(log.IndexOf("ファイルダウンロード処理完了：id 10"),
            log.IndexOf("Markdownファイル読み込み : " + cacheRoot + "news/10/index.md"));
  EXPECT_TRUE(screen.ShowsContents());
  // List and reader lie side by side, 640 apart: with an article open the list is at −640 and the
  // reader at 0, and at the list they are at 0 and 640.
  EXPECT_EQ(screen._scrollerController->node().localPosition.x, -640);
  EXPECT_EQ(screen._markdownView->node().localPosition.x, 0);
  EXPECT_EQ(FirstText(*screen._markdownView), "誕生日メッセージ募集");
  std::vector<Markdown::Image*> images;
  for (auto* node : ReaderNodes(*screen._markdownView))
    if (auto* image = node->GetComponent<Markdown::Image>()) images.push_back(image);
  ASSERT_EQ(images.size(), 1u);
  EXPECT_TRUE(images[0]->HasPixels()) << "\"images/photo.jpg\" of news 10 is read from news/10/photo.jpg";
  EXPECT_TRUE(screen._fontSizeSelector->IsShown());
}

TEST_F(ArticleScreenTest, AnArticleWhoseFilesAreCachedOpensWithoutDownloading) {
  auto& screen = MakeScreen<News::ScreenController>("Boot/News");
  ASSERT_NO_FATAL_FAILURE(ShowAndWait(screen));
  ASSERT_NO_FATAL_FAILURE(OpenRow("CellView", "news/10/"));
  const size_t downloads = harness_.log().Count("ダウンロード開始");
  // The article's index.md and photo.jpg.
  EXPECT_EQ(downloads, 2u);
  screen.OnBackButton();
  harness_.RunFrames(20);
  // Without this, OpenRow would be satisfied by the first opening's line and the download count
  // would include the first two.
  harness_.log().Clear();
  ASSERT_NO_FATAL_FAILURE(OpenRow("CellView", "news/10/"));
  EXPECT_EQ(harness_.log().Count("ダウンロード開始"), 0u);
}

TEST_F(ArticleScreenTest, BackGoesFromTheReaderToTheListAndFromTheListOutOfTheSection) {
  auto& screen = MakeScreen<News::ScreenController>("Boot/News");
  ASSERT_NO_FATAL_FAILURE(ShowAndWait(screen));
  ASSERT_NO_FATAL_FAILURE(OpenRow("CellView", "news/10/"));
  ASSERT_TRUE(harness_.Tap("BackButton"));
  // Checked before any further frames are asked for: the size buttons go with the tap, not at the
  // end of the slide.
  EXPECT_FALSE(screen._fontSizeSelector->IsShown());
  harness_.RunFrames(20);
  EXPECT_EQ(leftSection_, 0) << "back from the reader stays in the section";
  EXPECT_FALSE(screen.ShowsContents());
  EXPECT_EQ(screen._scrollerController->node().localPosition.x, 0);
  EXPECT_EQ(screen._markdownView->node().localPosition.x, 640);
  ASSERT_TRUE(harness_.Tap("BackButton"));
  harness_.RunFrames(2);
  EXPECT_EQ(leftSection_, 1);

  int hidden = 0;
  screen.Hide([&] { ++hidden; });
  harness_.RunFrames(10);
  EXPECT_EQ(hidden, 1);
  EXPECT_EQ(screen.node().localPosition, Boot::kParkedPosition);
}

// Escape is the back action: one level back while the screen is shown and
// nothing in it moves, nothing while the overlay or a dialog covers it, and
// nothing from a screen that is not shown.
TEST_F(ArticleScreenTest, EscapeGoesOneLevelBackOnlyWhileTheScreenIsShownAndStill) {
  using Reach = std::function<void(News::ScreenController&)>;
  // `reach` brings a fresh screen into the state, `escapes` is the number of key presses, and the
  // last two fields are what must hold after them.
  struct Case {
    const char* state;
    Reach reach;
    int escapes;
    int leftSection;
    bool readerAfter;  // the reader is (still) shown afterwards
  };
  const Reach atList = [this](News::ScreenController& screen) { ShowAndWait(screen); };
  const Reach inReader = [this, atList](News::ScreenController& screen) {
    atList(screen);
    OpenRow("CellView", "news/10/");
  };
  const std::vector<Case> cases = {
      {"at the list", atList, 1, 1, false},
      {"in the reader", inReader, 1, 0, false},
      {"in the reader, twice", inReader, 2, 1, false},
      {"while an article opens under the overlay",
       [this, atList](News::ScreenController& screen) {
         atList(screen);
         ASSERT_TRUE(harness_.Tap("CellView"));
       },
       1, 0, true},
      {"under a dialog",
       [atList](News::ScreenController& screen) {
         atList(screen);
         MessageBox::Alert("Caption", "Message");
       },
       1, 0, false},
      {"parked, never shown", [](News::ScreenController&) {}, 1, 0, false},
      {"hidden again",
       [this, atList](News::ScreenController& screen) {
         atList(screen);
         screen.Hide({});
         harness_.RunFrames(2);
       },
       1, 0, false},
  };
  // Each state gets its own screen, and the counter, dialog and log are reset around it, as all
  // three would otherwise carry over. In the reader, the first Escape returns to the list and the
  // second leaves the section, so two presses count as one exit.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    leftSection_ = 0;
    auto& screen = MakeScreen<News::ScreenController>("Boot/News");
    ASSERT_NO_FATAL_FAILURE(c.reach(screen));
    // A single frame, so that the article tapped in the overlay case is still opening when Escape
    // arrives.
    harness_.RunFrames(1);
    for (int i = 0; i < c.escapes; ++i) {
      engine::input::KeyDown({engine::Key::Escape});
      harness_.RunFrames(30);  // past the slides
    }
    // In the overlay case the opening must survive the key press, so its end is awaited before the
    // reader is checked.
    if (c.readerAfter) {
      ASSERT_TRUE(Await([&] { return harness_.log().Contains("記事表示完了"); }, 20s));
    }
    EXPECT_EQ(leftSection_, c.leftSection);
    EXPECT_EQ(screen.ShowsContents(), c.readerAfter);
    if (MessageBox::IsOpen()) MessageBox::Hide();
    harness_.RunFrames(30);
    // Removed at once, so that the next case's Escape cannot reach this screen too.
    screen.node().DestroyImmediate();
    harness_.log().Clear();
  }
}

// The wheel over the list moves it about a row a notch, within its ends; over
// the open reader it moves the article and leaves the list alone.
TEST_F(ArticleScreenTest, TheWheelScrollsTheListAndTheArticleUnderThePointerWithinTheirEnds) {
  auto& news = MakeScreen<News::ScreenController>("Boot/News");
  auto& columns = MakeScreen<Columns::ScreenController>("Boot/Column");
  // Positive notches scroll towards the end. The layout is run first, because the position is the
  // centre of the node as it lies now.
  auto wheel = [this](engine::Node& over, float notches) {
    harness_.engine().RunLayout();
    engine::input::Wheel(over.worldTransform().Apply(over.localRect().center()), {0, notches});
    harness_.RunFrames(2);
  };
  struct Case {
    Boot::SectionScreen* screen;
    engine::ListView* list;
    float step;  // the mean row
    float end;   // the rows' length (and the list's padding) less the view's 1040
  };
  // The news list is 12 × 200 = 2400 long, so it ends at 1360 and one notch moves it 200. The
  // columns' rows are 12 × 50 + 488 = 1088 long, a mean of about 83.7 over 13 rows, but with the
  // padding of 16 the end is at 64. There a single notch already reaches the end, hence the `min`
  // below.
  for (const Case& c : {Case{&news, news._scrollerController->_listView, 200, 12 * 200 - 1040},
                        Case{&columns, columns._scrollerController->_listView, 1088.f / 13, 16 + 1088 - 1040}}) {
    SCOPED_TRACE(c.screen->node().name());
    int shown = 0;
    c.screen->node().localPosition = {0, 0, 0};
    c.screen->Show([&] { ++shown; });
    ASSERT_TRUE(Await([&] { return shown == 1; }, 20s));
    harness_.RunFrames(kOverlayFadeFrames);
    engine::Node& list = c.list->node();
    struct Turn {
      float notches;
      float position;
    };
    // Turning back at the top does nothing, a thousand notches stop at the end, and the last turn
    // returns the list to the top for what follows.
    for (const Turn& turn : {Turn{-3, 0}, Turn{1, std::min(c.step, c.end)}, Turn{1000, c.end}, Turn{-1000, 0}}) {
      SCOPED_TRACE(turn.notches);
      wheel(list, turn.notches);
      EXPECT_NEAR(c.list->ScrollPosition(), turn.position, 0.5f);
    }
    // Parks this screen again, so it does not lie under the pointer while the other one is tested.
    c.screen->node().localPosition = Boot::kParkedPosition;
  }

  // The list is still loaded from the loop, so the screen is just moved back and not shown again.
  news.node().localPosition = {0, 0, 0};
  ASSERT_NO_FATAL_FAILURE(OpenRowAt(*news._scrollerController->_listView, 0, "news/10/"));
  auto& reader = *news._markdownView;
  const float listAt = news._scrollerController->_listView->ScrollPosition();
  wheel(reader.node(), 2);
  // Two notches from the top of the article.
  EXPECT_FLOAT_EQ(reader.content()->localPosition.y, 2 * reader.scrollView()->wheelStep);
  EXPECT_EQ(news._scrollerController->_listView->ScrollPosition(), listAt);
}

// Rows and buttons look pressed while held, and no longer once the pointer
// leaves them or the press becomes a drag of the list.
TEST_F(ArticleScreenTest, RowsAndButtonsLookPressedWhileHeld) {
  auto& screen = MakeScreen<News::ScreenController>("Boot/News");
  ASSERT_NO_FATAL_FAILURE(ShowAndWait(screen));
  using Look = engine::Button::Look;
  // Holds a node, moves the pointer and releases it there, checking the look at each stage. The
  // move has to be long enough to leave the button or to count as a drag; otherwise the look stays
  // pressed and the release is a tap.
  auto press = [this](engine::Node& node, engine::Vec2 moveBy) {
    harness_.engine().RunLayout();
    const engine::Vec2 at = node.worldTransform().Apply(node.localRect().center());
    auto* button = node.GetComponent<engine::Button>();
    EXPECT_NE(button, nullptr) << node.name();
    if (!button) return;
    engine::input::PointerDown(at);
    harness_.RunFrames(1);
    EXPECT_EQ(button->look(), Look::Pressed) << node.name() << " held";
    engine::input::PointerMove(at + moveBy);
    harness_.RunFrames(1);
    EXPECT_EQ(button->look(), Look::Normal) << node.name() << " moved off or dragged";
    engine::input::PointerUp(at + moveBy);
    harness_.RunFrames(1);
  };
  auto* row = screen._scrollerController->_listView->GetCellViewAtDataIndex(1);
  ASSERT_NE(row, nullptr);
  auto& list = *screen._scrollerController->_listView;
  press(row->node(), {0, 60});  // a drag of the list
  EXPECT_GT(list.ScrollPosition(), 0) << "the list was dragged";
  // Ends the movement left over from the drag before going back to the top; otherwise the list
  // could move on and row 0 would not be in place for the opening below.
  list.scrollView().StopMovement();
  list.SetScrollPosition(0);
  press(screen._backButton->node(), {300, 0});
  harness_.RunFrames(20);
  // The frames before this allow for a slide or an exit that a mistaken tap would have started.
  EXPECT_EQ(leftSection_, 0) << "no tap came of it";
  EXPECT_FALSE(screen.ShowsContents());
  ASSERT_NO_FATAL_FAILURE(OpenRowAt(list, 0, "news/10/"));
  // Done after an article is opened, since the size buttons are hidden at the list.
  for (engine::Node* button : {screen._fontSizeSelector->_upButton, screen._fontSizeSelector->_downButton})
    press(*button, {-400, 0});
  EXPECT_EQ(screen.FontScale(), 1.0f);
}

TEST_F(ArticleScreenTest, TheSizeButtonsScaleTheTextInStepsBetweenHalfAndTwice) {
  auto& screen = MakeScreen<News::ScreenController>("Boot/News");
  ASSERT_NO_FATAL_FAILURE(ShowAndWait(screen));
  ASSERT_NO_FATAL_FAILURE(OpenRow("CellView", "news/10/"));
  // Takes the first paragraph as the sample; 0 if the article has none, which matches no expected
  // size.
  auto paragraphSize = [&] {
    for (auto* node : ReaderNodes(*screen._markdownView))
      if (node->name() == "Paragraph") return node->GetComponent<engine::Text>()->fontSize;
    return 0.f;
  };
  struct Step {
    const char* button;
    int presses;
    float scale;
  };
  // The steps are 0.25 and carry on from one another. Six more presses from 1.25 would give 2.75
  // but stop at 2; two down give 1.5; ten down would pass zero but stop at 0.5; two up lead back
  // to 1.
  for (const Step& step : {Step{"UpButton", 1, 1.25f}, Step{"UpButton", 6, 2.0f}, Step{"DownButton", 2, 1.5f},
                           Step{"DownButton", 10, 0.5f}, Step{"UpButton", 2, 1.0f}}) {
    for (int i = 0; i < step.presses; ++i) ASSERT_TRUE(harness_.Tap(step.button));
    harness_.RunFrames(2);
    EXPECT_EQ(screen.FontScale(), step.scale) << step.button << " × " << step.presses;
    // Paragraphs are 24 at scale 1, so the sizes here are 30, 48, 36, 12 and 24.
    EXPECT_EQ(paragraphSize(), std::trunc(24 * step.scale));
  }
}

TEST_F(ArticleScreenTest, AnotherArticleOpensAtTheScaleTheReaderHad) {
  auto& screen = MakeScreen<News::ScreenController>("Boot/News");
  ASSERT_NO_FATAL_FAILURE(ShowAndWait(screen));
  ASSERT_NO_FATAL_FAILURE(OpenRow("CellView", "news/10/"));
  ASSERT_TRUE(harness_.Tap("UpButton"));
  ASSERT_TRUE(harness_.Tap("UpButton"));
  screen.OnBackButton();
  harness_.RunFrames(20);
  float sizeWhenShown = 0;
  auto* view = screen._markdownView;
  // The wait below looks for the completion line without a folder, so the line of the first
  // opening has to go.
  harness_.log().Clear();
  ASSERT_TRUE(harness_.Tap("CellView"));
  // The size is read inside the condition, in the same check that first finds the completion line.
  // Reading it after the wait and some frames would also accept a text that is scaled late.
  ASSERT_TRUE(Await([&] {
    if (!harness_.log().Contains("記事表示完了")) return false;
    for (auto* node : ReaderNodes(*view))
      if (node->name() == "Paragraph") {
        sizeWhenShown = node->GetComponent<engine::Text>()->fontSize;
        break;
      }
    return true;
  }, 20s));
  // Two steps up from 1, and a paragraph of 24 × 1.5 = 36.
  EXPECT_EQ(screen.FontScale(), 1.5f);
  EXPECT_EQ(sizeWhenShown, 36) << "scaled before the overlay goes";
}

TEST_F(ArticleScreenTest, TheHiddenSizeButtonsLetTapsThroughAndASecondRowTapDoesNothing) {
  auto& screen = MakeScreen<News::ScreenController>("Boot/News");
  ASSERT_NO_FATAL_FAILURE(ShowAndWait(screen));
  engine::Node* up = screen._fontSizeSelector->_upButton;
  harness_.engine().RunLayout();
  const engine::Vec2 at = up->worldTransform().Apply(up->localRect().center());
  // At the list the size buttons are hidden but still have a place. Whatever is hit there must be
  // something else, or taps on the rows beneath would be lost.
  engine::Node* hit = engine::input::HitTest(at);
  ASSERT_NE(hit, nullptr);
  EXPECT_NE(hit, up) << "the list below takes the tap";

  auto& list = *screen._scrollerController->_listView;
  auto* first = dynamic_cast<News::CellView*>(list.GetCellViewAtDataIndex(0));
  auto* second = dynamic_cast<News::CellView*>(list.GetCellViewAtDataIndex(1));
  ASSERT_TRUE(first && second);
  // Both handlers are called directly, with no frame between them. Real taps could not show this,
  // as the overlay may already cover the second row.
  first->OnClickHandler();
  second->OnClickHandler();
  ASSERT_TRUE(Await([&] { return harness_.log().Contains("記事表示完了"); }, 20s));
  // Time for a second opening to finish, should one have started.
  harness_.RunFrames(30);
  EXPECT_EQ(harness_.log().Count("記事表示完了"), 1u);
  EXPECT_TRUE(harness_.log().Contains("記事表示完了 : news/10/"));
  EXPECT_EQ(harness_.log().Count("ファイルダウンロード処理完了"), 1u);
}

TEST_F(ArticleScreenTest, AMissingArticleFileShowsTheReadErrorAsTheArticle) {
  auto& screen = MakeScreen<News::ScreenController>("Boot/News");
  ASSERT_NO_FATAL_FAILURE(ShowAndWait(screen));
  // Stopped after the list has been shown, so it is the article's files that fail and not the
  // list. The opening still completes, with the error text as its content.
  server_->Stop();  // the article's files cannot be fetched any more
  ASSERT_NO_FATAL_FAILURE(OpenRow("CellView", "news/10/"));
  EXPECT_THAT(FirstText(*screen._markdownView), ::testing::StartsWith("READ ERROR: "));
  EXPECT_THAT(FirstText(*screen._markdownView), ::testing::HasSubstr("news/10/index.md"));
}

TEST_F(ArticleScreenTest, AScreenGoneWhileItsArticleOpensLeavesNothingRunning) {
  auto& screen = MakeScreen<News::ScreenController>("Boot/News");
  ASSERT_NO_FATAL_FAILURE(ShowAndWait(screen));
  ASSERT_TRUE(harness_.Tap("CellView"));
  // Far enough for the opening to have begun, and the screen is then destroyed under it.
  harness_.RunFrames(2);
  screen.node().DestroyImmediate();
  // Expected to run out, so the test takes the full three seconds. The reference `screen` is dead
  // by now, and just the log is looked at.
  EXPECT_FALSE(Await([&] { return harness_.log().Contains("記事表示完了"); }, 3s));
  EXPECT_FALSE(harness_.log().Contains("Markdownファイル読み込み"));
}

// Each fetch failure shows the alert; after its button the screen comes in
// with what its list has: the news list nothing, the columns list its filler.
TEST_F(ArticleScreenTest, AFailedFetchShowsTheAlertAndThenTheScreen) {
  // Both screens are made before the server stops; the registration in SetUp already needed it,
  // too.
  auto& news = MakeScreen<News::ScreenController>("Boot/News");
  auto& columns = MakeScreen<Columns::ScreenController>("Boot/Column");
  server_->Stop();
  struct Case {
    Boot::SectionScreen* screen;
    size_t rows;
  };
  for (const Case& c : {Case{&news, 0}, Case{&columns, 1}}) {
    SCOPED_TRACE(c.rows);
    int shown = 0;
    c.screen->node().localPosition = {0, 0, 0};
    c.screen->Show([&] { ++shown; });
    ASSERT_TRUE(Await([&] { return MessageBox::IsOpen(); }, 20s));
    harness_.RunFrames(20);  // the dialog opens over 0.2 s
    // The completion is held back until the dialog is answered: still 0 with the dialog open, 1
    // after the tap.
    EXPECT_EQ(shown, 0);
    engine::Node* ok = MessageBox::instance()->node().FindAnyDepth("TouchArea");
    ASSERT_NE(ok, nullptr);
    TapNode(*ok);
    ASSERT_TRUE(Await([&] { return shown == 1; }, 5s));
    EXPECT_EQ(c.screen->node().GetComponent<engine::CanvasGroup>()->alpha, 1);
    c.screen->node().localPosition = Boot::kParkedPosition;
  }
  // One failure for each of the two screens.
  EXPECT_EQ(harness_.log().Count("取得失敗"), 2u);
  // No list at all, as opposed to an empty one: the news rows are never built, while the columns
  // build their filler even without a list.
  EXPECT_FALSE(news._scrollerController->Rows().has_value());
  ASSERT_TRUE(columns._scrollerController->Rows().has_value());
  EXPECT_TRUE(columns._scrollerController->Rows()->front().IsBottomSpacer);
}

TEST_F(ArticleScreenTest, TheColumnsScreenListsItsColumnsAndOpensOne) {
  auto& screen = MakeScreen<Columns::ScreenController>("Boot/Column");
  ASSERT_NO_FATAL_FAILURE(ShowAndWait(screen));
  const auto& rows = screen._scrollerController->Rows();
  ASSERT_TRUE(rows.has_value());
  ASSERT_EQ(rows->size(), 13u) << "the demo's twelve columns and the bottom filler";
  // Twelve columns and the filler itself make 13 rows.
  EXPECT_EQ(Articles::ColumnsSection::RowHeight(*rows, 12), 488) << "1138 − 50 × 13";
  for (const char* line : {"スクロールデータ生成開始", "スクロールデータ生成完了", "スクロールデータ読み込み開始",
                           "スクロールデータ読み込み完了"})
    EXPECT_TRUE(harness_.log().Contains(line)) << line;
  // Just the start of the folder is given, so the test does not depend on which column comes
  // first.
  ASSERT_NO_FATAL_FAILURE(OpenRow("CellView", "column/"));
  EXPECT_TRUE(harness_.log().Contains("CellView Clicked"));
  EXPECT_TRUE(harness_.log().Contains("ファイルダウンロード処理完了"));
  EXPECT_FALSE(FirstText(*screen._markdownView).starts_with("READ ERROR"));
}

// A content folder of three news articles: the list fills up to eight rows.
class ShortListTest : public ArticleScreenTest {
 protected:
  // The base comes first, because it shuts down the server that serves this folder.
  void TearDown() override {
    ArticleScreenTest::TearDown();
    fs::remove_all(Folder());
  }
  // The process id keeps test processes running side by side out of each other's folders.
  static fs::path Folder() { return fs::temp_directory_path() / ("tessera-short-" + std::to_string(::getpid())); }
  fs::path ContentFolder() const override {
    const fs::path folder = Folder();
    // Clears what an aborted run with the same process id may have left, as the copies below would
    // fail on existing files.
    fs::remove_all(folder);
    fs::create_directories(folder / "news");
    fs::copy(TESSERA_SOURCE_DIR "/server/demo/site.yml", folder / "site.yml");
    for (const char* id : {"1", "2", "3"})
      fs::copy(fs::path(TESSERA_SOURCE_DIR "/server/demo/news") / id, folder / "news" / id, fs::copy_options::recursive);
    return folder;
  }
};

TEST_F(ShortListTest, ThreeArticlesAreFollowedByFiveEmptyRowsThatTakeNoTaps) {
  auto& screen = MakeScreen<News::ScreenController>("Boot/News");
  ASSERT_NO_FATAL_FAILURE(ShowAndWait(screen));
  const auto& rows = *screen._scrollerController->Rows();
  ASSERT_EQ(rows.size(), 8u);
  EXPECT_FALSE(rows[2].IsSpacer);
  EXPECT_TRUE(rows[3].IsSpacer);
  // Rows 3 to 7 are fillers, so index 4 is one of them.
  auto* filler = dynamic_cast<News::CellView*>(screen._scrollerController->_listView->GetCellViewAtDataIndex(4));
  ASSERT_NE(filler, nullptr);
  EXPECT_FALSE(filler->_caption->node().activeSelf());
  TapNode(filler->node());
  // Enough frames for an opening to show itself, if the tap had started one.
  harness_.RunFrames(30);
  EXPECT_FALSE(screen.ShowsContents());
  EXPECT_FALSE(harness_.log().Contains("ファイルダウンロード処理完了"));
}

}  // namespace
}  // namespace Tessera::Test
