// Keys on the music screen: Escape goes one level back at a time as the back
// button does (lyrics, player view, the panel, the selector, Edit mode, a
// playlist, an album, then out of the section, once), asks before edits are
// dropped, and does nothing under a dialog or the loading overlay or while
// the screen is parked; Space plays and pauses the song on screen, only while
// no field has the focus and nothing blocks the screen.

#include "music/PlaylistItemView.h"
#include "platform/engine/ui/input_field.h"
#include "tests/music/music_test_support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>

namespace Tessera::Test {
namespace {

using Contents = Musics::PlaylistItemView::Controller;
using EditMode = Musics::PlaylistItemView::Mode;

constexpr const char* kStored =
    R"([{"Id":"p","Title":"Morning","Picture":"","Desc":"d","Items":[{"Id":11,"GroupId":1},{"Id":21,"GroupId":2}]}])";

// What the screen shows, as far as going back is concerned.
struct Level {
  Musics::Mode mode;
  bool lyrics, player, panel, songs, selector, contents, edit;
  int home;  // times the user left the section
  friend bool operator==(const Level&, const Level&) = default;
  friend std::ostream& operator<<(std::ostream& out, const Level& l) {
    return out << "{mode " << int(l.mode) << ", lyrics " << l.lyrics << ", player " << l.player << ", panel " << l.panel
               << ", songs " << l.songs << ", selector " << l.selector << ", contents " << l.contents << ", edit "
               << l.edit << ", home " << l.home << "}";
  }
};

class MusicKeysTest : public MusicScreenTest {
 protected:
  void SetUp() override {
    MusicScreenTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(ShowWithPlaylists(kStored));
    contents_ = PlaylistContents();
  }

  // Presses the key and lets the slides it starts end.
  void Press(engine::Key key) {
    engine::input::KeyDown({key});
    harness_.RunFrames(40);
  }
  Level Now() const {
    return {screen_->CurrentMode(),
            Active("PlayerView/LyricsLayer"),
            Active("PlayerView"),
            Active("PlaylistIntoView"),
            harness_.Find("ItemView")->GetComponent<Musics::ItemView::Controller>()->IsShow,
            Active("PlaylistSelectorView"),
            Active("PlaylistItemView"),
            contents_->Mode() == EditMode::Edit,
            backToHome_};
  }

  Contents* contents_ = nullptr;
};

TEST_F(MusicKeysTest, EscapeStepsBackOneLevelAtATimeThroughTheMusicViews) {
  using M = Musics::Mode;
  ASSERT_NO_FATAL_FAILURE(TapAndSettle("GroupNode_1"));
  ASSERT_NO_FATAL_FAILURE(TapAndSettle("ItemView/Header/Favorite"));
  EXPECT_EQ(Now(), (Level{M::Into, false, false, true, true, false, false, false, 0}));
  Press(engine::Key::Escape);
  EXPECT_EQ(Now(), (Level{M::Music, false, false, false, true, false, false, false, 0})) << "the panel closes";

  ASSERT_NO_FATAL_FAILURE(TapAndSettle("ItemNode_11", 2));
  ASSERT_TRUE(harness_.RunUntil([] { return Sound::Manager::IsPlayed(); }, 30));
  harness_.RunFrames(12);  // the loading overlay fades out
  ASSERT_NO_FATAL_FAILURE(TapAndSettle("NowPlaying"));
  ASSERT_NO_FATAL_FAILURE(TapAndSettle("LyricsOpen"));
  const Level after[] = {
      {M::Music, false, true, false, true, false, false, false, 0},    // the lyrics close
      {M::Music, false, false, false, true, false, false, false, 0},   // the player view goes
      {M::Music, false, false, false, false, false, false, false, 0},  // the albums again
      {M::Music, false, false, false, false, false, false, false, 1},  // out of the section
      {M::Music, false, false, false, false, false, false, false, 1},  // once, however often pressed
  };
  for (size_t i = 0; i < std::size(after); ++i) {
    Press(engine::Key::Escape);
    EXPECT_EQ(Now(), after[i]) << "after Escape " << i + 1;
  }
  EXPECT_TRUE(Active("GroupScrollView"));
}

TEST_F(MusicKeysTest, EscapeStepsBackThroughThePlaylistViews) {
  using M = Musics::Mode;
  ASSERT_NO_FATAL_FAILURE(TapAndSettle("Tabs/PlaylistSwitch"));
  ASSERT_NO_FATAL_FAILURE(TapAndSettle("PlaylistNode_p"));
  ASSERT_NO_FATAL_FAILURE(TapAndSettle("Header/Edit"));
  ASSERT_NO_FATAL_FAILURE(TapAndSettle("Header/Add"));
  EXPECT_EQ(Now(), (Level{M::Playlist, false, false, false, false, true, false, true, 0}));
  const Level after[] = {
      {M::Playlist, false, false, false, false, false, true, true, 0},    // the selector closes
      {M::Playlist, false, false, false, false, false, true, false, 0},   // Edit mode ends (no changes)
      {M::Playlist, false, false, false, false, false, false, false, 0},  // back on the playlists
      {M::Playlist, false, false, false, false, false, false, false, 1},  // out of the section
  };
  for (size_t i = 0; i < std::size(after); ++i) {
    Press(engine::Key::Escape);
    EXPECT_EQ(Now(), after[i]) << "after Escape " << i + 1;
  }
  EXPECT_TRUE(Active("PlaylistView"));
}

TEST_F(MusicKeysTest, EscapeAsksBeforeDroppingEditsAndDoesNothingUnderTheDialog) {
  ASSERT_NO_FATAL_FAILURE(TapAndSettle("Tabs/PlaylistSwitch"));
  ASSERT_NO_FATAL_FAILURE(TapAndSettle("PlaylistNode_p"));
  ASSERT_NO_FATAL_FAILURE(TapAndSettle("Header/Edit"));
  ASSERT_NO_FATAL_FAILURE(TapAndSettle("PlaylistItemNode_0/Delete"));

  // In the title field Escape only ends the edit.
  ASSERT_TRUE(harness_.Tap("TitleInputField"));
  harness_.RunFrames(1);
  ASSERT_NE(engine::input::Focus(), nullptr);
  Press(engine::Key::Escape);
  EXPECT_EQ(engine::input::Focus(), nullptr);
  EXPECT_FALSE(MessageBox::IsOpen());
  EXPECT_EQ(contents_->Mode(), EditMode::Edit);

  Press(engine::Key::Escape);
  EXPECT_EQ(DialogMessage(), "保存せずに編集を終了しますか？");
  Press(engine::Key::Escape);  // under the dialog
  Press(engine::Key::Escape);
  EXPECT_TRUE(MessageBox::IsOpen());
  EXPECT_EQ(contents_->Mode(), EditMode::Edit);
  EXPECT_EQ(backToHome_, 0);
  PressDialogButton(1);  // キャンセル
  EXPECT_EQ(contents_->Rows().size(), 1u) << "the edit is kept";

  Press(engine::Key::Escape);
  PressDialogButton(0);  // Yes
  EXPECT_EQ(contents_->Mode(), EditMode::List);
  EXPECT_EQ(contents_->Rows().size(), 2u) << "opened as stored";
  EXPECT_EQ(StoredPlaylists(), kStored);
}

TEST_F(MusicKeysTest, EscapeDoesNothingUnderTheOverlayOrWhileTheScreenIsParked) {
  ASSERT_NO_FATAL_FAILURE(TapAndSettle("GroupNode_2"));
  LoadingMask::Show("");
  harness_.RunFrames(12);
  Press(engine::Key::Escape);
  EXPECT_TRUE(Now().songs) << "held back by the overlay";
  LoadingMask::Hide();
  harness_.RunFrames(12);
  Press(engine::Key::Escape);
  EXPECT_FALSE(Now().songs);

  ASSERT_NO_FATAL_FAILURE(HideScreen());
  Press(engine::Key::Escape);
  EXPECT_EQ(backToHome_, 0) << "a parked screen does not claim the back action";
  ASSERT_NO_FATAL_FAILURE(ShowScreen());
  Press(engine::Key::Escape);
  EXPECT_EQ(backToHome_, 1);
}

TEST_F(MusicKeysTest, SpacePlaysAndPausesTheSongOnScreenWhenNothingElseTakesTheKey) {
  ASSERT_NO_FATAL_FAILURE(PlayFromAlbum(1, 11));
  Press(engine::Key::Space);
  EXPECT_FALSE(player_->playing) << "the bar's play/pause";
  Press(engine::Key::Space);
  EXPECT_TRUE(player_->playing);
  ASSERT_NO_FATAL_FAILURE(TapAndSettle("NowPlaying"));
  Press(engine::Key::Space);
  EXPECT_FALSE(player_->playing) << "the player view's play/pause";
  Press(engine::Key::Space);
  EXPECT_TRUE(player_->playing);

  // A field elsewhere in the app that has the focus.
  auto& other = harness_.Build(R"(
root:
  name: OtherField
  rect: {anchorMin: [0, 0], anchorMax: [0, 0], size: [200, 40]}
  components: [{type: Image}, {type: InputField}]
  children: [{name: Text, components: [{type: Text}]}]
)");
  struct Case {
    const char* name;
    std::function<void()> block, unblock;
  } held[] = {
      {"a dialog", [] { MessageBox::Alert("Caption", "Message"); }, [this] { PressDialogButton(0); }},
      {"a focused field", [&] { engine::input::SetFocus(other.GetComponent<engine::InputField>()); },
       [] { engine::input::SetFocus(nullptr); }},
      {"the parked screen", [this] { HideScreen(); }, [this] { ShowScreen(); }},
  };
  for (const auto& c : held) {
    SCOPED_TRACE(c.name);
    c.block();
    harness_.RunFrames(30);
    const size_t calls = player_->calls.size();
    Press(engine::Key::Space);
    EXPECT_TRUE(player_->playing);
    EXPECT_EQ(player_->calls.size(), calls);
    c.unblock();
    harness_.RunFrames(30);
  }
  Press(engine::Key::Space);
  EXPECT_FALSE(player_->playing) << "free again";

  ASSERT_NO_FATAL_FAILURE(TapAndSettle("Tabs/PlaylistSwitch"));
  ASSERT_NO_FATAL_FAILURE(TapAndSettle("PlaylistNode_p"));
  ASSERT_NO_FATAL_FAILURE(TapAndSettle("Header/Edit"));  // stops the music: no play/pause on screen
  const size_t calls = player_->calls.size();
  Press(engine::Key::Space);
  EXPECT_EQ(player_->calls.size(), calls);
}

}  // namespace
}  // namespace Tessera::Test
