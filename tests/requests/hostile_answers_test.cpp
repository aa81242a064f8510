// Answers a broken or hostile server may give: bodies that do not parse while
// they carry the access token or a ticket key, and bodies too long for a log line.

#include "api/DeviceIdentifier.h"
#include "api/News.h"
#include "api/Ticket.h"
#include "store/FileManager.h"
#include "tests/requests/request_test_support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace Tessera::Test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

constexpr const char* kSecret = "hostile-5f0e9d2c41";

// Malformed or mistyped answers, each holding the secret once as `field`'s
// value, and a piece of what the log says about it.
struct Malformed {
  const char* what;
  std::string body;
  std::string logged;  // part of the line "JSON の解析に失敗しました : …"
};

std::vector<Malformed> MalformedAnswers(const std::string& field) {
  const std::string open = "{\"" + field + "\": \"" + kSecret;
  // The column where the parser stopped: just past the secret.
  const std::string past = "parse error at line 1, column " + std::to_string(open.size() + 1) + ": ";
  return {
      {"an unterminated string", open, past + "syntax error while parsing value - invalid string: missing closing quote"},
      {"a bad UTF-8 byte after the secret", open + "\xff\"}", past + "syntax error while parsing value - invalid string: ill-formed UTF-8 byte"},
      {"a control character after the secret", open + "\x01\"}", "invalid string: control character U+0001 (SOH)"},
      {"a broken escape after the secret", open + "\\u12\"}", "invalid string: '\\u' must be followed by 4 hex digits"},
      {"text after the string", open + "\"x}", "syntax error while parsing object - invalid literal"},
      {"the secret unquoted", "{\"" + field + "\": " + kSecret + "}", "syntax error while parsing value - invalid literal"},
      {"an HTML page", std::string("<html><body>") + kSecret + "</body></html>", "line 1, column 1: syntax error"},
      {"a number out of range after it", open + "\", \"app_id\": 1e999}", "[json.exception.out_of_range.406]"},
      {"a mistyped field beside it", "{\"" + field + "\": 5, \"member_id\": \"" + kSecret + "\"}",
       "$." + field + ": expected a string, got an integer"},
  };
}

class HostileAnswers : public RequestTest {
 protected:
  void SetUp() override {
    RequestTest::SetUp();
    MonitorSays("{}");
    WriteTokenFile(kToken);
  }

  // Checks one answer's log: the error's kind and place, and no piece of the secret.
  void ExpectLoggedWithoutTheSecret(const Malformed& answer) {
    std::vector<std::string> errors;
    for (const auto& line : harness_.log().Lines())
      if (line.starts_with("JSON の解析に失敗しました : ")) errors.push_back(line);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_THAT(errors[0], HasSubstr(answer.logged));
    for (const auto& line : harness_.log().Lines()) {
      EXPECT_THAT(line, Not(HasSubstr("hostile-5f0e")));
      EXPECT_THAT(line, Not(HasSubstr("last read")));
    }
  }
};

TEST_F(HostileAnswers, ARegistrationAnswerThatDoesNotParseNeverBringsItsTokenToTheLog) {
  for (const auto& answer : MalformedAnswers("fernet_token")) {
    SCOPED_TRACE(answer.what);
    harness_.log().Clear();
    server_.Route("POST", "/api/v1/users/device_identifier", Reply{.body = answer.body});
    std::optional<bool> result;
    Request::DeviceIdentifier().Fetch([&](bool ok, auto, auto, auto) { result = ok; });
    ASSERT_TRUE(Await([&] { return result.has_value(); }));
    EXPECT_FALSE(*result);
    EXPECT_EQ(File::Manager::ReadDeviceIdentifierFile(), kToken);
    ExpectLoggedWithoutTheSecret(answer);
  }
}

TEST_F(HostileAnswers, AnAccessKeyAnswerThatDoesNotParseNeverBringsItsKeyToTheLog) {
  for (const auto& answer : MalformedAnswers("key")) {
    SCOPED_TRACE(answer.what);
    harness_.log().Clear();
    server_.Route("POST", "/api/v1/tickets/access_key", Reply{.body = answer.body});
    std::optional<bool> result;
    std::shared_ptr<std::string> key;
    Request::Ticket().FetchAccessKey(3, [&](bool ok, auto, auto, std::shared_ptr<std::string> k) {
      result = ok;
      key = std::move(k);
    });
    ASSERT_TRUE(Await([&] { return result.has_value(); }));
    EXPECT_FALSE(*result);
    EXPECT_EQ(key, nullptr);
    ExpectLoggedWithoutTheSecret(answer);
  }
}

// ---- long bodies in the log

// A news list of exactly `size` bytes whose one title is `title` padded with "x" in front.
std::string NewsListOfSize(size_t size, const std::string& title = "") {
  const std::string head = R"([{"id":1,"title":")", tail = R"("}])";
  return head + std::string(size - head.size() - tail.size() - title.size(), 'x') + title + tail;
}

class LongBodies : public RequestTest {
 protected:
  void SetUp() override {
    RequestTest::SetUp();
    MonitorSays("{}");
  }

  // Fetches the news list answered with `body`; returns its items and the one "取得JSON" line.
  std::pair<std::shared_ptr<Request::News::Items>, std::string> Fetch(const std::string& body) {
    server_.Route("GET", "/api/v1/news", Reply{.body = body});
    harness_.log().Clear();
    std::optional<bool> result;
    std::shared_ptr<Request::News::Items> items;
    Request::News().Fetch([&](bool ok, auto, auto, std::shared_ptr<Request::News::Items> list) {
      result = ok;
      items = std::move(list);
    });
    EXPECT_TRUE(Await([&] { return result.has_value(); }));
    std::vector<std::string> lines;
    for (const auto& line : harness_.log().Lines())
      if (line.starts_with("取得JSON : ")) lines.push_back(line);
    EXPECT_EQ(lines.size(), 1u);
    return {items, lines.empty() ? "" : lines[0]};
  }
};

TEST_F(LongBodies, ABodyLineIsCutAfter4KBAtACharacterBoundaryWithItsLength) {
  const std::string kana = "あいう";  // three bytes each
  struct Case {
    const char* what;
    std::string body;
    std::string logged;
  } cases[] = {
      {"4096 bytes: whole", NewsListOfSize(4096), NewsListOfSize(4096)},
      {"4097 bytes: cut", NewsListOfSize(4097), NewsListOfSize(4097).substr(0, 4096) + "…（全 4097 バイト）"},
      // "あ" takes bytes 4094 to 4096 (from 0): it is not split, it goes.
      {"a character across the limit", NewsListOfSize(4094 + 9 + 3, kana),
       NewsListOfSize(4094 + 9 + 3, kana).substr(0, 4094) + "…（全 4106 バイト）"},
      {"a character ending at the limit", NewsListOfSize(4093 + 9 + 3, kana),
       NewsListOfSize(4093 + 9 + 3, kana).substr(0, 4096) + "…（全 4105 バイト）"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto [items, line] = Fetch(c.body);
    ASSERT_NE(items, nullptr);
    EXPECT_EQ(line, "取得JSON : " + c.logged);
  }
}

TEST_F(LongBodies, ATwoMegabyteListIsReadWholeAndLoggedIn4KB) {
  std::string body = "[";
  for (int id = 1; body.size() < 2u << 20; ++id)
    body += std::string(id > 1 ? "," : "") + R"({"id":)" + std::to_string(id) + R"(,"title":")" + std::string(1000, 'n') + "\"}";
  body += "]";
  const size_t items = static_cast<size_t>(std::count(body.begin(), body.end(), '{'));
  auto [list, line] = Fetch(body);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->size(), items);
  EXPECT_EQ(list->back().id, static_cast<int>(items));
  EXPECT_EQ(line, "取得JSON : " + body.substr(0, 4096) + "…（全 " + std::to_string(body.size()) + " バイト）");
}

}  // namespace
}  // namespace Tessera::Test
