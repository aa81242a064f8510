// The markdown view with the reader's template: the frame-sliced build and
// its single completion, the sizes it gives the content, pictures from the
// cache, the app's data and the web, text scaling, and hostile articles.

#include "core/ConfigProvider.h"
#include "markdown/Image.h"
#include "markdown/Paragraph.h"
#include "tests/support/fixture_server.h"
#include "view_test_support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace markdown_test;
namespace md = Tessera::Markdown;
using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

constexpr float kPadding = 32;        // each side, as the template sets it
constexpr float kSpacerBottom = 96;   // the template's bottom spacer
// Base font size times line spacing, the same rule as in the article plan.
constexpr float kParagraphSpacer = 30;  // 24 × 1.25

// `count` numbered paragraphs, each two lines at the reader's width.
std::string Paragraphs(int count) {
  // The blank line after each paragraph keeps them apart, so each becomes a text node with a
  // spacer after it.
  std::string text;
  for (int i = 0; i < count; ++i)
    text += "第" + std::to_string(i) + "段落。いつも応援ありがとうございます。灯野ユイカからのお知らせです。\n\n";
  return text;
}

// Binary mode keeps the bytes of a picture unchanged on every platform. A file that cannot be
// opened gives an empty string.
std::string ReadFixture(const std::string& name) {
  std::ifstream in(std::string(TESSERA_SOURCE_DIR) + "/tests/markdown/fixtures/" + name, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// The picture decoder of the tests, with a count of its decodes in front of
// it; held, it makes every decode wait until Release.
class DecoderSpy {
 public:
  static constexpr bool kHeld = true;
  // Replaces the installed decoder, so a test creates the spy before it loads an article. The real
  // decoder is taken from SDL directly and not from what is installed, so one spy never wraps
  // another. Decoding of frames passes through uncounted and is not held.
  explicit DecoderSpy(bool held = false) : state_(std::make_shared<State>()) {
    state_->held = held;
    auto real = engine::sdl::SdlImageDecoder();
    engine::InstallImageDecoder({[state = state_, real](const std::vector<uint8_t>& bytes, engine::PictureSize fit) {
                                   {
                                     // The lock covers only the wait. It is gone before the
                                     // decoding starts, so several workers can decode at the same
                                     // time.
                                     std::unique_lock lock(state->mutex);
                                     // The condition is tested before sleeping and after each
                                     // wake-up, so a decode that starts after Release goes
                                     // straight through.
                                     state->released.wait(lock, [&] { return !state->held; });
                                   }
                                   // Counted after the wait: while the spy is held the count stays
                                   // 0, even with workers already standing in the decoder.
                                   ++state->decodes;
                                   return real.decode(bytes, fit);
                                 },
                                 real.decodeFrames});
  }
  // A failed ASSERT leaves the test early; without this a worker could wait in a held decode for
  // ever.
  ~DecoderSpy() { Release(); }
  void Release() {
    {
      // The flag changes under the lock, so a worker cannot test it, miss the change and then
      // sleep through the notification.
      std::lock_guard lock(state_->mutex);
      state_->held = false;
    }
    state_->released.notify_all();
  }
  int Decodes() const { return state_->decodes; }

 private:
  // Shared with the decoder, which may outlive the spy on a worker.
  struct State {
    std::mutex mutex;
    std::condition_variable released;
    bool held = false;
    std::atomic<int> decodes = 0;
  };
  std::shared_ptr<State> state_;
};

// Adds measurements of the built view to the shared fixture. The heights are read from the nodes'
// rectangles at the moment of the call, so a test runs its frames first.
class MarkdownViewTest : public ViewTest {
 protected:
  // Keeps the order of the nodes and skips those without a picture, so index i is the i-th picture
  // of the article.
  std::vector<md::Image*> Images(const md::MarkdownView& view) const {
    std::vector<md::Image*> images;
    for (auto* node : Nodes(view))
      if (auto* image = node->GetComponent<md::Image>()) images.push_back(image);
    return images;
  }
  float ContentHeight(const md::MarkdownView& view) const { return view.content()->rect.sizeDelta.y; }
  float ColumnHeight(const md::MarkdownView& view) const { return view.column()->rect.sizeDelta.y; }
  // The bare sum of the nodes, without the column's padding; tests that compare it with the
  // content add 2 × kPadding.
  float NodesHeight(const md::MarkdownView& view) const {
    float sum = 0;
    for (auto* node : Nodes(view)) sum += node->rect.sizeDelta.y;
    return sum;
  }
};

// ---- the build

TEST_F(MarkdownViewTest, TheBuildPausesAfterTheFirstSixthAndEleventhNodeAndShowsOnlyWhenComplete) {
  auto& view = MakeView();
  std::string text;
  // A heading gets no spacer, so each one is exactly one node and the counts below follow the
  // build directly.
  for (int i = 1; i <= 12; ++i) text += "# Heading " + std::to_string(i) + "\n\n";
  int completions = 0;
  view.Load(text, "", [&] { ++completions; });
  auto* group = view.node().GetComponent<engine::CanvasGroup>();
  EXPECT_EQ(group->alpha, 0) << "invisible from the start of the build";
  // The plan comes from a worker; the first node is made in the frame after.
  ASSERT_TRUE(harness_.AwaitBackground([&] { return !Nodes(view).empty(); }, 10s));
  std::vector<size_t> counts{Nodes(view).size()};
  // The checks come before each frame, so the third frame, which completes the build, is not held
  // to them. The batches are 1, 5, 5 and then the last 2 nodes.
  for (int frame = 0; frame < 3; ++frame) {
    EXPECT_EQ(completions, 0);
    EXPECT_EQ(group->alpha, 0);
    harness_.RunFrames(1);
    counts.push_back(Nodes(view).size());
  }
  EXPECT_THAT(counts, ElementsAre(1, 6, 11, 13)) << "12 headings and the bottom spacer";
  EXPECT_EQ(completions, 1);
  EXPECT_EQ(group->alpha, 1);
  // Further frames would show a completion that is called again.
  harness_.RunFrames(5);
  EXPECT_EQ(completions, 1);
}

TEST_F(MarkdownViewTest, AnArticleBecomesItsNodesInOrderWithTheirSizes) {
  auto& view = MakeView();
  ASSERT_TRUE(LoadAndWait(view,
                          "## Title\n\nA paragraph with a [link](https://x.test/).\n\n"
                          "- one\n- two\n  1. sub\n\n---\n\n[size=40]Big[/size]\n"));
  // Each paragraph is followed by its spacer, while headings, list items and the break have none.
  // The last spacer is the template's bottom one.
  EXPECT_THAT(NodeNames(view), ElementsAre("Heading", "Paragraph", "Spacer", "ListItem", "ListItem", "ListItem",
                                           "ThematicBreak", "Paragraph", "Spacer", "Spacer"));
  const auto nodes = Nodes(view);
  EXPECT_EQ(TextOf(*nodes[0]).fontSize, 43) << "level 2 at 24: 24 × 1.8 = 43.2";
  EXPECT_TRUE(TextOf(*nodes[0]).bold);
  // The link's address is not in the text; only its label stays, in the link colour.
  EXPECT_EQ(TextOf(*nodes[1]).text, "A paragraph with a <color=#00FF00>link</color>.");
  EXPECT_EQ(nodes[2]->rect.sizeDelta.y, kParagraphSpacer);
  EXPECT_EQ(TextOf(*nodes[5]).text, "\u3000" "1. sub");
  EXPECT_EQ(TextOf(*nodes[7]).text, "Big");
  EXPECT_EQ(TextOf(*nodes[7]).fontSize, 40);
  EXPECT_EQ(nodes[8]->rect.sizeDelta.y, kParagraphSpacer) << "the spacer follows the base size, not the tag's";
  EXPECT_EQ(nodes[9]->rect.sizeDelta.y, kSpacerBottom);
  for (auto* node : nodes) EXPECT_EQ(node->rect.sizeDelta.x, 640 - 2 * kPadding) << node->name();
  // Stacked top to bottom without gaps.
  float top = -kPadding;
  // Positions count downwards from the top, so they are negative. The first node starts below the
  // padding at -32 and each next one starts lower by the height of the one before.
  for (auto* node : nodes) {
    EXPECT_FLOAT_EQ(node->localPosition.y, top) << node->name();
    top -= node->rect.sizeDelta.y;
  }
}

TEST_F(MarkdownViewTest, TheContentIsTheArticleOrTheViewWhicheverIsTaller) {
  struct Case {
    float viewHeight;
    float content;
  };
  // The empty article is its bottom spacer: 32 + 32 + 100 + 96 = 260.
  for (const Case& c : {Case{1040, 1040}, Case{100, 260}}) {
    SCOPED_TRACE(c.viewHeight);
    auto& view = MakeView({640, c.viewHeight});
    ASSERT_TRUE(LoadAndWait(view, ""));
    EXPECT_THAT(NodeNames(view), ElementsAre("Spacer"));
    EXPECT_EQ(ContentHeight(view), c.content);
    EXPECT_EQ(view._originalContentY, c.content);
    EXPECT_EQ(view.content()->localPosition.y, 0) << "the top of the article is shown";
    // Removes the view at once, so the next case does not share the canvas with it.
    view.node().DestroyImmediate();
  }
}

TEST_F(MarkdownViewTest, ALaterLoadOrAClearEndsTheRunningBuildWhoseCompletionRunsOnce) {
  auto& view = MakeView();
  // Forty paragraphs need many more frames than the first one, so the build is still running when
  // the test interrupts it.
  std::string longText;
  for (int i = 0; i < 40; ++i) longText += "paragraph " + std::to_string(i) + "\n\n";
  int first = 0, second = 0, third = 0;
  view.Load(longText, "", [&] { ++first; });
  ASSERT_TRUE(harness_.AwaitBackground([&] { return !Nodes(view).empty(); }, 10s));
  view.Load("# Second\n", "", [&] { ++second; });
  // No frame has run since the second Load, so the first completion was called from inside that
  // Load.
  EXPECT_EQ(first, 1);
  ASSERT_TRUE(harness_.AwaitBackground([&] { return second == 1; }, 10s));
  EXPECT_THAT(NodeNames(view), ElementsAre("Heading", "Spacer"));

  view.Load(longText, "", [&] { ++third; });
  ASSERT_TRUE(harness_.AwaitBackground([&] { return !Nodes(view).empty(); }, 10s));
  view.Clear();
  // Clear likewise calls the completion of the build it ends before it returns.
  EXPECT_EQ(third, 1);
  EXPECT_TRUE(Nodes(view).empty());
  // Enough frames for a build that was not really stopped to add nodes again.
  harness_.RunFrames(30);
  EXPECT_TRUE(Nodes(view).empty()) << "the ended build makes no more nodes";
  // Three loads and three completions, whether the build ran to its end or was cut short.
  EXPECT_EQ(first + second + third, 3);
}

TEST_F(MarkdownViewTest, ANodeThatCannotBeMadeIsLoggedAndTheBuildStillCompletes) {
  // Instantiated here directly because the template name has to be changed before anything is
  // loaded.
  engine::Node* node = harness_.Instantiate("Markdown/MarkdownView", &canvas_);
  auto& view = *node->GetComponent<md::MarkdownView>();
  view._paragraphTemplate = "Markdown/NoSuchTemplate";
  view._frameBudgetMs = 0;
  harness_.RunFrames(2);
  ASSERT_TRUE(LoadAndWait(view, "# Kept\n\nlost paragraph\n\n- kept item\n"));
  // The lost paragraph leaves its spacer behind: the first Spacer here is that one, the second is
  // the bottom spacer.
  EXPECT_THAT(NodeNames(view), ElementsAre("Heading", "Spacer", "ListItem", "Spacer"));
  EXPECT_TRUE(harness_.log().Contains("Markdown/NoSuchTemplate"));
}

// ---- pictures

// The decoder held shut: the article still shows, laid out by the sizes in
// the pictures' headers, and the pixels follow once decoding goes on.
TEST_F(MarkdownViewTest, TheBuildWaitsForThePicturesHeaderSizesNotForTheirDecoding) {
  // The article writes "images/wide.png" and is loaded with the folder "news/12/", so the picture
  // is looked up under the name it is cached by here.
  CachePicture("wide.png", "news/12/wide.png");
  CachePicture("square.png", "news/12/square.png");
  DecoderSpy decoder(DecoderSpy::kHeld);
  // 600 for the pictures: the view is the padding wider.
  auto& view = MakeView({600 + 2 * kPadding, 1040});
  std::vector<float> heightsAtCompletion;
  // The heights are read inside the completion, which shows that they were known by then and not
  // set some frames later.
  view.Load("![a](images/wide.png)\n\n![b](images/square.png)\n", "news/12/", [&] {
    for (auto* image : Images(view)) heightsAtCompletion.push_back(image->GetHeight());
  });
  ASSERT_TRUE(harness_.AwaitBackground([&] { return !heightsAtCompletion.empty(); }, 10s));
  // 600 × 720 / 1280 = 337.5. The square one is stretched to the full width, so its box is 600
  // high although the picture has only 300 pixels.
  EXPECT_THAT(heightsAtCompletion, ElementsAre(337.5f, 600.f)) << "1280 × 720 and 300 × 300 in 600";
  EXPECT_EQ(decoder.Decodes(), 0);
  EXPECT_EQ(view.node().GetComponent<engine::CanvasGroup>()->alpha, 1);
  EXPECT_TRUE(harness_.log().Contains("w:h 1280:720"));

  decoder.Release();
  ASSERT_TRUE(harness_.AwaitBackground([&] { return Images(view)[0]->HasPixels() && Images(view)[1]->HasPixels(); },
                                       10s));
  // One decode for each picture: the layout from the headers causes no decode of its own.
  EXPECT_EQ(decoder.Decodes(), 2);
  // White leaves the pixels untinted; a box without pixels has the dark colour that the test of
  // failing pictures expects.
  EXPECT_EQ(Images(view)[0]->_picture->color, (engine::Color{1, 1, 1, 1}));
}

// Pixels are decoded at the node's drawn width (two pixels a unit), never
// larger than the picture.
TEST_F(MarkdownViewTest, PicturesAreDecodedAtTheWidthTheyAreDrawnAt) {
  CachePicture("wide.png", "news/12/wide.png");
  CachePicture("square.png", "news/12/square.png");
  auto& view = MakeView({400 + 2 * kPadding, 1040});
  ASSERT_TRUE(LoadAndWait(view, "![a](images/wide.png)\n\n![b](images/square.png)\n", "news/12/"));
  // The textures are read below, so both pictures must have their pixels first.
  ASSERT_TRUE(harness_.AwaitBackground([&] { return Images(view)[0]->HasPixels() && Images(view)[1]->HasPixels(); },
                                       10s));
  const engine::Texture& wide = *Images(view)[0]->_picture->texture;
  const engine::Texture& square = *Images(view)[1]->_picture->texture;
  // 400 units at two pixels each make 800, and the height follows as 800 × 720 / 1280 = 450.
  EXPECT_EQ(wide.width, 800) << "1280 wide, drawn 400 wide";
  EXPECT_EQ(wide.height, 450);
  // The same 800 would apply to the square picture, but its own 300 pixels are the limit.
  EXPECT_EQ(square.width, 300) << "not scaled up";
}

TEST_F(MarkdownViewTest, PicturesThatCannotBeShownAreEmptyBoxesWithOneLogLineAndNoRequest) {
  Tessera::Test::FixtureServer server;
  CachePicture("corrupt.png", "news/1/corrupt.png");
  CachePicture("truncated.png", "news/1/truncated.png");
  // A good picture stored outside the article's folder. The cases that point to it must fail
  // because of their path, not because there is nothing to show.
  CachePicture("wide.png", "secret.png");
  CachePicture("huge.png", "news/1/huge.png");
  struct Case {
    std::string written;
    std::string why;
  };
  // Each picture fails at a different stage: the lookup, the file's signature, the decoding, the
  // size in the header, the path or the scheme. The log must name the matching reason.
  const std::vector<Case> cases = {
      {"images/missing.png", "not in the cache"},
      {"images/corrupt.png", "not a PNG, JPEG or GIF picture"},
      {"images/truncated.png", "cannot be read or decoded"},
      {"images/huge.png", "60000 x 60000 pixels is more than a picture may have"},
      {"../secret.png", "leaves its folder"},
      {"news/1/../../secret.png", "leaves its folder"},
      {cache_.string() + "/secret.png", "leaves its folder"},
      {"news//1/corrupt.png", "leaves its folder"},
      {"ftp://127.0.0.1:" + std::to_string(server.Port()) + "/a.png", "only http and https"},
      {"javascript:alert(1)", "only http and https"},
  };
  auto& view = MakeView();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.written);
    // Cleared for each case, so the count of one below covers this picture alone.
    harness_.log().Clear();
    ASSERT_TRUE(LoadAndWait(view, "![x](" + c.written + ")\n", "news/1/"));
    const auto images = Images(view);
    ASSERT_EQ(images.size(), 1u);
    ASSERT_TRUE(harness_.AwaitBackground([&] { return images[0]->HasFailed(); }, 10s));
    // A second attempt, or a second log line, would show within these frames.
    harness_.RunFrames(10);
    EXPECT_TRUE(images[0]->HasFailed());
    EXPECT_FALSE(images[0]->HasPixels());
    // 576 × 720 / 1280 = 324. The truncated picture still has a readable header, and its size
    // happens to give the same height as the template's box.
    EXPECT_EQ(images[0]->GetHeight(), 324) << "the template's box (or 1280 × 720 in 576 for the truncated one)";
    EXPECT_EQ(images[0]->_picture->color, (engine::Color{0x1A / 255.f, 0x1C / 255.f, 0x2E / 255.f, 1}));
    EXPECT_EQ(harness_.log().Count("記事の画像を表示できません"), 1u);
    EXPECT_TRUE(harness_.log().Contains(c.why)) << harness_.log().All();
  }
  // Checked once for all cases: refused addresses are turned down before any connection, including
  // the one with this server's port.
  EXPECT_TRUE(server.Requests().empty());
}

TEST_F(MarkdownViewTest, PicturesOfTheAppsDataFolderAreShownToo) {
  auto& view = MakeView();
  // The path has no "images/" in it, so it is not moved into an article folder.
  ASSERT_TRUE(LoadAndWait(view, "![icon](packaged/LoadingIcon.gif)\n"));
  ASSERT_EQ(Images(view).size(), 1u);
  EXPECT_TRUE(harness_.AwaitBackground([&] { return Images(view)[0]->HasPixels(); }, 10s));
  EXPECT_FALSE(harness_.log().Contains("w:h")) << "only cached pictures write their size";
}

TEST_F(MarkdownViewTest, WebPicturesComeFourAtATimeInOrderAndGrowTheArticleWhenTheyArrive) {
  Tessera::Test::FixtureServer server;
  std::atomic<int> running = 0, most = 0;
  const std::string png = ReadFixture("square.png");
  for (int i = 1; i <= 6; ++i)
    server.Route("GET", "/p" + std::to_string(i) + ".png", [&, png](const Tessera::Test::SeenRequest&) {
      most = std::max(most.load(), ++running);
      // Each answer takes long enough for the requests sent together to overlap, so the peak can
      // be measured.
      std::this_thread::sleep_for(300ms);
      --running;
      return Tessera::Test::Reply{.body = png, .contentType = "image/png"};
    });
  std::string text;
  for (int i = 1; i <= 6; ++i) text += "![p](" + server.Url("/p" + std::to_string(i) + ".png") + ")\n\n";
  auto& view = MakeView();
  ASSERT_TRUE(LoadAndWait(view, text)) << "the build does not wait for web pictures";
  // The build is complete while pictures are still running or queued, so it cannot have waited for
  // them.
  EXPECT_GT(view.pictures().FetchesRunning() + view.pictures().FetchesWaiting(), 0u);
  ASSERT_TRUE(harness_.AwaitBackground([&] {
    auto images = Images(view);
    return std::all_of(images.begin(), images.end(), [](auto* i) { return i->HasPixels(); });
  }, 20s));
  // An exact value: no more than four run at once, and four really do.
  EXPECT_EQ(most.load(), 4);
  std::vector<std::string> order;
  for (const auto& request : server.Requests()) order.push_back(request.path);
  // The first four entries are taken below, so the list must be complete.
  ASSERT_EQ(order.size(), 6u);
  EXPECT_THAT(std::set<std::string>(order.begin(), order.begin() + 4),
              ElementsAre("/p1.png", "/p2.png", "/p3.png", "/p4.png"));
  // Each picture is now 576 high: the content grew to hold them all.
  harness_.RunFrames(2);
  // Six square pictures at the full width of 576 are at least 6 × 576 = 3456 high.
  EXPECT_GE(ContentHeight(view), 6 * 576.f);
  EXPECT_GE(ContentHeight(view), NodesHeight(view) + 2 * kPadding);
}

TEST_F(MarkdownViewTest, AWebPictureThatFailsIsAnEmptyBoxWithOneLogLine) {
  // A request time of one second, as the configuration sets it.
  const auto config = cache_ / "config.yml";
  // The stream is a temporary that closes at the end of this statement, so the file is complete
  // before the configuration is loaded.
  std::ofstream(config) << "app: {Name: Tessera, ApiName: tessera, Id: 1}\n"
                           "env:\n  RequestTimeout: 1\n  ApiVer: v1\n  IsStaging: false\n"
                           "  DeviceIdentifierFileName: device_identifier.txt\n"
                           "  urls:\n    api: {release: x, staging: x, debug: x}\n"
                           "    monitor: {release: x, staging: x, debug: x}\n";
  Tessera::ConfigProvider::SetSourceFile(config.string());
  Tessera::ConfigProvider::Load();
  ASSERT_TRUE(Tessera::ConfigProvider::IsLoaded());
  Tessera::Test::FixtureServer server;
  // Declared as a PNG although it is none: what counts is the content, not the type the server
  // gives.
  server.Route("GET", "/text.png", Tessera::Test::Reply{.body = "not a picture", .contentType = "image/png"});
  // The answer would come after ten seconds, far beyond the request time of one second, so this
  // picture must end as timed out.
  server.Route("GET", "/never.png", Tessera::Test::Reply{.body = ReadFixture("square.png"), .delay = 10s});
  // More than the 16 MB a picture may take.
  server.Route("GET", "/big.png", Tessera::Test::Reply{.contentType = "image/png",
                                                       .generatedBodyBytes = md::ArticlePictures::kMaxPictureBytes + 1});
  struct Case {
    std::string path;
    std::string why;
  };
  auto& view = MakeView();
  // The first path has no route, which gives the 404. The limit in the last message is 16 × 1024 ×
  // 1024 = 16777216 bytes.
  for (const Case& c : {Case{"/missing.png", "HTTP 404"}, Case{"/text.png", "not a PNG, JPEG or GIF picture"},
                        Case{"/never.png", "TimedOut"}, Case{"/big.png", "larger than the limit of 16777216 bytes"}}) {
    SCOPED_TRACE(c.path);
    harness_.log().Clear();
    ASSERT_TRUE(LoadAndWait(view, "![x](" + server.Url(c.path) + ")\n"));
    md::Image* image = Images(view).at(0);
    ASSERT_TRUE(harness_.AwaitBackground([&] { return image->HasFailed(); }, 10s));
    EXPECT_FALSE(image->HasPixels());
    EXPECT_EQ(harness_.log().Count("記事の画像を表示できません"), 1u);
    EXPECT_TRUE(harness_.log().Contains(c.why)) << harness_.log().All();
  }
  server.Stop();
  Tessera::ConfigProvider::SetSourceFile("");
}

TEST_F(MarkdownViewTest, ClearEndsTheWebPicturesStillComing) {
  Tessera::Test::FixtureServer server;
  // Two seconds keep the first four requests unanswered until Clear is called.
  server.Route("GET", "/slow.png", Tessera::Test::Reply{.body = ReadFixture("square.png"), .delay = 2s});
  std::string text;
  // The number in the query makes six different addresses that all reach the same route.
  for (int i = 0; i < 6; ++i) text += "![x](" + server.Url("/slow.png") + "?n=" + std::to_string(i) + ")\n\n";
  auto& view = MakeView();
  ASSERT_TRUE(LoadAndWait(view, text));
  // Four of the six are running, which leaves two waiting in the queue.
  ASSERT_EQ(view.pictures().FetchesRunning(), 4u);
  view.Clear();
  EXPECT_EQ(view.pictures().FetchesRunning() + view.pictures().FetchesWaiting(), 0u);
  // The condition is never true, so this runs for the full time and gives a queued request the
  // chance to go out.
  harness_.AwaitBackground([] { return false; }, 500ms);
  EXPECT_EQ(server.Requests().size(), 4u) << "the waiting ones were never asked for";
}

TEST_F(MarkdownViewTest, OnlyNodesNearTheViewAreActiveAndOnlyTheirPicturesAreDecoded) {
  std::string text;
  for (int i = 0; i < 30; ++i) {
    // The same picture under thirty names, so each one has to be decoded separately.
    CachePicture("square.png", "news/5/p" + std::to_string(i) + ".png");
    text += "![p](images/p" + std::to_string(i) + ".png)\n\n";
  }
  DecoderSpy decoder;
  auto& view = MakeView();
  ASSERT_TRUE(LoadAndWait(view, text, "news/5/"));
  harness_.AwaitBackground([] { return false; }, 300ms);  // what was going to be decoded is
  harness_.RunFrames(2);
  // Lists the pictures that hold pixels at this moment. A picture can lose them again, so the
  // result is taken anew at each place.
  auto withPixels = [&] {
    std::vector<int> indices;
    const auto images = Images(view);
    for (size_t i = 0; i < images.size(); ++i)
      if (images[i]->HasPixels()) indices.push_back(int(i));
    return indices;
  };
  // 30 pictures 576 high (and their empty paragraphs' spacers): about
  // seventeen view heights; the view decodes those within two of it.
  for (auto* image : Images(view)) EXPECT_EQ(image->GetHeight(), 576) << "every picture sized from its header";
  const auto atTop = withPixels();
  ASSERT_FALSE(atTop.empty());
  EXPECT_EQ(atTop.front(), 0);
  // The view and two more view heights below it are 3 × 1040 = 3120, and 3120 / 576 is about 5.4,
  // so six pictures at most are reached.
  EXPECT_LE(atTop.size(), 6u);
  // The count equals the pictures shown, so nothing was decoded and thrown away on the way here.
  EXPECT_EQ(decoder.Decodes(), int(atTop.size())) << "pictures far from the view are not decoded";
  EXPECT_TRUE(Nodes(view).front()->activeSelf());
  EXPECT_FALSE(Nodes(view).back()->activeSelf()) << "nodes far from the view are inactive";

  // The content's y is the distance scrolled down, so the end is the content's height less the
  // height of the view.
  view.content()->localPosition.y = ContentHeight(view) - 1040;  // the end of the article
  ASSERT_TRUE(harness_.AwaitBackground([&] { return !withPixels().empty() && withPixels().back() == 29; }, 10s));
  const auto atEnd = withPixels();
  EXPECT_FALSE(Nodes(view).front()->activeSelf());
  EXPECT_TRUE(Nodes(view).back()->activeSelf());
  // The first picture with pixels here comes after the last one at the top, so the two groups have
  // none in common.
  EXPECT_GT(atEnd.front(), atTop.back()) << "the top pictures gave their pixels up";
  EXPECT_LE(atEnd.size(), 6u);
}

// The wheel over the article moves it a step a notch, no further than its
// ends, and the nodes near the view follow.
TEST_F(MarkdownViewTest, TheWheelScrollsTheArticleUnderThePointerWithinItsEnds) {
  auto& view = MakeView();
  ASSERT_TRUE(LoadAndWait(view, Paragraphs(120)));
  // Brings the transforms up to date before the pointer's position is worked out from them.
  harness_.engine().RunLayout();
  const engine::Vec2 pointer = view.node().worldTransform().Apply(view.node().localRect().center());
  const float step = view.scrollView()->wheelStep;
  const float end = ContentHeight(view) - 1040;
  // The article must be much longer than the view, or the single steps below would already meet
  // its end.
  ASSERT_GT(end, 8 * 1040.f);
  // Turns the wheel over the middle of the view and gives back the distance scrolled once two
  // frames have passed.
  auto wheel = [&](float notches) {
    engine::input::Wheel(pointer, {0, notches});
    harness_.RunFrames(2);
    return view.content()->localPosition.y;
  };
  struct Turn {
    float notches;
    float top;
  };
  // Each turn starts where the one before ended, and positive notches go down the article. The
  // first turn tries to go above the top and stays at 0; 100000 stops at the end, 5 more change
  // nothing, and one notch back leaves it a single step short.
  for (const Turn& turn : {Turn{-3, 0}, Turn{2, 2 * step}, Turn{1, 3 * step}, Turn{-1, 2 * step},
                           Turn{100000, end}, Turn{5, end}, Turn{-1, end - step}, Turn{-100000, 0}}) {
    SCOPED_TRACE(turn.notches);
    EXPECT_FLOAT_EQ(wheel(turn.notches), turn.top);
  }
  wheel(100000);
  EXPECT_FALSE(Nodes(view).front()->activeSelf());
  EXPECT_TRUE(Nodes(view).back()->activeSelf()) << "the end of the article is made active under the view";
  wheel(-100000);
  EXPECT_TRUE(Nodes(view).front()->activeSelf());
  EXPECT_FALSE(Nodes(view).back()->activeSelf());
}

// ---- text scale

TEST_F(MarkdownViewTest, ScalingUpGrowsTheContentAndScalingDownLeavesIt) {
  // The view is taller than the short article, so the content starts at the view's 2000 and 2000 ×
  // 1.5 = 3000 is expected.
  auto& view = MakeView({640, 2000});
  ASSERT_TRUE(LoadAndWait(view, "# Short\n\ntext\n"));
  ASSERT_EQ(ContentHeight(view), 2000);
  view.UpdateFontSize(1.5f);
  harness_.RunFrames(2);
  EXPECT_EQ(ContentHeight(view), 3000);
  EXPECT_EQ(TextOf(*Nodes(view)[1]).fontSize, 36) << "24 × 1.5";
  EXPECT_EQ(TextOf(*Nodes(view)[0]).fontSize, 72) << "the heading's 48 × 1.5";
  view.UpdateFontSize(1.0f);
  harness_.RunFrames(2);
  // The content keeps the height it has grown to, while the text returns to its own size.
  EXPECT_EQ(ContentHeight(view), 3000);
  // A scale applies to the original size, not to the last one: 1.0 after 1.5 gives 24 and not 36.
  EXPECT_EQ(TextOf(*Nodes(view)[1]).fontSize, 24);
}

TEST_F(MarkdownViewTest, ScaledTextStaysWithinReachAndTheTopNodeInViewStaysPut) {
  auto& view = MakeView();
  ASSERT_TRUE(LoadAndWait(view, Paragraphs(80)));
  // Scrolled well into the article, so there are nodes above the view whose growth could push the
  // text away.
  view.content()->localPosition.y = 3000;
  harness_.RunFrames(1);
  // The node at the top of the view, and where it stands in it.
  engine::Node* top = nullptr;
  for (auto* node : Nodes(view)) {
    const float nodeTop = -(node->localPosition.y + node->rect.sizeDelta.y);
    if (nodeTop + node->rect.sizeDelta.y > 3000) {
      top = node;
      break;
    }
  }
  ASSERT_NE(top, nullptr);
  // How far the node's upper edge lies below the view's: at 3040 down the column with 3000
  // scrolled, it is 40.
  auto offsetInView = [&] { return -top->localPosition.y - view.content()->localPosition.y; };
  const float before = offsetInView();

  view.UpdateFontSize(2.0f);
  harness_.RunFrames(3);
  // Everything above the node grows as well, so the scroll position has to move along with it for
  // this distance to hold.
  EXPECT_NEAR(offsetInView(), before, 1);
  for (auto* node : Nodes(view)) {
    if (node->name() == "Paragraph") {
      // 24 × 2 = 48.
      EXPECT_EQ(TextOf(*node).fontSize, 48) << "every text, in view or not";
    }
  }
  // The content has to grow with the nodes and the padding, or the last paragraphs could not be
  // scrolled to.
  EXPECT_GE(ContentHeight(view), NodesHeight(view) + 2 * kPadding) << "the end of the article stays in reach";
  EXPECT_GE(ColumnHeight(view), NodesHeight(view));
}

// ---- hostile articles

TEST_F(MarkdownViewTest, HostileArticlesCompleteWithBoundedNodes) {
  std::string deepLists;
  // Ten thousand list markers on one line, each opening a list inside the one before.
  for (int i = 0; i < 10000; ++i) deepLists += "- ";
  deepLists += "deep";
  std::string longParagraph;
  while (longParagraph.size() < 200 * 1024) longParagraph += "灯りのワルツ **配信開始** [公式](https://x.test/) ";
  struct Case {
    const char* name;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"invalid UTF-8", "# \xFF\xFE head\n\nbody \xC3\x28 \xE2\x82 end\n"},
      {"10,000 nested lists", deepLists},
      {"a 200 KB paragraph", longParagraph},
      {"a size tag of 99999", "[size=99999]huge[/size]\n"},
      {"an inline size of 100000", "&lt;size=100000&gt;huge&lt;/size&gt;\n"},
  };
  // One view takes all the cases in turn, so each article also has to replace the one before it.
  auto& view = MakeView();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(LoadAndWait(view, c.text));
    for (auto* node : Nodes(view)) {
      auto* text = node->GetComponent<engine::Text>();
      // Spacers and other nodes without text have nothing to measure.
      if (!text) continue;
      // Four times the base size of 24, so 96 is the most that a size tag in square brackets can
      // reach.
      EXPECT_LE(text->fontSize, 4 * 24.f);
      // The length is in bytes and a Japanese character takes three of them in UTF-8, hence the
      // factor; the 200 is slack.
      EXPECT_LE(engine::VisibleText(*text).size(), 3 * md::kNodeCharacters + 200) << "one node holds 2,000 characters";
      // Each inline size tag left in the text is read from just after its "=", six characters in.
      // The number ends at the ">", so "<size=96>" reads as 96.
      for (size_t at = text->text.find("<size="); at != std::string::npos; at = text->text.find("<size=", at + 1))
        EXPECT_LE(std::stof(text->text.substr(at + 6)), 96.f);
    }
  }
}

}  // namespace
