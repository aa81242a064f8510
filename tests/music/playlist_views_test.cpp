// The playlist views on the music screen: the contents view's two modes, the
// confirmations before edits are dropped, the title and description limits,
// removing, creating and saving twice, the song selector, a refused save, and
// the add-to-playlist panel from the song list and from the player view.

#include "music/PlaylistItemView.h"
#include "music/PlaylistSelectorView.h"
#include "platform/clipboard.h"
#include "platform/engine/ui/input_field.h"
#include "tests/music/music_test_support.h"

#include <gmock/gmock.h>
#include <algorithm>
#include <gtest/gtest.h>

namespace Tessera::Test {
namespace {

using ::testing::ElementsAre;
using Contents = Musics::PlaylistItemView::Controller;
using Mode = Musics::PlaylistItemView::Mode;

// Song 21 of group 2 sits between two songs of group 1, so a list regrouped by album would show as
// a wrong order. Playlist q starts empty, so whatever is added to it can be compared as a whole.
// Some tests also compare the stored text with this string to show that nothing was written.
constexpr const char* kStored =
    R"([{"Id":"p","Title":"Morning","Picture":"","Desc":"d","Items":[{"Id":11,"GroupId":1},{"Id":21,"GroupId":2},{"Id":12,"GroupId":1}]},)"
    R"({"Id":"q","Title":"Night","Picture":"","Desc":"","Items":[]}])";

class PlaylistViewsTest : public MusicScreenTest {
 protected:
  // The base set-up has to come first, then the screen with the stored playlists, and the contents
  // controller is looked up last because it belongs to that screen. A fatal failure on the way
  // leaves contents_ null and ends the test before its body runs.
  void SetUp() override {
    MusicScreenTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(ShowWithPlaylists(kStored));
    contents_ = PlaylistContents();
  }

  // Taps the playlist tab, then the node named after the id. "Create" works as an id too, since
  // the node for a new playlist is PlaylistNode_Create. An ASSERT in a helper leaves just the
  // helper, so callers wrap this in ASSERT_NO_FATAL_FAILURE to stop as well.
  void OpenPlaylist(const std::string& id) {
    ASSERT_NO_FATAL_FAILURE(TapAndSettle("Tabs/PlaylistSwitch"));
    ASSERT_NO_FATAL_FAILURE(TapAndSettle("PlaylistNode_" + id));
  }
  // Reads the rows on screen, unsaved edits included, whereas StoredSongs reads what was saved.
  // Comparing the two tells an edit from a save.
  std::vector<int> RowSongs() const {
    std::vector<int> ids;
    for (auto* row : contents_->Rows()) ids.push_back(row->Data->id);
    return ids;
  }
  // The songs of the stored playlist `index`, as stored.
  std::vector<int> StoredSongs(size_t index) const {
    std::vector<int> ids;
    const auto stored = nlohmann::json::parse(StoredPlaylists());
    // at() throws when the index or a key is absent, so a playlist missing from the store fails
    // the test instead of passing as an empty list.
    for (const auto& item : stored.at(index).at("Items")) ids.push_back(item.at("Id"));
    return ids;
  }
  size_t StoredCount() const { return nlohmann::json::parse(StoredPlaylists()).size(); }
  // The tap gives the field the focus that TextInput needs. The text is added to what the field
  // holds: " Edited" typed into "Morning" gives "Morning Edited". One frame then lets the field
  // take the input.
  void Type(const std::string& field, const std::string& text) {
    ASSERT_TRUE(harness_.Tap(field));
    engine::input::TextInput(text);
    harness_.RunFrames(1);
  }
  std::string Shown(const char* input) const {
    return harness_.Find(input)->GetComponent<engine::InputField>()->text();
  }

  Contents* contents_ = nullptr;
};

TEST_F(PlaylistViewsTest, ListAndEditModesShowTheirButtonsAndRows) {
  ASSERT_NO_FATAL_FAILURE(OpenPlaylist("p"));
  EXPECT_THAT(RowSongs(), ElementsAre(11, 21, 12));
  EXPECT_EQ(Shown("TitleInputField"), "Morning");
  // List comes twice so that the last row proves a return from Edit restores the buttons, the
  // read-only fields and the delete buttons, which a single pass from List to Edit would not show.
  struct Expect {
    Mode mode;
    bool listButtons, editButtons, readOnly, deleteOut;
  } expected[] = {
      {Mode::List, true, false, true, false},
      {Mode::Edit, false, true, false, true},
      {Mode::List, true, false, true, false},
  };
  for (const auto& e : expected) {
    // The mode is set directly instead of through the buttons, so this test depends on neither the
    // confirmation dialog nor a save.
    contents_->SetMode(e.mode);
    // The frames have to run before the checks because the x of Delete is compared with its
    // resting place, 40 when out and -60 when in, and not with a point between them.
    harness_.RunFrames(40);
    SCOPED_TRACE(int(e.mode));
    for (const char* button : {"PlaylistItemView/Header/Edit", "PlaylistItemView/Header/Remove"})
      EXPECT_EQ(Active(button), e.listButtons) << button;
    for (const char* button : {"PlaylistItemView/Header/Add", "PlaylistItemView/Header/Cancel", "PlaylistItemView/Header/Save"})
      EXPECT_EQ(Active(button), e.editButtons) << button;
    EXPECT_EQ(harness_.Find("TitleInputField")->GetComponent<engine::InputField>()->readOnly, e.readOnly);
    EXPECT_EQ(harness_.Find("DescInputField")->GetComponent<engine::InputField>()->readOnly, e.readOnly);
    for (auto* row : contents_->Rows()) {
      EXPECT_EQ(row->IsDeleteOut(), e.deleteOut);
      EXPECT_FLOAT_EQ(row->node().Find("Delete")->localPosition.x, e.deleteOut ? 40 : -60);
    }
  }
}

TEST_F(PlaylistViewsTest, ARowPlaysTheListInListModeOnlyAndEditingStopsTheMusic) {
  ASSERT_NO_FATAL_FAILURE(OpenPlaylist("p"));
  // Shuffle is switched on beforehand so that the check for false below proves that starting a
  // playlist from a row turns it off. Otherwise the check could pass on a default.
  Sound::Manager::SetShuffle(true);
  ASSERT_TRUE(harness_.Tap("PlaylistItemNode_2"));
  // The tap does not start the song within the same call, so the test runs on until the manager
  // reports it as played before looking at the player.
  ASSERT_TRUE(harness_.RunUntil([] { return Sound::Manager::IsPlayed(); }, 30));
  EXPECT_EQ(player_->played.back(), 2);
  EXPECT_FALSE(player_->shuffle);
  const auto& list = *Sound::Manager::CurrentMusicList();
  EXPECT_TRUE(list.IsPlaylist);
  // The playing list is a group of its own with id 0, not one of the albums. Its items still carry
  // the album they come from: song 21, at position 1, has music_id 2. Their order is the position
  // in the playlist, so song 12 has order 2 here.
  EXPECT_EQ(list.group->id, 0);
  ASSERT_EQ(list.group->items->size(), 3u);
  EXPECT_EQ(list.group->items->at(1)->music_id, 2) << "each song keeps its own album";
  EXPECT_EQ(list.group->items->at(2)->order, 2);
  EXPECT_EQ(player_->main[2].name, "12/12.ogg");
  harness_.RunFrames(2);
  EXPECT_TRUE(harness_.Find("PlaylistItemNode_2/Items/IconCover")->activeSelf()) << "the playing mark";
  EXPECT_FALSE(harness_.Find("PlaylistItemNode_0/Items/IconCover")->activeSelf());

  ASSERT_NO_FATAL_FAILURE(TapAndSettle("Header/Edit"));
  EXPECT_THAT(player_->calls, ::testing::Contains("stop"));
  EXPECT_FALSE(Sound::Manager::IsPlayed());
  EXPECT_FALSE(Active("NowPlaying"));
  // Counted after the stop, so that one more play caused by the tap on the row would raise it. The
  // five frames below give such a play time to arrive.
  const size_t plays = player_->played.size();
  ASSERT_TRUE(harness_.Tap("PlaylistItemNode_0/Items"));
  harness_.RunFrames(5);
  EXPECT_EQ(player_->played.size(), plays) << "no play in Edit mode";
}

TEST_F(PlaylistViewsTest, LeavingEditModeWithChangesAsksFirst) {
  // Each way out of Edit mode is a tap on it.
  for (const char* way : {"Tabs/MusicSwitch", "Tabs/PlaylistSwitch", "Music/Header/BackButton", "PlaylistItemView/Header/Cancel"}) {
    SCOPED_TRACE(way);
    ASSERT_NO_FATAL_FAILURE(OpenPlaylist("p"));
    ASSERT_NO_FATAL_FAILURE(TapAndSettle("Header/Edit"));
    // Two kinds of change are made, a removed row (song 21) and an altered title, so that refusing
    // the dialog can be seen to keep both and accepting it to drop both.
    ASSERT_NO_FATAL_FAILURE(TapAndSettle("PlaylistItemNode_1/Delete"));
    ASSERT_NO_FATAL_FAILURE(Type("TitleInputField", " Edited"));

    ASSERT_TRUE(harness_.Tap(way));
    EXPECT_EQ(DialogMessage(), "保存せずに編集を終了しますか？");
    PressDialogButton(1);  // キャンセル
    EXPECT_EQ(contents_->Mode(), Mode::Edit);
    EXPECT_THAT(RowSongs(), ElementsAre(11, 12));
    EXPECT_EQ(Shown("TitleInputField"), "Morning Edited");

    ASSERT_TRUE(harness_.Tap(way));
    PressDialogButton(0);  // Yes
    harness_.RunFrames(20);
    // Checked as "not Edit" and not as List, because the four ways out lead to different places
    // and share just the end of editing.
    EXPECT_NE(contents_->Mode(), Mode::Edit);
    EXPECT_EQ(StoredPlaylists(), kStored) << "nothing saved";
    ASSERT_NO_FATAL_FAILURE(OpenPlaylist("p"));
    EXPECT_THAT(RowSongs(), ElementsAre(11, 21, 12)) << "opened as stored";
    EXPECT_EQ(Shown("TitleInputField"), "Morning");
    // Ends the round on the music tab, so that the next way starts from the same place with the
    // playlist unedited.
    ASSERT_NO_FATAL_FAILURE(TapAndSettle("Tabs/MusicSwitch"));
  }
}

TEST_F(PlaylistViewsTest, RemoveAsksFirst) {
  ASSERT_NO_FATAL_FAILURE(OpenPlaylist("p"));
  ASSERT_TRUE(harness_.Tap("Header/Remove"));
  EXPECT_EQ(DialogMessage(), "このプレイリストを削除しますか？");
  // The first answer refuses and must leave the store untouched. The second tap on Remove shows
  // that the refusal did not use up the button.
  PressDialogButton(1);
  EXPECT_EQ(StoredPlaylists(), kStored);
  ASSERT_TRUE(harness_.Tap("Header/Remove"));
  PressDialogButton(0);
  EXPECT_EQ(StoredCount(), 1u);
  // Once p is gone, q moves from index 1 to index 0 of the stored array.
  EXPECT_EQ(nlohmann::json::parse(StoredPlaylists())[0]["Id"], "q");
  EXPECT_EQ(harness_.Find("PlaylistNode_p"), nullptr);
  EXPECT_TRUE(Active("PlaylistView")) << "back on the list";
  EXPECT_FALSE(Active("PlaylistItemView"));
}

TEST_F(PlaylistViewsTest, ANewPlaylistIsMadeFromPickedSongsAndSavedTwiceAsOne) {
  // A song is playing before the editor opens, so the check below that nothing plays shows that
  // creating a playlist stops the music, as the Edit button does.
  ASSERT_NO_FATAL_FAILURE(PlayFromAlbum(1, 11));
  ASSERT_NO_FATAL_FAILURE(OpenPlaylist("Create"));
  EXPECT_EQ(contents_->Mode(), Mode::Edit);
  EXPECT_EQ(Shown("TitleInputField"), "") << "the placeholder shows the default title";
  EXPECT_FALSE(Sound::Manager::IsPlayed()) << "editing starts without music";
  ASSERT_NO_FATAL_FAILURE(TapAndSettle("Header/Add"));
  EXPECT_FALSE(Active("Tabs/MusicSwitch"));
  auto* selector = harness_.Find("PlaylistSelectorView")->GetComponent<Musics::PlaylistSelectorView::Controller>();
  EXPECT_TRUE(selector->IsActive);
  ASSERT_NO_FATAL_FAILURE(TapAndSettle("SelectorItem_2_1"));
  // The button slides in to 525 while something is picked and back out to 755 when the last pick
  // is taken away.
  EXPECT_EQ(harness_.Find("AppendButton")->localPosition.x, 525);
  ASSERT_NO_FATAL_FAILURE(TapAndSettle("SelectorItem_2_1"));  // un-picked: nothing picked
  EXPECT_TRUE(selector->Selected().empty());
  EXPECT_EQ(harness_.Find("AppendButton")->localPosition.x, 755);
  // Picked a third time, after a pick and an un-pick, to make sure that leftovers of the first
  // pick do not add the song twice.
  ASSERT_NO_FATAL_FAILURE(TapAndSettle("SelectorItem_2_1"));
  ASSERT_NO_FATAL_FAILURE(TapAndSettle("SelectorItem_1_0"));
  EXPECT_TRUE(harness_.Find("SelectorItem_2_1/Check/On")->activeSelf());
  // Selected() holds one group for each album with picks, each with its picked songs. The selector
  // names are album, then position: 2_1 is song 22 and 1_0 is song 11. Album 2 was picked from
  // first, so 22 comes before 11 in the rows.
  ASSERT_EQ(selector->Selected().size(), 2u);
  EXPECT_EQ(selector->Selected()[0]->items->size(), 1u) << "picked once";
  ASSERT_NO_FATAL_FAILURE(TapAndSettle("AppendButton"));
  EXPECT_THAT(RowSongs(), ElementsAre(22, 11)) << "album by album, in the order first picked";
  EXPECT_TRUE(Active("Tabs/MusicSwitch"));
  ASSERT_NO_FATAL_FAILURE(Type("TitleInputField", std::string(50, 'x')));

  ASSERT_NO_FATAL_FAILURE(TapAndSettle("Header/Save"));
  ASSERT_EQ(StoredCount(), 3u);
  const auto created = nlohmann::json::parse(StoredPlaylists())[2];
  const std::string title = created["Title"];
  // Counts characters and not bytes. In UTF-8 the bytes after the first of a character have 10 as
  // their top bits, so masked with 0xC0 they give 0x80, and the remaining bytes each begin a
  // character. For the 50 typed x, cut to 40, this equals the length.
  EXPECT_EQ(std::count_if(title.begin(), title.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }),
            40)
      << "titles keep 40 characters: " << title;
  EXPECT_EQ(StoredSongs(2), (std::vector<int>{22, 11}));
  EXPECT_EQ(contents_->Mode(), Mode::List);
  // The id is made when the playlist is created, so the test takes it from the store. It is needed
  // again to show that the second save kept it.
  const std::string id = created["Id"];
  EXPECT_NE(harness_.Find("PlaylistNode_" + id), nullptr) << "the list holds the new playlist";

  ASSERT_NO_FATAL_FAILURE(TapAndSettle("Header/Edit"));
  ASSERT_NO_FATAL_FAILURE(TapAndSettle("PlaylistItemNode_0/Delete"));
  ASSERT_NO_FATAL_FAILURE(TapAndSettle("Header/Save"));
  ASSERT_EQ(StoredCount(), 3u) << "the second save updates the playlist the first one made";
  EXPECT_EQ(nlohmann::json::parse(StoredPlaylists())[2]["Id"], id);
  EXPECT_EQ(StoredSongs(2), (std::vector<int>{11}));

  ASSERT_NO_FATAL_FAILURE(TapAndSettle("Header/Edit"));
  // Rows keep their names when one before them is deleted: song 11 is the single row left, yet is
  // still called PlaylistItemNode_1 from when 22 was row 0.
  ASSERT_NO_FATAL_FAILURE(TapAndSettle("PlaylistItemNode_1/Delete"));
  ASSERT_TRUE(harness_.Tap("Header/Cancel"));
  PressDialogButton(0);
  ASSERT_NO_FATAL_FAILURE(TapAndSettle("PlaylistNode_" + id));
  EXPECT_THAT(RowSongs(), ElementsAre(11)) << "opened as last saved";
}

// Repeats the text as bytes, so `times` is a number of characters only if `text` is a single
// character, as it is at the calls here.
std::string Repeated(std::string_view text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

TEST_F(PlaylistViewsTest, TitlesKeep40AndDescriptionsKeep200CharactersTypedPastedOrStored) {
  // Pastes go through a clipboard in memory, so the test neither reads nor overwrites that of the
  // desktop.
  auto& clipboard = engine::Clipboard::install(std::make_unique<engine::MemoryClipboard>());
  // Uninstalls in a destructor because a failing ASSERT returns from the test early, and the
  // installed clipboard would otherwise stay for the tests that follow.
  struct UninstallClipboard {
    ~UninstallClipboard() { engine::Clipboard::uninstall(); }
  } uninstall;
  ASSERT_NO_FATAL_FAILURE(OpenPlaylist("p"));
  ASSERT_NO_FATAL_FAILURE(TapAndSettle("Header/Edit"));
  // The limit counts the text already there. "Morning" has 7 characters, so 33 of the 50 typed fit
  // into 40, and "d" leaves room for 199 of 200. In the pasted title, 39 notes and the é make 40,
  // so both kanji are dropped.
  struct Case {
    const char* field;
    bool paste;
    std::string before, input, after;
  } cases[] = {
      {"TitleInputField", false, "Morning", Repeated("あ", 50), "Morning" + Repeated("あ", 33)},
      // Four-, two- and three-byte characters: cut after the 40th, never inside one.
      {"TitleInputField", true, "", Repeated("🎵", 39) + "é漢字", Repeated("🎵", 39) + "é"},
      {"DescInputField", false, "d", Repeated("曲", 250), "d" + Repeated("曲", 199)},
      {"DescInputField", true, "d", Repeated("é", 300), "d" + Repeated("é", 199)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.field) + (c.paste ? " pasted" : " typed"));
    // Replaces the whole text, so a case does not build on what the one before it left in the same
    // field.
    harness_.Find(c.field)->GetComponent<engine::InputField>()->SetText(c.before);
    ASSERT_TRUE(harness_.Tap(c.field));
    // Moves the caret behind `before`, wherever the tap placed it, since the expected results have
    // the new text at the end.
    engine::input::KeyDown({engine::Key::End});
    if (c.paste) {
      clipboard.SetText(c.input);
      engine::input::KeyDown({engine::Key::V, engine::kCtrl});
    } else {
      engine::input::TextInput(c.input);
    }
    harness_.RunFrames(1);
    EXPECT_EQ(Shown(c.field), c.after);
  }
  ASSERT_NO_FATAL_FAILURE(TapAndSettle("Header/Save"));
  const auto saved = nlohmann::json::parse(StoredPlaylists())[0];
  // Both fields were filled twice, so the saved playlist holds the last case of each: index 1 for
  // the title and 3 for the description. Reordering the cases means changing these indexes.
  EXPECT_EQ(saved["Title"], cases[1].after);
  EXPECT_EQ(saved["Desc"], cases[3].after);

  // Stored texts over the limits are shown cut, and that is no change.
  const std::string longTitle = Repeated("長", 10000);
  // Written straight to the preferences, because texts this long could not get there through the
  // input fields, which cut them.
  ASSERT_TRUE(preferences_->SetString(
      PlaylistManager::Key, nlohmann::json::array({{{"Id", "p"}, {"Title", longTitle}, {"Picture", ""},
                                                    {"Desc", Repeated("説", 500)}, {"Items", nlohmann::json::array()}}})
                                .dump()));
  // Hiding and showing the screen makes it load the playlists again. Until then it would work with
  // those it already has.
  ASSERT_NO_FATAL_FAILURE(HideScreen());
  ASSERT_NO_FATAL_FAILURE(ShowScreen());
  ASSERT_NO_FATAL_FAILURE(OpenPlaylist("p"));
  EXPECT_EQ(Shown("TitleInputField"), Repeated("長", 40));
  EXPECT_EQ(Shown("DescInputField"), Repeated("説", 200));
  ASSERT_NO_FATAL_FAILURE(TapAndSettle("Header/Edit"));
  // The field shows 40 characters while the store has 10000. Were the two compared as they are,
  // opening the editor alone would count as an edit and Cancel would ask.
  EXPECT_FALSE(contents_->HasUnsavedChanges());
  ASSERT_NO_FATAL_FAILURE(TapAndSettle("Header/Cancel"));
  EXPECT_FALSE(MessageBox::IsOpen()) << "nothing to ask about";
  EXPECT_EQ(contents_->Mode(), Mode::List);
}

TEST_F(PlaylistViewsTest, APlaylistSavedWithoutATitleGetsTheDefaultOneAndIsNoChangeAfterwards) {
  ASSERT_NO_FATAL_FAILURE(OpenPlaylist("Create"));
  ASSERT_NO_FATAL_FAILURE(TapAndSettle("Header/Save"));
  ASSERT_EQ(StoredCount(), 3u);
  EXPECT_EQ(nlohmann::json::parse(StoredPlaylists())[2]["Title"], "新規プレイリスト");
  // The stored title was filled in by the save and not typed, so the comparison must allow for it.
  // Tapping Edit and then Cancel checks the same through the screen, where a supposed change would
  // open the dialog.
  EXPECT_FALSE(contents_->HasUnsavedChanges());
  ASSERT_NO_FATAL_FAILURE(TapAndSettle("Header/Edit"));
  ASSERT_NO_FATAL_FAILURE(TapAndSettle("Header/Cancel"));
  EXPECT_FALSE(MessageBox::IsOpen()) << "nothing to ask about";
  EXPECT_EQ(contents_->Mode(), Mode::List);
}

TEST_F(PlaylistViewsTest, ASaveThePreferencesRefuseKeepsEditModeAndTheRows) {
  ASSERT_NO_FATAL_FAILURE(OpenPlaylist("p"));
  ASSERT_NO_FATAL_FAILURE(TapAndSettle("Header/Edit"));
  ASSERT_NO_FATAL_FAILURE(TapAndSettle("PlaylistItemNode_0/Delete"));
  // A plain file in place of the config folder makes the write fail whatever rights the test runs
  // with, which read-only permissions would not do for root. The folder is removed first because a
  // file cannot take the name of an existing one. This waits until after the edit, so loading
  // still worked.
  std::filesystem::remove_all(dir_ / "config");
  WriteFile(dir_ / "config", "not a folder");
  ASSERT_TRUE(harness_.Tap("Header/Save"));
  EXPECT_EQ(DialogMessage(), "保存できませんでした");
  PressDialogButton(0);
  EXPECT_EQ(contents_->Mode(), Mode::Edit);
  // Song 11 stays removed on screen, so the user can try the save again without repeating the
  // edit.
  EXPECT_THAT(RowSongs(), ElementsAre(21, 12));
  EXPECT_TRUE(contents_->HasUnsavedChanges());
}

TEST_F(PlaylistViewsTest, ThePanelAddsAnAlbumOrTheSongPlayingToAPlaylist) {
  ASSERT_NO_FATAL_FAILURE(TapAndSettle("GroupNode_3"));
  ASSERT_NO_FATAL_FAILURE(TapAndSettle("ItemView/Header/Favorite"));
  EXPECT_EQ(screen_->CurrentMode(), Musics::Mode::Into);
  EXPECT_NE(harness_.Find("IntoNode_p"), nullptr);
  EXPECT_EQ(TextOf("IntoNode_q/Title"), "Night");
  ASSERT_NO_FATAL_FAILURE(TapAndSettle("IntoNode_q"));
  // From the song list the panel adds the whole album. The playlist q was empty, so its stored
  // songs are exactly those of group 3, in album order.
  EXPECT_EQ(StoredSongs(1), (std::vector<int>{31, 32, 33}));
  EXPECT_EQ(screen_->CurrentMode(), Musics::Mode::Music);
  EXPECT_FALSE(Active("PlaylistIntoView"));

  ASSERT_NO_FATAL_FAILURE(TapAndSettle("ItemNode_32", 2));
  ASSERT_TRUE(harness_.RunUntil([] { return Sound::Manager::IsPlayed(); }, 30));
  harness_.RunFrames(12);  // the loading overlay fades out
  ASSERT_NO_FATAL_FAILURE(TapAndSettle("NowPlaying"));
  ASSERT_NO_FATAL_FAILURE(TapAndSettle("PlayerView/Favorite"));
  EXPECT_FALSE(Active("PlayerView"));
  EXPECT_FALSE(Active("NowPlaying"));
  ASSERT_NO_FATAL_FAILURE(TapAndSettle("IntoNode_p"));
  // From the player view the panel adds just the playing song, behind the three that p already
  // had.
  EXPECT_EQ(StoredSongs(0), (std::vector<int>{11, 21, 12, 32}));
  EXPECT_TRUE(Active("PlayerView")) << "the player view comes back";
  // A camera has a switch of its own besides its node being active, so an active player view does
  // not yet prove that the spectrum is drawn.
  EXPECT_TRUE(harness_.Find("VisualizatorCamera")->GetComponent<engine::Camera>()->IsOn());
  EXPECT_TRUE(Active("NowPlaying"));

  // Opened again and closed without a choice: the store must stay as it was and the player view
  // must return here too.
  ASSERT_NO_FATAL_FAILURE(TapAndSettle("PlayerView/Favorite"));
  ASSERT_NO_FATAL_FAILURE(TapAndSettle("PlaylistIntoView/Close"));
  EXPECT_EQ(StoredSongs(0), (std::vector<int>{11, 21, 12, 32})) << "closed without adding";
  EXPECT_TRUE(Active("PlayerView"));
}

}  // namespace
}  // namespace Tessera::Test
