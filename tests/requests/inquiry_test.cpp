// The inquiry request against a fixture server: what reaches the server, what
// counts as success, and the maintenance stop.

#include "api/Inquiry.h"
#include "tests/requests/request_test_support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace Tessera::Test {
namespace {

using namespace std::chrono_literals;
using FaildReason = Request::Base::FaildReason;

constexpr const char* kPath = "/api/v1/inquiry/send";

// The members are in the order in which Send passes them on. On the wire, title becomes the
// subject field.
struct Texts {
  std::string from, name, title, str;
};

// Each test starts with a stored token and no maintenance, and sets its own answer for the inquiry
// path.
class InquiryTest : public RequestTest {
 protected:
  void SetUp() override {
    RequestTest::SetUp();
    MonitorSays("{}");
    WriteTokenFile(kToken);
  }

  // Sends once; expects exactly one callback and returns it.
  Outcome Send(const Texts& texts = {"fan@example.com", "名前", "件名", "本文"}) {
    int calls = 0;
    Outcome outcome;
    Request::Inquiry().Send(
        [&](bool result, auto reason, auto info) {
          ++calls;
          outcome = {result, reason, info};
        },
        texts.from, texts.name, texts.title, texts.str);
    EXPECT_TRUE(Await([&] { return calls > 0; }));
    // Leaves time for a second callback, so that the count below really means exactly one.
    harness_.RunFrames(10);
    EXPECT_EQ(calls, 1);
    return outcome;
  }

  // Lists all inquiries since the test began, so a test that sends in a loop sees the total.
  std::vector<SeenRequest> Sent() const {
    std::vector<SeenRequest> sent;
    for (const auto& request : server_.Requests())
      if (request.path == kPath) sent.push_back(request);
    return sent;
  }
};

TEST_F(InquiryTest, AnyAnswerWithStatus200IsASuccess) {
  // Status alone decides: an empty body, JSON cut short and even a result of false all pass, so
  // the body is not read for a verdict.
  const char* bodies[] = {"", "{}", R"({"result": false})", "ok", "<html><body>受付</body></html>", "[1, 2"};
  for (const char* body : bodies) {
    SCOPED_TRACE(body);
    server_.Route("POST", kPath, Reply{.body = body, .contentType = "text/html"});
    // Without this, lines from the round before could satisfy the searches below.
    harness_.log().Clear();
    Outcome outcome = Send();
    EXPECT_TRUE(outcome.result);
    EXPECT_EQ(outcome.reason, std::nullopt);
    EXPECT_EQ(outcome.info, nullptr);
    const auto& log = harness_.log();
    // Each search starts from the line found before it, so the lines are looked for in the order
    // of the exchange: start, status check, finish, status code, body. For the empty body only the
    // prefix is matched.
    int at = log.IndexOf("Tessera.Request.Inquiry.Send開始");
    at = log.IndexOf("---- サービス状況取得 ----", at);
    at = log.IndexOf("request.StateFinished", at);
    at = log.IndexOf("response.StatusCode : 200", at);
    at = log.IndexOf(std::string("取得JSON : ") + body, at);
    EXPECT_GE(at, 0) << log.All();
  }
}

TEST_F(InquiryTest, TheFiveFieldsGoAsTypedWithTheTokenAndAppIdOne) {
  server_.Route("POST", kPath, Reply{.body = "{}"});
  // Holds what trimming or wrong form encoding would damage: outer spaces, "+", "&", "=", "%",
  // both kinds of line break and an emoji beyond the 16-bit range.
  const Texts texts = {" fan+1@example.com ", "", "件名\r\n二行目 ", "  本文 &=+% 😀\n\n改行のあと  "};
  Send(texts);
  auto sent = Sent();
  ASSERT_EQ(sent.size(), 1u);
  const auto& r = sent[0];
  EXPECT_EQ(r.method, "POST");
  EXPECT_EQ(r.Header("Authorization"), std::string("Bearer ") + kToken);
  EXPECT_EQ(r.Header("Accept"), "application/json");
  EXPECT_EQ(r.Param("app_id"), "1") << "not the configured app id " << kAppId;
  EXPECT_EQ(r.Param("from"), texts.from);
  EXPECT_EQ(r.Param("name"), "") << "an empty text is an empty field";
  EXPECT_EQ(r.Param("subject"), texts.title);
  EXPECT_EQ(r.Param("str"), texts.str);
  // Together with the five checks above, this rules out any further field.
  EXPECT_EQ(r.params.size(), 5u);
}

TEST_F(InquiryTest, UnderMaintenanceNothingReachesTheServer) {
  // The route would answer with success, so only the status check can be what stops the inquiry.
  server_.Route("POST", kPath, Reply{.body = "{}"});
  MonitorSays(R"({"maintenances": [{"id": 7, "state": true, "begin_at": 100, "end_at": 200}]})");
  Outcome outcome = Send();
  EXPECT_FALSE(outcome.result);
  EXPECT_EQ(outcome.reason, FaildReason::NotAvailableService);
  ASSERT_NE(outcome.info, nullptr);
  EXPECT_EQ(outcome.info->Maintenance->end_at, 200);
  EXPECT_TRUE(Sent().empty());
}

TEST_F(InquiryTest, AnyOtherAnswerIsAFailureWithoutReason) {
  // The dropped connection promises 2000 bytes and ends after 10. The late answer delays the
  // inquiry itself and not the status check, and unlike a slow monitor at registration it gives no
  // Timeout reason.
  struct Case {
    const char* what;
    Reply reply;
  } cases[] = {
      {"400", {.status = 400, .body = R"({"error": "from is required"})"}},
      {"413", {.status = 413, .body = "too large", .contentType = "text/plain"}},
      {"500", {.status = 500, .body = "{}"}},
      {"a proxy's HTML error page", {.status = 502, .body = "<html><body>Bad Gateway</body></html>", .contentType = "text/html"}},
      {"a dropped connection", {.body = std::string(2000, 'x'), .truncateAfter = 10}},
      {"an answer later than the time-out", {.body = "{}", .delay = 2500ms}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    server_.Route("POST", kPath, c.reply);
    harness_.log().Clear();
    Outcome outcome = Send();
    EXPECT_FALSE(outcome.result);
    EXPECT_EQ(outcome.reason, std::nullopt);
    EXPECT_EQ(outcome.info, nullptr);
    EXPECT_FALSE(harness_.log().Contains("取得JSON : "));
  }
  // The list was not cleared between rows, so six cases must give six requests, and a single retry
  // would make seven.
  EXPECT_EQ(Sent().size(), std::size(cases)) << "each sent once, none retried";
}

TEST_F(InquiryTest, AFailedStatusCheckSendsNothing) {
  // A monitor that answers 503 says nothing about maintenance. The inquiry is held back all the
  // same, but without the NotAvailableService reason.
  Monitor({.status = 503});
  Outcome outcome = Send();
  EXPECT_FALSE(outcome.result);
  EXPECT_EQ(outcome.reason, std::nullopt);
  EXPECT_TRUE(Sent().empty());
}

}  // namespace
}  // namespace Tessera::Test
