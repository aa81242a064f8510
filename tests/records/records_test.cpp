// The wire records and their JSON mapping: every key, zero values for absent
// or null keys, explicit keys, nested lists, shared music lists, and clear
// errors for malformed or wrongly typed answers.

#include "api/ContentRecords.h"
#include "api/MovieRecords.h"
#include "api/MusicRecords.h"
#include "api/StatusRecords.h"
#include "platform/json.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace Tessera::Data::Request;
using engine::json::ReadAs;
using Tessera::Data::Maintenance;
using Tessera::Data::ServiceStatus;
using ::testing::HasSubstr;

// The unknown key holds an object with a list inside, so the reader has to pass over a whole
// subtree and still pick up the files key after it. The second file leaves out both of its dates,
// which lets the last check show that absent keys inside a nested record read as empty.
TEST(NewsRecords, EveryKeyIsReadAndUnknownKeysAreIgnored) {
  auto news = ReadAs<std::vector<NewsListItem>>(R"([{
    "id": 12, "app_id": 2, "title": "見出し", "body": "plain", "summary": "one line",
    "publish_at": "2024-05-01 09:30:00", "created_at": "2024-04-30 10:00:00", "updated_at": "2024-05-01 08:00:00",
    "unknown": {"nested": [1, 2]},
    "files": [
      {"id": 1, "news_id": 12, "filepath": "app/news/12/index.md", "created_at": "c", "updated_at": "u"},
      {"id": 2, "news_id": 12, "filepath": "app/news/12/a.jpg"}
    ]
  }])");
  // A fatal check, because news[0] on an empty vector would be undefined behaviour; the same holds
  // for the size check on the files below.
  ASSERT_EQ(news.size(), 1u);
  const NewsListItem& item = news[0];
  EXPECT_EQ(item.id, 12);
  EXPECT_EQ(item.app_id, 2);
  EXPECT_EQ(item.title, "見出し");
  EXPECT_EQ(item.body, "plain");
  EXPECT_EQ(item.summary, "one line");
  EXPECT_EQ(item.publish_at, "2024-05-01 09:30:00");
  EXPECT_EQ(item.created_at, "2024-04-30 10:00:00");
  EXPECT_EQ(item.updated_at, "2024-05-01 08:00:00");
  ASSERT_EQ(item.files.size(), 2u);
  EXPECT_EQ(item.files[0].id, 1);
  EXPECT_EQ(item.files[0].news_id, 12);
  EXPECT_EQ(item.files[0].filepath, "app/news/12/index.md");
  EXPECT_EQ(item.files[0].created_at, "c");
  EXPECT_EQ(item.files[0].updated_at, "u");
  EXPECT_EQ(item.files[1].filepath, "app/news/12/a.jpg");
  // The first file has "c" under this key, so an empty string here also shows that nothing carries
  // over from one list element to the next.
  EXPECT_EQ(item.files[1].created_at, "");
}

TEST(NewsRecords, AbsentAndNullKeysKeepZeroValues) {
  EXPECT_TRUE(ReadAs<std::vector<NewsListItem>>("[]").empty()) << "an empty list answer is no failure";
  // Three shapes of nothing: keys left out, keys set to null, and an element that is itself null.
  // The null element is not dropped; it takes its place as a zero record, hence a size of 3. A
  // null in place of the whole list is an error instead, as the RecordErrors table shows.
  auto news = ReadAs<std::vector<NewsListItem>>(R"([{"id": 3}, {"id": null, "title": null, "files": null}, null])");
  ASSERT_EQ(news.size(), 3u);
  EXPECT_EQ(news[0].id, 3);
  EXPECT_EQ(news[0].title, "");
  EXPECT_TRUE(news[0].files.empty()) << "no files key reads as no files";
  // The braces copy both records into a temporary list that lives until the loop ends, so the
  // reference stays valid.
  for (const NewsListItem& item : {news[1], news[2]}) {
    EXPECT_EQ(item.id, 0);
    EXPECT_EQ(item.title, "");
    EXPECT_TRUE(item.files.empty());
  }
}

// Each file record reads its own owner key and no other.
TEST(FileRecords, EachRecordReadsItsOwnerKey) {
  // The records name their owner member differently, so each row wraps the parse and the member
  // access in one function that returns the int. A row thus ties a JSON key to the member it must
  // fill.
  struct Case {
    std::string ownerKey;
    std::function<int(const engine::json::Json&)> read;
  } cases[] = {
      {"news_id", [](const auto& j) { return engine::json::FromJson<NewsFile>(j).news_id; }},
      {"column_id", [](const auto& j) { return engine::json::FromJson<ColumnFile>(j).column_id; }},
      {"novel_episode_id", [](const auto& j) { return engine::json::FromJson<NovelsFile>(j).novel_episode_id; }},
      {"gallery_id", [](const auto& j) { return engine::json::FromJson<GalleryImageFile>(j).gallery_id; }},
      {"gallery_id", [](const auto& j) { return engine::json::FromJson<GalleryThumbFile>(j).gallery_id; }},
      {"movie_id", [](const auto& j) { return engine::json::FromJson<MovieFile>(j).movie_id; }},
      {"movie_id", [](const auto& j) { return engine::json::FromJson<MovieItem>(j).movie_id; }},
      {"music_id", [](const auto& j) { return engine::json::FromJson<MusicGroupFile>(j).music_id; }},
      {"music_item_id", [](const auto& j) { return engine::json::FromJson<MusicItemFile>(j).music_item_id; }},
      {"music_item_id", [](const auto& j) { return engine::json::FromJson<MusicItemLyric>(j).music_item_id; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ownerKey);
    // The owner is 41 and the id is 1, so a record that filled its owner from the wrong key would
    // not give 41.
    EXPECT_EQ(c.read({{"id", 1}, {c.ownerKey, 41}, {"filepath", "p/x"}}), 41);
    // No row has owner_id as its key, so the member must stay 0; a result of 41 would mean a
    // catch-all key is accepted.
    EXPECT_EQ(c.read({{"id", 1}, {"owner_id", 41}}), 0);
  }
}

TEST(SectionRecords, ListsOfNestedRecordsAreRead) {
  auto gallery = ReadAs<std::vector<GalleryListItem>>(R"([{"id": 5, "width": 640, "height": 480, "desc": "cap",
    "images": [{"id": 1, "gallery_id": 5, "filepath": "g/gallery/5/full.jpg"}],
    "thumbs": [{"id": 2, "gallery_id": 5, "filepath": "g/gallery/5/thumb.jpg"}]}])");
  ASSERT_EQ(gallery.size(), 1u);
  EXPECT_EQ(gallery[0].width, 640);
  EXPECT_EQ(gallery[0].desc, "cap");
  // at(0) throws on an empty list, so a lost nested list fails this test with an exception instead
  // of reading out of bounds.
  EXPECT_EQ(gallery[0].images.at(0).filepath, "g/gallery/5/full.jpg");
  EXPECT_EQ(gallery[0].thumbs.at(0).filepath, "g/gallery/5/thumb.jpg");

  // Three levels deep: the files sit in an episode, which sits in a list item. The item's id 1 and
  // number 3 differ on purpose, so that one read in place of the other shows.
  auto novels = ReadAs<std::vector<NovelsListItem>>(R"([{"id": 1, "number": 3, "title": "第三章",
    "episodes": [{"id": 9, "chapter_id": 3, "number": 2, "author": "a", "writer": "w",
                  "files": [{"id": 4, "novel_episode_id": 9, "filepath": "n/novels/3_2/content.md"}]}]}])");
  ASSERT_EQ(novels.at(0).episodes.size(), 1u);
  EXPECT_EQ(novels[0].number, 3);
  EXPECT_EQ(novels[0].episodes[0].chapter_id, 3);
  EXPECT_EQ(novels[0].episodes[0].writer, "w");
  EXPECT_EQ(novels[0].episodes[0].files.at(0).novel_episode_id, 9);

  auto tickets = ReadAs<std::vector<TicketListItem>>(R"([{"id": 2, "description": "d", "start_at": "s", "end_at": "e"}])");
  EXPECT_EQ(tickets.at(0).start_at, "s");
  EXPECT_EQ(tickets.at(0).end_at, "e");
  auto events = ReadAs<std::vector<EventsListItem>>(R"([{"id": 4, "date": "2024-12-24", "body": "b"}])");
  EXPECT_EQ(events.at(0).date, "2024-12-24");
  // Only one of the two paths is given; the other must come back empty and not as an error.
  auto policies = ReadAs<std::vector<PoliciesListItem>>(R"([{"privacy_filepath": "p/policies/privacy.txt"}])");
  EXPECT_EQ(policies.at(0).privacy_filepath, "p/policies/privacy.txt");
  EXPECT_EQ(policies.at(0).service_filepath, "");
  // Here the answer is a single object, so it is read straight into the record and not into a
  // vector.
  EXPECT_EQ(ReadAs<AccessKey>(R"({"key": "k-1"})").key, "k-1");
}

// The members are spelled unlike their JSON keys, so this record depends on an explicit mapping.
// The test checks it in three steps: the keys are read, the member names are not, and writing
// gives the same keys back.
TEST(RegistrationRecord, ReadsItsExplicitKeysOnly) {
  auto record = ReadAs<RegisterDeviceIdentifier>(R"({"fernet_token": "tok", "member_id": "m", "transfer_id": "t",
    "app_id": 5000000000, "app_version": "2.0.4", "device_type": "other", "badge": 3})");
  EXPECT_EQ(record.FernetToken, "tok");
  EXPECT_EQ(record.MemberId, "m");
  EXPECT_EQ(record.TransferId, "t");
  // 5000000000 is above 4294967296, the count of values 32 bits can hold; cut to 32 bits it would
  // read as 705032704.
  EXPECT_EQ(record.AppId, 5000000000) << "64-bit";
  EXPECT_EQ(record.AppVersion, "2.0.4");
  EXPECT_EQ(record.DeviceType, "other");
  EXPECT_EQ(record.Badge, 3);

  // A wrongly spelled key counts as unknown and raises no error, so the caller gets an empty token
  // and id 0 and no exception.
  auto memberNames = ReadAs<RegisterDeviceIdentifier>(R"({"FernetToken": "tok", "AppId": 2})");
  EXPECT_EQ(memberNames.FernetToken, "") << "member names are not the JSON keys";
  EXPECT_EQ(memberNames.AppId, 0);

  EXPECT_EQ(engine::json::ToJson(record)["fernet_token"], "tok") << "writing uses the same keys";
}

TEST(StatusRecords, MaintenanceEntriesAndTheirWindow) {
  auto status = ReadAs<ServiceStatus>(R"({"response_at": 1700000000, "maintenances": [
    {"id": 2, "state": true, "time": true, "begin_at": 1700000000, "end_at": 1700003600},
    {"id": 3, "state": false}]})");
  // The two times in the first entry differ by 3600, so end_at filled from begin_at would be
  // caught below.
  EXPECT_EQ(status.response_at, 1700000000);
  ASSERT_EQ(status.maintenances.size(), 2u);
  EXPECT_EQ(status.maintenances[0].id, 2);
  EXPECT_TRUE(status.maintenances[0].state);
  EXPECT_TRUE(status.maintenances[0].time);
  EXPECT_EQ(status.maintenances[0].end_at, 1700003600);
  EXPECT_FALSE(status.maintenances[1].state);
  EXPECT_TRUE(ReadAs<ServiceStatus>("{}").maintenances.empty());

  // One bound at zero, on either side, a negative begin, and both at zero all mean no window;
  // 100..200, with both bounds above zero, has one.
  struct Case {
    std::int64_t begin, end;
    bool window;
  } cases[] = {{0, 100, false}, {100, 0, false}, {-5, 100, false}, {0, 0, false}, {100, 200, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.begin << ".." << c.end);
    // The extra parentheses are needed: without them the preprocessor would split the macro's
    // arguments at the comma inside the braces. The designators must also keep the order in which
    // the members are declared.
    EXPECT_EQ((Maintenance{.begin_at = c.begin, .end_at = c.end}.HasWindow()), c.window);
  }
}

TEST(MusicRecords, ListsStartEmptyAndStaySoWhenAbsent) {
  MusicGroup group;
  MusicItem song;
  // The lists are held by pointer, and a new record must already own empty ones, since code goes
  // on to dereference them without a check. These checks are fatal because the next lines do just
  // that.
  ASSERT_NE(group.items, nullptr);
  ASSERT_NE(group.files, nullptr);
  ASSERT_NE(song.files, nullptr);
  ASSERT_NE(song.lyrics, nullptr);
  EXPECT_TRUE(group.items->empty() && group.files->empty() && song.files->empty() && song.lyrics->empty());
  // This compares the pointers, not the contents. If new albums shared one default list, a song
  // added to one would turn up in the others.
  EXPECT_NE(MusicGroup{}.items, group.items) << "each album has lists of its own";

  // Album 7 has a null items key and no files key, album 8 the reverse for files. Neither null nor
  // absence may replace the empty list with a null pointer.
  auto albums = ReadAs<MusicGroupList>(R"([{"id": 7, "items": null}, {"id": 8, "files": null,
    "items": [{"id": 70, "title": "曲", "music_id": 8, "type": 1, "order": 0, "total": 1,
               "fraction": "1/1", "shareUrl": "https://s/70"}]}])");
  ASSERT_EQ(albums.size(), 2u);
  for (const auto& album : albums) {
    ASSERT_NE(album, nullptr);
    ASSERT_NE(album->items, nullptr);
    ASSERT_NE(album->files, nullptr);
  }
  EXPECT_TRUE(albums[0]->items->empty());
  ASSERT_EQ(albums[1]->items->size(), 1u);
  // The songs are pointers as well, hence the extra dereference; the reference stays valid while
  // albums holds the song. This song has neither files nor lyrics, so the two last checks cover
  // the same rule one level down.
  const auto& read = *albums[1]->items->front();
  EXPECT_EQ(read.title, "曲");
  EXPECT_EQ(read.music_id, 8);
  EXPECT_EQ(read.type, 1);
  EXPECT_EQ(read.total, 1);
  EXPECT_EQ(read.fraction, "1/1");
  EXPECT_EQ(read.shareUrl, "https://s/70");
  ASSERT_NE(read.files, nullptr);
  ASSERT_NE(read.lyrics, nullptr);
}

TEST(MusicRecords, WrittenAlbumReadsBackTheSame) {
  auto album = std::make_shared<MusicGroup>();
  album->id = 4;
  album->title = "Album";
  album->songs = 1;
  auto song = std::make_shared<MusicItem>();
  song->id = 40;
  song->shareUrl = "https://s/40";
  // The inner braces fill the id and path, and the outer 40 is the music_item_id, which is read
  // back below.
  song->files->push_back({{.id = 1, .filepath = "m/music/4/40.mp3"}, 40});
  song->lyrics->push_back({{.id = 2, .filepath = "m/music/4/40.txt"}, 40});
  album->items->push_back(song);

  // Reading builds new objects from the text alone, so a value that writing dropped or put under
  // another key would come back as zero or empty.
  auto back = ReadAs<MusicGroup>(engine::json::Write(*album));
  EXPECT_EQ(back.id, 4);
  EXPECT_EQ(back.title, "Album");
  EXPECT_EQ(back.songs, 1);
  ASSERT_EQ(back.items->size(), 1u);
  EXPECT_EQ(back.items->front()->shareUrl, "https://s/40");
  EXPECT_EQ(back.items->front()->files->at(0).filepath, "m/music/4/40.mp3");
  EXPECT_EQ(back.items->front()->files->at(0).music_item_id, 40);
  EXPECT_EQ(back.items->front()->lyrics->at(0).filepath, "m/music/4/40.txt");
}

TEST(MovieRecords, TextIdAndACopiedReadOnlyList) {
  // The movie's own id is text and keeps its leading zero, "07", while movie_id in its files and
  // items is the number 7.
  auto movies = ReadAs<std::vector<MovieListItem>>(R"([{"id": "07", "publishat": "2024-01-01 00:00:00",
    "downloaded": true, "order": 1, "categorycolor": "#ff0000",
    "files": [{"id": 1, "movie_id": 7, "filepath": "v/Movie/07/thumb.jpg"}],
    "items": [{"id": 2, "movie_id": 7, "filepath": "v/Movie/07/movie.mp4"}]}])");
  ASSERT_EQ(movies.size(), 1u);
  EXPECT_EQ(movies[0].id, "07");
  EXPECT_EQ(movies[0].publishat, "2024-01-01 00:00:00");
  EXPECT_TRUE(movies[0].downloaded);
  EXPECT_EQ(movies[0].categorycolor, "#ff0000");
  EXPECT_EQ(movies[0].items.at(0).filepath, "v/Movie/07/movie.mp4");

  // Unlike the music lists, a default list has no items at all, so callers must check the pointer
  // before using it.
  EXPECT_EQ(Tessera::Data::Movie::MovieList().items(), nullptr);
  Tessera::Data::Movie::MovieList list(movies);
  // Emptying the source after the list is built tells a copy from a view: a view would now show 0
  // items, not 1.
  movies.clear();
  ASSERT_NE(list.items(), nullptr);
  EXPECT_EQ(list.items()->size(), 1u) << "the list is a copy";
}

TEST(RecordErrors, WrongTypesAndMalformedJsonFailWithThePlace) {
  using Read = std::function<void(std::string_view)>;
  Read news = [](std::string_view t) { ReadAs<std::vector<NewsListItem>>(t); };
  Read movies = [](std::string_view t) { ReadAs<std::vector<MovieListItem>>(t); };
  Read status = [](std::string_view t) { ReadAs<ServiceStatus>(t); };
  Read registration = [](std::string_view t) { ReadAs<RegisterDeviceIdentifier>(t); };
  Read albums = [](std::string_view t) { ReadAs<MusicGroupList>(t); };
  // Each message is only a part to be found in the error text. It starts with the place: $ is the
  // whole answer, [0] an element, .id a key. Values are not converted: "1" is no int, 1.5 is not
  // cut to 1, and 3000000000 is beyond the int limit of 2147483647. Rows that fail in parsing
  // expect "malformed JSON" alone, among them an empty body and 1e1111, which is above a double's
  // largest value of about 1.8e308.
  struct Case {
    std::string name;
    Read read;
    std::string text;
    std::string message;
  } cases[] = {
      {"text for an int", news, R"([{"id": "1"}])", "$[0].id: expected an integer, got a string"},
      {"fraction for an int", news, R"([{"id": 1.5}])", "$[0].id: expected an integer, got a fractional number"},
      {"int out of range", news, R"([{"id": 3000000000}])", "$[0].id: integer out of range"},
      {"nested wrong type", news, R"([{"files": [{"filepath": 3}]}])", "$[0].files[0].filepath: expected a string"},
      {"object for a list", news, R"([{"files": {}}])", "$[0].files: expected an array, got an object"},
      {"object for the list answer", news, R"({"id": 1})", "$: expected an array, got an object"},
      {"element not an object", news, R"([1])", "$[0]: expected an object, got an integer"},
      {"number for a movie id", movies, R"([{"id": 7}])", "$[0].id: expected a string"},
      {"int for a boolean", movies, R"([{"downloaded": 1}])", "$[0].downloaded: expected a boolean"},
      {"text for a boolean", status, R"({"maintenances": [{"state": "true"}]})", "$.maintenances[0].state"},
      {"list for the token", registration, R"({"fernet_token": ["x"]})", "$.fernet_token: expected a string"},
      {"nested music list", albums, R"([{"items": [{"files": "x"}]}])", "$[0].items[0].files: expected an array"},
      {"malformed", news, R"([{"id": 1,)", "malformed JSON"},
      {"truncated", status, R"({"maintenances": [{"id": 2, "sta)", "malformed JSON"},
      {"empty body", news, "", "malformed JSON"},
      {"number beyond a double", albums, R"([{"id": 1e1111}])", "malformed JSON"},
      {"not JSON", registration, "<html>503</html>", "malformed JSON"},
      {"null for the list answer", news, "null", "$: expected an array, got null"},
      {"null for the registration", registration, "null", "$: expected an object, got null"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A try block instead of EXPECT_THROW, because the message has to be checked as well as the
    // type. An exception of another type is not caught here and fails the test.
    try {
      c.read(c.text);
      // Reached only when the read did not throw. The failure is not fatal, so the remaining rows
      // still run.
      ADD_FAILURE() << "accepted";
    } catch (const engine::json::Error& e) {
      EXPECT_THAT(e.what(), HasSubstr(c.message));
    }
  }
}

}  // namespace
