// The movie section's screens: the list from the catalog (the reference
// server's demo movies, a fixture server's bad answers and records), the way
// back from the page, previous and next round the order, the teaser, what
// opens while offline, and full screen there and back.

#include "core/LoadingMask.h"
#include "core/MessageBox.h"
#include "movies/WindowFullscreen.h"
#include "platform/engine/media/video_player.h"
#include "platform/engine/ui/text_layout.h"
#include "server/testing/reference_server.h"
#include "tests/movies/movies_test_support.h"
#include "tests/support/fixture_server.h"

#include <gmock/gmock.h>

#include <fmt/format.h>

namespace Tessera::Test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

using Movies::MovieList;
using Movies::MovieListItem;

// The names of the row's badges that show.
std::string ActiveBadge(Movies::ListView::ListNode& row) {
  // Names are joined without a separator, so two badges showing at once, say live and mv, give
  // "livemv" and fail the comparison.
  std::string active;
  for (const auto& badge : row.node().Find("Category")->children())
    if (badge->activeSelf()) active += badge->name();
  return active;
}

// The screen over the reference server's demo movies.
class ScreenTest : public MoviesTest {
 protected:
  void SetUp() override {
    MoviesTest::SetUp();
    // The order is fixed: registering needs the configured server, and the screen is built last,
    // when token and file manager are there. A fatal failure in one step skips the rest.
    ASSERT_NO_FATAL_FAILURE(ConfigureServer(reference_.ApiUrl(), reference_.ApiVer(), reference_.MonitorUrl()));
    ASSERT_NO_FATAL_FAILURE(Register());
    ASSERT_NO_FATAL_FAILURE(BuildScreen());
  }
  std::vector<std::string> Titles() const {
    std::vector<std::string> titles;
    for (auto* row : Rows()) titles.push_back(row->node().Find("Title/Text")->GetComponent<engine::Text>()->text);
    return titles;
  }
  engine::CanvasGroup& BackGroup() const { return *Part("Header/BackButton").GetComponent<engine::CanvasGroup>(); }

  // Being a member, the server exists before SetUp asks for its addresses and outlives TearDown.
  Testing::ReferenceServer reference_;
};

TEST_F(ScreenTest, ShowBuildsARowPerMovieInListOrderWithItsBadgeAndMark) {
  ASSERT_TRUE(ShowScreen()) << harness_.log().All();
  EXPECT_TRUE(harness_.log().Contains("Movie Load 完了"));
  EXPECT_EQ(Screen().node().GetComponent<engine::CanvasGroup>()->alpha, 1);
  EXPECT_THAT(Titles(), ElementsAre("Lanterns Tour ダイジェスト", "「灯りのワルツ」Music Video",
                                    "メイキング・オブ『夜明けの地図』", "ユイカのひとことメッセージ",
                                    "アコースティック・セッション"));
  // Badges and marks are gathered first and compared as whole lists, so that a failure shows every
  // row and a wrong order is caught too.
  std::vector<std::string> badges, marks;
  for (auto* row : Rows()) {
    badges.push_back(ActiveBadge(*row));
    marks.push_back(row->node().Find("Downloaded")->activeSelf() ? "mark" : "");
    EXPECT_FALSE(row->node().Find("Cover")->activeSelf()) << "online, every row opens";
  }
  EXPECT_THAT(badges, ElementsAre("live", "mv", "making", "message", "live"));
  EXPECT_THAT(marks, ElementsAre("mark", "mark", "", "", "")) << "the first two are marked downloaded";
  harness_.RunFrames(10);
  EXPECT_FALSE(LoadingMask::instance() && LoadingMask::instance()->IsVisible());
  // The pictures arrive after the 1000 ms download check.
  EXPECT_TRUE(Await([&] {
    return Rows().back()->node().Find("Icon")->GetComponent<engine::Image>()->sprite != nullptr;
  }));

  // Offline, the rows that would stream are covered.
  online_->online = false;
  harness_.RunFrames(2);
  std::vector<bool> covered;
  for (auto* row : Rows()) covered.push_back(row->node().Find("Cover")->activeSelf());
  // The split follows the marks checked above: rows one and two are marked downloaded and stay
  // open, three to five are not and are covered.
  EXPECT_THAT(covered, ElementsAre(false, false, true, true, true));
  SaveShot("movies_offline_rows");
  online_->online = true;
}

TEST_F(ScreenTest, BackOnThePageReturnsToTheListAndUnloadsTheMovieBackOnTheListLeaves) {
  int leaves = 0;
  Screen().OnBackButtonClick = [&] { ++leaves; };
  ASSERT_TRUE(ShowScreen());
  ASSERT_TRUE(OpenMovie("アコースティック・セッション"));
  EXPECT_FALSE(Shown("ListView"));
  ASSERT_TRUE(AwaitPlaying()) << harness_.log().All();

  TapNode(Part("Header/BackButton"));
  harness_.RunFrames(2);
  EXPECT_EQ(leaves, 0) << "a step inside the section";
  EXPECT_TRUE(Shown("ListView"));
  EXPECT_FALSE(Shown("PageView"));
  // Idle shows that the movie is unloaded, not just paused behind the list.
  EXPECT_EQ(Video().node().GetComponent<engine::VideoPlayer>()->GetState(), engine::video::State::Idle);

  // Hide on the page steps back the same way and does not report.
  ASSERT_TRUE(OpenMovie("Lanterns Tour ダイジェスト"));
  bool hidden = false;
  Screen().Hide([&] { hidden = true; });
  harness_.RunFrames(12);
  // Called on the page, Hide spends itself on the step back and does not call its completion, so
  // the flag stays false and the screen stays opaque.
  EXPECT_FALSE(hidden);
  EXPECT_TRUE(Shown("ListView"));
  EXPECT_EQ(Screen().node().GetComponent<engine::CanvasGroup>()->alpha, 1);

  TapNode(Part("Header/BackButton"));
  EXPECT_EQ(leaves, 1);
  // The handler bound above only counts, so the test calls Hide itself. From the list it runs to
  // its end: the completion is called and the screen is parked.
  Screen().Hide([&] { hidden = true; });
  harness_.RunFrames(12);
  EXPECT_TRUE(hidden);
  EXPECT_EQ(Screen().node().localPosition, Boot::kParkedPosition);
}

TEST_F(ScreenTest, FullScreenMovesThePartsInTurnedAndRestoreGivesEachItsPlaceBack) {
  std::vector<bool> window;
  Movies::BindWindowFullscreen([&](bool full) { window.push_back(full); });
  ASSERT_TRUE(ShowScreen());
  ASSERT_TRUE(OpenMovie("アコースティック・セッション"));
  ASSERT_TRUE(AwaitLoaded()) << harness_.log().All();

  // What full screen may change about a part. The defaulted comparison is exact, so restoring has
  // to put the saved values back and not ones that are merely close.
  struct Place {
    engine::Node* parent;
    int index;
    engine::Vec3 position, scale;
    float rotation;
    bool operator==(const Place&) const = default;
  };
  auto bridge = VideoNode().GetBridge();
  // The pointers are taken before the move and stay good, as the nodes change parent but are not
  // rebuilt. The order video, thumbnail, cover is the one expected under the full-screen view
  // below.
  std::vector<engine::Node*> parts = {&bridge.Video->node(), &bridge.Thumbnail->node(), &bridge.Cover->node()};
  auto places = [&] {
    std::vector<Place> out;
    for (auto* part : parts)
      out.push_back({part->parent(), part->SiblingIndex(), part->localPosition, part->localScale, part->rotation});
    return out;
  };
  const auto before = places();
  const bool thumbnailShown = bridge.Thumbnail->isShowed;
  engine::Node& view = Part("PageView/FullscreenVideoView");

  // The cover must have gone first: the tap then brings it up, and with it the button for full
  // screen.
  harness_.RunFrames(30);
  TapNode(Cover().node());
  harness_.RunFrames(5);
  TapNode(Part("PageView/ScrollView/Content/VideoNode/Cover/FullscreenButton"));
  EXPECT_THAT(window, ElementsAre(true));
  EXPECT_FALSE(BackGroup().interactable) << "no way back while in full screen";
  for (size_t i = 0; i < parts.size(); ++i) {
    EXPECT_EQ(parts[i]->parent(), &view);
    EXPECT_EQ(parts[i]->SiblingIndex(), int(i) + 1) << "after the backdrop, in the order video, thumbnail, cover";
  }
  // While the parts move, the cover takes no taps and restore is not taken.
  EXPECT_FALSE(bridge.Cover->node().GetComponent<engine::CanvasGroup>()->interactable);
  // Called directly because the cover takes no taps now. The request is dropped: the window record
  // still holds one entry.
  Page().SwitchToRestorescreen();
  EXPECT_THAT(window, ElementsAre(true));

  harness_.RunFrames(40);  // 0.5 s and the check after it
  for (auto* part : parts) {
    EXPECT_FLOAT_EQ(part->rotation, -90);
    EXPECT_NEAR(part->localScale.x, 1.789f, 1e-4);
    EXPECT_NEAR(part->localScale.y, 1.778f, 1e-4);
    EXPECT_NEAR(part->localPosition.y, 0, 1e-3);
  }
  harness_.RunFrames(6);
  EXPECT_FALSE(Cover().IsShowed) << "the cover goes once the parts are in";
  EXPECT_TRUE(bridge.Cover->node().GetComponent<engine::CanvasGroup>()->interactable);

  TapNode(Cover().node());
  harness_.RunFrames(5);
  // The cover now lives under the full-screen view, so its button has a different path than before
  // the move.
  TapNode(Part("PageView/FullscreenVideoView/Cover/RestorescreenButton"));
  EXPECT_THAT(window, ElementsAre(true, false));
  EXPECT_TRUE(BackGroup().interactable);
  harness_.RunFrames(40);
  EXPECT_EQ(places(), before);
  EXPECT_EQ(bridge.Thumbnail->isShowed, thumbnailShown);
  EXPECT_EQ(bridge.Thumbnail->node().GetComponent<engine::CanvasGroup>()->alpha, 1);
  EXPECT_FALSE(Part("PageView/FullscreenVideoView/Backdrop").activeSelf());
}

// The catalog from a fixture server.
class CatalogAnswerTest : public MoviesTest {
 protected:
  void SetUp() override {
    MoviesTest::SetUp();
    // The device is not registered here; the token file is written instead, so the fixture server
    // needs no registration route.
    ASSERT_NO_FATAL_FAILURE(UseFixtureServer(server_, "tok-catalog-answers"));
    ASSERT_NO_FATAL_FAILURE(BuildScreen());
  }
  // Called again, it changes what the next Show receives, which is how one test steps through
  // several answers.
  void Serve(Reply reply) { server_.Route("GET", "/api/v1/movies", std::move(reply)); }

  FixtureServer server_;
};

TEST_F(CatalogAnswerTest, ACatalogThatCannotBeHadAlertsOverAnEmptyListAndShowStillCompletes) {
  struct Case {
    const char* what;
    Reply reply;
    // False just for the valid answer: an empty list is no error, while a body that is not a list
    // is.
    bool alert;
  };
  const Case cases[] = {
      {"a server error", {.status = 500, .body = "oops"}, true},
      {"refused credentials", {.status = 401, .body = "{}"}, true},
      {"malformed JSON", {.body = "[{\"id\": "}, true},
      {"a null list", {.body = "null"}, true},
      {"an object, not a list", {.body = R"({"items": []})"}, true},
      {"an empty list", {.body = "[]"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // An alert left from the case before would make IsOpen true, and the empty list, which runs
    // last, would fail.
    MessageBox::Hide();
    Serve(c.reply);
    ASSERT_TRUE(ShowScreen()) << "complete is called, so back leaves";
    harness_.RunFrames(3);
    EXPECT_TRUE(Rows().empty());
    EXPECT_EQ(MessageBox::IsOpen(), c.alert);
    harness_.RunFrames(10);
    EXPECT_FALSE(LoadingMask::instance() && LoadingMask::instance()->IsVisible()) << "the overlay goes";
  }
}

TEST_F(CatalogAnswerTest, RecordsAreShownPlainClippedAndOnceAndAnIdWithASlashIsEncoded) {
  const std::string longTitle(3000, 'L');
  Serve({.body = fmt::format(R"([
    {{"id": "1", "title": "<b>bold</b> <color=red>red</color>", "body": "<size=90>big</size>", "order": 1,
      "category": "unknown", "items": [{{"filepath": "app/Movie/1/movie.mp4"}}]}},
    {{"id": "1", "title": "the same id again", "order": 2}},
    {{"id": "a/b", "title": "{}", "order": 3, "category": "mv", "items": [{{"filepath": "app/Movie/a/b/movie.mp4"}}]}},
    {{"id": "4", "title": "escaping", "order": 4, "items": [{{"filepath": "app/../../etc/movie.mp4"}}]}}
  ])",
                             longTitle)});
  ASSERT_TRUE(ShowScreen());
  auto rows = Rows();
  // Four records give three rows, since id 1 comes twice: index 0 is the tagged title, 1 the id
  // with the slash, 2 the escaping path.
  ASSERT_EQ(rows.size(), 3u) << "the first of two movies with one id is kept";

  auto& tagged = *rows[0]->node().Find("Title/Text")->GetComponent<engine::Text>();
  // Had the tags been taken as markup, the visible text would be "bold red".
  EXPECT_EQ(engine::VisibleText(tagged), "<b>bold</b> <color=red>red</color>") << "server texts are plain";
  EXPECT_EQ(ActiveBadge(*rows[0]), "") << "an unknown category has no badge";
  EXPECT_EQ(ActiveBadge(*rows[1]), "mv");
  auto& clipped = rows[1]->node().Find("Title/Text")->GetComponent<engine::Text>()->text;
  EXPECT_LT(clipped.size(), 500u);
  EXPECT_TRUE(clipped.ends_with("…"));

  // In app/../../etc the first step up cancels app and the second leaves the root.
  EXPECT_FALSE(Movies::LocalMovieFile(rows[2]->ListItem()).has_value()) << "a path leaving the cache has no place";
  // Such a movie is not downloaded anywhere.
  ASSERT_TRUE(OpenMovie("escaping"));
  PageScroll().OnDownloadMovie(*PageScroll().ListItem());
  harness_.RunFrames(3);
  EXPECT_TRUE(harness_.log().Contains("Movie download failed : 4"));
  EXPECT_EQ(server_.Count("/api//v1/movies/mp4"), 0u);
  // The alert, the download view and the page are closed in turn, since the next OpenMovie has to
  // tap a row of the list.
  ASSERT_TRUE(harness_.RunUntil([] { return MessageBox::IsOpen(); }, 10));
  MessageBox::Hide();
  TapNode(Part("PageView/DownloadView/CancelButton"));
  harness_.RunFrames(8);
  Screen().OnBackButton();

  // The title comes from the row itself, so the lookup does not depend on how far it was clipped.
  ASSERT_TRUE(OpenMovie(rows[1]->ListItem().title));
  auto askedFor = [&](const char* id) {
    // The id is compared as parsed from the query, so a slash that was not carried through would
    // leave no match.
    for (const auto& request : server_.Requests())
      if (request.path == "/api/v1/movies/m3u8" && request.Param("id") == id) return true;
    return false;
  };
  EXPECT_TRUE(Await([&] { return askedFor("a/b"); })) << "the id arrives whole";
}

// Lists built here, without video files, so that nothing plays.
MovieList ListWithOrders(const std::vector<int>& orders) {
  std::vector<MovieListItem> movies;
  int n = 0;
  for (int order : orders) {
    MovieListItem movie;
    // Ids count positions, not orders, so movies with the same order stay distinguishable: {1, 1,
    // 2} gives movie 1, movie 2 and movie 3.
    movie.id = std::to_string(++n);
    movie.title = "movie " + movie.id;
    movie.order = order;
    movies.push_back(movie);
  }
  return MovieList(std::move(movies));
}

TEST_F(CatalogAnswerTest, PreviousAndNextGoRoundTheOrderAndTheTeaserShowsTheOneBefore) {
  struct Case {
    const char* what;
    std::vector<int> orders;
    int shownIndex;
    const char* next;    // title, or "" for none
    const char* prev;
    const char* teaser;
  };
  // Neighbours are found by order number, not by position. From order 2 in {1, 2, 4} no movie has
  // order 3, so there is no next although another movie follows. In {1, 1, 2} the one before order
  // 2 is movie 1, the first with order 1, not the adjacent movie 2. With 1 to 5 unbroken the ends
  // join: after 5 comes 1.
  const Case cases[] = {
      {"five, from the last", {1, 2, 3, 4, 5}, 4, "movie 1", "movie 4", "movie 4"},
      {"five, from the first", {1, 2, 3, 4, 5}, 0, "movie 2", "movie 5", "movie 5"},
      {"five, from the third", {1, 2, 3, 4, 5}, 2, "movie 4", "movie 2", "movie 2"},
      {"a gap after the second", {1, 2, 4}, 1, "", "movie 1", "movie 1"},
      {"a gap before the last", {1, 2, 4}, 2, "", "", ""},
      {"a repeated order", {1, 1, 2}, 2, "", "movie 1", "movie 1"},
      {"a repeated order, from the second of them", {1, 1, 2}, 1, "movie 3", "", ""},
      {"order 0", {0, 1, 2}, 0, "movie 2", "", ""},
  };
  Page().Show();
  harness_.RunFrames(2);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const MovieList list = ListWithOrders(c.orders);
    // Refers into list, which therefore has to live until the last comparison in this round.
    const MovieListItem& shown = (*list.items())[c.shownIndex];
    PageScroll().LoadData(list, shown);
    harness_.RunFrames(2);
    auto title = [](const MovieListItem* item) { return item ? item->title : std::string(); };
    EXPECT_EQ(title(PageScroll().GetNextItem()), c.next);
    EXPECT_EQ(title(PageScroll().GetPrevItem()), c.prev);
    auto& teaser = *Part("PageView/ScrollView/Content/NextVideoNode").GetComponent<MovieParts::NextVideoNode::Controller>();
    const auto& teased = teaser.NextListItem();
    EXPECT_EQ(teased ? teased->title : std::string(), c.teaser);
    EXPECT_EQ(teaser.node().activeSelf(), *c.teaser != 0) << "no movie to tease: the teaser hides";

    // The next button opens the next movie in place, or does nothing without one.
    VideoNode().OnNextMovie();
    harness_.RunFrames(2);
    // Without a next movie the page has to stay on the one it shows.
    EXPECT_EQ(PageScroll().ListItem()->title, *c.next ? c.next : shown.title);
  }
}

TEST_F(CatalogAnswerTest, OfflineOnlyMoviesMarkedDownloadedOrOnDiskOpen) {
  struct Case {
    const char* what;
    bool online, downloaded, onDisk;
    bool opens;
  };
  const Case cases[] = {
      {"online", true, false, false, true},
      {"offline", false, false, false, false},
      {"offline, marked downloaded", false, true, false, true},
      {"offline, its file on disk", false, false, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MessageBox::Hide();
    // The file of an earlier case would otherwise count as on disk in this one.
    fs::remove_all(cache_ / "Movie");
    // The content is no movie; for the mark and the cover it is enough that the file exists.
    if (c.onDisk) WriteFile(MovieFile("1"), "a downloaded movie");
    Serve({.body = fmt::format(R"([{{"id": "1", "title": "Only", "order": 1, "downloaded": {},
                                    "items": [{{"filepath": "app/Movie/1/movie.mp4"}}]}}])",
                               c.downloaded)});
    // The catalog itself comes from the server, so the list is loaded online and the case's
    // connectivity applies from then on.
    online_->online = true;
    Screen().OnBackButton();  // from a page opened before
    ASSERT_TRUE(ShowScreen());
    online_->online = c.online;
    harness_.RunFrames(2);
    auto& row = *Rows().at(0);
    EXPECT_EQ(row.node().Find("Cover")->activeSelf(), !c.opens);
    EXPECT_EQ(row.node().Find("Downloaded")->activeSelf(), c.downloaded || c.onDisk);
    harness_.RunFrames(8);
    // The log grows across the cases, so the alert is counted as a difference: one more when the
    // tap is refused, none when the page opens.
    const size_t alerts = harness_.log().Count("better reception");
    // Tapped by hand and not through OpenMovie, which waits for a page that a refused tap does not
    // open.
    TapNode(*row.node().Find("TouchArea"));
    harness_.RunFrames(2);
    EXPECT_EQ(Page().IsShowed, c.opens);
    EXPECT_EQ(harness_.log().Count("better reception"), alerts + (c.opens ? 0 : 1));
    // Nothing streams here: the movie's own alert, if it came, goes with the case.
    Video().Unload();
    harness_.RunFrames(3);
    MessageBox::Hide();
  }
  online_->online = true;
}

}  // namespace
}  // namespace Tessera::Test
