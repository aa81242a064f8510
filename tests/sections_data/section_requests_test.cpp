// The seven section list requests and the ticket access key against a
// fixture server: what each sends and logs, how its answer is read, and that
// every call reports exactly once.

#include "api/Columns.h"
#include "api/Events.h"
#include "api/Gallery.h"
#include "api/News.h"
#include "api/Novels.h"
#include "api/Policies.h"
#include "api/Ticket.h"
#include "store/FileManager.h"
#include "tests/sections_data/sections_test_support.h"

#include <gmock/gmock.h>

namespace Tessera::Test {
namespace {

using FaildReason = Request::Base::FaildReason;
using ::testing::HasSubstr;
using ::testing::Not;

// The log is searched for this text unchanged, spaces included, so the request has to log the body
// as received and not a reformatted list.
constexpr const char* kTwoItems = R"([{"id": 5, "title": "five"}, {"id": 2, "title": "two"}])";
// Distinctive enough that finding it in the log can only mean that the key was written there.
constexpr const char* kAccessKey = "key-9c1e7a52d0";
// One entry with its state set. Its end_at of 20 is read back to show that the entry itself
// reaches the caller.
constexpr const char* kInForce = R"({"maintenances": [{"id": 7, "state": true, "begin_at": 10, "end_at": 20}]})";

// One list request of the family, seen through what every member shares.
struct ListRequest {
  const char* name;
  const char* path;       // on the fixture server
  // True for news, columns and tickets. Where it is false the lines must be absent, not merely
  // unchecked.
  bool logsTokenAndUrl;   // "fernetTokenPath : " and "request Url"
  std::function<FetchOutcome<std::size_t>(SectionsTest&)> fetch;  // payload: the number of items
};

// The requests deliver lists of different item types. Count reduces each list to its length, so
// that Family can hold all seven in one table and a test can loop over them with the same checks.
class SectionRequestTest : public SectionsTest {
 protected:
  // The parameter hides the namespace Request inside this template. The cast below holds because
  // the table's functions are called with the running test, which derives from this fixture.
  template <typename Request>
  static FetchOutcome<std::size_t> Count(SectionsTest& test) {
    auto outcome = static_cast<SectionRequestTest&>(test).FetchList<Request>();
    FetchOutcome<std::size_t> counted{{outcome.result, outcome.reason, outcome.info}, nullptr};
    // A null payload stays null, which keeps "no list" apart from a list of length 0.
    if (outcome.payload) counted.payload = std::make_shared<std::size_t>(outcome.payload->size());
    return counted;
  }

  static std::vector<ListRequest> Family() {
    return {
        {"news", "/api/v1/news", true, Count<Request::News>},
        {"columns", "/api/v1/columns", true, Count<Request::Columns>},
        {"novels", "/api/v1/novels", false, Count<Request::Novels>},
        {"events", "/api/v1/events", false, Count<Request::Events>},
        {"gallery", "/api/v1/gallery", false, Count<Request::Gallery>},
        {"policies", "/api/v1/policies", false, Count<Request::Policies>},
        {"tickets", "/api/v1/tickets", true, Count<Request::Ticket>},
    };
  }

  FetchOutcome<std::string> FetchAccessKey(int ticketId) {
    return RunOnce<FetchOutcome<std::string>>([ticketId](auto report) {
      // The temporary request object is gone at the end of this statement, before the answer
      // arrives, so a call in flight has to work without it.
      Request::Ticket().FetchAccessKey(ticketId, [report](bool result, auto reason, auto info, auto key) {
        report(FetchOutcome<std::string>{{result, reason, std::move(info)}, std::move(key)});
      });
    });
  }

  void TearDown() override {
    // This runs after every test of the fixture, so the failing and cut off key answers are
    // covered as well as the good one.
    EXPECT_THAT(harness_.log().All(), Not(HasSubstr(kAccessKey)));
    SectionsTest::TearDown();
  }
};

// The first log line of each request. The names don't follow the table exactly, as "tickets" logs
// as Ticket. An unknown name makes at() throw, so a new family member needs an entry here too.
std::string StartLine(const char* name) {
  static const std::map<std::string, std::string> lines = {
      {"news", "Tessera.Request.News.Fetch開始"},         {"columns", "Tessera.Request.Columns.Fetch開始"},
      {"novels", "Tessera.Request.Novels.Fetch開始"},     {"events", "Tessera.Request.Events.Fetch開始"},
      {"gallery", "Tessera.Request.Gallery.Fetch開始"},   {"policies", "Tessera.Request.Policies.Fetch開始"},
      {"tickets", "Tessera.Request.Ticket.Fetch開始"}};
  return lines.at(name);
}

TEST_F(SectionRequestTest, EachMemberSendsOneAuthorisedGetAndLogsItsLines) {
  for (const auto& member : Family()) {
    // Without this, lines of the previous member could satisfy the searches below.
    harness_.log().Clear();
    server_.Route("GET", member.path, Reply{.body = kTwoItems});
    // The server's record grows over the whole loop, so this member's requests are found by their
    // offset.
    const auto before = server_.Requests().size();
    const auto outcome = member.fetch(*this);
    ASSERT_TRUE(outcome.result) << member.name;
    EXPECT_EQ(outcome.reason, std::nullopt) << member.name;
    EXPECT_EQ(outcome.info, nullptr) << member.name;
    ASSERT_NE(outcome.payload, nullptr) << member.name;
    EXPECT_EQ(*outcome.payload, 2u) << member.name;

    const auto requests = server_.Requests();
    // Exactly two: one more or one fewer fails before the entries are indexed.
    ASSERT_EQ(requests.size(), before + 2) << member.name << ": the status check, then the list";
    EXPECT_EQ(requests[before].path, "/status") << member.name;
    const auto& list = requests[before + 1];
    EXPECT_EQ(list.method, "GET") << member.name;
    EXPECT_EQ(list.path, member.path) << member.name;
    EXPECT_EQ(list.Header("Authorization"), std::string("Bearer ") + kToken) << member.name;
    EXPECT_EQ(list.Header("Accept"), "application/json") << member.name;
    EXPECT_EQ(list.body, "") << member.name;

    const auto& log = harness_.log();
    // Each search starts where the previous line was found, which fixes the order. A missing line
    // gives -1 and breaks the chain of comparisons: with check at 40 and no state line, state >
    // check is false.
    const int start = log.IndexOf(StartLine(member.name));
    const int check = log.IndexOf("---- サービス状況取得 ----", start);
    const int state = log.IndexOf("request.StateFinished", check);
    const int status = log.IndexOf("response.StatusCode : 200", state);
    const int body = log.IndexOf(std::string("取得JSON : ") + kTwoItems, status);
    EXPECT_TRUE(start >= 0 && check > start && state > check && status > state && body > status)
        << member.name << ":\n" << log.All();
    // These two are searched from the start of the log and placed by comparison: the token path
    // between the status check and its end, the URL between that end and the response status.
    const int tokenPath = log.IndexOf("fernetTokenPath : " + File::Manager::DeviceIdentifierFilePath().string());
    const int url = log.IndexOf("request Url" + server_.Url(member.path));
    if (member.logsTokenAndUrl) {
      EXPECT_TRUE(tokenPath > check && tokenPath < state) << member.name << ": the token file path, before sending";
      EXPECT_TRUE(url > state && url < status) << member.name;
    } else {
      EXPECT_EQ(tokenPath, -1) << member.name;
      // Searched without the address, so that a line with any other URL would be caught too.
      EXPECT_FALSE(log.Contains("request Url")) << member.name;
    }
  }
}

TEST_F(SectionRequestTest, AnEmptyListIsASuccess) {
  for (const auto& member : Family()) {
    server_.Route("GET", member.path, Reply{.body = "[]"});
    const auto outcome = member.fetch(*this);
    EXPECT_TRUE(outcome.result) << member.name;
    EXPECT_EQ(outcome.reason, std::nullopt) << member.name;
    ASSERT_NE(outcome.payload, nullptr) << member.name << ": an empty list, not none";
    EXPECT_EQ(*outcome.payload, 0u) << member.name;
  }
}

// The news request stands for the family. Whatever is wrong with the answer, the caller sees the
// same thing: no success, no reason, no info and no list.
TEST_F(SectionRequestTest, AnAnswerThatIsNotTheListFailsWithoutAReason) {
  // One badly typed member fails the whole list instead of skipping the item. The 401 answer
  // carries a valid empty list, so its status alone must make it fail.
  struct Case {
    const char* what;
    Reply reply;
  } cases[] = {
      {"an object, not a list", {.body = R"({"id": 5})"}},
      {"a wrongly typed member", {.body = R"([{"id": "five"}])"}},
      {"a wrongly typed file list", {.body = R"([{"id": 5, "files": {"filepath": "a/b"}}])"}},
      {"cut off", {.body = R"([{"id": 5, "title": "fi)"}},
      {"empty", {.body = ""}},
      {"not JSON", {.body = "<html>busy</html>", .contentType = "text/html"}},
      {"unauthorised", {.status = 401, .body = "[]"}},
      {"server error", {.status = 500}},
      {"body cut by the connection", {.body = kTwoItems, .truncateAfter = 10}},
  };
  for (const auto& c : cases) {
    // Each case replaces the answer for the same path.
    server_.Route("GET", "/api/v1/news", c.reply);
    const auto outcome = FetchList<Request::News>();
    EXPECT_FALSE(outcome.result) << c.what;
    EXPECT_EQ(outcome.reason, std::nullopt) << c.what;
    EXPECT_EQ(outcome.info, nullptr) << c.what;
    EXPECT_EQ(outcome.payload, nullptr) << c.what;
  }
}

TEST_F(SectionRequestTest, AMaintenanceStopsTheFamilyBeforeItsRequest) {
  MonitorSays(kInForce);
  for (const auto& member : Family()) {
    // The path would answer, so a request sent in spite of the maintenance would succeed and be
    // counted.
    server_.Route("GET", member.path, Reply{.body = kTwoItems});
    const auto outcome = member.fetch(*this);
    EXPECT_FALSE(outcome.result) << member.name;
    EXPECT_EQ(outcome.reason, FaildReason::NotAvailableService) << member.name;
    ASSERT_NE(outcome.info, nullptr) << member.name;
    // The entry comes from the status answer, so the caller can tell when the maintenance ends.
    EXPECT_EQ(outcome.info->Maintenance->end_at, 20) << member.name;
    EXPECT_EQ(outcome.payload, nullptr) << member.name;
    EXPECT_EQ(server_.Count(member.path), 0u) << member.name;
  }
  // The access key request obeys the same check, although it is no list request.
  const auto key = FetchAccessKey(3);
  EXPECT_EQ(key.reason, FaildReason::NotAvailableService);
  EXPECT_EQ(server_.Count("/api/v1/tickets/access_key"), 0u);
}

TEST_F(SectionRequestTest, TwoFetchesAtOnceEachCheckAndAskAndReportOnce) {
  // The delay keeps the first call unanswered while the second starts.
  server_.Route("GET", "/api/v1/news", Reply{.body = kTwoItems, .delay = std::chrono::milliseconds(100)});
  int firstReports = 0, secondReports = 0;
  Request::News news;  // one object, two calls in flight
  // Adds 1 only for a success with both items. A failed report adds 0, and the wait below would
  // then time out.
  news.Fetch([&](bool result, auto, auto, auto items) { firstReports += result && items && items->size() == 2; });
  news.Fetch([&](bool result, auto, auto, auto items) { secondReports += result && items && items->size() == 2; });
  ASSERT_TRUE(Await([&] { return firstReports + secondReports == 2; }));
  // The wait ends at the second report; these frames give a surplus one time to show.
  harness_.RunFrames(20);
  // Counted apart, because one call reporting twice and the other not at all would also add up to
  // 2.
  EXPECT_EQ(firstReports, 1);
  EXPECT_EQ(secondReports, 1);
  // Neither call reuses the other's status check or answer: two calls make two of each.
  EXPECT_EQ(server_.Count("/status"), 2u);
  EXPECT_EQ(server_.Count("/api/v1/news"), 2u);
}

TEST_F(SectionRequestTest, TheAccessKeyIsAskedForWithTheTicketIdAndNeverLogged) {
  server_.Route("POST", "/api/v1/tickets/access_key", Reply{.body = std::string(R"({"key": ")") + kAccessKey + "\"}"});
  const auto outcome = FetchAccessKey(12);
  ASSERT_TRUE(outcome.result);
  EXPECT_EQ(outcome.reason, std::nullopt);
  EXPECT_EQ(outcome.info, nullptr);
  ASSERT_NE(outcome.payload, nullptr);
  EXPECT_EQ(*outcome.payload, kAccessKey);

  const auto requests = server_.Requests();
  // The status check comes first, so the key request is the last one recorded.
  ASSERT_EQ(requests.back().path, "/api/v1/tickets/access_key");
  EXPECT_EQ(requests.back().method, "POST");
  // The id passed as the number 12 travels as the text parameter ticket_id.
  EXPECT_EQ(requests.back().Param("ticket_id"), "12");
  EXPECT_EQ(requests.back().Header("Authorization"), std::string("Bearer ") + kToken);
  const auto& log = harness_.log();
  EXPECT_TRUE(log.Contains("Tessera.Request.Ticket.FetchAccessKey開始"));
  // Unlike the body, the token file's path and the request URL may be logged.
  EXPECT_TRUE(log.Contains("fernetTokenPath : "));
  EXPECT_TRUE(log.Contains("request Url" + server_.Url("/api/v1/tickets/access_key")));
  EXPECT_TRUE(log.Contains("response.StatusCode : 200"));
  EXPECT_FALSE(log.Contains("取得JSON : ")) << "the body is the key";
}

TEST_F(SectionRequestTest, AccessKeyAnswers) {
  const std::string key = kAccessKey;
  // A missing or null key is still a success, with a null payload; a wrong type, broken JSON or a
  // bad status is a failure. The 500 answer holds a well-formed key, so only its status can turn
  // it down.
  struct Case {
    const char* what;
    Reply reply;
    bool result;
    // The optional separates no key from an empty one: nullopt expects a null payload, "" expects
    // a string of length 0.
    std::optional<std::string> key;  // nullopt: a null key
  } cases[] = {
      {"the key", {.body = R"({"key": ")" + key + R"(", "expires_in": 60})"}, true, key},
      {"an empty key", {.body = R"({"key": ""})"}, true, ""},
      {"no key", {.body = R"({"expires_in": 60})"}, true, std::nullopt},
      {"a null key", {.body = R"({"key": null})"}, true, std::nullopt},
      {"a key that is a number", {.body = R"({"key": 42})"}, false, std::nullopt},
      {"a list", {.body = R"([{"key": "k"}])"}, false, std::nullopt},
      {"cut off inside the key", {.body = R"({"key": ")" + key}, false, std::nullopt},
      {"server error", {.status = 500, .body = R"({"key": ")" + key + "\"}"}, false, std::nullopt},
  };
  for (const auto& c : cases) {
    server_.Route("POST", "/api/v1/tickets/access_key", c.reply);
    const auto outcome = FetchAccessKey(1);
    EXPECT_EQ(outcome.result, c.result) << c.what;
    // A failed answer gives no reason here either; a reason would mean that the status check had
    // stopped the call.
    EXPECT_EQ(outcome.reason, std::nullopt) << c.what;
    EXPECT_EQ(outcome.info, nullptr) << c.what;
    if (c.key) {
      ASSERT_NE(outcome.payload, nullptr) << c.what;
      EXPECT_EQ(*outcome.payload, *c.key) << c.what;
    } else {
      EXPECT_EQ(outcome.payload, nullptr) << c.what;
    }
  }
}

TEST_F(SectionRequestTest, TheTokenIsReadAfterTheStatusCheck) {
  // The registration may rewrite the token file while the status check runs;
  // the list request carries the token as it is when the request is built.
  Monitor(Reply{.body = "{}", .delay = std::chrono::milliseconds(300)});
  server_.Route("GET", "/api/v1/gallery", Reply{.body = "[]"});
  bool reported = false;
  Request::Gallery().Fetch([&](bool, auto, auto, auto) { reported = true; });
  // Fetch has returned, but the status answer is still 300 ms away. A token read at the start of
  // Fetch would be the old one, and the header check below would fail.
  WriteTokenFile("tok-renewed-77");
  ASSERT_TRUE(Await([&] { return reported; }));
  // The last request is the list itself, sent after the status check.
  EXPECT_EQ(server_.Requests().back().Header("Authorization"), "Bearer tok-renewed-77");
  // TearDown looks for the access key, so the renewed token is checked here.
  EXPECT_FALSE(harness_.log().Contains("tok-renewed-77"));
}

}  // namespace
}  // namespace Tessera::Test
