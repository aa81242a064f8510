// The seven section stores against a fixture server: the list of the last
// fetch, the section list file rule, the offline rule of the novels and
// events stores, lookups by id and the missing-file checks.

#include "store/Columns.h"
#include "store/Events.h"
#include "store/Gallery.h"
#include "store/News.h"
#include "store/Novels.h"
#include "store/Policies.h"
#include "store/Ticket.h"
#include "tests/sections_data/sections_test_support.h"

#include <chrono>
#include <ctime>

namespace Tessera::Test {
namespace {

namespace fs = std::filesystem;
using FaildReason = Request::Base::FaildReason;

// The begin_at of 10 is read back to show that the store passes the entry on.
constexpr const char* kInForce = R"({"maintenances": [{"id": 7, "state": true, "begin_at": 10, "end_at": 20}]})";
// Ids out of order: a store keeps the server's order.
constexpr const char* kThreeItems = R"([{"id": 5}, {"id": 2}, {"id": 9}])";

// One store of the family, seen through what every member shares.
struct StoreCase {
  const char* name;
  const char* path;      // its list on the fixture server
  // Its presence in the cache decides whether a failed fetch still counts as a success.
  const char* listFile;  // its section list file
  // Starts a fetch and waits for its report, so it can't show whether the store answered before
  // returning.
  std::function<Outcome(SectionsTest&)> fetch;
  std::function<std::vector<int>()> ids;  // of GetData(); empty when null
  // Needed besides ids, which is empty both for no list and for an empty one.
  std::function<bool()> isNull;
  // Looks up by one key. For novels that is the chapter's id, not its number.
  std::function<bool(std::string_view)> finds;
  std::function<void()> reset;
};

// The stores keep their lists in static state, shared by all tests in the program. Family
// describes the seven stores in one table, and the fixture uses the same table to empty them
// around each test.
class SectionStoreTest : public SectionsTest {
 protected:
  void SetUp() override {
    SectionsTest::SetUp();
    // Also done before the test, so that it starts without lists whatever ran earlier.
    for (const auto& store : Family()) store.reset();
  }
  void TearDown() override {
    for (const auto& store : Family()) store.reset();
    SectionsTest::TearDown();
  }

  // The parameter hides the namespace Store inside this template. The functions capture nothing,
  // since a store is reached through its static calls; the fetch function expects the running test
  // to be of this fixture.
  template <typename Store>
  static StoreCase Member(const char* name, const char* path, const char* listFile) {
    return {name,
            path,
            listFile,
            [](SectionsTest& test) { return static_cast<SectionStoreTest&>(test).FetchStore<Store>(); },
            [] {
              std::vector<int> ids;
              // The pointer is held for the whole loop, and a null one leaves ids empty.
              if (auto list = Store::GetData())
                for (const auto& item : *list) ids.push_back(item.id);
              return ids;
            },
            [] { return Store::GetData() == nullptr; },
            [](std::string_view id) { return Store::GetDataById(id) != nullptr; },
            [] { Store::Reset(); }};
  }

  // A new store added here takes part in every test that loops over the family. The order matters
  // in one place: the failed fetch test uses the next entry as the other store.
  static std::vector<StoreCase> Family() {
    return {
        Member<Store::News>("news", "/api/v1/news", "news_list.json"),
        Member<Store::Columns>("columns", "/api/v1/columns", "columns_list.json"),
        Member<Store::Novels>("novels", "/api/v1/novels", "novels_list.json"),
        Member<Store::Events>("events", "/api/v1/events", "events_list.json"),
        Member<Store::Gallery>("gallery", "/api/v1/gallery", "gallery_list.json"),
        Member<Store::Policies>("policies", "/api/v1/policies", "policies_list.json"),
        Member<Store::Ticket>("tickets", "/api/v1/tickets", "tickets_list.json"),
    };
  }

  static const StoreCase& Named(const std::vector<StoreCase>& family, std::string_view name) {
    // The name must be in the family, as the result of the search is dereferenced unchecked. The
    // reference points into the vector passed in, so callers keep that vector in a variable
    // instead of passing a temporary.
    return *std::find_if(family.begin(), family.end(), [&](const StoreCase& s) { return s.name == name; });
  }

  // Makes the given body the store's current list by way of a normal fetch. A failed fetch ends
  // only this helper, and the test then runs on without the list.
  template <typename Store>
  void Load(const std::string& path, std::string body) {
    server_.Route("GET", path, Reply{.body = std::move(body)});
    ASSERT_TRUE(FetchStore<Store>().result);
  }
};

TEST_F(SectionStoreTest, BeforeAnyFetchThereIsNoListAndNothingIsFound) {
  for (const auto& store : Family()) {
    EXPECT_TRUE(store.isNull()) << store.name;
    EXPECT_FALSE(store.finds("3")) << store.name;
  }
  // An empty answer from these checks doesn't prove that the files are cached; it is also what
  // they give when there is no list.
  EXPECT_TRUE(Store::News::IsExistFiles("3").empty());
  EXPECT_TRUE(Store::Columns::IsExistFiles("3").empty());
  EXPECT_TRUE(Store::Gallery::IsExistImageFiles("3").empty());
  EXPECT_TRUE(Store::Gallery::IsExistThumbFiles("3").empty());
  // Novels need two keys, chapter and episode, so they stand outside the loop.
  EXPECT_TRUE(Store::Novels::IsExistFiles("1", "1").empty());
  EXPECT_EQ(Store::Novels::GetDataById("1", "1"), nullptr);
  EXPECT_TRUE(Store::Policies::IsExistPrivacyFiles().empty());
  EXPECT_TRUE(Store::Policies::IsExistServiceFiles().empty());
}

TEST_F(SectionStoreTest, AFetchKeepsTheServersListInItsOrder) {
  for (const auto& store : Family()) {
    // The log is emptied for each store, as all seven write the same lines.
    harness_.log().Clear();
    server_.Route("GET", store.path, Reply{.body = kThreeItems});
    const auto outcome = store.fetch(*this);
    EXPECT_TRUE(outcome.result) << store.name;
    EXPECT_EQ(outcome.reason, std::nullopt) << store.name;
    EXPECT_EQ(outcome.info, nullptr) << store.name;
    // Neither sorted nor reversed: 5, 2, 9 as sent. The items hold nothing but an id, so every
    // store also accepts records with their other members missing.
    EXPECT_EQ(store.ids(), (std::vector<int>{5, 2, 9})) << store.name;
    const auto& log = harness_.log();
    const int start = log.IndexOf("_fetchData開始");
    // Each search starts at the line found before, so a line that is missing or out of order fails
    // the comparison below.
    const int online = log.IndexOf("オンライン処理", start);
    const int ended = log.IndexOf("データ取得処理終了", online);
    EXPECT_TRUE(start >= 0 && online > start && ended > online) << store.name << ":\n" << log.All();
  }
}

TEST_F(SectionStoreTest, AnEmptyListIsASuccessWithAnEmptyList) {
  for (const auto& store : Family()) {
    server_.Route("GET", store.path, Reply{.body = "[]"});
    EXPECT_TRUE(store.fetch(*this).result) << store.name;
    // The store tells "the server has nothing" from "nothing was fetched": an empty list is not
    // null.
    EXPECT_FALSE(store.isNull()) << store.name;
    EXPECT_TRUE(store.ids().empty()) << store.name;
  }
}

TEST_F(SectionStoreTest, LookupsReadTheIdAsADecimalNumber) {
  Load<Store::News>("/api/v1/news", kThreeItems);
  // The whole text must be digits. "09" reads as 9, while a sign, a space or a trailing letter
  // finds nothing. The last id, twenty nines, is larger than 64 bits can hold and must find
  // nothing instead of wrapping round to some other number.
  struct Case {
    const char* id;
    bool found;
  } cases[] = {{"2", true}, {"9", true}, {"09", true}, {"3", false}, {"", false},
               {"2x", false}, {" 2", false}, {"+2", false}, {"99999999999999999999", false}};
  // The id is quoted in the message so that an empty one or a leading space can be seen.
  for (const auto& c : cases) EXPECT_EQ(Store::News::GetDataById(c.id) != nullptr, c.found) << '"' << c.id << '"';
  EXPECT_EQ(Store::News::GetDataById("9")->id, 9);
}

TEST_F(SectionStoreTest, AFoundItemOutlivesTheNextFetch) {
  Load<Store::News>("/api/v1/news", R"([{"id": 4, "title": "kept"}])");
  // The result has to keep the item alive by itself, as the next Load replaces the list it came
  // from.
  const auto item = Store::News::GetDataById("4");
  Load<Store::News>("/api/v1/news", "[]");
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->title, "kept");
  // The new list alone answers lookups, even though the old item is still held.
  EXPECT_EQ(Store::News::GetDataById("4"), nullptr);
}

TEST_F(SectionStoreTest, AFailedFetchDropsTheListAndIsASuccessOnlyWithTheStoresOwnListFile) {
  // The result follows the store's own list file and nothing else: it is the same for a server
  // error and for an answer that doesn't parse, and another store's file changes nothing.
  struct Case {
    const char* what;
    Reply reply;
    bool ownListFile;
    bool otherListFile;  // another store's list file does not count
    bool result;
  } cases[] = {
      {"server error", {.status = 500}, false, false, false},
      {"server error, list file", {.status = 500}, true, false, true},
      {"server error, another store's list file", {.status = 500}, false, true, false},
      {"an answer that does not parse", {.body = R"([{"id": 5)"}, false, false, false},
      {"an answer that does not parse, list file", {.body = R"({"id": 5})"}, true, false, true},
  };
  const auto family = Family();
  for (std::size_t i = 0; i < family.size(); ++i) {
    const auto& store = family[i];
    // The next store in the table, wrapping at the end: for index 6 of 7 it is (6 + 1) % 7 = 0, so
    // tickets is paired with news.
    const auto& other = family[(i + 1) % family.size()];
    for (const auto& c : cases) {
      // A good fetch first gives the store a list to lose. Without it, the null check below would
      // pass on an already empty store.
      server_.Route("GET", store.path, Reply{.body = kThreeItems});
      ASSERT_TRUE(store.fetch(*this).result) << store.name;
      // Clears what an earlier case, or the previous store's turn, has cached.
      fs::remove(cache_ / store.listFile);
      fs::remove(cache_ / other.listFile);
      if (c.ownListFile) Cache(store.listFile);
      if (c.otherListFile) Cache(other.listFile);
      // The good fetch logs the closing line too, so its lines must go before the failing fetch is
      // judged.
      harness_.log().Clear();

      server_.Route("GET", store.path, c.reply);
      const auto outcome = store.fetch(*this);
      EXPECT_EQ(outcome.result, c.result) << store.name << ": " << c.what;
      EXPECT_EQ(outcome.reason, std::nullopt) << store.name << ": " << c.what;
      EXPECT_EQ(outcome.info, nullptr) << store.name << ": " << c.what;
      // The old list is dropped even when the result is true. A success can therefore come without
      // a list, and callers must test GetData for null.
      EXPECT_TRUE(store.isNull()) << store.name << ": " << c.what;
      // The two log lines exclude each other: with a list file the store logs that local data
      // exists and leaves out the closing line, without one it logs only the closing line.
      EXPECT_EQ(harness_.log().Contains("データ取得に失敗したが、ローカルデータがある場合"), c.result)
          << store.name << ": " << c.what;
      EXPECT_EQ(harness_.log().Contains("データ取得処理終了"), !c.result) << store.name << ": " << c.what;
    }
  }
}

TEST_F(SectionStoreTest, AListFileNamedByNoSettingOrADirectoryIsNoListFile) {
  // The name is right, but it belongs to a directory, and only a file counts.
  fs::create_directories(cache_ / "news_list.json");
  EXPECT_FALSE(Store::News::HasData());
  Cache("tickets_list.json");
  EXPECT_TRUE(Store::Ticket::HasData());

  // A configuration without the setting: the cache root itself is no list file.
  Configure({.apiUrl = server_.Url("/api/"), .monitorUrl = server_.Url("/status"), .appId = kAppId});
  // The same check succeeded a moment ago under the full configuration, so it is the missing
  // setting that changes the answer.
  EXPECT_FALSE(Store::Ticket::HasData());
}

TEST_F(SectionStoreTest, MaintenanceIsReportedWithItsEntryAndTheListFileRule) {
  Cache("gallery_list.json");
  MonitorSays(kInForce);
  const auto withFile = FetchStore<Store::Gallery>();
  // The result speaks for the list file, not for the request: it is true although the request was
  // stopped. Callers have to read the reason as well to notice the maintenance.
  EXPECT_TRUE(withFile.result);
  EXPECT_EQ(withFile.reason, FaildReason::NotAvailableService);
  ASSERT_NE(withFile.info, nullptr);
  EXPECT_EQ(withFile.info->Maintenance->begin_at, 10);

  // No list file was cached for this store, so the same maintenance gives false here.
  const auto withoutFile = FetchStore<Store::Columns>();
  EXPECT_FALSE(withoutFile.result);
  EXPECT_EQ(withoutFile.reason, FaildReason::NotAvailableService);
  EXPECT_NE(withoutFile.info, nullptr);
  // Both counts must be 0 for the sum to be 0: neither store got past the status check.
  EXPECT_EQ(server_.Count("/api/v1/gallery") + server_.Count("/api/v1/columns"), 0u);
}

TEST_F(SectionStoreTest, OfflineTheNovelsAndEventsStoresAnswerAtOnceAndKeepTheirLists) {
  for (const auto& store : Family()) {
    server_.Route("GET", store.path, Reply{.body = kThreeItems});
    ASSERT_TRUE(store.fetch(*this).result) << store.name;
  }
  // The baseline after the seven fetches above; the offline calls must not add to it.
  const auto checks = server_.Count("/status");
  online_->online = false;
  const auto family = Family();
  for (const char* name : {"novels", "events"}) {
    const auto& store = Named(family, name);
    harness_.log().Clear();
    const auto asked = server_.Count(store.path);
    // Filled by the callback and read straight after FetchData returns. The stores are called
    // directly because the table's fetch waits for the report and would hide a late one.
    std::optional<Outcome> outcome;
    // Made a string so that the texts are compared and not the two pointers.
    if (store.name == std::string("novels"))
      Store::Novels::FetchData([&](bool r, auto reason, auto info) { outcome = Outcome{r, reason, info}; });
    else
      Store::Events::FetchData([&](bool r, auto reason, auto info) { outcome = Outcome{r, reason, info}; });
    ASSERT_TRUE(outcome.has_value()) << name << ": answered before returning";
    EXPECT_FALSE(outcome->result) << name;
    EXPECT_EQ(outcome->reason, FaildReason::NeedOnline) << name;
    EXPECT_EQ(outcome->info, nullptr) << name;
    // Gives a request sent in spite of being offline the time to reach the server and be counted.
    harness_.RunFrames(30);
    EXPECT_EQ(server_.Count(store.path), asked) << name << ": no request";
    EXPECT_EQ(server_.Count("/status"), checks) << name << ": no status check either";
    // Unlike a failed fetch, an offline answer leaves the last list in place.
    EXPECT_EQ(store.ids(), (std::vector<int>{5, 2, 9})) << name << ": the list is kept";
    EXPECT_TRUE(harness_.log().Contains("オフライン処理")) << name;
    // The online text is no part of the offline one, so the two checks can't match the same line.
    EXPECT_FALSE(harness_.log().Contains("オンライン処理")) << name;
  }

  // The other stores never look at the verdict: they ask, and report what the request did.
  server_.Stop();
  for (const char* name : {"news", "columns", "gallery", "policies", "tickets"}) {
    const auto& store = Named(family, name);
    harness_.log().Clear();
    // Still marked as offline, and now the server is gone too, so the fetch really tries and
    // fails.
    const auto outcome = store.fetch(*this);
    // No list file is cached in this test, so nothing turns the failure into a success.
    EXPECT_FALSE(outcome.result) << name;
    EXPECT_EQ(outcome.reason, std::nullopt) << name << ": the failed status check's own reason";
    EXPECT_TRUE(harness_.log().Contains("オンライン処理")) << name;
    EXPECT_TRUE(harness_.log().Contains("---- 失敗処理実行 ----")) << name;
    // The fetch was tried and failed, so the list is dropped, where novels and events kept theirs.
    EXPECT_TRUE(store.isNull()) << name;
  }
}

TEST_F(SectionStoreTest, TwoStoreFetchesAtOnceEachReportOnce) {
  server_.Route("GET", "/api/v1/tickets", Reply{.body = kThreeItems, .delay = std::chrono::milliseconds(100)});
  int reports = 0;
  // A success adds 1 and a failure 100, so one number tells them apart: two successes give 2, one
  // of each gives 101.
  Store::Ticket::FetchData([&](bool result, auto, auto) { reports += result ? 1 : 100; });
  Store::Ticket::FetchData([&](bool result, auto, auto) { reports += result ? 1 : 100; });
  ASSERT_TRUE(Await([&] { return reports >= 2; }));
  // Time for a third report, which would raise the sum to 3.
  harness_.RunFrames(20);
  EXPECT_EQ(reports, 2);
  EXPECT_EQ(server_.Count("/api/v1/tickets"), 2u);
  ASSERT_NE(Store::Ticket::GetData(), nullptr);
  // The later answer replaces the list instead of adding to it: 3 items, not 6.
  EXPECT_EQ(Store::Ticket::GetData()->size(), 3u);
}

TEST_F(SectionStoreTest, MissingFilesAreTheUncachedPathsInRecordOrder) {
  Load<Store::News>("/api/v1/news", R"([{"id": 3, "files": [
      {"filepath": "app/news/3/index.md"}, {"filepath": "app/news/3/a.jpg"}, {"filepath": "app/news/3/b.jpg"}]},
    {"id": 4}])");
  Load<Store::Columns>("/api/v1/columns", R"([{"id": 8, "files": [
      {"filepath": "app/column/8/index.md"}, {"filepath": "app/column/8/p.png"}, {"filepath": "app/column/8/q.png"}]}])");
  Load<Store::Gallery>("/api/v1/gallery", R"([{"id": 6,
      "images": [{"filepath": "app/gallery/6/image.jpg"}], "thumbs": [{"filepath": "app/gallery/6/thumb.jpg"}]}])");
  // The cache path is the server path without its first part: app/news/3/a.jpg is cached as
  // news/3/a.jpg.
  Cache("news/3/a.jpg");
  Cache("column/8/index.md");
  Cache("gallery/6/thumb.jpg");

  // With a.jpg cached, the other two remain in the order of the record. They keep the server's
  // form, which is what the downloader takes.
  EXPECT_EQ(Store::News::IsExistFiles("3"), (std::vector<std::string>{"app/news/3/index.md", "app/news/3/b.jpg"}));
  EXPECT_TRUE(Store::News::IsExistFiles("4").empty()) << "no files key";
  EXPECT_TRUE(Store::News::IsExistFiles("5").empty()) << "no such article";
  EXPECT_EQ(Store::Columns::IsExistFiles("8"),
            (std::vector<std::string>{"app/column/8/p.png", "app/column/8/q.png"}));
  // Pictures and thumbnails are checked apart: the cached thumbnail empties its own list and
  // leaves the picture missing.
  EXPECT_EQ(Store::Gallery::IsExistImageFiles("6"), (std::vector<std::string>{"app/gallery/6/image.jpg"}));
  EXPECT_TRUE(Store::Gallery::IsExistThumbFiles("6").empty());
}

TEST_F(SectionStoreTest, AServerPathThatLeavesTheCacheIsNeverListed) {
  // The first path climbs out with "..", the second is absolute and the third has an empty part.
  // Each is left out on its own, so the good path after them is still listed.
  Load<Store::News>("/api/v1/news", R"([{"id": 3, "files": [
      {"filepath": "app/../../etc/passwd"}, {"filepath": "/etc/passwd"}, {"filepath": "app/news//x"},
      {"filepath": "app/news/3/index.md"}]}])");
  EXPECT_EQ(Store::News::IsExistFiles("3"), (std::vector<std::string>{"app/news/3/index.md"}));
}

TEST_F(SectionStoreTest, PolicyFilesComeFromTheFirstItem) {
  // A policy item names each file by a single path instead of a list. An empty or absent path
  // gives no entry, and a path in the second item is ignored even when the first item has none.
  struct Case {
    const char* what;
    const char* list;
    const char* cached;  // relative to the cache root, or nullptr
    std::vector<std::string> privacy;
    std::vector<std::string> service;
  } cases[] = {
      {"both missing", R"([{"id": 1, "privacy_filepath": "app/policies/privacy.txt",
                           "service_filepath": "app/policies/service.txt"}])",
       nullptr, {"app/policies/privacy.txt"}, {"app/policies/service.txt"}},
      {"privacy cached", R"([{"id": 1, "privacy_filepath": "app/policies/privacy.txt",
                             "service_filepath": "app/policies/service.txt"}])",
       "policies/privacy.txt", {}, {"app/policies/service.txt"}},
      {"an empty privacy path", R"([{"id": 1, "privacy_filepath": "", "service_filepath": "app/policies/service.txt"}])",
       nullptr, {}, {"app/policies/service.txt"}},
      {"no paths", R"([{"id": 1}])", nullptr, {}, {}},
      {"only the first item counts", R"([{"id": 1}, {"id": 2, "privacy_filepath": "app/policies/privacy.txt"}])",
       nullptr, {}, {}},
      {"no item", "[]", nullptr, {}, {}},
  };
  for (const auto& c : cases) {
    // A file cached for one case would count as present in the next.
    fs::remove_all(cache_ / "policies");
    if (c.cached) Cache(c.cached);
    // The files are cached before the list is loaded; the check looks at the cache when it is
    // called.
    Load<Store::Policies>("/api/v1/policies", c.list);
    EXPECT_EQ(Store::Policies::IsExistPrivacyFiles(), c.privacy) << c.what;
    EXPECT_EQ(Store::Policies::IsExistServiceFiles(), c.service) << c.what;
  }
}

// Chapter ids differ from their numbers: episodes name their chapter by number.
constexpr const char* kNovels = R"([
  {"id": 11, "number": 1, "title": "一", "episodes": [
    {"id": 101, "chapter_id": 1, "number": 1, "title": "1-1", "files": [
      {"filepath": "app/novels/1_1/content.md", "updated_at": "2030-01-01 00:00:00"},
      {"filepath": "app/novels/1_1/a.jpg", "updated_at": "2017-01-01 00:00:00"}]},
    {"id": 102, "chapter_id": 1, "number": 2, "title": "1-2"}]},
  {"id": 12, "number": 2, "title": "二", "episodes": [{"id": 201, "chapter_id": 2, "number": 1, "title": "2-1"}]}
])";

// A file time from a local calendar date and time.
fs::file_time_type LocalFileTime(int year, int month, int day, int hour, int minute, int second = 0) {
  std::tm local{};
  // std::tm counts years from 1900 and months from 0: June 2018 becomes 118 and 5.
  local.tm_year = year - 1900;
  local.tm_mon = month - 1;
  local.tm_mday = day;
  local.tm_hour = hour;
  local.tm_min = minute;
  local.tm_sec = second;
  // Lets mktime find out whether daylight saving time applies on that date; a fixed value could
  // shift the result by an hour.
  local.tm_isdst = -1;
  const auto system = std::chrono::system_clock::from_time_t(std::mktime(&local));
  // The file clock may count from another start than the system clock, so the time is converted,
  // not copied.
  return std::chrono::file_clock::from_sys(system);
}

TEST_F(SectionStoreTest, NovelEpisodesAreFoundByChapterNumberAndEpisodeNumber) {
  Load<Store::Novels>("/api/v1/novels", kNovels);
  // The chapter key is matched with the chapter's number: "11" is the id of the first chapter and
  // finds nothing. Leading zeros are accepted, so "01" is chapter 1, while an empty or non-numeric
  // key finds nothing.
  struct Case {
    const char* chapter;
    const char* episode;
    const char* title;  // nullptr: not found
  } cases[] = {{"1", "1", "1-1"}, {"1", "2", "1-2"}, {"2", "1", "2-1"}, {"01", "2", "1-2"},
               {"11", "1", nullptr}, {"1", "3", nullptr}, {"3", "1", nullptr}, {"x", "1", nullptr},
               {"1", "", nullptr}};
  for (const auto& c : cases) {
    harness_.log().Clear();
    const auto episode = Store::Novels::GetDataById(c.chapter, c.episode);
    if (c.title) {
      ASSERT_NE(episode, nullptr) << c.chapter << "/" << c.episode;
      EXPECT_EQ(episode->title, c.title);
    } else {
      EXPECT_EQ(episode, nullptr) << c.chapter << "/" << c.episode;
    }
    // Both keys are logged for a failed lookup as well as for a found one.
    EXPECT_TRUE(harness_.log().Contains(std::string("chapter_id : ") + c.chapter));
    EXPECT_TRUE(harness_.log().Contains(std::string("episode_id : ") + c.episode));
  }
  ASSERT_NE(Store::Novels::GetDataById("12"), nullptr) << "one key: a chapter by its id";
  EXPECT_EQ(Store::Novels::GetDataById("12")->title, "二");
  // With one key the rule is the reverse: 2 is the number of chapter 12 and no chapter's id.
  EXPECT_EQ(Store::Novels::GetDataById("2"), nullptr);
}

TEST_F(SectionStoreTest, NovelFilesWrittenBeforeTheRenewalDayAreFetchedAgain) {
  Load<Store::Novels>("/api/v1/novels", kNovels);
  const std::string content = "app/novels/1_1/content.md";
  const std::string picture = "app/novels/1_1/a.jpg";
  // The local date decides, not the time of day: 23:59 on 11 June 2018 is listed, 00:00 on the
  // 12th is not. The first day of 2019 would be listed if month and day were compared without the
  // year.
  struct Case {
    const char* what;
    fs::file_time_type written;
    bool listed;
  } cases[] = {
      {"the evening before", LocalFileTime(2018, 6, 11, 23, 59), true},
      {"the first minute of the day", LocalFileTime(2018, 6, 12, 0, 0), false},
      {"before the renewal time, same day", LocalFileTime(2018, 6, 12, 7, 0), false},
      {"a year before", LocalFileTime(2017, 6, 12, 12, 0), true},
      {"a later year, earlier month", LocalFileTime(2019, 1, 1, 0, 0), false},
      {"recently", fs::file_time_type::clock::now(), false},
  };
  for (const auto& c : cases) {
    Cache("novels/1_1/content.md");
    // Must follow the caching, which writes the file and so sets a new time.
    fs::last_write_time(cache_ / "novels/1_1/content.md", c.written);
    harness_.log().Clear();
    std::vector<std::string> expected;
    if (c.listed) expected.push_back(content);
    // The picture is never cached, so it is listed in every case, after the content as in the
    // record.
    expected.push_back(picture);  // not cached
    EXPECT_EQ(Store::Novels::IsExistFiles("1", "1"), expected) << c.what;
    const auto& log = harness_.log();
    // The server's date doesn't decide: it says 2030, later than the June 2018 write times, yet a
    // copy written on 12 June is kept.
    EXPECT_TRUE(log.Contains("サーバーのファイル更新日時 : 2030-01-01 00:00:00")) << c.what;
    // The dates are logged only for a file that is in the cache.
    EXPECT_FALSE(log.Contains("サーバーのファイル更新日時 : 2017-01-01 00:00:00")) << c.what << ": the missing file";
    // Logged exactly when the cached file is listed again, with its place in the cache and not the
    // server path.
    EXPECT_EQ(log.Contains("サーバー上のファイルをダウンロードし直します。 : " + (cache_ / "novels/1_1/content.md").string()),
              c.listed)
        << c.what;
  }
  // The log is emptied for each case, so this looks at the last one only.
  EXPECT_TRUE(harness_.log().Contains("ローカルのファイル更新日時 : "));
}

TEST_F(SectionStoreTest, TheLocalWriteTimeIsLoggedAsDateAndTime) {
  Load<Store::Novels>("/api/v1/novels", kNovels);
  Cache("novels/1_1/content.md");
  // A single-digit second shows that the logged time has seconds and pads them: 7 becomes 07.
  fs::last_write_time(cache_ / "novels/1_1/content.md", LocalFileTime(2018, 6, 11, 23, 59, 7));
  // Called for its log line; the returned list doesn't matter here.
  Store::Novels::IsExistFiles("1", "1");
  EXPECT_TRUE(harness_.log().Contains("ローカルのファイル更新日時 : 2018-06-11 23:59:07")) << harness_.log().All();
}

}  // namespace
}  // namespace Tessera::Test
