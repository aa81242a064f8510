// The player view over the music screen: Previous and the seek slider in
// every state, the repeat and shuffle controls, lyrics (shown, missing, bad,
// late), the visualiser layer following the view, and sharing (after the
// music has stopped, with the platform's capture of the player, the exact
// text, the notice of what the share sheet did).

#include "music/PlayerView.h"
#include "platform/engine/ui/slider.h"
#include "platform/sdl/sdl_display.h"
#include "platform/sdl/sdl_fonts.h"
#include "platform/sdl/sdl_renderer.h"
#include "tests/music/music_test_support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

namespace Tessera::Test {
namespace {

// Drives the player view by tapping nodes of the built scene and running frames, while the tests
// write the scripted player's fields to stand for what the background player does. The view picks
// such a change up only when frames run, so a test sets the fields, runs a few frames, acts and
// then checks texts, icon opacities or the player's recorded calls. OpenPlayer comes first in most
// tests: it starts a song, fixes its length and fills view_, which is null until then. The sharing
// tests add a software renderer and a screen capture on top of the same scene.
class PlayerViewTest : public MusicScreenTest {
 protected:
  // The base set-up only builds the scene; the screen has to be shown before its nodes can be
  // tapped.
  void SetUp() override {
    MusicScreenTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(ShowScreen());
  }

  // Plays `song` of `album` and slides the player view up.
  void OpenPlayer(int album = 1, int song = 11) {
    // A fatal failure inside a helper leaves only that helper, so each nested call is wrapped to
    // stop the caller too.
    ASSERT_NO_FATAL_FAILURE(PlayFromAlbum(album, song));
    // A length of 100 s makes positions on the slider read as seconds: a quarter of the track is
    // 25 s, three quarters are 75 s.
    player_->durationMs = 100000;
    ASSERT_NO_FATAL_FAILURE(TapAndSettle("NowPlaying"));
    view_ = harness_.Find("PlayerView")->GetComponent<Musics::PlayerView::Controller>();
    ASSERT_TRUE(view_->IsRestoreView);
  }
  // Looked up anew on each call. The slider's value is in seconds, while the scripted player
  // counts milliseconds.
  engine::Slider& Slider() const { return *harness_.Find("PlayerView/DurationSlider")->GetComponent<engine::Slider>(); }
  bool CameraOn() const { return harness_.Find("VisualizatorCamera")->GetComponent<engine::Camera>()->IsOn(); }
  float Opacity(const std::string& path) const {
    return harness_.Find(path)->GetComponent<engine::Image>()->color.a;
  }
  // Waits until the lyrics text is `expected` (downloads end on a 1 s poll).
  bool LyricsBecome(const std::string& expected) {
    // Eight seconds leave room for several of those polls as well as the 2.5 s delay that one test
    // puts on a lyric file.
    return Await([&] { return TextOf("LyricsLayer/ScrollView/Text") == expected; }, std::chrono::seconds(8));
  }

  // Set by OpenPlayer and owned by the scene, so it may be used only after a successful
  // OpenPlayer.
  Musics::PlayerView::Controller* view_ = nullptr;
};

TEST_F(PlayerViewTest, PreviousStepsBackUnderThreeSecondsOrWhenPausedAndRestartsOtherwise) {
  ASSERT_NO_FATAL_FAILURE(OpenPlayer());
  // The indexes are places in album 1, whose songs 11, 12 and 13 sit at 0, 1 and 2. Stepping back
  // from index 0 therefore gives 2, titled "Song 13".
  struct Case {
    int index;
    int playedMs;
    bool playing;
    int expected;
  } cases[] = {
      {1, 2900, true, 0},   // 2.9 s: the song before
      {1, 3000, true, 1},   // 3.0 s: the same song again
      {0, 2000, true, 2},   // before the first: the last
      {0, 30000, false, 2},  // paused: always back, here to the last
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.index << " at " << c.playedMs << " ms");
    player_->current = c.index;
    // Each case first plays for two frames so that the view takes over the index and the time, and
    // only then is paused if the case asks for it. Setting the pause at once would test a view
    // still holding the song of the case before.
    player_->playing = true;
    player_->currentMs = c.playedMs;
    harness_.RunFrames(2);
    player_->playing = c.playing;
    harness_.RunFrames(1);
    // Clearing the calls ties the "stop" expected below to this one tap, since each earlier case
    // left its own in the list.
    player_->calls.clear();
    ASSERT_TRUE(harness_.Tap("PlayerView/Prev"));
    EXPECT_EQ(player_->played.back(), c.expected);
    EXPECT_THAT(player_->calls, ::testing::Contains("stop"));
    // Title and slider are checked before the frames below run, so they must come from the tap
    // itself and not from the player's later progress.
    EXPECT_EQ(TextOf("PlayerView/Title"), fmt::format("Song 1{}", c.expected + 1));
    EXPECT_EQ(Slider().value(), 0);
    // The scripted play() has already made the song current and playing, so a few frames are
    // enough for the view to see it and let its updates run again.
    harness_.RunFrames(3);
    EXPECT_TRUE(view_->IsAllowUpdate) << "the player reached the song";
  }
}

TEST_F(PlayerViewTest, NextWrapsToTheFirstSongAndItsWaitGivesUpAfterTenSeconds) {
  ASSERT_NO_FATAL_FAILURE(OpenPlayer(1, 13));
  // Switched off only after opening, because the opening's own play must still make index 2
  // current. From here play() is recorded but leaves the player on song 13, so the song asked for
  // is never reached.
  player_->followPlays = false;
  ASSERT_TRUE(harness_.Tap("PlayerView/Next"));
  EXPECT_EQ(player_->played.back(), 0);
  EXPECT_EQ(TextOf("PlayerView/Title"), "Song 11");
  player_->playing = true;  // but on the song it had
  // At 60 frames a second this is 540 frames or 9 s, still inside the wait. The 62 frames further
  // down bring it to 602, just past the 600 that make ten seconds.
  harness_.RunFrames(9 * 60);
  EXPECT_FALSE(view_->IsAllowUpdate);
  EXPECT_EQ(TextOf("PlayerView/Title"), "Song 11") << "waiting for the song asked for";
  harness_.RunFrames(62);
  EXPECT_TRUE(view_->IsAllowUpdate);
  EXPECT_EQ(TextOf("PlayerView/Title"), "Song 13") << "showing what the player plays";
}

TEST_F(PlayerViewTest, TheSliderSeeksWhenADragEndsOrOnATapWhilePlaying) {
  ASSERT_NO_FATAL_FAILURE(OpenPlayer());
  struct Case {
    const char* name;
    bool drag;
    bool playing;
    bool seeks;
  } cases[] = {
      {"drag while playing", true, true, true},
      {"drag while paused", true, false, true},
      {"tap while playing", false, true, true},
      {"tap while paused", false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The view first sees a song playing at 10 s. A paused case stops the player afterwards, so
    // the press meets a view that already shows a position.
    player_->playing = true;
    player_->currentMs = 10000;
    harness_.RunFrames(2);
    player_->playing = c.playing;
    player_->seeks.clear();
    // Layout is run by hand so that the track's rectangle, from which the pointer positions are
    // worked out, is up to date.
    harness_.engine().RunLayout();
    const engine::Rect track = harness_.Find("PlayerView/DurationSlider")->worldRect();
    // A quarter along the 100 s track, which a tap must turn into a seek to 25 s.
    const engine::Vec2 at{track.x + track.width * 0.25f, track.center().y};
    engine::input::PointerDown(at);
    harness_.RunFrames(1);
    if (c.drag) {
      // The drag goes through the middle to three quarters. With 100 s in all that is 75 s, shown
      // as 01:15 elapsed and 00:25 remaining, while the player itself must not have been told
      // anything yet.
      engine::input::PointerMove({track.x + track.width * 0.5f, at.y});
      harness_.RunFrames(1);
      engine::input::PointerMove({track.x + track.width * 0.75f, at.y});
      harness_.RunFrames(2);
      EXPECT_TRUE(player_->seeks.empty()) << "no seek before the drag ends";
      EXPECT_EQ(TextOf("PlayerView/ElapsedTime"), "01:15");
      EXPECT_EQ(TextOf("PlayerView/RemainingTime"), "- 00:25");
      engine::input::PointerUp({track.x + track.width * 0.75f, at.y});
    } else {
      engine::input::PointerUp(at);
    }
    harness_.RunFrames(1);
    if (c.seeks) {
      // Exactly one seek is allowed: a drag that also counted as a tap, or that sought on each
      // move, would leave more than one entry.
      ASSERT_EQ(player_->seeks.size(), 1u);
      EXPECT_FLOAT_EQ(player_->seeks[0], c.drag ? 75 : 25);
    } else {
      EXPECT_TRUE(player_->seeks.empty());
    }
    // Let go either way: the slider follows the song again.
    player_->playing = true;
    // 42 s is neither where a case started nor where it let go, so the slider can only show it by
    // reading the player again. This also covers the paused tap, which must not leave the slider
    // held.
    player_->currentMs = 42000;
    harness_.RunFrames(2);
    EXPECT_EQ(Slider().value(), 42);
    EXPECT_EQ(TextOf("PlayerView/ElapsedTime"), "00:42");
  }
}

TEST_F(PlayerViewTest, RepeatCyclesNoneAllOneAndShuffleTogglesWithTheirIcons) {
  ASSERT_NO_FATAL_FAILURE(OpenPlayer());
  // Listed in the order the presses bring them up, starting from no repeat. The loop values that
  // go with them are 1 for all, 2 for one and 0 for none, which is what (press + 1) % 3 gives.
  const char* shown[] = {"Repeat/AllIcon", "Repeat/OneIcon", "Repeat/NoneIcon"};
  for (int press = 0; press < 3; ++press) {
    ASSERT_TRUE(harness_.Tap("PlayerView/Repeat"));
    harness_.RunFrames(1);
    EXPECT_EQ(player_->loop, (press + 1) % 3);
    // All three icons are checked after every press, so an old icon left visible beside the new
    // one fails too.
    for (const char* icon : {"Repeat/NoneIcon", "Repeat/AllIcon", "Repeat/OneIcon"})
      EXPECT_EQ(Opacity(std::string("PlayerView/") + icon), icon == std::string(shown[press]) ? 1 : 0) << icon;
  }
  ASSERT_TRUE(harness_.Tap("PlayerView/Shuffle"));
  harness_.RunFrames(1);
  EXPECT_TRUE(player_->shuffle);
  EXPECT_EQ(Opacity("PlayerView/Shuffle/OnIcon"), 1);
  EXPECT_EQ(Opacity("PlayerView/Shuffle/OffIcon"), 0);
  // The song has been playing since OpenPlayer, so a single tap pauses it and brings up the play
  // icon.
  ASSERT_TRUE(harness_.Tap("PlayerView/PlayPause"));
  harness_.RunFrames(1);
  EXPECT_FALSE(player_->playing);
  EXPECT_EQ(Opacity("PlayerView/PlayPause/PlayIcon"), 1);
}

TEST_F(PlayerViewTest, LyricsAreShownOrSayThereAreNone) {
  // Song 12's lyric file is a folder, 13's is not UTF-8.
  std::filesystem::remove(cache_ / "musics/1/12.txt");
  // The cached file had to be removed first, since a folder cannot be created over it. The path
  // then exists but cannot be read as text.
  std::filesystem::create_directories(cache_ / "musics/1/12.txt");
  // The byte 0xff occurs nowhere in valid UTF-8, and the closing 0xc3 begins a two-byte character
  // that never ends.
  WriteFile(cache_ / "musics/1/13.txt", "\xff\xfe lyrics \xc3");
  ASSERT_NO_FATAL_FAILURE(OpenPlayer());
  // The text is filled in although the lyrics layer has not been opened yet.
  EXPECT_TRUE(LyricsBecome("Lyrics of song 11"));
  ASSERT_TRUE(harness_.Tap("LyricsOpen"));
  EXPECT_TRUE(Active("LyricsLayer"));
  for (int index : {1, 2}) {
    // The index is changed without a call to play(), as when the player moves on to another song
    // by itself.
    player_->current = index;
    EXPECT_TRUE(LyricsBecome("歌詞はありません")) << index;
  }
}

TEST_F(PlayerViewTest, AVeryLongLyricFileIsCutAndLogged) {
  // 300 KiB is 307200 bytes, above the cut at 256 KiB or 262144. The text is plain ASCII, so bytes
  // and characters agree and the cut splits no character.
  WriteFile(cache_ / "musics/1/11.txt", std::string(300 * 1024, 'a'));
  ASSERT_NO_FATAL_FAILURE(OpenPlayer());
  ASSERT_TRUE(Await([&] { return TextOf("LyricsLayer/ScrollView/Text").size() == 256 * 1024; }));
  EXPECT_TRUE(harness_.log().Contains("lyric file cut at 262144 bytes"));
}

TEST_F(PlayerViewTest, LyricsArrivingForASongNoLongerShownAreDropped) {
  // The set-up cached these lyrics. Without removing them nothing would be downloaded and the
  // delay below would have no effect.
  for (int song : {31, 32}) std::filesystem::remove(cache_ / fmt::format("musics/3/{}.txt", song));
  Serve("app/musics/3/31.txt", "late lyrics of 31", std::chrono::milliseconds(2500));
  Serve("app/musics/3/32.txt", "lyrics of 32");
  ASSERT_NO_FATAL_FAILURE(OpenPlayer(3, 31));
  // A few frames let the view ask for the lyrics of 31 before the song changes.
  harness_.RunFrames(3);
  player_->current = 1;  // on to song 32 while 31's lyrics are still coming
  EXPECT_TRUE(LyricsBecome("lyrics of 32"));
  // The log line proves that the late download really ended. Checking the text earlier could pass
  // merely because the lyrics of 31 had not come in yet.
  ASSERT_TRUE(Await([&] { return harness_.log().Contains("lyricファイルダウンロード処理完了：id 31"); },
                    std::chrono::seconds(8)));
  harness_.RunFrames(5);
  EXPECT_EQ(TextOf("LyricsLayer/ScrollView/Text"), "lyrics of 32");
}

TEST_F(PlayerViewTest, TheSpectrumLayerIsOnOnlyWhileTheViewIsUpWithoutLyrics) {
  EXPECT_FALSE(CameraOn());
  ASSERT_NO_FATAL_FAILURE(OpenPlayer());
  EXPECT_TRUE(CameraOn());
  ASSERT_TRUE(harness_.Tap("LyricsOpen"));
  EXPECT_FALSE(CameraOn());
  ASSERT_TRUE(harness_.Tap("LyricsLayer/Close"));
  EXPECT_TRUE(CameraOn());
  ASSERT_TRUE(harness_.Tap("LyricsOpen"));
  screen_->BackOneLevel();  // closes the lyrics first
  EXPECT_FALSE(Active("LyricsLayer"));
  EXPECT_TRUE(CameraOn());
  // The layer must go off as soon as the view starts to close, while the view itself becomes
  // inactive only after its slide, hence the frames before the checks on the view.
  screen_->BackOneLevel();  // then the player view
  EXPECT_FALSE(CameraOn());
  harness_.RunFrames(40);
  EXPECT_FALSE(Active("PlayerView"));
  EXPECT_FALSE(view_->IsRestoreView);

  ASSERT_NO_FATAL_FAILURE(TapAndSettle("NowPlaying"));
  EXPECT_TRUE(CameraOn());
  // The player view is up again at this point, so hiding the whole screen has to switch the layer
  // off without the view being closed first.
  ASSERT_NO_FATAL_FAILURE(HideScreen());
  EXPECT_FALSE(CameraOn()) << "off with the screen";
}

// The platform's screen capture on frames the software renderer draws, as
// the app has it; it notes whether the music played when each capture was asked for.
class ShareTest : public PlayerViewTest {
 protected:
  // Calls the observer before passing the request on, so what is noted is the player's state when
  // the capture was asked for and not when the picture was written.
  class WatchedCapture final : public engine::ScreenCapture {
   public:
    explicit WatchedCapture(std::function<void()> onRequest) : onRequest_(std::move(onRequest)) {}
    void CaptureNextFrame(std::filesystem::path path, Done done) override {
      onRequest_();
      frames.CaptureNextFrame(std::move(path), std::move(done));
    }
    engine::sdl::FrameCapture frames;

   private:
    std::function<void()> onRequest_;
  };

  void SetUp() override {
    PlayerViewTest::SetUp();
    display_ = std::make_unique<engine::sdl::HeadlessDisplay>();
    // Uses both the display's renderer and the fonts installed by the base set-up, so it has to be
    // created after them and destroyed before them.
    renderer_ = std::make_unique<engine::sdl::SceneRenderer>(display_->renderer(), *fonts_);
  }
  void TearDown() override {
    // The order matters: the render hook uses the renderer and the capture, so it goes first, then
    // the renderer, then the display it draws to, and last the base fixture with the fonts.
    RemoveCapture();
    renderer_.reset();
    display_.reset();
    PlayerViewTest::TearDown();
  }
  void InstallCapture() {
    auto& capture = engine::ScreenCapture::install(
        std::make_unique<WatchedCapture>([this] { capturedWhilePlaying_.push_back(player_->playing); }));
    // A frame is handed to the capture only once the scene has been drawn, so the picture shows a
    // complete frame. The hook keeps a reference to the installed capture, which is why
    // RemoveCapture clears the hook before uninstalling.
    harness_.engine().SetHook(engine::Phase::Render, [this, &capture] {
      renderer_->Draw(harness_.engine().scene());
      capture.frames.FrameDrawn(*renderer_);
    });
  }
  void RemoveCapture() {
    harness_.engine().SetHook(engine::Phase::Render, nullptr);
    engine::ScreenCapture::uninstall();
  }
  // Taps Share and waits for the share sheet's `count`-th share (the capture is written on a worker).
  bool ShareAndWait(size_t count) {
    // The count is the total since the test began, not the number of new shares. A tap that fails
    // returns false at once without waiting.
    return harness_.Tap("PlayerView/Share") &&
           Await([&] { return share_->shared.size() == count; }, std::chrono::seconds(5));
  }
  std::string ExpectedText() const {
    // Fits only song 11 of album 1, the song OpenPlayer picks by default.
    return std::string("Artist 1 - Album 1 Song 11 #TALVERINE\n[iOS] ") + kIosStore + "\n[Android] " + kAndroidStore + "\n";
  }
  // The notice once it is up, then closed with its button.
  std::string Notice() {
    // The message is read before the button is pressed, because the press closes the dialog that
    // holds it.
    std::string message = DialogMessage();
    PressDialogButton(0);
    return message;
  }

  std::unique_ptr<engine::sdl::HeadlessDisplay> display_;
  std::unique_ptr<engine::sdl::SceneRenderer> renderer_;
  // One entry per capture request, so its size also tells how many captures were made.
  std::vector<bool> capturedWhilePlaying_;
};

TEST_F(ShareTest, ASongIsSharedOnceTheMusicHasStoppedWithAPictureOfThePlayer) {
  ASSERT_NO_FATAL_FAILURE(OpenPlayer());
  InstallCapture();
  // stop() is then recorded but leaves `playing` true, so the test decides when the music really
  // ends.
  player_->keepPlayingAfterStop = true;  // a player that takes its time to stop
  ASSERT_TRUE(harness_.Tap("PlayerView/Share"));
  ASSERT_TRUE(harness_.Tap("PlayerView/Share"));  // a second press while the first is under way
  EXPECT_THAT(player_->calls, ::testing::Contains("stop"));
  harness_.RunFrames(60);
  EXPECT_TRUE(capturedWhilePlaying_.empty()) << "no capture while the music plays";
  EXPECT_TRUE(share_->shared.empty());
  player_->playing = false;
  ASSERT_TRUE(Await([&] { return !share_->shared.empty(); }, std::chrono::seconds(5)));
  // Gives a share started by the second press time to turn up before the count is checked.
  harness_.RunFrames(60);

  ASSERT_EQ(share_->shared.size(), 1u);
  EXPECT_EQ(share_->shared[0].text, ExpectedText());
  EXPECT_EQ(share_->shared[0].link, "https://share.example.com/11");
  EXPECT_EQ(share_->shared[0].imagePath, (cache_ / "share4social.png").string());
  // A single false means that exactly one capture was asked for, and with the music already
  // stopped.
  EXPECT_THAT(capturedWhilePlaying_, ::testing::ElementsAre(false));
  EXPECT_EQ(Notice(), "テキストとリンクをコピーしました\n画像を保存しました\n/home/fan/Pictures/Tessera/share4social.png");

  std::ifstream in(share_->shared[0].imagePath, std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto picture = engine::DecodeImage(bytes);
  ASSERT_NE(picture, nullptr);
  ASSERT_EQ(picture->width, 640);
  ASSERT_EQ(picture->height, 1136);
  // The accent play/pause button of the player (centred 770 units below the
  // top), under its glyph, undimmed: the notice came after the capture.
  const uint8_t* pixel = &picture->pixels[(815 * 640 + 320) * 4];
  // The tolerance of 8 is far too small for a dimmed picture: at half brightness the red of 0xE8
  // would be 0x74.
  EXPECT_NEAR(pixel[0], 0xE8, 8);
  EXPECT_NEAR(pixel[1], 0x45, 8);
  EXPECT_NEAR(pixel[2], 0x7C, 8);
}

TEST_F(ShareTest, AFailedOrMissingCaptureSharesWithoutAPictureAndNoSongSharesNothing) {
  ASSERT_NO_FATAL_FAILURE(OpenPlayer());
  InstallCapture();
  std::filesystem::create_directories(cache_ / "share4social.png");  // the picture cannot be written there
  ASSERT_TRUE(ShareAndWait(1));
  EXPECT_EQ(share_->shared[0].imagePath, "");
  EXPECT_EQ(share_->shared[0].text, ExpectedText());
  EXPECT_TRUE(harness_.log().Contains("the screen capture failed"));
  EXPECT_EQ(Notice(), "テキストとリンクをコピーしました") << "no word of a picture that was never made";

  RemoveCapture();
  // The first share stopped the music, so it is set playing again to start the second from the
  // same state.
  player_->playing = true;
  ASSERT_TRUE(ShareAndWait(2));
  EXPECT_EQ(share_->shared[1].imagePath, "");
  EXPECT_TRUE(harness_.log().Contains("the screen cannot be captured here"));
  PressDialogButton(0);

  player_->current = -1;  // no song
  ASSERT_TRUE(harness_.Tap("PlayerView/Share"));
  // Time for a share or a dialog to appear if one were coming; the count must stay at the two
  // shares made above.
  harness_.RunFrames(60);
  EXPECT_EQ(share_->shared.size(), 2u);
  EXPECT_FALSE(MessageBox::IsOpen());
}

TEST_F(ShareTest, TheNoticeSaysWhatTheShareSheetCouldNotDo) {
  ASSERT_NO_FATAL_FAILURE(OpenPlayer());
  InstallCapture();
  // The first case gives a path other than the usual one, so the notice has to take it from the
  // share sheet's answer instead of from the captured file.
  struct Case {
    engine::ShareResult result;
    const char* notice;
  } cases[] = {
      {{.textCopied = false, .savedPicture = "/p/Tessera/share4social-2.png"},
       "テキストをコピーできませんでした\n画像を保存しました\n/p/Tessera/share4social-2.png"},
      {{.textCopied = true, .savedPicture = ""}, "テキストとリンクをコピーしました\n画像を保存できませんでした"},
      {{.textCopied = false, .savedPicture = ""}, "テキストをコピーできませんでした\n画像を保存できませんでした"},
  };
  size_t shares = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.notice);
    share_->result = c.result;
    player_->playing = true;
    // `shares` runs over all cases because the share sheet's list is not emptied between them.
    ASSERT_TRUE(ShareAndWait(++shares));
    // The recording sheet drops the saved picture by itself when it is given none. A path here
    // shows that the missing picture in the later cases comes from the result under test.
    EXPECT_NE(share_->shared.back().imagePath, "") << "a picture was handed over";
    EXPECT_EQ(Notice(), c.notice);
  }
}

}  // namespace
}  // namespace Tessera::Test
