// The sound manager: readiness, calls made before Init, the hand-over of a song once its file is
// cached, which list a song is taken from, the list given to the background
// player, times, spectrum shaping, sound effects, and both bridges playing
// real songs.

#include "../media/media_test_support.h"
#include "recording_player.h"
#include "core/LoadingMask.h"
#include "music/Manager.h"
#include "music/NativePluginBridge.h"
#include "platform/desktop_music/desktop_music_player.h"
#include "platform/engine/registry.h"
#include "platform/music_player.h"
#include "platform/sdlaudio/sdl_audio.h"
#include "tests/support/harness.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cmath>

// SDL2 keeps a few bytes it allocates while refusing a corrupt file and never
// frees them; the leak checker of sanitizer builds is told to pass over them.
extern "C" const char* __lsan_default_suppressions() { return "leak:libSDL2\n"; }

namespace {

using namespace std::chrono_literals;
using Tessera::Data::Request::MusicGroup;
using Tessera::Data::Request::MusicItem;
using Tessera::Data::Request::MusicItemFile;
using Tessera::Data::Request::PlayerList;
using Tessera::Sound::Manager;
using Tessera::Sound::SongFiles;
using tessera::testing::Harness;
using Tessera::Test::RecordingPlayer;

// Title, fraction and path follow from the numbers: Song(72, 7, 1) is "Song 72", "2/3",
// app/musics/7/72.wav. The total of three in the fraction is fixed and does not follow the length
// of the list the song is put in.
std::shared_ptr<MusicItem> Song(int id, int albumId, int order, std::string fileName = "") {
  auto song = std::make_shared<MusicItem>();
  song->id = id;
  song->music_id = albumId;
  song->order = order;
  song->title = "Song " + std::to_string(id);
  song->fraction = std::to_string(order + 1) + "/3";
  song->type = 1;
  if (fileName.empty()) fileName = std::to_string(id) + ".wav";
  // One entry is needed because an empty file list stands for a song without audio, a case some
  // tests make by clearing files.
  song->files->push_back(MusicItemFile{});
  song->files->back().filepath = "app/musics/" + std::to_string(albumId) + "/" + fileName;
  return song;
}

// Album tests pass the album's id. Playlist tests pass 0, since there the album has to come from
// each song's music_id.
std::shared_ptr<MusicGroup> Group(int id, std::string title, std::vector<std::shared_ptr<MusicItem>> items) {
  auto group = std::make_shared<MusicGroup>();
  group->id = id;
  group->title = std::move(title);
  group->artist = "Artist";
  *group->items = std::move(items);
  return group;
}

// Album 7: songs 71, 72, 73; shuffled 73, 71, 72 (numbered by shuffled position).
std::shared_ptr<PlayerList> Album() {
  auto a = Song(71, 7, 0), b = Song(72, 7, 1), c = Song(73, 7, 2);
  // The items are copied so that renumbering them leaves the main list alone. The copy is shallow:
  // a song and its shuffled copy point to the same file list, so clearing one clears both.
  auto shuffled = Group(7, "Album", {std::make_shared<MusicItem>(*c), std::make_shared<MusicItem>(*a),
                                     std::make_shared<MusicItem>(*b)});
  // Only order is rewritten. Song 73 becomes order 0 here but keeps the fraction "3/3" it was
  // built with.
  for (int i = 0; i < 3; ++i) shuffled->items->at(i)->order = i;
  return std::make_shared<PlayerList>(Group(7, "Album", {a, b, c}), shuffled);
}

// The scene objects the manager plays on.
void BuildSoundObjects(Harness& h) {
  // The order of the two sources on BGM matters: the first plays music and the second plays sound
  // effects. Clips starts empty, and tests that need effects add their own rows.
  h.Build(R"(
root:
  name: Canvas
  children:
    - name: BGM
      components:
        - type: AudioSource
        - type: AudioSource
        - type: Tessera.Sound.SoundBehaviour
          fields: {Clips: []}
    - name: BackSE
      components:
        - type: AudioSource
)");
}

// Records which songs the manager asks about and which files it downloads.
struct SongFilesProbe {
  // Album id and song id of each question, in the order asked, for example {"7", "72"}.
  std::vector<std::pair<std::string, std::string>> asked;
  std::vector<std::vector<std::string>> downloads;
  // Callbacks are kept instead of run, so a test chooses when a download ends, or lets it end
  // after the manager is gone.
  std::vector<std::function<void()>> pendingDone;
  // The answer for whatever song is asked about. Empty means the song is cached. It is not emptied
  // when a download ends.
  std::vector<std::string> missing;
  std::string cacheDirectory = "/cache/";

  // The three functions keep a pointer to this probe, so it must stay in place for as long as they
  // may be called. In return, a change to missing or cacheDirectory after Bind is seen by the next
  // call.
  SongFiles Bind() {
    return {[this](const std::string& musicId, const std::string& itemId) {
              asked.emplace_back(musicId, itemId);
              return missing;
            },
            [this](const std::vector<std::string>& files, std::function<void()> done) {
              downloads.push_back(files);
              pendingDone.push_back(std::move(done));
            },
            [this] { return cacheDirectory; }};
  }
};

// Leaves Init uncalled, so tests see the manager while it has no bridge; PluginBridgeManager adds
// the Init.
class ManagerBeforeInit : public ::testing::Test {
 protected:
  void SetUp() override {
    // The manager is reached through static calls, so state from an earlier test would otherwise
    // carry over into this one.
    Manager::Reset();
    // The installed player is owned by the registry. This pointer is borrowed and must not be used
    // after uninstall.
    player_ = &engine::MusicPlayer::install(std::make_unique<RecordingPlayer>());
    BuildSoundObjects(h_);
    Manager::SetSongFiles(files_.Bind());
  }
  void TearDown() override {
    // The manager is reset while the player is still installed, so its bridge is gone before the
    // player it talks to.
    Manager::Reset();
    engine::MusicPlayer::uninstall();
  }

  Harness h_;
  RecordingPlayer* player_ = nullptr;
  SongFilesProbe files_;
};

TEST_F(ManagerBeforeInit, QueriesAnswerAsAPlayerWithoutASongAndCommandsReachNothing) {
  // The player is given answers that differ from the expected ones, so a query that reached it
  // before Init would show: index 1 instead of -1, 5 seconds instead of 0, loop 2 instead of 0.
  player_->played = {1};
  player_->durationMs = player_->currentMs = 5000;
  player_->loop = 2;
  player_->spectrum = std::vector<float>{300};

  EXPECT_EQ(Manager::GetCurrentIndex(), -1);
  EXPECT_FALSE(Manager::IsPlaying());
  EXPECT_EQ(Manager::Duration(), 0);
  EXPECT_EQ(Manager::CurrentTime(), 0);
  EXPECT_EQ(Manager::GetShuffle(), 0);
  EXPECT_EQ(Manager::GetLoop(), 0);
  EXPECT_EQ(Manager::GetSpectrums(), std::vector<float>(engine::audio::kSpectrumBins, 0.0f));

  // These commands must be harmless without a bridge. SetShuffle(true) and SetLoop(1) both differ
  // from the player's current values, so a command that got through would be visible below.
  Manager::SetTime(1);
  Manager::Stop();
  Manager::Pause();
  Manager::Resume();
  Manager::SetShuffle(true);
  Manager::SetLoop(1);
  EXPECT_FALSE(player_->shuffle);
  EXPECT_EQ(player_->loop, 2);
  EXPECT_EQ(Manager::Bridge(), nullptr);
}

TEST_F(ManagerBeforeInit, PlayDoesNothingAndAListSetBeforeReachesThePlayerAtInit) {
  // With no bridge the list can't be handed on yet, so the manager has to keep it until Init.
  Manager::CurrentMusicList(Album());
  EXPECT_TRUE(player_->main.empty());
  Manager::Play(0);
  // Play stops before the cache question, so an early Play starts no download either.
  EXPECT_TRUE(files_.asked.empty());
  EXPECT_TRUE(player_->played.empty());
  EXPECT_FALSE(Manager::IsPlayed());

  Manager::Init();
  // Init itself passes on the kept list; no second CurrentMusicList is needed. The name is song
  // id, slash, file name.
  ASSERT_EQ(player_->main.size(), 3u);
  EXPECT_EQ(player_->main[0].name, "71/71.wav");
  EXPECT_EQ(player_->shuffled.size(), 3u);
}

class PluginBridgeManager : public ManagerBeforeInit {
 protected:
  void SetUp() override {
    ManagerBeforeInit::SetUp();
    Manager::Init();
  }
};

// Readiness has two parts: Init calls setup once, and IsInitialized turns true only after the
// player reports ready and frames have run.
TEST_F(PluginBridgeManager, InitSetsThePlayerUpOnceAndIsReadyWhenThePlayerIs) {
  EXPECT_NE(dynamic_cast<Tessera::Sound::Android::PluginBridge*>(Manager::Bridge()), nullptr);
  EXPECT_EQ(player_->setups, 1);
  EXPECT_EQ(player_->dirNames, (std::vector<std::string>{"musics", "Podcast"}));
  // Frames alone must not make the manager ready while isSetup still answers false.
  h_.RunFrames(3);
  EXPECT_FALSE(Manager::IsInitialized());
  player_->ready = true;
  EXPECT_TRUE(h_.RunUntil([] { return Manager::IsInitialized(); }, 3));

  auto* bridge = Manager::Bridge();
  // A repeated Init keeps the bridge and does not set the player up again; the directory names
  // would otherwise be added twice.
  Manager::Init();
  EXPECT_EQ(Manager::Bridge(), bridge);
  EXPECT_EQ(player_->setups, 1);
  EXPECT_EQ(player_->dirNames.size(), 2u);
}

TEST_F(PluginBridgeManager, SettingTheListGivesBothListsToThePlayer) {
  auto list = Album();
  list->shuffledGroup->title = "Shuffled title";
  // The extra directory and the space test how the name is made. Only the last part of the path is
  // kept, after the song id, which gives "72/02 take.ogg".
  list->group->items->at(1)->files->front().filepath = "app/musics/7/sub/02 take.ogg";
  Manager::CurrentMusicList(list);

  EXPECT_EQ(player_->calls, (std::vector<std::string>{"clearMusicList", "clearShuffleMusicList"}));
  ASSERT_EQ(player_->main.size(), 3u);
  // The first field is the album id, not the song id; the song id appears only in name and title.
  EXPECT_EQ(player_->main[1], (RecordingPlayer::Added{"7", 1, "72/02 take.ogg", "Song 72", "Album", "Artist", "2/3", 1}));
  ASSERT_EQ(player_->shuffled.size(), 3u);
  // Song 73 is first when shuffled, so order is 0 while the fraction is still "3/3". The different
  // title proves that each list is sent with its own group's title.
  EXPECT_EQ(player_->shuffled[0],
            (RecordingPlayer::Added{"7", 0, "73/73.wav", "Song 73", "Shuffled title", "Artist", "3/3", 1}));
}

TEST_F(PluginBridgeManager, ASongWithoutAnAudioFileKeepsItsPlaceButNamesNoFile) {
  auto list = Album();
  // The row must still be sent. Were it dropped, song 73 would move from index 2 to 1 and the
  // player's indices would no longer match the manager's list.
  list->group->items->at(1)->files->clear();
  Manager::CurrentMusicList(list);
  ASSERT_EQ(player_->main.size(), 3u);
  EXPECT_EQ(player_->main[1].name, "72/");
  EXPECT_EQ(player_->main[2].name, "73/73.wav");
  // The shuffled copy shares the song's (empty) file list.
  EXPECT_EQ(player_->shuffled[2].name, "72/");
  EXPECT_EQ(h_.log().Count("song 72 of album 7 has no audio file"), 2u) << "once for each list";
}

TEST_F(PluginBridgeManager, PlayOfACachedSongHandsItOverInTheSameFrame) {
  Manager::CurrentMusicList(Album());
  // The overlay is shown first so that the end of the test can prove the hand-over hides it.
  Tessera::LoadingMask::Show();
  ASSERT_NE(Tessera::LoadingMask::instance(), nullptr);
  ASSERT_TRUE(Tessera::LoadingMask::instance()->_canvas->enabled());
  Manager::Play(1);
  // No frame has run since Play, so the index must have been passed on inside the call. The
  // missing list is empty, which is why no download is asked for.
  EXPECT_EQ(player_->played, (std::vector<int>{1}));
  EXPECT_TRUE(Manager::IsPlayed());
  EXPECT_TRUE(files_.downloads.empty());
  EXPECT_EQ(files_.asked, (std::vector<std::pair<std::string, std::string>>{{"7", "72"}}));
  EXPECT_TRUE(h_.log().Contains("Play Music : 1"));
  EXPECT_TRUE(h_.log().Contains("mp3ファイルダウンロード処理完了：id 72"));
  // The overlay gets some frames to go before its canvas is checked.
  h_.RunFrames(12);
  EXPECT_FALSE(Tessera::LoadingMask::instance()->_canvas->enabled()) << "the overlay is hidden";
}

TEST_F(PluginBridgeManager, PlayOfAnUncachedSongWaitsForItsDownload) {
  Manager::CurrentMusicList(Album());
  files_.missing = {"app/musics/7/72.wav"};
  // Play returns with the download pending: the player has heard nothing and IsPlayed stays false.
  Manager::Play(1);
  EXPECT_EQ(files_.downloads, (std::vector<std::vector<std::string>>{{"app/musics/7/72.wav"}}));
  EXPECT_TRUE(player_->played.empty());
  EXPECT_FALSE(Manager::IsPlayed());
  // The test ends the download by hand. The missing list still names the file, so the callback
  // alone is enough to start the song.
  files_.pendingDone.front()();
  EXPECT_EQ(player_->played, (std::vector<int>{1}));
  EXPECT_TRUE(Manager::IsPlayed());
}

TEST_F(PluginBridgeManager, ADownloadEndingAfterTheManagerWasTornDownPlaysNothing) {
  Manager::CurrentMusicList(Album());
  files_.missing = {"app/musics/7/72.wav"};
  Manager::Play(1);
  // Reset comes between the request and its callback. A late callback must find out that its
  // manager is gone. The recording player is still installed here, so a stray play would be
  // recorded.
  Manager::Reset();
  files_.pendingDone.front()();
  EXPECT_TRUE(player_->played.empty());
  EXPECT_FALSE(Manager::IsPlayed());
}

TEST_F(PluginBridgeManager, PlayWithShuffleOnTakesTheSongFromTheShuffledList) {
  Manager::CurrentMusicList(Album());
  Manager::SetShuffle(true);
  EXPECT_EQ(Manager::GetShuffle(), 1);
  Manager::Play(0);
  // Index 0 is song 73 in the shuffled list and would be song 71 in the main one. The player gets
  // the plain index 0, because it holds a shuffled list of its own.
  EXPECT_EQ(files_.asked, (std::vector<std::pair<std::string, std::string>>{{"7", "73"}}));
  EXPECT_EQ(player_->played, (std::vector<int>{0}));
}

TEST_F(PluginBridgeManager, PlaylistSongsAreLookedUpUnderTheirOwnAlbums) {
  // The group's id is 0, so looking songs up under the group would ask for {"0", "31"}. With
  // IsPlaylist set, the album comes from each song: 3 for song 31 and 5 for song 52.
  auto group = Group(0, "My list", {Song(31, 3, 0), Song(52, 5, 1)});
  auto list = std::make_shared<PlayerList>(group, Group(0, "My list", {Song(52, 5, 0), Song(31, 3, 1)}));
  list->IsPlaylist = true;
  Manager::CurrentMusicList(list);
  Manager::Play(0);
  Manager::Play(1);
  EXPECT_EQ(files_.asked, (std::vector<std::pair<std::string, std::string>>{{"3", "31"}, {"5", "52"}}));
  EXPECT_EQ(player_->main[0].id, "3");
  EXPECT_EQ(player_->main[1].id, "5");
}

TEST_F(PluginBridgeManager, TimesAreWholeSecondsOfThePlayersMilliseconds) {
  // Milliseconds are divided by 1000 and cut off, not rounded: 59999 gives 59 and only 60000 gives
  // 60.
  const std::pair<int, int> cases[] = {{0, 0}, {999, 0}, {59999, 59}, {60000, 60}, {61500, 61}};
  for (const auto& [ms, seconds] : cases) {
    player_->durationMs = ms;
    player_->currentMs = ms;
    EXPECT_EQ(Manager::Duration(), seconds) << ms;
    EXPECT_EQ(Manager::CurrentTime(), seconds) << ms;
  }
}

TEST_F(PluginBridgeManager, SpectrumComesShapedFromThePlayer) {
  player_->spectrum = std::vector<float>{300};
  const auto shaped = Manager::GetSpectrums();
  ASSERT_EQ(shaped.size(), 4096u);
  // Values are divided by 150, so 300 gives 2. The result is not limited to 1.
  EXPECT_FLOAT_EQ(shaped[0], 2.0f);
}

// Each bin is the input divided by 150 or half the bin before it, whichever is larger. Then bins
// 1, 4, 7 and so on become the mean of their neighbours. For an input of 3 the floor gives 0.02,
// 0.01, 0.005, and smoothing turns bin 1 into (0.02 + 0.005) / 2 = 0.0125. With 150, 15, 150, bin
// 1 is first 0.5, since 15 / 150 is below the floor, and then 1.
TEST(SpectrumShaping, ScalesCarriesADecayFloorAndSmoothsEveryThirdBin) {
  using Tessera::Sound::Android::ShapeSpectrum;
  struct Case {
    const char* name;
    std::optional<std::vector<float>> input;
    std::vector<float> expectedStart;
  } cases[] = {
      {"no spectrum", std::nullopt, {0, 0, 0, 0}},
      {"short input padded with zeros", std::vector<float>{0, 0, 0}, {0, 0, 0, 0, 0, 0}},
      {"3 then zeros halves on", std::vector<float>{3, 0, 0, 0, 0, 0},
       {0.02f, 0.0125f, 0.005f, 0.0025f, 0.0015625f, 0.000625f, 0.0003125f}},
      {"a louder bin is kept", std::vector<float>{150, 15, 150, 0}, {1, 1, 1, 0.5f}},
  };
  for (const auto& c : cases) {
    const auto shaped = ShapeSpectrum(c.input);
    ASSERT_EQ(shaped.size(), 4096u) << c.name;
    for (size_t i = 0; i < c.expectedStart.size(); ++i)
      EXPECT_NEAR(shaped[i], c.expectedStart[i], 1e-7) << c.name << " at " << i;
  }
}

TEST(SpectrumShaping, OnlyTheFirst4096ValuesCountAndTheLastBinsAreNotSmoothed) {
  using Tessera::Sound::Android::ShapeSpectrum;
  // The input is longer than the output, and the huge value at 4096 lies just past the end, where
  // it must have no effect. With peaks at 4092 and 4094, bin 4093 would read 1 if it were
  // smoothed, so 0.5 proves it is not.
  std::vector<float> input(5000, 0);
  input[4092] = 150;
  input[4094] = 150;
  input[4096] = 1.0e6f;
  const auto shaped = ShapeSpectrum(input);
  ASSERT_EQ(shaped.size(), 4096u);
  // Bin 4093 is not the middle of a smoothed group: it keeps the decay floor.
  EXPECT_FLOAT_EQ(shaped[4093], 0.5f);
  // Bin 4090 is: the mean of 4089 and 4091 (both 0).
  EXPECT_FLOAT_EQ(shaped[4095], 0.5f);
  EXPECT_FLOAT_EQ(shaped[4090], 0.0f);
}

class SoundEffects : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // PlayingFromTheCache inherits this, so it runs once for each suite; the check keeps the
    // output that the first suite installed. Clips can't be loaded before an output exists.
    if (!engine::audio::Output::installed()) engine::audio::Output::install(engine::audio::OpenSdlAudio());
  }
  void SetUp() override {
    // No music player is installed here, which is what makes a later Init choose the engine audio
    // bridge.
    Manager::Reset();
    BuildSoundObjects(h_);
  }
  void TearDown() override { Manager::Reset(); }

  Harness h_;
  media_test::TempDir dir_;
};

TEST_F(SoundEffects, SceneAccessorsFindTheBgmAndBackSeObjects) {
  auto* bgm = Manager::GetBgmObject();
  ASSERT_NE(bgm, nullptr);
  const auto sources = bgm->GetComponents<engine::AudioSource>();
  ASSERT_EQ(sources.size(), 2u);
  // The sources are told apart by their order on the BGM object alone, so swapping them in the
  // scene would swap music and effects. Init is not needed for these lookups.
  EXPECT_EQ(Manager::GetBgmAudioSource(), sources[0]);
  EXPECT_EQ(Manager::GetSEAudioSource(), sources[1]);
  EXPECT_NE(Manager::GetBgmScript(), nullptr);
  ASSERT_NE(Manager::GetBackSEAudioSource(), nullptr);
  EXPECT_NE(Manager::GetBackSEAudioSource(), sources[0]);
}

TEST_F(SoundEffects, PlaySEPlaysTheFirstRowWithTheKeyOnTheEffectSource) {
  media_test::WriteToneWav(dir_ / "a.wav", 440, 1.0);
  media_test::WriteToneWav(dir_ / "b.wav", 880, 1.0);
  auto first = engine::audio::Output::the().LoadClip(dir_ / "a.wav");
  auto second = engine::audio::Output::the().LoadClip(dir_ / "b.wav");
  // This is the component's own list, not a copy, so the rows added here are the ones PlaySE
  // searches.
  auto& rows = Manager::GetBgmScript()->Clips.GetList();
  rows.emplace_back("Open", first);
  rows.emplace_back("Open", second);

  // An unknown key is ignored and leaves the source without a clip.
  Manager::PlaySE("Nothing");
  EXPECT_EQ(Manager::GetSEAudioSource()->GetClip(), nullptr);
  Manager::PlaySE("Open");
  // Two rows share the key "Open"; the earlier one wins, and the music source stays untouched.
  EXPECT_EQ(Manager::GetSEAudioSource()->GetClip(), first);
  EXPECT_EQ(Manager::GetBgmAudioSource()->GetClip(), nullptr);
  EXPECT_TRUE(h_.AwaitBackground([] { return Manager::GetSEAudioSource()->IsPlaying(); }, 3s));
}

TEST_F(SoundEffects, ClipRowsAreReadFromTheSceneAndBadRowsFailTheLoad) {
  media_test::WriteToneWav(dir_ / "open.wav", 440, 0.5);
  // Doubled braces come out of fmt::format as single ones, and each {} takes a path. The row for
  // missing.wav shows that a file that does not exist doesn't stop the scene from loading.
  auto& holder = h_.Build(fmt::format(R"(
root:
  name: Effects
  components:
    - type: Tessera.Sound.SoundBehaviour
      fields: {{Clips: [{{key: Open, clip: "{}"}}, {{key: Close, clip: "{}"}}]}}
)", (dir_ / "open.wav").string(), (dir_ / "missing.wav").string()));
  auto& rows = holder.GetComponent<Tessera::Sound::SoundBehaviour>()->Clips;
  ASSERT_NE(rows.Find("Open"), nullptr);
  EXPECT_EQ(rows.Find("Open")->Path(), dir_ / "open.wav");
  // Find returns the clip before its audio is ready, so the loaded state is waited for.
  EXPECT_TRUE(h_.AwaitBackground([&] { return rows.Find("Open")->State() == engine::audio::LoadState::Loaded; }, 3s));
  EXPECT_EQ(rows.Find("Other"), nullptr);

  // Three shapes are refused: a value that is no list, a row without a clip, and a row that is not
  // a map. In the text below, {{{}}} turns the first into {Clips: 3}.
  for (const char* clips : {"Clips: 3", "Clips: [{key: Open}]", "Clips: [plain]"}) {
    const std::string yaml = fmt::format(R"(
root:
  name: Bad
  components:
    - type: Tessera.Sound.SoundBehaviour
      fields: {{{}}}
)", clips);
    EXPECT_THROW(h_.Build(yaml), engine::SceneError) << clips;
  }
}

// Both bridges playing real songs from a cache directory.
class PlayingFromTheCache : public SoundEffects {
 protected:
  void SetUp() override {
    SoundEffects::SetUp();
    for (int id : {71, 72, 73}) {
      std::filesystem::create_directories(dir_.Path() / "musics" / "7");
      // The layout matches the songs of Album without the leading app/ of their paths. Three
      // seconds leave time for the checks made during playback and give the Duration of 3 that
      // tests expect.
      media_test::WriteToneWav(dir_.Path() / "musics" / "7" / (std::to_string(id) + ".wav"), 440, 3.0);
    }
    // Ends in a slash like the probe's default; the logged address then reads directory,
    // /musics/7/73.wav.
    files_.cacheDirectory = dir_.Path().string() + "/";
    Manager::SetSongFiles(files_.Bind());
  }
  void TearDown() override {
    // The base resets the manager first, so a player installed by a test is removed only after its
    // bridge is gone.
    SoundEffects::TearDown();
    engine::MusicPlayer::uninstall();
  }

  // A test that wants the desktop player must install it before this, since Init chooses the
  // bridge. The ASSERT macros need a function returning void, and a failure leaves only this
  // helper, not the test that called it.
  void InitAndPlayTheThirdSong() {
    Manager::Init();
    ASSERT_TRUE(h_.AwaitBackground([] { return Manager::IsInitialized(); }, 2s));
    Manager::CurrentMusicList(Album());
    Manager::Play(2);
    // Playing is waited for together with index 2, because sound starts some time after Play
    // returns.
    ASSERT_TRUE(h_.AwaitBackground([] { return Manager::IsPlaying() && Manager::GetCurrentIndex() == 2; }, 3s));
  }

  SongFilesProbe files_;
};

TEST_F(PlayingFromTheCache, EngineAudioBridgePlaysOnTheMusicSourceAndKeepsTheSongWhenShuffling) {
  InitAndPlayTheThirdSong();
  // Compares the exact type, so a class derived from this bridge would not pass.
  EXPECT_EQ(typeid(*Manager::Bridge()), typeid(Tessera::Sound::PluginBridge));
  EXPECT_TRUE(h_.log().Contains("play;file://" + dir_.Path().string() + "/musics/7/73.wav"));
  EXPECT_TRUE(Manager::GetBgmAudioSource()->IsPlaying());
  EXPECT_EQ(Manager::Duration(), 3);

  // Switching shuffle keeps song 73 and moves the index to its place in the other list: 2, then 0,
  // then 2 again.
  Manager::SetShuffle(true);
  EXPECT_EQ(Manager::GetCurrentIndex(), 0);  // song 73 leads the shuffled list
  Manager::SetShuffle(false);
  EXPECT_EQ(Manager::GetCurrentIndex(), 2);

  Manager::Pause();
  EXPECT_FALSE(Manager::IsPlaying());
  Manager::Resume();
  EXPECT_TRUE(Manager::IsPlaying());
  EXPECT_FALSE(Manager::GetSpectrums().empty());
}

TEST_F(PlayingFromTheCache, EngineAudioBridgeIsReadyOnceAndTakesShuffledSongsWhenShuffleIsOn) {
  Manager::Init();
  auto* bridge = Manager::Bridge();
  // One frame is enough for this bridge to be ready, as it waits for no outside player.
  h_.RunFrames(1);
  EXPECT_TRUE(Manager::IsInitialized());
  Manager::Init();
  EXPECT_EQ(Manager::Bridge(), bridge);

  Manager::CurrentMusicList(Album());
  Manager::SetShuffle(true);
  Manager::Play(1);  // song 71, second of the shuffled list
  EXPECT_TRUE(h_.log().Contains("play;file://" + dir_.Path().string() + "/musics/7/71.wav"));
  EXPECT_TRUE(h_.log().Contains("Tessera.Sound.PluginBridge Play終了"));
  EXPECT_TRUE(Manager::IsPlayed());
  // Index 1 is the place in the shuffled list; song 71 has index 0 in the main one.
  EXPECT_TRUE(h_.AwaitBackground([] { return Manager::IsPlaying() && Manager::GetCurrentIndex() == 1; }, 3s));
  EXPECT_EQ(files_.asked, (std::vector<std::pair<std::string, std::string>>{{"7", "71"}}));
}

TEST_F(PlayingFromTheCache, EngineAudioBridgeFindsPlaylistSongsUnderTheirOwnAlbums) {
  // The fixture only writes album 7, so the files for albums 3 and 5 are added here.
  for (auto [album, id] : {std::pair{3, 31}, std::pair{5, 52}}) {
    std::filesystem::create_directories(dir_.Path() / "musics" / std::to_string(album));
    media_test::WriteToneWav(dir_.Path() / "musics" / std::to_string(album) / (std::to_string(id) + ".wav"), 440, 1.0);
  }
  Manager::Init();
  h_.RunFrames(1);
  auto list = std::make_shared<PlayerList>(Group(0, "My list", {Song(31, 3, 0), Song(52, 5, 1)}),
                                           Group(0, "My list", {Song(52, 5, 0), Song(31, 3, 1)}));
  list->IsPlaylist = true;
  Manager::CurrentMusicList(list);
  // The second Play follows at once, so both songs are checked through the log and not by waiting
  // for sound.
  Manager::Play(0);
  Manager::Play(1);
  EXPECT_EQ(files_.asked, (std::vector<std::pair<std::string, std::string>>{{"3", "31"}, {"5", "52"}}));
  EXPECT_TRUE(h_.log().Contains("play;file://" + dir_.Path().string() + "/musics/3/31.wav")) << h_.log().All();
  EXPECT_TRUE(h_.log().Contains("play;file://" + dir_.Path().string() + "/musics/5/52.wav"));
}

TEST_F(PlayingFromTheCache, DesktopPlayerBridgePlaysTheSongAndKeepsItWhenShuffling) {
  // Has to come before Init, which the helper calls: a bridge once chosen is kept.
  engine::MusicPlayer::install(std::make_unique<engine::DesktopMusicPlayer>(dir_.Path(), engine::audio::Output::the()));
  InitAndPlayTheThirdSong();
  EXPECT_EQ(Manager::Duration(), 3);
  // The sound comes from the desktop player, so the scene's music source must stay silent.
  EXPECT_FALSE(Manager::GetBgmAudioSource()->IsPlaying());

  Manager::SetShuffle(true);
  EXPECT_EQ(Manager::GetCurrentIndex(), 0);
  Manager::SetShuffle(false);
  EXPECT_EQ(Manager::GetCurrentIndex(), 2);
  Manager::Stop();
  EXPECT_FALSE(Manager::IsPlaying());
}

TEST_F(PlayingFromTheCache, DesktopPlayerPlaysOnPastASongWithoutAnAudioFile) {
  // Replaces the three-second file with a short one, so song 71 ends soon and the player moves on
  // within the waiting time.
  media_test::WriteToneWav(dir_.Path() / "musics" / "7" / "71.wav", 440, 0.4);
  engine::MusicPlayer::install(std::make_unique<engine::DesktopMusicPlayer>(dir_.Path(), engine::audio::Output::the()));
  Manager::Init();
  ASSERT_TRUE(h_.AwaitBackground([] { return Manager::IsInitialized(); }, 2s));
  auto list = Album();
  // Song 72 stays in the list without a file, so song 73 still has index 2.
  list->group->items->at(1)->files->clear();
  Manager::CurrentMusicList(list);
  Manager::SetLoop(0);
  Manager::Play(0);
  ASSERT_TRUE(h_.AwaitBackground([] { return Manager::IsPlaying() && Manager::GetCurrentIndex() == 0; }, 3s));
  // Nothing calls Play again: the player goes from index 0 to 2 by itself, where stopping at song
  // 72 would leave this waiting until it fails.
  EXPECT_TRUE(h_.AwaitBackground([] { return Manager::IsPlaying() && Manager::GetCurrentIndex() == 2; }, 3s))
      << "song 72 is passed over for song 73";
}

}  // namespace
