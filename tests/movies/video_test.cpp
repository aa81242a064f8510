// Playing a movie on the page with real mpv: streamed from the reference
// server or played from its downloaded file, the loading state around the
// start and every seek, play/pause and the cover, a song paused by a movie,
// and the failures: a stream or a file that cannot be played, a movie
// without a video file or pictures.

#include "core/MessageBox.h"
#include "music/Manager.h"
#include "platform/engine/media/video_player.h"
#include "server/testing/reference_server.h"
#include "tests/movies/movies_test_support.h"
#include "tests/sound/recording_player.h"
#include "tests/support/fixture_server.h"

#include <gmock/gmock.h>

#include <fstream>
#include <sstream>

namespace Tessera::Test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ::testing::HasSubstr;

constexpr const char* kStreamed = "アコースティック・セッション";  // id 5, order 5
constexpr const char* kFirst = "Lanterns Tour ダイジェスト";        // id 1, order 1

// Opens one movie and records, in engine milliseconds, each load report and each completed seek,
// so that tests can count them and compare their order and distance.
class VideoTest : public MoviesTest {
 protected:
  void SetUp() override {
    MoviesTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(ConfigureServer(reference_.ApiUrl(), reference_.ApiVer(), reference_.MonitorUrl()));
    ASSERT_NO_FATAL_FAILURE(Register());
    ASSERT_NO_FATAL_FAILURE(BuildScreen());
  }

  void Open(const std::string& title) {
    ASSERT_TRUE(ShowScreen());
    ASSERT_TRUE(OpenMovie(title));
    // The handlers go on once the page holds the movie, but before playback has begun, so the
    // first load report is caught. They add to the events: opening twice in one test would record
    // each report twice.
    Video().OnVideoLoaded += [this] { loadedAt_.push_back(harness_.engine().NowMs()); };
    Player().OnSeekCompleted += [this] { seekDoneAt_.push_back(harness_.engine().NowMs()); };
  }
  engine::VideoPlayer& Player() const { return *Video().node().GetComponent<engine::VideoPlayer>(); }
  bool PlayPauseShows(const char* icon) const {
    return Shown(std::string("PageView/ScrollView/Content/VideoNode/Cover/PlayPauseButton/") + icon);
  }

  Testing::ReferenceServer reference_;
  std::vector<double> loadedAt_, seekDoneAt_;
};

TEST_F(VideoTest, AStreamedMovieLoadsUntilItPlaysThenEverySeekLoadsUntilTheSeekIsDone) {
  ASSERT_NO_FATAL_FAILURE(Open(kStreamed));
  harness_.RunFrames(2);
  EXPECT_TRUE(Video().IsLoading());
  EXPECT_TRUE(Cover().IsShowed || Cover().node().GetComponent<engine::CanvasGroup>()->alpha > 0)
      << "the cover comes up while loading";
  EXPECT_TRUE(PlayPauseShows("LoadingIcon"));
  ASSERT_TRUE(AwaitLoaded()) << harness_.log().All();
  EXPECT_FALSE(Video().IsLocalFile());
  EXPECT_TRUE(harness_.log().Contains("first picture of http://127.0.0.1"));
  EXPECT_FALSE(Shown("PageView/ScrollView/Content/VideoNode/Thumbnail")) << "the picture gives way to the movie";
  EXPECT_EQ(loadedAt_.size(), 1u) << "the start: loaded once, when playback had passed its first millisecond";

  struct Case {
    const char* what;
    float fraction;
  };
  // Each seek starts about where the one before left off, so 0.2 after 0.6 really goes back. In
  // the 4 s demo movie the targets are 2.4 s, 0.8 s and 0.
  const Case cases[] = {{"forward", 0.6f}, {"backwards", 0.2f}, {"to the very start", 0.0f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Emptied for each seek, so that the counts of one below hold for this target alone.
    loadedAt_.clear();
    seekDoneAt_.clear();
    Video().SeekTo(c.fraction);
    harness_.RunFrames(2);
    // mpv reads the target as its position at once; the loading waits for the seek itself.
    EXPECT_TRUE(Video().IsLoading());
    EXPECT_TRUE(PlayPauseShows("LoadingIcon"));
    ASSERT_TRUE(AwaitLoaded()) << harness_.log().All();
    ASSERT_EQ(seekDoneAt_.size(), 1u);
    ASSERT_EQ(loadedAt_.size(), 1u) << "one report per target";
    // The bound is 183 ms: the delay of 200 less 17, which lets the report come up to 17 ms early
    // by the engine's clock.
    EXPECT_GE(loadedAt_[0] - seekDoneAt_[0], 200 - 17) << "reported 200 ms after the seek was done";
    harness_.RunFrames(30);
    EXPECT_EQ(loadedAt_.size(), 1u) << "and never again for the same target";
  }
}

TEST_F(VideoTest, ADownloadedMoviePlaysFromItsFileWithoutADownloadButtonAndItsSeeksDoNotLoad) {
  // Written before the movie is opened, at the place where the player looks for it; kFirst has id
  // 1.
  WriteFile(MovieFile("1"), MediaFixture("movie.mp4"));
  ASSERT_NO_FATAL_FAILURE(Open(kFirst));
  ASSERT_TRUE(AwaitLoaded()) << harness_.log().All();
  EXPECT_TRUE(Video().IsLocalFile());
  EXPECT_TRUE(harness_.log().Contains("first picture of file://" + MovieFile("1").string()));
  // A stream would begin by asking for the playlist, so the server's log would name m3u8.
  EXPECT_EQ(reference_.LogText().find("m3u8"), std::string::npos) << "nothing streamed";

  Cover().Show(true);
  EXPECT_FALSE(Shown("PageView/ScrollView/Content/VideoNode/Cover/DownloadButton"));
  // This button showing proves that the cover is up, so the download button is missing by itself
  // and not with the whole cover.
  EXPECT_TRUE(Shown("PageView/ScrollView/Content/VideoNode/Cover/FullscreenButton"));

  loadedAt_.clear();
  Video().SeekTo(0.5f);
  // Checked at once and again 40 frames later, because a streamed seek loads right away and
  // reports after a delay.
  EXPECT_FALSE(Video().IsLoading());
  harness_.RunFrames(40);
  EXPECT_FALSE(Video().IsLoading());
  EXPECT_TRUE(loadedAt_.empty());
}

TEST_F(VideoTest, PlayPauseWhilePlayingPausesUnderTheCoverAndWhilePausedResumesAndHidesIt) {
  ASSERT_NO_FATAL_FAILURE(Open(kStreamed));
  Player().SetLoop(true);  // the demo movie lasts 4 s: it must not end under a slow machine's taps
  ASSERT_TRUE(AwaitLoaded());
  ASSERT_TRUE(AwaitPlaying());
  harness_.RunFrames(30);  // the cover has gone 250 ms after the load
  // The next tap is meant to raise the cover, which works only if it is down.
  ASSERT_FALSE(Cover().IsShowed);

  TapNode(Cover().node());
  harness_.RunFrames(5);
  ASSERT_TRUE(Cover().IsShowed);
  TapNode(Part("PageView/ScrollView/Content/VideoNode/Cover/PlayPauseButton/TouchArea"));
  harness_.RunFrames(5);
  EXPECT_FALSE(Video().IsPlaying());
  EXPECT_TRUE(Cover().IsShowed) << "pausing keeps the cover up";
  EXPECT_TRUE(PlayPauseShows("PlayIcon"));

  TapNode(Part("PageView/ScrollView/Content/VideoNode/Cover/PlayPauseButton/TouchArea"));
  ASSERT_TRUE(AwaitPlaying(5s));
  harness_.RunFrames(6);
  EXPECT_FALSE(Cover().IsShowed) << "resuming hides it";
  // Resuming writes the play line a second time, but the first picture is logged once, since the
  // player keeps the movie it has.
  EXPECT_EQ(harness_.log().Count("Play Movie : 5"), 2u) << "resumed, not loaded again";
  EXPECT_EQ(harness_.log().Count("first picture of http"), 1u);
}

// A song that is playing, as the background player reports it.
class PlayingSong final : public RecordingPlayer {
 public:
  // Stays true after pause, so a movie that paused the song twice would be seen in the count.
  bool isPlaying() const override { return true; }
  void pause() override { ++pauses; }
  int pauses = 0;
};

TEST_F(VideoTest, AStartingMoviePausesAPlayingSong) {
  // SetUp has already built a screen on the usual backends. The scene goes before the backends it
  // uses, then the song is installed and backends, sound manager and screen are made again around
  // it.
  harness_.engine().ResetScene();
  backends_.reset();
  // The cast holds because the installed player is a PlayingSong. Ownership goes to install, so
  // the reference is good only until uninstall.
  auto& song = static_cast<PlayingSong&>(engine::MusicPlayer::install(std::make_unique<PlayingSong>()));
  tessera::app::Options options;
  options.headless = true;
  backends_ = tessera::app::InstallBackends(options);
  Sound::Manager::Reset();
  Sound::Manager::Init();
  // screen_ still points into the scene that was reset; building again gives it the new
  // controller.
  ASSERT_NO_FATAL_FAILURE(BuildScreen());
  ASSERT_NO_FATAL_FAILURE(Open(kStreamed));
  EXPECT_EQ(song.pauses, 1);
  // Taken apart in reverse: the manager and the scene let go before the player is removed, after
  // which song must not be used.
  Sound::Manager::Reset();
  harness_.engine().ResetScene();
  engine::MusicPlayer::uninstall();
}

TEST_F(VideoTest, ADownloadedFileThatCannotBePlayedAlertsAndThePlayButtonStreamsInstead) {
  // The file exists, which is enough for it to be chosen over the stream, but nothing in it can be
  // decoded.
  WriteFile(MovieFile("1"), "not a movie at all");
  ASSERT_NO_FATAL_FAILURE(Open(kFirst));
  ASSERT_TRUE(Await([] { return MessageBox::IsOpen(); }, 10s)) << harness_.log().All();
  EXPECT_TRUE(harness_.log().Contains("Movie 1 : the downloaded file cannot be played"));
  harness_.RunFrames(2);
  EXPECT_FALSE(Video().IsLoading());
  EXPECT_TRUE(PlayPauseShows("PlayIcon")) << "paused, ready to try again";
  EXPECT_TRUE(fs::exists(MovieFile("1"))) << "nothing downloaded is thrown away";

  // The alert is closed first so that it cannot take the tap meant for the button.
  MessageBox::Hide();
  TapNode(Part("PageView/ScrollView/Content/VideoNode/Cover/PlayPauseButton/TouchArea"));
  ASSERT_TRUE(Await([&] { return harness_.log().Contains("first picture of http://127.0.0.1"); }))
      << harness_.log().All();
  // The broken file is still on disk, so the switch to the stream comes from the failed attempt
  // and not from a missing file.
  EXPECT_FALSE(Video().IsLocalFile());
  EXPECT_TRUE(Video().IsPlaying());
}

// The catalog and the stream from a fixture server, for answers the
// reference server never gives.
class FaultyStreamTest : public MoviesTest {
 protected:
  void SetUp() override {
    MoviesTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(UseFixtureServer(server_, "tok-faulty-stream"));
    // Shortened so that a stream that never starts gives up well within the tests' 15 s waits. The
    // value is static and outlives the controllers, so TearDown puts 30 back; gtest runs TearDown
    // even when SetUp fails.
    VideoSurface::StartTimeoutSeconds = 3;
    ASSERT_NO_FATAL_FAILURE(BuildScreen());
  }
  void TearDown() override {
    VideoSurface::StartTimeoutSeconds = 30;
    MoviesTest::TearDown();
  }
  using VideoSurface = MovieParts::VideoNode::Video::Controller;
  void ServeList(const std::string& json) { server_.Route("GET", "/api/v1/movies", Reply{.body = json}); }
  void ServeStream(Reply playlist, Reply segment) {
    server_.Route("GET", "/api/v1/movies/m3u8", std::move(playlist));
    server_.Route("GET", "/api/v1/movies/segment0.ts", segment);
    server_.Route("GET", "/api/v1/movies/segment1.ts", segment);
  }
  FixtureServer server_;
};

constexpr const char* kOneMovie = R"([{"id": "9", "title": "Nine", "body": "b", "order": 1,
  "items": [{"filepath": "app/Movie/9/movie.mp4"}]}])";

TEST_F(FaultyStreamTest, AStreamThatCannotBePlayedAlertsLeavesThePausedStateAndPlayTriesAgain) {
  const std::string playlist = MediaFixture("hls/index.m3u8");
  const Reply segment{.body = MediaFixture("hls/segment0.ts"), .contentType = "video/mp2t"};
  struct Case {
    const char* what;
    Reply playlist;
    Reply segment;
    const char* logged;
    const char* playerSays;
  };
  const Case cases[] = {
      {"a page that is no playlist", {.body = "<html>maintenance</html>", .contentType = "text/html"}, segment,
       "Movie 9 : the stream cannot be played", "video: cannot play http://127.0.0.1"},
      // mpv keeps waiting for refused segments: the start's time-out ends it.
      {"segments refused", {.body = playlist, .contentType = "application/vnd.apple.mpegurl"},
       {.status = 403, .body = "no", .contentType = "text/plain"}, "Movie 9 : the stream did not start in time", nullptr},
  };
  ServeList(kOneMovie);
  ASSERT_TRUE(ShowScreen());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ServeStream(c.playlist, c.segment);
    // Requests add up over the cases, so each round compares with its own starting counts.
    const size_t before = server_.Count("/api/v1/movies/m3u8");
    // Emptied so that a message from the case before cannot satisfy this one.
    harness_.log().Clear();
    Screen().OnBackButton();  // back to the list, if on the page
    ASSERT_TRUE(OpenMovie("Nine"));
    ASSERT_TRUE(Await([] { return MessageBox::IsOpen(); }, 15s)) << harness_.log().All();
    EXPECT_THAT(harness_.log().All(), HasSubstr(c.logged));
    if (c.playerSays) {
      EXPECT_THAT(harness_.log().All(), HasSubstr(c.playerSays)) << "the address is logged without its query";
    }
    harness_.RunFrames(2);
    EXPECT_FALSE(Video().IsLoading());
    MessageBox::Hide();
    // Counted again after the failure, so that the request made by the tap stands apart from those
    // of the first attempt.
    const size_t asked = server_.Count("/api/v1/movies/m3u8");
    EXPECT_GT(asked, before);
    TapNode(Part("PageView/ScrollView/Content/VideoNode/Cover/PlayPauseButton/TouchArea"));
    ASSERT_TRUE(Await([&] { return server_.Count("/api/v1/movies/m3u8") > asked; }, 5s))
        << "play asks for the stream again";
    // The retry fails as well. Its alert is awaited and closed here, or the next case could take
    // it for its own.
    ASSERT_TRUE(Await([] { return MessageBox::IsOpen(); }, 15s));
    MessageBox::Hide();
  }
}

TEST_F(FaultyStreamTest, AMovieWithoutAVideoFileShowsNothingAndOneWithoutPicturesAPlainBox) {
  // Movie 1 has no items and thus no video; movie 2 has a video but no files, from which the
  // picture is taken.
  ServeList(R"([{"id": "1", "title": "No video", "order": 1, "files": []},
                {"id": "2", "title": "No picture", "order": 2, "items": [{"filepath": "app/Movie/2/movie.mp4"}]}])");
  ServeStream({.body = MediaFixture("hls/index.m3u8"), .contentType = "application/vnd.apple.mpegurl"},
              {.body = MediaFixture("hls/segment0.ts"), .contentType = "video/mp2t"});
  ASSERT_TRUE(ShowScreen());

  ASSERT_TRUE(OpenMovie("No video"));
  EXPECT_THAT(harness_.log().Lines(), ::testing::Contains("pageView : Started  listItenId : "))
      << "no picture: an empty path";
  harness_.RunFrames(20);
  EXPECT_FALSE(harness_.log().Contains("Play Movie"));
  EXPECT_FALSE(VideoNode().IsLoading());
  EXPECT_FALSE(Shown("PageView/ScrollView/Content/VideoNode/Cover/PlayPauseButton")) << "no spinner, no play";
  // A tap on the cover normally brings up the play button; without a video it must not.
  TapNode(Cover().node());
  harness_.RunFrames(5);
  EXPECT_FALSE(Shown("PageView/ScrollView/Content/VideoNode/Cover/PlayPauseButton"));
  EXPECT_FALSE(Shown("PageView/ScrollView/Content/VideoNode/Cover/DownloadButton"));
  EXPECT_TRUE(Shown("PageView/ScrollView/Content/VideoNode/Cover/NextButton")) << "the way on stays";
  EXPECT_EQ(server_.Count("/api/v1/movies/m3u8"), 0u);

  TapNode(Part("PageView/ScrollView/Content/VideoNode/Cover/NextButton"));
  ASSERT_TRUE(harness_.RunUntil([&] { return VideoNode().ListItem()->title == "No picture"; }, 30));
  auto* thumbnail = Part("PageView/ScrollView/Content/VideoNode/Thumbnail").GetComponent<engine::Image>();
  EXPECT_EQ(thumbnail->sprite, nullptr);
  EXPECT_EQ(thumbnail->color, (engine::Color{0x24 / 255.f, 0x27 / 255.f, 0x3D / 255.f, 1})) << "a surface box";
  ASSERT_TRUE(AwaitPlaying()) << harness_.log().All();
}

TEST_F(FaultyStreamTest, APictureThatArrivesForAMovieNoLongerShownOrDoesNotDecodeLeavesTheBox) {
  // Movie 1's picture comes late; movie 2's is no picture at all.
  const std::string jpeg = [] {
    std::ifstream in(fs::path(TESSERA_SOURCE_DIR) / "server/demo/movies/1/thumb.jpg", std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
  }();
  // The Filepath header tells which picture is wanted. Movie 1's comes whole but after 1500 ms;
  // anything else gets bytes that start like a GIF and do not decode. The JPEG is captured by
  // value, since the handler is kept by server_, which outlives this function.
  server_.Route("GET", "/api/v1/apps/download", [jpeg](const SeenRequest& request) {
    if (request.Header("Filepath") == "app/Movie/1/thumb.jpg")
      return Reply{.body = jpeg, .contentType = "image/jpeg", .delay = 1500ms};
    return Reply{.body = "GIF89a but not really", .contentType = "image/gif"};
  });
  ServeList(R"([{"id": "1", "title": "Late", "order": 1, "files": [{"filepath": "app/Movie/1/thumb.jpg"}],
                 "items": [{"filepath": "app/Movie/1/movie.mp4"}]},
                {"id": "2", "title": "Broken", "order": 2, "files": [{"filepath": "app/Movie/2/thumb.jpg"}],
                 "items": [{"filepath": "app/Movie/2/movie.mp4"}]}])");
  ServeStream({.body = MediaFixture("hls/index.m3u8"), .contentType = "application/vnd.apple.mpegurl"},
              {.body = MediaFixture("hls/segment0.ts"), .contentType = "video/mp2t"});
  ASSERT_TRUE(ShowScreen());
  // The list's own downloads of the two pictures have ended before the page opens.
  ASSERT_TRUE(Await([&] { return fs::exists(cache_ / "Movie/1/thumb.jpg") && fs::exists(cache_ / "Movie/2/thumb.jpg"); }));
  fs::remove(cache_ / "Movie/1/thumb.jpg");  // so that the page downloads it again, late

  ASSERT_TRUE(OpenMovie("Late"));
  // Called at once, well inside the 1500 ms, so the page has moved on when the picture arrives.
  VideoNode().OnNextMovie();  // on to "Broken" before the picture of "Late" is there
  ASSERT_TRUE(harness_.RunUntil([&] { return VideoNode().ListItem()->title == "Broken"; }, 10));
  // Waiting for the file proves that the late picture did arrive; an empty sprite below then means
  // that it was ignored, not that it was still on its way.
  ASSERT_TRUE(Await([&] { return fs::exists(cache_ / "Movie/1/thumb.jpg"); }));
  harness_.RunFrames(90);  // past the batch check and the decoding
  auto* thumbnail = Part("PageView/ScrollView/Content/VideoNode/Thumbnail").GetComponent<engine::Image>();
  EXPECT_EQ(thumbnail->sprite, nullptr) << "neither the late picture nor the broken one shows";
  EXPECT_EQ(thumbnail->color, (engine::Color{0x24 / 255.f, 0x27 / 255.f, 0x3D / 255.f, 1}));
  EXPECT_TRUE(harness_.log().Contains("Movie/2/thumb.jpg")) << "the broken picture is named in the log";
}

}  // namespace
}  // namespace Tessera::Test
