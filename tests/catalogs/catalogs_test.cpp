// The music and movie catalogs: fetching through their requests, lookups,
// missing files in the cache, and album play lists with a shuffled twin.

#include "core/ConfigProvider.h"
#include "music/Manager.h"
#include "store/Movies.h"
#include "store/Musics.h"
#include "tests/requests/request_test_support.h"
#include "tests/sound/recording_player.h"

#include <set>

namespace Tessera::Test {
namespace {

using Store::Movies;
using Store::Musics;

// Song 71 names one lyric path twice, song 81 has neither files nor lyrics, and album 9 has no
// items at all; the tests below rely on each of these gaps and repeats. Ids are JSON numbers here,
// unlike those of the movies.
constexpr const char* kAlbums = R"([
  {"id": 7, "title": "Seven", "artist": "Artist", "type": "album", "songs": 3,
   "files": [{"filepath": "app/musics/7/cover.jpg"}],
   "items": [
     {"id": 71, "title": "A", "music_id": 7, "order": 0, "total": 3, "fraction": "1/3", "shareUrl": "s71",
      "files": [{"filepath": "app/musics/7/71.ogg"}],
      "lyrics": [{"filepath": "app/musics/7/71.txt"}, {"filepath": "app/musics/7/71.txt"},
                 {"filepath": "app/musics/7/71b.txt"}]},
     {"id": 72, "title": "B", "music_id": 7, "order": 1, "total": 3, "files": [{"filepath": "app/musics/7/72.ogg"}]},
     {"id": 73, "title": "C", "music_id": 7, "order": 2, "total": 3, "files": [{"filepath": "app/musics/7/73.ogg"}]}]},
  {"id": 8, "title": "Single", "artist": "Artist",
   "items": [{"id": 81, "title": "Only", "music_id": 8, "order": 0, "total": 1}]},
  {"id": 9, "title": "Empty"}
])";

// Ids are texts, and two movies share "7": both are kept, so the list counts 3, while a lookup has
// to settle on one of them.
constexpr const char* kMovies = R"([
  {"id": "7", "title": "first", "files": [{"filepath": "app/movies/7/a.jpg"}],
   "items": [{"filepath": "app/Movie/7/a.mp4"}]},
  {"id": "7", "title": "second"},
  {"id": "12", "title": "twelve"}
])";

class CatalogTest : public RequestTest {
 protected:
  // The catalogs are reached through static calls, so a list would outlive the fixture object;
  // they are emptied before and after each test so that no test sees another's data.
  void SetUp() override {
    RequestTest::SetUp();
    Musics::Reset();
    Movies::Reset();
    MonitorSays("{}");
  }
  void TearDown() override {
    Musics::Reset();
    Movies::Reset();
    RequestTest::TearDown();
  }

  // Turns the callback style of FetchData into a return value by running the app until the
  // callback has come. A fatal ASSERT cannot be used in a function that returns a value, hence
  // EXPECT_TRUE and a default Outcome in place of reading an empty optional.
  template <typename Catalog>
  Outcome Fetch() {
    std::optional<Outcome> outcome;
    Catalog::FetchData([&](bool result, Request::Base::Reason reason, Request::Base::ErrorInfo info) {
      outcome = Outcome{result, reason, std::move(info)};
    });
    EXPECT_TRUE(Await([&] { return outcome.has_value(); }));
    return outcome.value_or(Outcome{});
  }

  void LoadAlbums(const char* body = kAlbums) {
    server_.Route("GET", "/api/v1/musics", {.body = body});
    ASSERT_TRUE(Fetch<Musics>().result);
  }
  void LoadMovies() {
    server_.Route("GET", "/api/v1/movies", {.body = kMovies});
    ASSERT_TRUE(Fetch<Movies>().result);
  }
  // Paths are relative to the cache and drop the "app/" of the catalog: "musics/7/72.ogg" here
  // stands for "app/musics/7/72.ogg" there.
  void Cache(const std::string& relative) { WriteFile(cache_ / relative, "x"); }
};

TEST_F(CatalogTest, MusicFetchSendsAnAuthorisedGetAndKeepsTheAlbums) {
  WriteTokenFile(kToken);
  LoadAlbums();
  std::vector<SeenRequest> seen;
  // The server records requests for every path, so the count is taken only over those for the
  // music list.
  for (auto& request : server_.Requests())
    if (request.path == "/api/v1/musics") seen.push_back(request);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].Header("Authorization"), std::string("Bearer ") + kToken);
  EXPECT_EQ(seen[0].Header("Accept"), "application/json");
  ASSERT_NE(Musics::GetData(), nullptr);
  EXPECT_EQ(Musics::GetData()->size(), 3u);
  EXPECT_TRUE(harness_.log().Contains("Tessera.Request.Music.Fetch開始"));
  // Unlike the movie fetch, the music fetch leaves its address out of the log.
  EXPECT_FALSE(harness_.log().Contains("request Url"));
  EXPECT_TRUE(harness_.log().Contains("データ取得処理終了"));
}

TEST_F(CatalogTest, MovieFetchLogsItsAddress) {
  LoadMovies();
  EXPECT_TRUE(harness_.log().Contains("Tessera.Request.Movie.Fetch開始"));
  EXPECT_TRUE(harness_.log().Contains("url " + server_.Url("/api/v1/movies")));
  EXPECT_EQ(Movies::GetData()->size(), 3u);
}

TEST_F(CatalogTest, AFailedFetchEmptiesTheListAndIsASuccessOnlyWithTheListFile) {
  struct Case {
    const char* name;
    Reply reply;
    bool listFile;
    bool expected;
  } cases[] = {
      {"server error without list file", {.status = 500}, false, false},
      {"server error with list file", {.status = 500}, true, true},
      {"wrong types", {.body = R"([{"id": "seven", "items": 3}])"}, false, false},
      {"not a list", {.body = R"({"id": 7})"}, false, false},
  };
  for (auto& c : cases) {
    // A good fetch first fills the list, so the null checks below show that the failed fetch
    // emptied it, not that it was never filled.
    LoadAlbums();
    // The second case creates this file; without the removal the third would start with it and be
    // counted as a success.
    std::filesystem::remove(cache_ / ConfigProvider::env().MusicsListFileName);
    if (c.listFile) Cache(ConfigProvider::env().MusicsListFileName);
    server_.Route("GET", "/api/v1/musics", c.reply);
    // With the list file present, a 500 answer still gives true, yet GetData is null: a true
    // result does not promise a list in memory.
    EXPECT_EQ(Fetch<Musics>().result, c.expected) << c.name;
    EXPECT_EQ(Musics::GetData(), nullptr) << c.name;
    EXPECT_EQ(Musics::GetDataById("7"), nullptr) << c.name;
  }
}

TEST_F(CatalogTest, AlbumIdsAreNumbersAndMovieIdsAreTexts) {
  LoadAlbums();
  LoadMovies();
  // "07" is read as the number 7 and finds the album, "7x" is refused because of its tail, and
  // "10" is a sound number with no album. Movie ids are compared as texts, so "07" is not "7".
  ASSERT_NE(Musics::GetDataById("07"), nullptr);
  EXPECT_EQ(Musics::GetDataById("07")->title, "Seven");
  EXPECT_EQ(Musics::GetDataById("7x"), nullptr);
  EXPECT_EQ(Musics::GetDataById("10"), nullptr);
  EXPECT_EQ(Movies::GetDataById("07"), nullptr);
  ASSERT_NE(Movies::GetDataById("7"), nullptr);
  EXPECT_EQ(Movies::GetDataById("7")->title, "first") << "the first of two movies with the same id";
}

TEST_F(CatalogTest, AFoundMovieOutlivesTheNextFetch) {
  LoadMovies();
  // Held across a fetch that replaces the list with an empty one: the result must keep its movie
  // alive without the catalog.
  const auto movie = Movies::GetDataById("12");
  server_.Route("GET", "/api/v1/movies", {.body = "[]"});
  ASSERT_TRUE(Fetch<Movies>().result);
  ASSERT_NE(movie, nullptr);
  EXPECT_EQ(movie->title, "twelve");
  EXPECT_EQ(Movies::GetDataById("12"), nullptr);
}

TEST_F(CatalogTest, AnAlbumWithoutItemsKeepsItsEmptyLists) {
  LoadAlbums();
  const auto empty = Musics::GetDataById("9");
  ASSERT_NE(empty, nullptr);
  // Fields absent from the JSON become empty lists, not null ones, so a caller can loop over them
  // without a check.
  ASSERT_NE(empty->items, nullptr);
  EXPECT_TRUE(empty->items->empty());
  EXPECT_TRUE(empty->files->empty());
  const auto& only = Musics::GetDataById("8")->items->front();
  EXPECT_TRUE(only->files->empty());
  EXPECT_TRUE(only->lyrics->empty());
}

TEST_F(CatalogTest, MissingFileChecksListTheFilesNotInTheCache) {
  LoadAlbums();
  LoadMovies();
  Cache("musics/7/72.ogg");
  Cache("movies/7/a.jpg");
  // Despite the name, the result holds the paths that are missing. Only the album's own files are
  // looked at: 71.ogg and 73.ogg are absent too but not listed.
  EXPECT_EQ(Musics::IsExistGroupFiles("7"), (std::vector<std::string>{"app/musics/7/cover.jpg"}));
  EXPECT_EQ(Musics::IsExistItemFiles("7", "71"), (std::vector<std::string>{"app/musics/7/71.ogg"}));
  EXPECT_TRUE(Musics::IsExistItemFiles("7", "72").empty());
  // An unknown song, an unknown album and a movie without items all give an empty list, the same
  // answer as when nothing is missing.
  EXPECT_TRUE(Musics::IsExistItemFiles("7", "99").empty());
  EXPECT_TRUE(Musics::IsExistItemFiles("5", "71").empty());
  EXPECT_TRUE(Movies::IsExistImageFiles("7").empty());
  EXPECT_EQ(Movies::IsExistMovieFiles("7"), (std::vector<std::string>{"app/Movie/7/a.mp4"}));
  EXPECT_TRUE(Movies::IsExistMovieFiles("12").empty());
}

TEST_F(CatalogTest, ADuplicatedLyricPathIsListedOnce) {
  LoadAlbums();
  EXPECT_EQ(Musics::IsExistItemLyricFiles("7", "71"),
            (std::vector<std::string>{"app/musics/7/71.txt", "app/musics/7/71b.txt"}));
  // The repeat is dropped from the result, not from the checking: both entries for 71.txt are
  // looked up and logged.
  EXPECT_EQ(harness_.log().Count("check exist : app/musics/7/71.txt"), 2u);
}

TEST_F(CatalogTest, PlayerListHoldsTheStoredAlbumAndANumberedShuffledTwin) {
  LoadAlbums();
  const auto album = Musics::GetDataById("7");
  const auto list = Musics::GetPlayerList(7);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->group, album);
  EXPECT_FALSE(list->IsPlaylist);
  const auto& shuffled = *list->shuffledGroup;
  EXPECT_EQ(shuffled.title, "Seven");
  EXPECT_EQ(shuffled.files, album->files);
  EXPECT_EQ(shuffled.songs, 3);
  ASSERT_EQ(shuffled.items->size(), 3u);
  std::set<int> ids;
  for (int j = 0; j < 3; ++j) {
    const auto& song = *shuffled.items->at(j);
    // Order is renumbered by the new position: if song 73 comes out first, its order is 0 in the
    // twin and stays 2 in the stored album.
    EXPECT_EQ(song.order, j);
    EXPECT_EQ(song.total, 3);
    ids.insert(song.id);
    // Matched by id, since the shuffle has moved the positions.
    const auto& stored = *std::find_if(album->items->begin(), album->items->end(),
                                       [&](const auto& s) { return s->id == song.id; });
    // The song objects are copies, which lets the twin be renumbered without touching the album,
    // while their file and lyric lists are shared.
    EXPECT_NE(&song, stored.get());
    EXPECT_EQ(song.files, stored->files) << "the same list object";
    EXPECT_EQ(song.lyrics, stored->lyrics);
  }
  // Three places and three distinct ids: no song was lost or repeated.
  EXPECT_EQ(ids, (std::set<int>{71, 72, 73}));
  EXPECT_EQ(album->items->at(2)->order, 2) << "the stored album is not changed";
}

TEST_F(CatalogTest, PlayerListsAreNewEachTimeAndShuffledIndependently) {
  LoadAlbums();
  const auto first = Musics::GetPlayerList(7);
  // Holding the first list keeps its address in use, so a new list cannot match it by chance.
  EXPECT_NE(Musics::GetPlayerList(7), first);
  EXPECT_NE(Musics::GetPlayerList(7)->shuffledGroup, first->shuffledGroup);
  std::set<std::vector<int>> orders;
  // Three songs have 6 orders; with an even shuffle, 40 equal draws have a chance of (1/6)^39, so
  // this does not fail by bad luck.
  for (int draw = 0; draw < 40; ++draw) {
    std::vector<int> order;
    const auto list = Musics::GetPlayerList(7);
    for (const auto& song : *list->shuffledGroup->items) order.push_back(song->id);
    orders.insert(order);
  }
  EXPECT_GT(orders.size(), 1u);
}

TEST_F(CatalogTest, PlayerListOfOneSongAndOfAnUnknownAlbum) {
  LoadAlbums();
  const auto single = Musics::GetPlayerList(8);
  ASSERT_EQ(single->shuffledGroup->items->size(), 1u);
  EXPECT_EQ(single->shuffledGroup->items->front()->order, 0);
  EXPECT_EQ(single->shuffledGroup->items->front()->total, 1);
  EXPECT_EQ(Musics::GetPlayerList(5), nullptr);
}

// The sound manager asks this catalog for a song's missing files and the
// file manager for their download.
TEST_F(CatalogTest, SoundManagerPlaysACachedSongWithoutDownloadAndWaitsForAMissingOne) {
  LoadAlbums();
  Cache("musics/7/71.ogg");
  Sound::Manager::Reset();
  auto& player = engine::MusicPlayer::install(std::make_unique<RecordingPlayer>());
  // The recording player is in place before Init, so that the manager finds it rather than a real
  // one.
  Sound::Manager::Init();
  Sound::Manager::CurrentMusicList(Musics::GetPlayerList(7));
  server_.Route("GET", "/api/v1/apps/download", {.body = "sound"});

  // Without shuffle, index 0 is song 71, which is cached, and index 1 is song 72, which is not.
  Sound::Manager::SetShuffle(false);
  Sound::Manager::Play(0);
  EXPECT_EQ(player.played, (std::vector<int>{0}));
  Sound::Manager::Play(1);
  // Play returns before the download ends; the song starts only while Await runs the app.
  EXPECT_EQ(player.played.size(), 1u) << "song 72 is not cached yet";
  EXPECT_TRUE(Await([&] { return player.played.size() == 2; }));
  EXPECT_EQ(player.played.back(), 1);
  EXPECT_EQ(ReadFile(cache_ / "musics/7/72.ogg"), "sound");
  // One download in all: song 71 started without any, though its lyric files are missing from the
  // cache.
  EXPECT_EQ(server_.Count("/api/v1/apps/download"), 1u);

  // The manager is reset while the player still exists; the player reference must not be used
  // after uninstall.
  Sound::Manager::Reset();
  engine::MusicPlayer::uninstall();
}

}  // namespace
}  // namespace Tessera::Test
