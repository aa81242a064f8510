// The music screen on a fixture server: album rows and their spacers, the
// two ways a catalog fetch fails with the way home still open, tab presses
// in quick succession, covers that do not pile up over many visits, playing
// a song from its row, and a song that goes on after the screen is left.

#include "music/GroupScrollView.h"
#include "music/ItemView.h"
#include "music/Rows.h"
#include "tests/music/music_test_support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>

namespace Tessera::Test {
namespace {

using ::testing::ElementsAreArray;

// Gives the direct children's names in sibling order, leaving out those marked for destruction.
// Such rows can still hang under the content after the list is rebuilt, and counting them would
// mix an earlier catalog's rows with the current ones.
std::vector<std::string> RowNames(engine::Node& content) {
  std::vector<std::string> names;
  for (const auto& child : content.children())
    if (!child->IsDestroyPending()) names.push_back(child->name());
  return names;
}

// The cases lie on both sides of the minimum: three albums need three spacers to reach six rows,
// six need none, and seven must neither be cut nor padded. All run on one screen, so each showing
// also has to replace the rows of the one before.
TEST_F(MusicScreenTest, TheAlbumListFillsAtLeastSixRowsWithSpacers) {
  struct Case {
    int albums;
    std::vector<std::string> rows;
  } cases[] = {
      {3, {"GroupNode_1", "GroupNode_2", "GroupNode_3", "GroupSpacer(Clone)", "GroupSpacer(Clone)", "GroupSpacer(Clone)"}},
      {6, {"GroupNode_1", "GroupNode_2", "GroupNode_3", "GroupNode_4", "GroupNode_5", "GroupNode_6"}},
      {7, {"GroupNode_1", "GroupNode_2", "GroupNode_3", "GroupNode_4", "GroupNode_5", "GroupNode_6", "GroupNode_7"}},
  };
  for (const auto& c : cases) {
    SetCatalog(CatalogJson(c.albums));
    ASSERT_NO_FATAL_FAILURE(ShowScreen());
    EXPECT_THAT(RowNames(*harness_.Find("GroupScrollView/Content")), ElementsAreArray(c.rows)) << c.albums;
    ASSERT_NO_FATAL_FAILURE(HideScreen());
  }
  // The catalog of the last case is still set, so this showing has seven albums and row 7 exists
  // to be read.
  ASSERT_NO_FATAL_FAILURE(ShowScreen());
  EXPECT_EQ(TextOf("GroupNode_7/Title"), "Album 7");
  EXPECT_EQ(TextOf("GroupNode_7/Artist"), "Artist 7");
  EXPECT_EQ(TextOf("GroupNode_7/Songs"), "3 Songs");
  EXPECT_TRUE(harness_.log().Contains("Music Load 完了"));
}

// Each case must end the same way: the same message, no overlay, the screen in place, and a back
// button that works once the dialog is closed.
TEST_F(MusicScreenTest, AFailedCatalogShowsTheErrorWithTheScreenAndItsWayHome) {
  struct Case {
    const char* name;
    Reply answer;
    bool listFile;  // with it, the failure is reported as a success without a list
  } cases[] = {
      {"server error, nothing cached", {.status = 500}, false},
      {"server error, list file cached", {.status = 500}, true},
      {"malformed answer", {.body = R"([{"id": "one", "items": 2}])"}, false},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The fixture's cache carries over from case to case. Without this the list file written for
    // the second case would still be there for the third.
    std::filesystem::remove(cache_ / "musics_list.json");
    if (c.listFile) WriteFile(cache_ / "musics_list.json", "[]");
    server_.Route("GET", "/api/v1/musics", c.answer);
    ASSERT_NO_FATAL_FAILURE(ShowScreen());
    EXPECT_THAT(DialogMessage(), ::testing::HasSubstr(App::GetRequestErrorMessage(App::ErrorCode::Unknown)));
    // The overlay fades over several frames, so its canvas is read only after they have run.
    harness_.RunFrames(12);
    EXPECT_FALSE(LoadingMask::instance()->_canvas->enabled()) << "the overlay does not stay up";
    EXPECT_EQ(screen_->node().localPosition.x, 0) << "the screen is shown";
    PressDialogButton(0);
    EXPECT_FALSE(MessageBox::IsOpen());
    // The count runs on through the cases, so each one compares with its own starting value
    // instead of with 1.
    const int before = backToHome_;
    ASSERT_TRUE(harness_.Tap("Music/Header/BackButton"));
    EXPECT_EQ(backToHome_, before + 1);
    ASSERT_NO_FATAL_FAILURE(HideScreen());
  }
}

// Three presses come with no frames run between them by the test. If the middle one were not
// cancelled, its delayed switch would fire later and put the albums over the playlists.
TEST_F(MusicScreenTest, ATabPressCancelsTheOtherTabsSwitchStillWaiting) {
  ASSERT_NO_FATAL_FAILURE(ShowScreen());
  ASSERT_TRUE(harness_.Tap("Tabs/PlaylistSwitch"));
  ASSERT_TRUE(harness_.Tap("Tabs/MusicSwitch"));
  ASSERT_TRUE(harness_.Tap("Tabs/PlaylistSwitch"));  // within the Music tab's 100 ms
  // At 60 frames a second this is about 667 ms, well past the 100 ms wait, so a switch that was
  // left pending would have shown itself by now.
  harness_.RunFrames(40);
  EXPECT_EQ(screen_->CurrentMode(), Musics::Mode::Playlist);
  EXPECT_TRUE(Active("PlaylistView"));
  EXPECT_FALSE(Active("GroupScrollView"));
  EXPECT_TRUE(Active("Tabs/PlaylistSwitch/IconOn"));
  EXPECT_FALSE(Active("Tabs/MusicSwitch/IconOn"));

  ASSERT_TRUE(harness_.Tap("Tabs/MusicSwitch"));
  harness_.RunFrames(40);
  EXPECT_EQ(screen_->CurrentMode(), Musics::Mode::Music);
  EXPECT_TRUE(Active("GroupScrollView"));
  EXPECT_FALSE(Active("PlaylistView"));
  // Being active is not enough: the list must also have come back to its resting place after being
  // switched away.
  EXPECT_EQ(harness_.Find("GroupScrollView")->localPosition.x, 0);
}

TEST_F(MusicScreenTest, CoverPicturesDoNotPileUpOverManyVisits) {
  // Weak pointers, so that keeping track of the textures does not itself keep them alive and spoil
  // the count.
  std::vector<std::weak_ptr<engine::Texture>> seen;
  auto collect = [&] {
    for (const char* path : {"GroupNode_1/Icon", "GroupNode_2/Icon", "GroupNode_3/Icon", "ItemView/Header/Icon"}) {
      auto* node = harness_.Find(path);
      auto* image = node ? node->GetComponent<engine::Image>() : nullptr;
      if (image && image->sprite) seen.push_back(image->sprite->texture);
    }
  };
  // Counts distinct textures that still have an owner. The set is needed because one texture may
  // have been collected more than once, under several nodes or on several visits.
  auto alive = [&] {
    std::set<engine::Texture*> textures;
    for (auto& weak : seen)
      if (auto texture = weak.lock()) textures.insert(texture.get());
    return textures.size();
  };
  for (int visit = 0; visit < 20; ++visit) {
    ASSERT_NO_FATAL_FAILURE(ShowScreen());
    // Every album's cover, not only the last: they decode on workers in any order.
    ASSERT_TRUE(harness_.AwaitBackground(
        [&] {
          for (const char* path : {"GroupNode_1/Icon", "GroupNode_2/Icon", "GroupNode_3/Icon"})
            if (!harness_.Find(path)->GetComponent<engine::Image>()->sprite) return false;
          return true;
        },
        std::chrono::seconds(5)));
    ASSERT_NO_FATAL_FAILURE(TapAndSettle("GroupNode_2"));
    // The header's cover is waited for separately, since collect passes over an image without a
    // sprite and the visit would then add three entries instead of four.
    ASSERT_TRUE(harness_.AwaitBackground([&] { return harness_.Find("ItemView/Header/Icon")->GetComponent<engine::Image>()->sprite != nullptr; },
                                         std::chrono::seconds(5)));
    collect();
    ASSERT_TRUE(harness_.Tap("Music/Header/BackButton"));
    ASSERT_NO_FATAL_FAILURE(HideScreen());
    harness_.RunFrames(2);
  }
  // 20 visits with 4 images each make 80. This guards the next check, which would pass without
  // proving anything if no covers had been collected.
  EXPECT_GE(seen.size(), 80u);
  EXPECT_LE(alive(), 4u) << "covers of earlier visits are released";
}

TEST_F(MusicScreenTest, ASongRowPlaysItsPositionFromANewListWithShuffleOff) {
  // The catalog says order 4 for the second song; the row's position wins.
  SetCatalog(R"([{"id": 5, "title": "Five", "artist": "A", "files": [{"filepath": "app/musics/5/cover.png"}], "items": [)"
             R"({"id": 51, "title": "One", "music_id": 5, "order": 0, "files": [{"filepath": "app/musics/5/51.ogg"}]},)"
             R"({"id": 52, "title": "Two", "music_id": 5, "order": 4, "files": [{"filepath": "app/musics/5/52.ogg"}]}]}])");
  CacheAlbum(5);
  ASSERT_NO_FATAL_FAILURE(ShowScreen());
  // Shuffle is switched on first, so finding it off afterwards shows that pressing the row turned
  // it off.
  Sound::Manager::SetShuffle(true);
  ASSERT_NO_FATAL_FAILURE(PlayFromAlbum(5, 52));
  // Positions count from 0: song 52 is the second item, so 1 is played and not the 4 from its
  // order field.
  EXPECT_EQ(player_->played.back(), 1);
  EXPECT_FALSE(player_->shuffle);
  EXPECT_FALSE(Sound::Manager::CurrentMusicList()->IsPlaylist);
  EXPECT_TRUE(harness_.log().Contains("OnSelectNode : Two"));
  EXPECT_TRUE(harness_.log().Contains("song 52 is at 1 of its album but says order 4"));
  EXPECT_FALSE(LoadingMask::instance()->_canvas->enabled());
}

TEST_F(MusicScreenTest, ASongRowWhoseAlbumHasLeftTheCatalogPlaysNothingAndTakesTheOverlayAway) {
  ASSERT_NO_FATAL_FAILURE(ShowScreen());
  ASSERT_NO_FATAL_FAILURE(TapAndSettle("GroupNode_1"));
  // The rows are already built at this point, so the row can still be pressed although looking up
  // its album now fails.
  Store::Musics::Reset();  // a later fetch found nothing
  ASSERT_NO_FATAL_FAILURE(TapAndSettle("ItemNode_12", 12));
  EXPECT_TRUE(player_->played.empty());
  EXPECT_FALSE(LoadingMask::instance()->_canvas->enabled());
  EXPECT_TRUE(harness_.log().Contains("album 1 is not in the catalog"));
  ASSERT_TRUE(harness_.Tap("Music/Header/BackButton")) << "the screen still takes taps";
}

TEST_F(MusicScreenTest, ASongGoesOnAfterTheScreenIsLeftAndIsShownOnTheFirstFrameBack) {
  ASSERT_NO_FATAL_FAILURE(ShowScreen());
  ASSERT_NO_FATAL_FAILURE(PlayFromAlbum(2, 21));
  EXPECT_TRUE(Active("NowPlaying"));
  EXPECT_EQ(TextOf("NowPlaying/Title"), "Song 21");
  auto* first = harness_.Find("ItemNode_21");
  EXPECT_FALSE(first->Find("Number")->activeSelf()) << "the playing mark instead of the number";
  EXPECT_EQ(first->Find("Icon")->GetComponent<engine::Image>()->color.a, 1);

  ASSERT_TRUE(harness_.Tap("Music/Header/BackButton"));  // to the albums
  ASSERT_TRUE(harness_.Tap("Music/Header/BackButton"));  // out of the section
  EXPECT_EQ(backToHome_, 1);
  ASSERT_NO_FATAL_FAILURE(HideScreen());
  // Changed directly on the player while the screen is hidden, so the screen has to read the
  // current song from the player when it returns.
  player_->current = 1;  // the player moved on by itself
  harness_.RunFrames(30);

  // Show is called directly and followed by a single frame, so the bar is checked before the test
  // waits for the entrance to end.
  screen_->Show({});
  harness_.RunFrames(1);
  EXPECT_EQ(TextOf("NowPlaying/Title"), "Song 22");
  EXPECT_TRUE(Active("NowPlaying"));
  // Both conditions matter before the next tap: the screen has to be in place and its animation
  // over.
  ASSERT_TRUE(Await([&] { return screen_->node().localPosition.x == 0 && !screen_->DoAnimation; }));
  harness_.RunFrames(12);
  ASSERT_NO_FATAL_FAILURE(TapAndSettle("GroupNode_2"));
  // The mark has to move as well as appear: row 22 now hides its number, and row 21, which hid it
  // before, shows it again.
  EXPECT_FALSE(harness_.Find("ItemNode_22/Number")->activeSelf());
  EXPECT_TRUE(harness_.Find("ItemNode_21/Number")->activeSelf());
}

TEST_F(MusicScreenTest, TheBarsNextWaitsForThePlayerAndGivesUpAfterTenSeconds) {
  ASSERT_NO_FATAL_FAILURE(ShowScreen());
  ASSERT_NO_FATAL_FAILURE(PlayFromAlbum(1, 13));
  // The player still records what it is told to play but stays on song 13, so the change the bar
  // waits for never comes.
  player_->followPlays = false;  // passes over the song it is told to play
  auto* bar = harness_.Find("NowPlaying")->GetComponent<Musics::NowPlaying::Controller>();
  ASSERT_TRUE(harness_.Tap("NowPlaying/Next"));
  // Song 13 is the last of three, at position 2, so the next position wraps round to 0.
  EXPECT_EQ(player_->played.back(), 0) << "past the last song: the first";
  EXPECT_EQ(TextOf("NowPlaying/Title"), "Song 11");
  harness_.RunFrames(60);
  // While this is false the bar keeps the title it was asked for, Song 11, although the player
  // still reports Song 13.
  EXPECT_FALSE(bar->IsAllowUpdate);
  EXPECT_EQ(TextOf("NowPlaying/Title"), "Song 11") << "the screen does not overwrite the bar while it waits";
  // 600 frames are ten seconds, and with the 60 already run the wait is past its limit by about a
  // second.
  harness_.RunFrames(10 * 60);
  EXPECT_TRUE(bar->IsAllowUpdate);
  EXPECT_TRUE(harness_.log().Contains("曲の切り替えを待てませんでした"));
  harness_.RunFrames(1);
  EXPECT_EQ(TextOf("NowPlaying/Title"), "Song 13") << "following the player again";
}

// Album 8 lacks artist, cover, count and items. Album 9 has a cover that cannot be decoded, an
// overlong title with markup in it, and a song without a file. Each must still get its row.
TEST_F(MusicScreenTest, OddCatalogRecordsShowTheirRowsWithEmptyBoxes) {
  const std::string longTitle = "<b>" + std::string(10000, 'x') + "</b>";
  SetCatalog(fmt::format(R"([{{"id": 8, "title": "No cover, no songs"}},)"
                         R"( {{"id": 9, "title": "{}", "artist": "A", "songs": 1,)"
                         R"(  "files": [{{"filepath": "app/musics/9/cover.png"}}],)"
                         R"(  "items": [{{"id": 91, "title": "No audio", "music_id": 9, "order": 0}}]}}])",
                         longTitle));
  WriteFile(cache_ / "musics/9/cover.png", "not a picture");
  ASSERT_NO_FATAL_FAILURE(ShowScreen());
  // Decoding runs on a worker, so the test waits for the logged failure. Checking earlier would
  // find an empty box merely because the work was not finished.
  ASSERT_TRUE(Await([&] { return harness_.log().Contains("not decoded"); }, std::chrono::seconds(5)));
  harness_.RunFrames(2);
  EXPECT_EQ(TextOf("GroupNode_8/Songs"), "0 Songs");
  EXPECT_TRUE(harness_.log().Contains("GroupNode file none"));
  for (const char* icon : {"GroupNode_8/Icon", "GroupNode_9/Icon"})
    EXPECT_EQ(harness_.Find(icon)->GetComponent<engine::Image>()->sprite, nullptr) << icon;
  auto* title = harness_.Find("GroupNode_9/Title")->GetComponent<engine::Text>();
  // The title is 10007 characters with its tags. The expected text still begins with the literal
  // tag, which is why rich text has to be off.
  EXPECT_EQ(title->text, longTitle.substr(0, Musics::kShownCharacters)) << "as typed, cut for its one line";
  EXPECT_FALSE(title->richText);
  EXPECT_FALSE(title->wordWrap);
  ASSERT_NO_FATAL_FAILURE(TapAndSettle("GroupNode_9"));
  EXPECT_EQ(TextOf("ItemNode_91/Title"), "No audio");
}

TEST_F(MusicScreenTest, ASongWhoseAlbumLeftTheCatalogShowsItsTitleAlone) {
  ASSERT_NO_FATAL_FAILURE(ShowScreen());
  ASSERT_NO_FATAL_FAILURE(PlayFromAlbum(1, 11));
  ASSERT_NO_FATAL_FAILURE(TapAndSettle("NowPlaying"));
  EXPECT_EQ(TextOf("PlayerView/Album"), "Artist 1 - Album 1");
  // Three steps: out of the player view, from the songs to the albums, then out of the section.
  screen_->BackOneLevel();
  screen_->BackOneLevel();
  screen_->BackOneLevel();
  ASSERT_NO_FATAL_FAILURE(HideScreen());
  // Only album 2 remains, while the player goes on with the list it was given from album 1.
  SetCatalog(fmt::format("[{}]", AlbumJson(2)));
  ASSERT_NO_FATAL_FAILURE(ShowScreen());
  player_->current = 1;  // on to the next song of the album that has gone
  harness_.RunFrames(2);
  EXPECT_EQ(TextOf("NowPlaying/Title"), "Song 12");
  EXPECT_EQ(harness_.Find("NowPlaying/Icon")->GetComponent<engine::Image>()->sprite, nullptr);
  ASSERT_NO_FATAL_FAILURE(TapAndSettle("NowPlaying"));
  EXPECT_EQ(TextOf("PlayerView/Title"), "Song 12");
  // The line read "Artist 1 - Album 1" before, so an empty text shows it was cleared and not left
  // over from the previous song.
  EXPECT_EQ(TextOf("PlayerView/Album"), "");
}

}  // namespace
}  // namespace Tessera::Test
