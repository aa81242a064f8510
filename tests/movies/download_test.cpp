// Saving a movie for offline viewing: the MP4 from a fixture server that
// holds answers half-way, cuts them, refuses them or never ends them; the
// percentage, the rename that alone puts the file in place, the failures
// that leave nothing behind, cancelling, and the movie played from its file
// afterwards (reference server).

#include "core/MessageBox.h"
#include "server/testing/reference_server.h"
#include "tests/movies/movies_test_support.h"
#include "tests/support/fixture_server.h"

#include <gmock/gmock.h>

#include <fstream>
#include <sstream>

namespace Tessera::Test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using DownloadView = Movies::PageView::DownloadView::Controller;

// Serves one movie, id 9, with its playlist and two segments, so that the page can stream it
// before the download starts. The MP4 has no route here: each test gives it the answer it wants to
// try.
class DownloadTest : public MoviesTest {
 protected:
  // The address the app builds with a "/" between base address and version.
  static constexpr const char* kMp4 = "/api//v1/movies/mp4";

  // The routes come first, as showing the screen asks the server for the list.
  void SetUp() override {
    MoviesTest::SetUp();
    server_.Route("GET", "/api/v1/movies", Reply{.body = R"([{"id": "9", "title": "Nine", "body": "b", "order": 1,
      "items": [{"filepath": "app/Movie/9/movie.mp4"}]}])"});
    server_.Route("GET", "/api/v1/movies/m3u8",
                  Reply{.body = MediaFixture("hls/index.m3u8"), .contentType = "application/vnd.apple.mpegurl"});
    for (const char* segment : {"segment0.ts", "segment1.ts"})
      server_.Route("GET", std::string("/api/v1/movies/") + segment,
                    Reply{.body = MediaFixture(std::string("hls/") + segment), .contentType = "video/mp2t"});
    ASSERT_NO_FATAL_FAILURE(UseFixtureServer(server_, "tok-downloads"));
    ASSERT_NO_FATAL_FAILURE(BuildScreen());
    ASSERT_TRUE(ShowScreen());
  }
  void TearDown() override {
    // Lets go of answers that a test left held, before the base class takes its own things down.
    server_.Release();
    // The limit is static and would otherwise stay at one second for later tests.
    DownloadView::TimeoutSeconds = 75;
    MoviesTest::TearDown();
  }

  // Opens the movie, waits for it to play and taps the cover's download button.
  void StartDownload() {
    // These ASSERTs return from the helper only, so callers wrap it in ASSERT_NO_FATAL_FAILURE.
    // The list has to be on screen when it is called.
    ASSERT_TRUE(OpenMovie("Nine"));
    ASSERT_TRUE(AwaitLoaded()) << harness_.log().All();
    harness_.RunFrames(30);
    // The download button sits on the cover, which starts hidden, so a tap on the cover has to
    // bring it up first.
    TapNode(Cover().node());
    harness_.RunFrames(5);
    ASSERT_TRUE(Shown("PageView/ScrollView/Content/VideoNode/Cover/DownloadButton"));
    TapNode(Part("PageView/ScrollView/Content/VideoNode/Cover/DownloadButton"));
    ASSERT_TRUE(Shown("PageView/DownloadView"));
  }
  std::string Percent() const { return Part("PageView/DownloadView/PercentText").GetComponent<engine::Text>()->text; }
  // An active view can still be fully transparent, so its alpha is checked too.
  bool ViewShown() const {
    return Shown("PageView/DownloadView") &&
           Part("PageView/DownloadView").GetComponent<engine::CanvasGroup>()->alpha > 0;
  }
  bool BackUsable() const { return Part("Header/BackButton").GetComponent<engine::CanvasGroup>()->interactable; }
  // The body is collected in a file with this prefix and takes its final name only when it is
  // complete. An empty result therefore means that no partial file is lying about.
  std::vector<fs::path> PartFiles() const { return FilesNamed(".movie.mp4.tmp-"); }
  DownloadView& View() const { return *Part("PageView/DownloadView").GetComponent<DownloadView>(); }

  FixtureServer server_;
};

TEST_F(DownloadTest, TheFileIsInPlaceAt100PercentOnlyAfterTheWholeBodyAndTheRename) {
  struct Case {
    const char* what;
    Reply reply;
    const char* heldPercent;
  };
  // With 1000 bytes, 1 % is 10 bytes. 999 bytes give "99 %", so the percentage is cut and not
  // rounded up to 100 too early. Without an announced length there is nothing to divide by and it
  // stays at "0 %".
  const std::string body(1000, 'm');
  const Case cases[] = {
      {"999 of 1000 bytes", {.body = body, .contentType = "video/mp4", .holdAfter = 999}, "99 %"},
      {"no length announced", {.body = body, .contentType = "video/mp4", .holdAfter = 500, .chunked = true}, "0 %"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The file of the case before would make the movie count as downloaded, and the cover would
    // then offer no download button.
    fs::remove_all(cache_ / "Movie");
    server_.Route("GET", kMp4, c.reply);
    // Leaves the page that the case before ended on, so that StartDownload finds the list.
    Screen().OnBackButton();
    ASSERT_NO_FATAL_FAILURE(StartDownload());
    EXPECT_FALSE(BackUsable());
    // The temporary file shows that the body has begun to arrive; the ten frames after it let the
    // percentage catch up.
    ASSERT_TRUE(Await([&] { return !PartFiles().empty(); }));
    harness_.RunFrames(10);
    EXPECT_EQ(Percent(), c.heldPercent);
    EXPECT_FALSE(fs::exists(MovieFile("9"))) << "not in place before the whole body is there";
    EXPECT_TRUE(ViewShown());
    // Only the first case's text starts with a 9, so the picture is taken once.
    if (*c.heldPercent == '9') SaveShot("movies_download_midway");

    // The rest of the held body goes out now, and only after it may the movie appear under its
    // final name.
    server_.Release();
    ASSERT_TRUE(Await([&] { return Percent() == "100 %"; })) << harness_.log().All();
    EXPECT_EQ(fs::file_size(MovieFile("9")), 1000u);
    EXPECT_TRUE(PartFiles().empty());
    EXPECT_TRUE(harness_.log().Contains("Movie download complete : 9"));
    ASSERT_TRUE(harness_.RunUntil([&] { return !Shown("PageView/DownloadView"); }, 20)) << "the view closes";
    EXPECT_TRUE(BackUsable());
    // The page takes the movie up again, now from its file: no download button.
    harness_.RunFrames(3);
    EXPECT_TRUE(Cover().DisableDownloadButton);
    // The bytes here are no movie: the alert that says so goes with the case.
    harness_.RunFrames(30);
    MessageBox::Hide();
  }
}

TEST_F(DownloadTest, AFailedDownloadKeepsItsPercentageAlertsAndLeavesNothingBehind) {
  const std::string body(1000, 'm');
  struct Case {
    const char* what;
    Reply reply;
    // May be empty, which is why it is tested before the call.
    std::function<void()> arrange;
    const char* percent;
  };
  // With a plain file in the place of the movie's folder, creating that folder has to fail.
  auto blockDirectory = [this] { WriteFile(cache_ / "Movie" / "9", "a file where the folder would be"); };
  // The percentage tells how far each case got. An answer other than 200 is refused at 0, even the
  // 206 that brings all 1000 bytes; the cut body stops at 400 / 1000, and the held one at 500 /
  // 1000 when its second is up.
  const Case cases[] = {
      {"a part of the movie (206)", {.status = 206, .body = body, .contentType = "video/mp4"}, {}, "0 %"},
      {"no content (204)", {.status = 204, .contentType = "video/mp4"}, {}, "0 %"},
      {"no such movie (404)", {.status = 404, .body = "{}"}, {}, "0 %"},
      {"a cut body", {.body = body, .contentType = "video/mp4", .truncateAfter = 400}, {}, "40 %"},
      {"the time limit", {.body = body, .contentType = "video/mp4", .holdAfter = 500},
       [] { DownloadView::TimeoutSeconds = 1; }, "50 %"},
      {"a folder that cannot be made", {.body = body, .contentType = "video/mp4"}, blockDirectory, "0 %"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Also clears away the file that blocks the folder, if a case has put it there.
    fs::remove_all(cache_ / "Movie");
    // Goes before arrange, which may shorten the limit; otherwise the case after the time limit
    // would run with one second as well.
    DownloadView::TimeoutSeconds = 75;
    if (c.arrange) c.arrange();
    server_.Route("GET", kMp4, c.reply);
    Screen().OnBackButton();
    ASSERT_NO_FATAL_FAILURE(StartDownload());
    ASSERT_TRUE(Await([&] { return harness_.log().Contains("Movie download failed : 9"); }, 15s))
        << harness_.log().All();
    ASSERT_TRUE(Await([] { return MessageBox::IsOpen(); }));
    EXPECT_EQ(Percent(), c.percent) << "the last percentage stays";
    EXPECT_TRUE(ViewShown());
    EXPECT_FALSE(fs::is_regular_file(MovieFile("9")));
    EXPECT_TRUE(PartFiles().empty());

    MessageBox::Hide();
    // A failed download leaves its view open, so the cancel button is what closes it and gives the
    // back button back.
    TapNode(Part("PageView/DownloadView/CancelButton"));
    ASSERT_TRUE(harness_.RunUntil([&] { return !Shown("PageView/DownloadView"); }, 20)) << "cancel closes";
    EXPECT_TRUE(BackUsable());
    // The wait at the top looks for the same log line in each case and would otherwise be met at
    // once by the old one.
    harness_.log().Clear();
  }
}

TEST_F(DownloadTest, CancelMidWaySecondStartsAndLeavingThePageEndTheDownloadWithNothingWritten) {
  // The answer stops at 500 bytes, which keeps the download running at 50 % for as long as the
  // test needs.
  server_.Route("GET", kMp4, Reply{.body = std::string(1000, 'm'), .contentType = "video/mp4", .holdAfter = 500});
  ASSERT_NO_FATAL_FAILURE(StartDownload());
  ASSERT_TRUE(Await([&] { return Percent() == "50 %"; }));

  // The back button is dimmed and takes no taps meanwhile.
  EXPECT_LT(Part("Header/BackButton").GetComponent<engine::CanvasGroup>()->alpha, 1);
  TapNode(Part("Header/BackButton"));
  // Calling the handler directly shows that the page itself refuses to go back, and not only the
  // dimmed button.
  Screen().OnBackButton();
  harness_.RunFrames(2);
  EXPECT_TRUE(Page().IsShowed);
  EXPECT_TRUE(View().IsDownloading());

  // A second start while one runs is not taken.
  PageScroll().OnDownloadMovie(*PageScroll().ListItem());
  harness_.RunFrames(5);
  // One request at the server proves that the second start sent nothing.
  EXPECT_EQ(server_.Count(kMp4), 1u);

  TapNode(Part("PageView/DownloadView/CancelButton"));
  ASSERT_TRUE(harness_.RunUntil([&] { return !Shown("PageView/DownloadView"); }, 20));
  EXPECT_TRUE(BackUsable());
  // The held half is let go only after the cancel, so late data for an ended download must not
  // bring the file into being.
  server_.Release();
  harness_.RunFrames(30);
  EXPECT_FALSE(fs::exists(MovieFile("9")));
  // The temporary file may go a little later than the view, hence a wait and not a plain check.
  ASSERT_TRUE(Await([&] { return PartFiles().empty(); }));
  EXPECT_FALSE(harness_.log().Contains("Movie download complete"));

  // Leaving the page (the section is switched away from) ends a running download too.
  server_.Route("GET", kMp4, Reply{.body = std::string(1000, 'm'), .contentType = "video/mp4", .holdAfter = 500});
  harness_.RunFrames(30);
  TapNode(Cover().node());
  harness_.RunFrames(5);
  TapNode(Part("PageView/ScrollView/Content/VideoNode/Cover/DownloadButton"));
  ASSERT_TRUE(Await([&] { return Percent() == "50 %"; }));
  // This path passes the back button by: hiding the whole section has to stop the download, close
  // the page and free the button.
  Screen().Hide({});
  harness_.RunFrames(2);
  EXPECT_FALSE(Page().IsShowed);
  EXPECT_FALSE(View().IsDownloading());
  EXPECT_TRUE(BackUsable());
  server_.Release();
  harness_.RunFrames(30);
  EXPECT_FALSE(fs::exists(MovieFile("9")));
  EXPECT_TRUE(Await([&] { return PartFiles().empty(); }));
}

// The whole way against the reference server: stream, download, then the movie plays from its file.
class DownloadFromReferenceTest : public MoviesTest {
 protected:
  Testing::ReferenceServer reference_;
};

TEST_F(DownloadFromReferenceTest, AfterItsDownloadTheMoviePlaysFromItsFileWithoutADownloadButton) {
  // The order matters: the server address first, then the registration against that server, then
  // the screen that loads its list from it.
  ASSERT_NO_FATAL_FAILURE(ConfigureServer(reference_.ApiUrl(), reference_.ApiVer(), reference_.MonitorUrl()));
  ASSERT_NO_FATAL_FAILURE(Register());
  ASSERT_NO_FATAL_FAILURE(BuildScreen());
  ASSERT_TRUE(ShowScreen());
  ASSERT_TRUE(OpenMovie("アコースティック・セッション"));
  ASSERT_TRUE(AwaitLoaded()) << harness_.log().All();
  // Pins down the start: the movie is streamed at first, so the same check further down shows a
  // real change.
  EXPECT_FALSE(Video().IsLocalFile());
  harness_.RunFrames(30);
  TapNode(Cover().node());
  harness_.RunFrames(5);
  TapNode(Part("PageView/ScrollView/Content/VideoNode/Cover/DownloadButton"));
  ASSERT_TRUE(Await([&] { return harness_.log().Contains("Movie download complete : 5"); })) << harness_.log().All();
  EXPECT_TRUE(fs::exists(MovieFile("5")));
  // The page was not opened again, so a first picture from the file address shows that it changed
  // over from the stream by itself.
  ASSERT_TRUE(Await([&] { return harness_.log().Contains("first picture of file://" + MovieFile("5").string()); }))
      << harness_.log().All();
  EXPECT_TRUE(Video().IsLocalFile());
  // Brings the cover's parts up, so that a missing download button is due to the download and not
  // to a hidden cover.
  Cover().Show(true);
  EXPECT_FALSE(Shown("PageView/ScrollView/Content/VideoNode/Cover/DownloadButton"));

  // Back on the list the row says so, and it opens offline.
  Screen().OnBackButton();
  // Offline, the row must carry its downloaded mark and have its own cover node switched off, as
  // this movie no longer needs the server.
  online_->online = false;
  harness_.RunFrames(2);
  auto* row = Row("アコースティック・セッション");
  ASSERT_NE(row, nullptr);
  EXPECT_TRUE(row->node().Find("Downloaded")->activeSelf());
  EXPECT_FALSE(row->node().Find("Cover")->activeSelf());
  online_->online = true;
}

}  // namespace
}  // namespace Tessera::Test
