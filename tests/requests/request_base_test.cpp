// The request pattern against loopback servers: the status check and its
// maintenance rule, the mapping of the client's final states to reasons, the
// common request shape and the answer of a content request.

#include "api/ContentRecords.h"
#include "api/RequestBase.h"
#include "core/ConfigProvider.h"
#include "server/testing/reference_server.h"
#include "tests/requests/request_test_support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace Tessera::Test {
namespace {

using namespace std::chrono_literals;
using FaildReason = Request::Base::FaildReason;
using ::testing::HasSubstr;
using News = std::vector<Data::Request::NewsListItem>;

// A content request of the simplest kind: the news list.
class NewsProbe : public Request::Base {
 public:
  // The completion is moved on to the base's typed fetch, so `done` is empty here afterwards.
  // `logUrl` is on because the log test below looks for the content address among the logged
  // lines.
  void Fetch(FetchDone<News> done) const {
    Base::Fetch<News>(ContentRequest(engine::http::Method::Get, "/news"), {.logUrl = true}, std::move(done));
  }
};

// One record, so a good answer yields a list of size 1. The log test also looks for this exact
// text, and the cut-off case sends it with `truncateAfter` set to 10.
constexpr const char* kNewsBody = R"([{"id": 3, "title": "新曲", "files": [{"filepath": "fx/news/3/index.md"}]}])";

// Gives the content route a good answer by default, so a failure comes from what a test changes.
// The monitor route gets no answer here: each test that fetches through it has to choose one
// first.
class RequestBaseTest : public RequestTest {
 protected:
  void SetUp() override {
    RequestTest::SetUp();
    // The path is the API base `/api/`, the version `v1` and the probe's `/news` put together, as
    // in EndpointAddresses.
    server_.Route("GET", "/api/v1/news", Reply{.body = kNewsBody});
  }

  // Runs the news probe; expects exactly one callback and returns it.
  std::pair<Outcome, std::shared_ptr<News>> FetchNews() {
    int calls = 0;
    Outcome outcome;
    std::shared_ptr<News> payload;
    // The probe is a temporary and ends with this statement, while the answer is awaited below.
    // The callback writes to this function's locals by reference, which is why the wait happens
    // here and not in the caller.
    NewsProbe().Fetch([&](bool result, auto reason, auto info, std::shared_ptr<News> news) {
      ++calls;
      outcome = {result, reason, info};
      payload = std::move(news);
    });
    EXPECT_TRUE(Await([&] { return calls > 0; }));
    // The wait ends at the first callback; ten more frames give a second one the chance to arrive
    // and be counted.
    harness_.RunFrames(10);
    EXPECT_EQ(calls, 1);
    return {outcome, payload};
  }
};

// Entries for other ids are ignored, and among those for id 7 the last one counts. In the row 7
// on, 1 on, 7 off, the service passes although the first entry for 7 says otherwise; a search that
// stopped at the first match would block it.
TEST_F(RequestBaseTest, TheMaintenanceEntryOfThisAppDecides) {
  struct Case {
    const char* what;
    std::string monitorBody;
    bool passes;
  } cases[] = {
      {"no maintenances key", "{}", true},
      {"an empty list", R"({"maintenances": []})", true},
      {"only other apps in maintenance", R"({"maintenances": [{"id": 1, "state": true}, {"id": 8, "state": true}]})", true},
      {"this app, not in force", R"({"maintenances": [{"id": 7, "state": false}]})", true},
      {"the last entry for this app lifts it",
       R"({"maintenances": [{"id": 7, "state": true}, {"id": 1, "state": true}, {"id": 7, "state": false}]})", true},
      {"this app in force", R"({"maintenances": [{"id": 1, "state": false}, {"id": 7, "state": true, "begin_at": 100, "end_at": 200}]})", false},
      {"the last entry for this app imposes it",
       R"({"maintenances": [{"id": 7, "state": false}, {"id": 7, "state": true, "begin_at": 100, "end_at": 200}]})", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MonitorSays(c.monitorBody);
    // The server's count runs on through all cases, so each case compares with the value before
    // its own fetch: one more when the check passes, none when it blocks.
    size_t contentBefore = server_.Count("/api/v1/news");
    auto [outcome, news] = FetchNews();
    if (c.passes) {
      EXPECT_TRUE(outcome.result);
      EXPECT_EQ(outcome.reason, std::nullopt);
      EXPECT_EQ(outcome.info, nullptr);
      ASSERT_NE(news, nullptr);
      ASSERT_EQ(news->size(), 1u);
      EXPECT_EQ((*news)[0].title, "新曲");
      EXPECT_EQ(server_.Count("/api/v1/news"), contentBefore + 1);
    } else {
      EXPECT_FALSE(outcome.result);
      EXPECT_EQ(outcome.reason, FaildReason::NotAvailableService);
      ASSERT_NE(outcome.info, nullptr);
      ASSERT_NE(outcome.info->Maintenance, nullptr);
      // In one of the blocking cases an entry for id 1 comes first, so this shows that the info
      // was taken from the matching entry and not simply from the front of the list.
      EXPECT_EQ(outcome.info->Maintenance->id, kAppId);
      EXPECT_EQ(outcome.info->Maintenance->begin_at, 100);
      EXPECT_EQ(outcome.info->Maintenance->end_at, 200);
      EXPECT_EQ(news, nullptr);
      EXPECT_EQ(server_.Count("/api/v1/news"), contentBefore);
    }
  }
}

// A failure of the status check itself is told apart from a maintenance: there is no error info,
// and a reason is set just for the two kinds of time-out.
TEST_F(RequestBaseTest, AFailedStatusCheckMapsTheClientStateAndSendsNoContentRequest) {
  StalledPort stalled;
  FixtureServer refused;
  // Once stopped, this server still yields an address, but nothing accepts connections there.
  refused.Stop();
  struct Case {
    const char* what;
    std::function<void()> arrange;
    std::optional<FaildReason> reason;
  } cases[] = {
      {"HTTP 503", [&] { Monitor({.status = 503, .body = "{}"}); }, std::nullopt},
      {"a 200 that is not JSON", [&] { MonitorSays("<html>"); }, std::nullopt},
      {"a 200 with a wrongly typed list", [&] { MonitorSays(R"({"maintenances": "none"})"); }, std::nullopt},
      {"a cut-off body", [&] { Monitor({.body = R"({"maintenances": [])", .truncateAfter = 5}); }, std::nullopt},
      {"refused connection", [&] { ConfigureFor(refused.Url("/status")); }, std::nullopt},
      {"answer later than the time-out", [&] { ConfigureFor(server_.Url("/status")); Monitor({.body = "{}", .delay = 2500ms}); },
       FaildReason::Timeout},
      {"no connection within the time-out", [&] { ConfigureFor(stalled.Url("/status")); }, FaildReason::ConnectionTimedOut},
  };
  // What a case arranges stays in force for the ones after it. The refused case moves the monitor
  // address away from `server_`, so the late-answer case has to configure it back before setting
  // the reply. The delay of 2500 ms there stands against a request time-out of 1 s.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.arrange();
    auto [outcome, news] = FetchNews();
    EXPECT_FALSE(outcome.result);
    EXPECT_EQ(outcome.reason, c.reason);
    EXPECT_EQ(outcome.info, nullptr);
    EXPECT_EQ(news, nullptr);
  }
  // Checked once after the loop, as `server_` has counted through all seven cases.
  EXPECT_EQ(server_.Count("/api/v1/news"), 0u);
  // A lower bound: seven cases run, and five of them expect no reason.
  EXPECT_GE(harness_.log().Count("---- 失敗処理実行 ----"), 5u);
}

// Calls the mapping directly, without a server. `Aborted` is reported as a time-out just like
// `TimedOut`, while a connection that timed out keeps a reason of its own. `Finished` can also end
// up here, since an answer may arrive and still be unusable, and then no reason is given.
TEST_F(RequestBaseTest, FaildProcessMapsEveryFinalState) {
  using engine::http::State;
  struct Case {
    State state;
    std::optional<FaildReason> reason;
  } cases[] = {{State::Finished, std::nullopt}, {State::TransportError, std::nullopt},
               {State::Aborted, FaildReason::Timeout}, {State::ConnectionTimedOut, FaildReason::ConnectionTimedOut},
               {State::TimedOut, FaildReason::Timeout}};
  for (const auto& c : cases) {
    int calls = 0;
    Request::Base::FaildProcess(c.state, [&](bool result, auto reason, auto info) {
      ++calls;
      EXPECT_FALSE(result);
      EXPECT_EQ(reason, c.reason) << engine::http::StateName(c.state);
      EXPECT_EQ(info, nullptr);
    });
    // No frames are run before this check, so the callback has to come before FaildProcess
    // returns.
    EXPECT_EQ(calls, 1);
  }
}

// The monitor's `{}` lets the status check pass, so each failure stems from the content answer.
// Even a late answer has no reason here, unlike a late answer from the monitor, which gives
// `Timeout`.
TEST_F(RequestBaseTest, AFailedContentRequestHasNoReasonAndNoErrorInfo) {
  MonitorSays("{}");
  struct Case {
    const char* what;
    Reply reply;
  } cases[] = {
      {"HTTP 401", {.status = 401, .body = R"({"error": "unauthorized"})"}},
      {"malformed JSON", {.body = "[{"}},
      {"wrongly typed JSON", {.body = R"([{"id": "three"}])"}},
      {"an object where a list belongs", {.body = R"({"id": 3})"}},
      {"null where a list belongs", {.body = "null"}},
      {"a cut-off body", {.body = kNewsBody, .truncateAfter = 10}},
      {"an answer later than the time-out", {.body = kNewsBody, .delay = 2500ms}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Replaces the good answer set in SetUp, and then that of the previous case.
    server_.Route("GET", "/api/v1/news", c.reply);
    auto [outcome, news] = FetchNews();
    EXPECT_FALSE(outcome.result);
    EXPECT_EQ(outcome.reason, std::nullopt);
    EXPECT_EQ(outcome.info, nullptr);
    EXPECT_EQ(news, nullptr);
  }
}

// The outcome of the fetch is ignored; the subject is the order of the log lines. Each search
// starts from the index the one before returned, so the status check's lines are looked for ahead
// of those of the content request.
TEST_F(RequestBaseTest, TheStatusCheckAndTheAnswerAreLogged) {
  MonitorSays(R"({"maintenances": [{"id": 7, "state": false}]})");
  FetchNews();
  const auto& log = harness_.log();
  int at = log.IndexOf("---- サービス状況取得 ----");
  at = log.IndexOf("[BEGIN] サービス状況検証 - リクエストURL : " + server_.Url("/status"), at);
  at = log.IndexOf("[END] サービス状況検証 - ステータスコード :200", at);
  at = log.IndexOf("サービス状況検証結果 : {", at);
  at = log.IndexOf("request.StateFinished", at);
  at = log.IndexOf("request Url" + server_.Url("/api/v1/news"), at);
  at = log.IndexOf("response.StatusCode : 200", at);
  at = log.IndexOf(std::string("取得JSON : ") + kNewsBody, at);
  EXPECT_GE(at, 0) << log.All();
}

// The raw listener keeps the request heads as text, so the blank after `Bearer` and the line ends
// can be compared exactly.
TEST_F(RequestBaseTest, TheBearerHeaderCarriesTheTokenFileAsItIsNow) {
  MonitorSays("{}");
  RawListener raw;
  // The monitor stays on `server_` and just the API address goes to the listener, which keeps the
  // status checks out of its two heads.
  ConfigureFor(server_.Url("/status"), raw.Url("/api/"));

  FetchNews();  // no token file: "Bearer " and nothing after it
  WriteTokenFile(kToken);
  FetchNews();  // read anew for every request
  auto heads = raw.Heads();
  ASSERT_EQ(heads.size(), 2u);
  EXPECT_THAT(heads[0], HasSubstr("Authorization: Bearer \r\n"));
  EXPECT_THAT(heads[0], HasSubstr("Accept: application/json\r\n"));
  EXPECT_THAT(heads[1], HasSubstr(std::string("Authorization: Bearer ") + kToken + "\r\n"));
  // The monitor got no credential at all.
  for (const auto& request : server_.Requests()) EXPECT_EQ(request.Header("Authorization"), std::nullopt);
}

// No request is sent; the addresses are compared as text. The configured base ends in a slash and
// the path begins with one, and Address joins them with a single slash.
TEST_F(RequestBaseTest, EndpointAddresses) {
  Configure({.apiUrl = "https://fan.example/api/", .monitorUrl = "https://fan.example/status"});
  EXPECT_EQ(Request::Base::Address("/news"), "https://fan.example/api/v1/news");
  EXPECT_EQ(Request::MovieMp4Url("t0k", "12"), "https://fan.example/api//v1/movies/mp4?token=t0k&id=12");
  EXPECT_EQ(Request::MovieHlsUrl("t0k", "12"), "https://fan.example/api/v1/movies/m3u8?token=t0k&id=12");
  // `&` becomes `%26` and `=` becomes `%3D`, so `7&x=1` remains one value.
  EXPECT_EQ(Request::MovieHlsUrl("t0k", "7&x=1"), "https://fan.example/api/v1/movies/m3u8?token=t0k&id=7%26x%3D1")
      << "an id text cannot add a query field";
  EXPECT_EQ(Request::TicketPageUrl("k-1"), "https://fan.example/api/v1/web/ticket?key=k-1");
  // A value can never add query fields of its own.
  EXPECT_EQ(Request::TicketPageUrl("a&id=9"), "https://fan.example/api/v1/web/ticket?key=a%26id%3D9");
}

TEST_F(RequestBaseTest, AMaintenanceOnTheReferenceServerStopsTheRequestThere) {
  Testing::ReferenceServer reference;
  // The app id is 1 here instead of the fixture's 7, and it has to match the id passed to
  // SetMaintenance below.
  Configure({.apiUrl = reference.ApiUrl(), .apiVer = reference.ApiVer(), .monitorUrl = reference.MonitorUrl(),
             .appId = 1, .requestTimeoutSeconds = 5});
  reference.SetMaintenance(1, true, 1700000000, 1700003600);
  auto [outcome, news] = FetchNews();
  EXPECT_EQ(outcome.reason, FaildReason::NotAvailableService);
  ASSERT_NE(outcome.info, nullptr);
  EXPECT_EQ(outcome.info->Maintenance->end_at, 1700003600);

  reference.SetMaintenance(1, false);
  // Writes into the variables bound by the first fetch, so the checks below see the second result.
  std::tie(outcome, news) = FetchNews();  // no token: the server answers 401
  EXPECT_FALSE(outcome.result);
  EXPECT_EQ(outcome.reason, std::nullopt);
  EXPECT_EQ(outcome.info, nullptr);
  // A failed status check can also end without reason and info; the logged 401 shows that the
  // request got past it to the content route.
  EXPECT_TRUE(harness_.log().Contains("response.StatusCode : 401"));
}

}  // namespace
}  // namespace Tessera::Test
