// The playlists under the "UserPlaylist" preference on the real desktop
// preferences: the stored text, round trips through a new preferences
// object, ids, what a save keeps of data it cannot show, a writer killed in
// the middle of a save, and a write the preferences refuse.

#include "music/PlaylistManager.h"
#include "platform/desktop/preferences.h"
#include "store/Musics.h"
#include "tests/music/music_test_support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <ctime>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

namespace Tessera::Test {
namespace {

using Data::Request::MusicItem;
using Data::Request::Playlist;
using ::testing::ElementsAre;

// Saves, loads and names playlists against a real preferences file and compares the stored text
// itself. The set-up fetches a catalog of two albums before any test runs, because stored songs
// are only pairs of song and album ids that Load looks up there. Tests either write raw text with
// Store and read it through PlaylistManager, or save through PlaylistManager and read the text
// with Stored. Calling Install in between replaces the preferences object, so that what follows
// comes from the file and not from memory.
class PlaylistStoreTest : public RequestTest {
 protected:
  void SetUp() override {
    RequestTest::SetUp();
    MonitorSays("{}");
    Store::Musics::Reset();
    server_.Route("GET", "/api/v1/musics", {.body = CatalogJson(2)});
    bool fetched = false;
    // `fetched` takes the result of the fetch, so a fetch that fails never satisfies the wait and
    // the set-up stops there.
    Store::Musics::FetchData([&](bool result, auto, auto) { fetched = result; });
    ASSERT_TRUE(Await([&] { return fetched; }));
    Install();
  }
  void TearDown() override {
    engine::Preferences::uninstall();
    Store::Musics::Reset();
    RequestTest::TearDown();
  }

  // A new preferences object on the test's directory: what a new start reads.
  void Install() {
    // The set-up calls this with nothing installed and the tests call it with an object in place,
    // so the old one is removed only if there is one.
    if (engine::Preferences::installed()) engine::Preferences::uninstall();
    engine::Preferences::install(std::make_unique<engine::DesktopPreferences>(dir_ / "config"));
  }
  static engine::Preferences& Preferences() { return engine::Preferences::the(); }
  // The placeholder tells a preference that was never written from one that holds an empty text.
  static std::string Stored() { return Preferences().GetString(PlaylistManager::Key).value_or("(none)"); }
  static void Store(const std::string& text) { ASSERT_TRUE(Preferences().SetString(PlaylistManager::Key, text)); }

  // Copies of catalog songs, as the views hand them to Save.
  static Playlist::ItemList Songs(std::initializer_list<int> ids) {
    Playlist::ItemList songs;
    // The fixture numbers songs as album * 10 + place, so id / 10 is the album: 21 / 10 gives 2.
    // This holds only for albums with up to nine songs.
    for (int id : ids) songs.push_back(PlaylistManager::GetItem(id, PlaylistManager::GetGroup(id / 10)));
    return songs;
  }
  static std::vector<int> IdsOf(const Playlist& playlist) {
    std::vector<int> ids;
    for (const auto& song : playlist.Items()) ids.push_back(song->id);
    return ids;
  }
};

TEST_F(PlaylistStoreTest, SavedPlaylistsAreStoredAsTheExactTextAndReadBackByANewStart) {
  // The first playlist has an empty title, which is stored as the default title seen in the
  // expected text. The second has markup in its title and no songs, and both must come through
  // unchanged.
  ASSERT_TRUE(PlaylistManager::Save({Playlist("20240101000000000", "", "朝の\"歌\"", "", Songs({11, 21, 11})),
                                     Playlist("p2", "<b>Night</b>", "", "pic", Songs({})) }));
  // Compared as text and not as parsed JSON, so the order of the members, the escaping and the
  // unescaped Japanese characters are fixed too. Of each song only its id and its album's id are
  // kept.
  EXPECT_EQ(Stored(),
            R"([{"Id":"20240101000000000","Title":"新規プレイリスト","Picture":"","Desc":"朝の\"歌\"","Items":)"
            R"([{"Id":11,"GroupId":1},{"Id":21,"GroupId":2},{"Id":11,"GroupId":1}]},)"
            R"({"Id":"p2","Title":"<b>Night</b>","Picture":"pic","Desc":"","Items":[]}])");

  // Without a new preferences object Load could be answered from memory, and the file would go
  // untested.
  Install();
  const auto playlists = PlaylistManager::Load();
  ASSERT_EQ(playlists.size(), 2u);
  EXPECT_EQ(playlists[0].Id(), "20240101000000000");
  EXPECT_EQ(playlists[0].Title(), "新規プレイリスト");
  EXPECT_EQ(playlists[0].Desc(), "朝の\"歌\"");
  EXPECT_THAT(IdsOf(playlists[0]), ElementsAre(11, 21, 11)) << "a song twice comes back twice";
  const auto& song = *playlists[0].Items()[1];
  const auto catalog = PlaylistManager::GetItem(21, PlaylistManager::GetGroup(2));
  EXPECT_NE(&song, catalog.get()) << "a copy of the catalog's song";
  EXPECT_EQ(song.files, catalog->files) << "sharing the catalog's file list";
  EXPECT_EQ(song.title, "Song 21");
  EXPECT_EQ(playlists[1].Title(), "<b>Night</b>");
  EXPECT_EQ(playlists[1].Picture(), "pic");
}

TEST_F(PlaylistStoreTest, NothingStoredReadsAsNoPlaylists) {
  EXPECT_TRUE(PlaylistManager::Load().empty());
  Store("[]");
  EXPECT_TRUE(PlaylistManager::Load().empty());
}

// 2019-03-05 07:08:09.012 in the local time zone.
std::chrono::system_clock::time_point LocalTime(int year, int month, int day, int hour, int minute, int second,
                                                int millis) {
  std::tm local{};
  // std::tm counts years from 1900 and months from 0, so March 2019 becomes 119 and 2.
  local.tm_year = year - 1900;
  local.tm_mon = month - 1;
  local.tm_mday = day;
  local.tm_hour = hour;
  local.tm_min = minute;
  local.tm_sec = second;
  // A negative value lets mktime work out whether daylight saving time applies, so the hour stays
  // the one asked for in any time zone.
  local.tm_isdst = -1;
  // time_t has no milliseconds, so they are added afterwards; 12 ms must show up as the final
  // "012" of the id.
  return std::chrono::system_clock::from_time_t(std::mktime(&local)) + std::chrono::milliseconds(millis);
}

TEST_F(PlaylistStoreTest, NewIdsAreZeroPaddedLocalTimesWithASuffixWhileTaken) {
  const auto march = LocalTime(2019, 3, 5, 7, 8, 9, 12);
  EXPECT_EQ(PlaylistManager::CreateNewId(march), "20190305070809012");
  // The two times the unpadded form could not tell apart.
  EXPECT_NE(PlaylistManager::CreateNewId(LocalTime(2019, 1, 11, 1, 0, 0, 0)),
            PlaylistManager::CreateNewId(LocalTime(2019, 11, 1, 1, 0, 0, 0)));

  // The suffix counts up from -2 to the first free id. In the third case only the -2 form is
  // taken, so the plain id is free and is used as it is. Text that cannot be read takes no ids.
  struct Case {
    const char* stored;
    const char* expected;
  } cases[] = {
      {R"([{"Id":"20190305070809012","Items":[]}])", "20190305070809012-2"},
      {R"([{"Id":"20190305070809012","Items":[]},{"Id":"20190305070809012-2","Items":[]}])", "20190305070809012-3"},
      {R"([{"Id":"20190305070809012-2","Items":[]}])", "20190305070809012"},
      {R"(not json)", "20190305070809012"},
  };
  for (const auto& c : cases) {
    Store(c.stored);
    EXPECT_EQ(PlaylistManager::CreateNewId(march), c.expected) << c.stored;
  }
  Store("[]");
  const std::string now = PlaylistManager::CreateNewId();
  // Four digits for the year, two each for month, day, hour, minute and second, and three for the
  // milliseconds make 17. With no playlists stored there is no suffix either.
  EXPECT_EQ(now.size(), 17u);
  EXPECT_EQ(now.find_first_not_of("0123456789"), std::string::npos);
}

TEST_F(PlaylistStoreTest, ASaveKeepsWhatItCannotShowWhereItWas) {
  // An element that is no playlist, one without items, then a playlist with a
  // catalog song, a song the catalog lacks and items with ids no song has.
  Store(R"([5, {"Id":"broken","Items":"x"}, {"Id":"p","Title":"T","Picture":"","Desc":"",)"
        R"("Items":[{"Id":11,"GroupId":1},{"Id":99,"GroupId":9,"Note":"kept"},{"Id":1e30,"GroupId":1},)"
        R"({"Id":"12","GroupId":1},{"Id":12,"GroupId":1}]}, {"Id":7,"Title":["x"],"Items":[]}])");
  auto playlists = PlaylistManager::Load();
  // Of the four stored elements the number 5 and the one whose Items is a text are left out of the
  // list. The last one has an empty Items array and is read despite its odd members.
  ASSERT_EQ(playlists.size(), 2u);
  EXPECT_EQ(playlists[0].Id(), "p");
  // Three entries drop out: 99 is not in the catalog, 1e30 does not fit an int, and "12" is a text
  // although a song 12 exists.
  EXPECT_THAT(IdsOf(playlists[0]), ElementsAre(11, 12)) << "the songs the catalog holds";
  EXPECT_EQ(playlists[1].Id(), "") << "members of the wrong type read as empty texts";
  EXPECT_EQ(playlists[1].Title(), "");

  auto songs = playlists[0].Items();
  songs.push_back(PlaylistManager::GetItem(13, PlaylistManager::GetGroup(1)));
  // The id stays "p", so the changed playlist still belongs to the stored element that holds the
  // songs Load left out.
  playlists[0].UpdateData("p", "Renamed", "", "", songs);
  ASSERT_TRUE(PlaylistManager::Save(playlists));

  const auto stored = nlohmann::json::parse(Stored());
  ASSERT_EQ(stored.size(), 4u);
  // The two elements Load left out keep both their content and their places in front of the
  // playlists.
  EXPECT_EQ(stored[0], 5);
  EXPECT_EQ(stored[1], nlohmann::json::parse(R"({"Id":"broken","Items":"x"})"));
  EXPECT_EQ(stored[2]["Title"], "Renamed");
  EXPECT_EQ(stored[2]["Items"],
            nlohmann::json::parse(R"([{"Id":11,"GroupId":1},{"Id":12,"GroupId":1},{"Id":13,"GroupId":1},)"
                                  R"({"Id":99,"GroupId":9,"Note":"kept"},{"Id":1e30,"GroupId":1},)"
                                  R"({"Id":"12","GroupId":1}])"))
      << "shown songs first, then the ones the catalog lacks as stored";
  EXPECT_EQ(stored[3]["Id"], "");
}

TEST_F(PlaylistStoreTest, ARemovedPlaylistGoesAndANewOneFollowsTheStoredOnes) {
  Store(R"([{"Id":"a","Items":[]}, "unreadable", {"Id":"b","Items":[]}])");
  auto playlists = PlaylistManager::Load();
  // Removes "a", the first that Load returned. The text element between the two playlists was
  // never in this list, so its survival rests on Save alone.
  playlists.erase(playlists.begin());
  playlists.emplace_back("c", "C", "", "", Songs({21}));
  ASSERT_TRUE(PlaylistManager::Save(playlists));
  const auto stored = nlohmann::json::parse(Stored());
  ASSERT_EQ(stored.size(), 3u);
  EXPECT_EQ(stored[0], "unreadable");
  EXPECT_EQ(stored[1]["Id"], "b");
  EXPECT_EQ(stored[2]["Id"], "c");
}

TEST_F(PlaylistStoreTest, TextThatIsNoArrayIsSetAsideBeforeASave) {
  // An object, an array broken off, a number and an empty text. 1e1111 follows the JSON grammar
  // but is too large for a double, which nlohmann::json reports with another exception type than a
  // syntax error.
  for (const char* text : {"{\"Id\":\"p\"}", "[{\"Id\":", "1e1111", ""}) {
    SCOPED_TRACE(text);
    Store(text);
    EXPECT_TRUE(PlaylistManager::Load().empty());
    ASSERT_TRUE(PlaylistManager::Save({Playlist("n", "N", "", "", Songs({11}))}));
    // The backup has to be the exact text of this round, so each later round must replace the
    // backup of the one before.
    EXPECT_EQ(Preferences().GetString(PlaylistManager::BackupKey), std::string(text));
    EXPECT_EQ(PlaylistManager::Load().size(), 1u);
  }
}

TEST_F(PlaylistStoreTest, AWriterKilledInTheMiddleOfASaveLeavesTheOldOrTheNewList) {
  const std::vector<Playlist> first = {Playlist("one", "First", "", "", Songs({11, 12}))};
  Playlist::ItemList many;
  // Six hundred songs, cycling through 21, 22 and 23, make this list far longer than the first. A
  // file cut short or mixed from both would then match neither text.
  for (int i = 0; i < 600; ++i) many.push_back(PlaylistManager::GetItem(21 + i % 3, PlaylistManager::GetGroup(2)));
  const std::vector<Playlist> second = {Playlist("two", "Second", std::string(2000, 'd'), "", many)};
  ASSERT_TRUE(PlaylistManager::Save(second));
  const std::string secondText = Stored();
  // Only the save of the short list is timed, and the range of the kill delays is built from that
  // measurement.
  const auto started = std::chrono::steady_clock::now();
  ASSERT_TRUE(PlaylistManager::Save(first));
  const std::string firstText = Stored();
  // Kills land anywhere from the middle of the first save to the fourth.
  const auto save = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);

  // The fixed seed repeats the same random sequence, though the delays still scale with the
  // measured save. A save of 1000 µs gives delays from 500 to 4000 µs.
  std::mt19937 random(42);
  std::uniform_int_distribution<long> delay(save.count() / 2, save.count() * 4);
  bool sawFirst = false, sawSecond = false;
  for (int round = 0; round < 30; ++round) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The child saves the two lists in turn, the long one first, and never leaves this loop. It
      // therefore cannot run on into the checks or the tear-down that belong to the parent; only
      // the kill ends it.
      for (int i = 0;; ++i) PlaylistManager::Save(i % 2 ? first : second);
    }
    ::usleep(static_cast<useconds_t>(delay(random)));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    // The parent's own preferences object knows nothing of the child's writes, so a new one has to
    // read the file. The child has been waited for by then and can no longer write.
    Install();
    const std::string text = Stored();
    EXPECT_TRUE(text == firstText || text == secondText) << "round " << round << ": " << text.substr(0, 80);
    // Collected over all rounds, because a single round can show only one of the two lists.
    sawFirst |= text == firstText;
    sawSecond |= text == secondText;
    EXPECT_EQ(PlaylistManager::Load().size(), 1u);
  }
  EXPECT_TRUE(sawFirst && sawSecond) << "the killed writers finished saves of both lists between the kills";
  // Runs after the last Install, so any half-written file must be gone once a new preferences
  // object has started on the folder.
  for (const auto& entry : std::filesystem::directory_iterator(dir_ / "config"))
    EXPECT_EQ(entry.path().filename(), "preferences.json") << "a leftover of a killed writer";
}

TEST_F(PlaylistStoreTest, AWriteThePreferencesRefuseIsNoSuccessAndKeepsTheStoredText) {
  ASSERT_TRUE(PlaylistManager::Save({Playlist("kept", "Kept", "", "", Songs({11}))}));
  const std::string before = Stored();
  // The folder of the preferences becomes a file: no write can succeed, whoever runs the test.
  std::filesystem::remove_all(dir_ / "config");
  // With a plain file where the folder was, nothing can be created beneath it, not even by a user
  // whom file permissions would not stop.
  WriteFile(dir_ / "config", "not a folder");

  EXPECT_FALSE(PlaylistManager::Save({Playlist("lost", "Lost", "", "", Songs({12}))}));
  // Read through the same preferences object, with no Install in between since the file is gone.
  // The refused text must therefore not have replaced the value held in memory.
  EXPECT_EQ(Stored(), before);
}

}  // namespace
}  // namespace Tessera::Test
