#pragma once
// Request tests: the cache fixture plus a fixture server whose monitor and
// API routes the test chooses, and a scan of the log for the secrets.

#include "api/RequestBase.h"
#include "core/App.h"
#include "tests/filemanager/cache_test_support.h"
#include "tests/support/fixture_server.h"

#include <gmock/gmock.h>

namespace Tessera::Test {

inline constexpr const char* kToken = "tok-3f9a1c7e5b";
inline constexpr const char* kPushToken = "push-88d0aa41";
inline constexpr int kAppId = 7;

// What one completion reported.
struct Outcome {
  bool result = false;
  Request::Base::Reason reason;
  Request::Base::ErrorInfo info;
};

class RequestTest : public CacheTest {
 protected:
  void SetUp() override {
    CacheTest::SetUp();
    push_->token = kPushToken;
    // What the init chain's token wait stores and the registration sends.
    App::SetDeviceTokenForTests(kPushToken);
    ConfigureFor(server_.Url("/status"));
  }
  void TearDown() override {
    App::Reset();
    std::string log = harness_.log().All();
    EXPECT_THAT(log, ::testing::Not(::testing::HasSubstr(kToken)));
    EXPECT_THAT(log, ::testing::Not(::testing::HasSubstr(kPushToken)));
    CacheTest::TearDown();
  }

  void ConfigureFor(const std::string& monitorUrl, const std::string& apiUrl = "") {
    Configure({.apiUrl = apiUrl.empty() ? server_.Url("/api/") : apiUrl, .monitorUrl = monitorUrl, .appId = kAppId,
               .requestTimeoutSeconds = 1});
    InitFileManager();
  }

  void Monitor(Reply reply) { server_.Route("GET", "/status", std::move(reply)); }
  void MonitorSays(std::string body) { Monitor({.body = std::move(body)}); }

  FixtureServer server_;
};

}  // namespace Tessera::Test
