// Device registration: the exchange, the token file, and the store's
// online/offline decision row by row.

#include "api/DeviceIdentifier.h"
#include "api/News.h"
#include "server/testing/reference_server.h"
#include "store/DeviceIdentifier.h"
#include "store/FileManager.h"
#include "tests/requests/request_test_support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <unistd.h>

namespace Tessera::Test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using FaildReason = Request::Base::FaildReason;

constexpr const char* kPath = "/api/v1/users/device_identifier";
constexpr const char* kNewToken = "tok-new-51c2e9";
// The end_at of 20 is read back in the failure table, to show that the error info came from this
// answer.
constexpr const char* kInForce = R"({"maintenances": [{"id": 7, "state": true, "begin_at": 10, "end_at": 20}]})";

// The token is spliced in without escaping, so it must hold no quotes or backslashes.
std::string Answer(const std::string& token) {
  return R"({"fernet_token": ")" + token + R"(", "member_id": "m1", "app_id": 7, "device_type": "other"})";
}

// Each test starts with no maintenance and a registration that succeeds. Tests that need something
// else route the same path again or change the monitor's answer.
class DeviceIdentifierTest : public RequestTest {
 protected:
  void SetUp() override {
    RequestTest::SetUp();
    MonitorSays("{}");
    server_.Route("POST", kPath, Reply{.body = Answer(kNewToken)});
  }

  // Runs the store's whole decision, status check and fallback to the stored token included, and
  // returns what its callback was given.
  Outcome FetchData() {
    int calls = 0;
    Outcome outcome;
    Store::DeviceIdentifier::Instance().FetchData([&](bool result, auto reason, auto info) {
      ++calls;
      outcome = {result, reason, info};
    });
    // EXPECT is used because ASSERT macros need a void function. If the wait fails, the caller
    // gets a default outcome and its own checks go on.
    EXPECT_TRUE(Await([&] { return calls > 0; }));
    // The extra frames give a wrongly repeated callback time to arrive before the count is
    // checked.
    harness_.RunFrames(10);
    EXPECT_EQ(calls, 1);
    return outcome;
  }
};

// In each row that does not register, the result equals tokenFile: an old token is enough to go
// on, and without one the fetch fails. The reason is separate from the result, so a row can
// succeed and still report maintenance, a time-out or being offline. A failed registration itself,
// such as status 500 or an unreadable body, gives no reason.
TEST_F(DeviceIdentifierTest, TheFailureTableRowByRow) {
  struct Case {
    const char* what;
    bool online;
    std::function<void()> arrange;
    bool tokenFile;
    bool result;
    std::optional<FaildReason> reason;
    bool errorInfo;
    const char* tokenAfter;  // nullptr: no token file afterwards
  } cases[] = {
      {"online, registered", true, [] {}, false, true, std::nullopt, false, kNewToken},
      {"online, registered over an old token", true, [] {}, true, true, std::nullopt, false, kNewToken},
      {"online, maintenance, token file", true, [&] { MonitorSays(kInForce); }, true, true,
       FaildReason::NotAvailableService, true, kToken},
      {"online, maintenance, no token file", true, [&] { MonitorSays(kInForce); }, false, false,
       FaildReason::NotAvailableService, true, nullptr},
      {"online, server error, token file", true, [&] { server_.Route("POST", kPath, Reply{.status = 500}); }, true,
       true, std::nullopt, false, kToken},
      {"online, server error, no token file", true, [&] { server_.Route("POST", kPath, Reply{.status = 500}); },
       false, false, std::nullopt, false, nullptr},
      {"online, unreadable answer, token file", true, [&] { server_.Route("POST", kPath, Reply{.body = "{\"fernet"}); },
       true, true, std::nullopt, false, kToken},
      {"online, monitor too slow, token file", true, [&] { Monitor({.body = "{}", .delay = 2500ms}); }, true, true,
       FaildReason::Timeout, false, kToken},
      {"online, monitor too slow, no token file", true, [&] { Monitor({.body = "{}", .delay = 2500ms}); }, false,
       false, FaildReason::Timeout, false, nullptr},
      {"offline, token file", false, [] {}, true, true, FaildReason::Error, false, kToken},
      {"offline, no token file", false, [] {}, false, false, FaildReason::NeedOnline, false, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MonitorSays("{}");
    server_.Route("POST", kPath, Reply{.body = Answer(kNewToken)});
    // Runs after the two default routes, because a row's arrangement replaces one of them. The
    // defaults are set anew each time so that a 500 or a slow monitor does not carry over into the
    // next row.
    c.arrange();
    // The row before may have left a token file, so it is removed even when this row writes its
    // own.
    fs::remove(TokenFile());
    if (c.tokenFile) WriteTokenFile(kToken);
    online_->online = c.online;
    // The server's request list grows over all rows, so an offline row can only compare it with
    // its size before the fetch.
    size_t requestsBefore = server_.Requests().size();

    Outcome outcome = FetchData();
    EXPECT_EQ(outcome.result, c.result);
    EXPECT_EQ(outcome.reason, c.reason);
    EXPECT_EQ(outcome.info != nullptr, c.errorInfo);
    // The check above does not stop the test, so the pointer is tested again before it is
    // followed.
    if (c.errorInfo && outcome.info) {
      EXPECT_EQ(outcome.info->Maintenance->end_at, 20);
    }
    // Comparing a std::string with a C string compares the characters. For the failing rows this
    // also shows that the old token was neither emptied nor overwritten.
    if (c.tokenAfter)
      EXPECT_EQ(File::Manager::ReadDeviceIdentifierFile(), c.tokenAfter);
    else
      EXPECT_FALSE(fs::exists(TokenFile()));
    // The record is kept only from a registration that succeeded.
    bool registered = c.tokenAfter && std::string(c.tokenAfter) == kNewToken;
    // The store is a single instance shared by all rows. The second row registers and the third
    // expects no record, so a failed fetch must also drop the record of an earlier success.
    EXPECT_EQ(Store::DeviceIdentifier::Instance().Record() != nullptr, registered);
    // Offline, not even the status check may go out.
    if (!c.online) {
      EXPECT_EQ(server_.Requests().size(), requestsBefore);
    }
  }
}

TEST_F(DeviceIdentifierTest, TheRegistrationSendsItsFieldsAndNeverAnAuthorizationHeader) {
  // A stored token makes the test meaningful: it must travel as the fernet_token field and still
  // not appear as an Authorization header.
  WriteTokenFile(kToken);
  FetchData();
  std::vector<SeenRequest> registrations;
  // Other requests, such as the status check, may be in the list too, so only the registration
  // path is counted.
  for (const auto& request : server_.Requests())
    if (request.path == kPath) registrations.push_back(request);
  ASSERT_EQ(registrations.size(), 1u);
  const auto& r = registrations[0];
  EXPECT_EQ(r.method, "POST");
  EXPECT_EQ(r.Header("Authorization"), std::nullopt);
  EXPECT_EQ(r.Header("Accept"), "application/json");
  EXPECT_EQ(r.Param("device_type"), "other");
  EXPECT_EQ(r.Param("device_token"), kPushToken);
  EXPECT_EQ(r.Param("fernet_token"), kToken);
  EXPECT_EQ(r.Param("app_id"), "7");
  EXPECT_EQ(r.Param("app_version"), "2.0.4");
  // The strings must match the log exactly, odd spellings included. Only their presence is
  // checked, not their order.
  for (const char* line : {"_fetchData開始", "オンライン処理", "_reuqest.Fetchコール", "deviceType : other", "app_id : 7",
                           "app_version : 2.0.4", "request.StateFinished", "データ取得処理終了"})
    EXPECT_TRUE(harness_.log().Contains(line)) << line;
  EXPECT_TRUE(harness_.log().Contains("write token: " + TokenFile().string()));
}

TEST_F(DeviceIdentifierTest, DeviceTypeFollowsThePlatform) {
  using engine::RuntimePlatform;
  struct Case {
    RuntimePlatform platform;
    const char* type;
  } cases[] = {{RuntimePlatform::IPhone, "ios"}, {RuntimePlatform::Android, "android"},
               {RuntimePlatform::WindowsDesktop, "windows"}, {RuntimePlatform::LinuxDesktop, "other"},
               {RuntimePlatform::MacDesktop, "other"}};
  // DeviceType is static and reads the platform at each call, so changing the fake device is
  // enough and no request is sent.
  for (const auto& c : cases) {
    device_->platform = c.platform;
    EXPECT_EQ(Request::DeviceIdentifier::DeviceType(), c.type);
  }
}

TEST_F(DeviceIdentifierTest, TheTokenFileHasAByteOrderMarkAndIsOwnerOnly) {
  WriteTokenFile("old");
  // The old file is opened to everyone first. Had it started with narrow permissions, the check
  // below could pass without the write setting them.
  fs::permissions(TokenFile(), fs::perms::all, fs::perm_options::replace);
  FetchData();
  // ReadFile gives the raw bytes, the three of the mark and then the token.
  // ReadDeviceIdentifierFile returns the token without the mark, as the failure table shows.
  EXPECT_EQ(ReadFile(TokenFile()), std::string("\xEF\xBB\xBF") + kNewToken);
  EXPECT_EQ(fs::status(TokenFile()).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  // The token file must be the cache's only entry, so a temporary file left behind by the write
  // would fail here.
  for (const auto& entry : fs::directory_iterator(cache_)) EXPECT_EQ(entry.path(), TokenFile());
}

// ---- a token that cannot be stored

// Every entry below the directory with a file's content, or "/" for a directory.
std::map<fs::path, std::string> Contents(const fs::path& directory) {
  // Keyed by path, so comparing two of these maps finds added, removed and changed entries alike.
  // Iterating throws if a directory cannot be read, so a cache under test must stay readable.
  std::map<fs::path, std::string> contents;
  for (const auto& entry : fs::recursive_directory_iterator(directory)) {
    std::ifstream in(entry.path(), std::ios::binary);
    contents[entry.path()] = entry.is_directory() ? "/" : std::string(std::istreambuf_iterator<char>(in), {});
  }
  return contents;
}

class UnstorableTokenTest : public DeviceIdentifierTest {
 protected:
  // Registers against an answer with a new token whose write fails; the
  // exchange then reports failure and the cache holds what it held before.
  void ExpectTheFetchFailsAndTheCacheIsUnchanged() {
    auto before = Contents(cache_);
    std::optional<bool> result;
    std::shared_ptr<Request::DeviceIdentifier::Record> record;
    // Calls the request directly instead of the store. The store would turn the failure into a
    // success whenever an old token exists, and so hide it.
    Request::DeviceIdentifier().Fetch([&](bool ok, auto, auto, auto answer) {
      result = ok;
      record = std::move(answer);
    });
    // A failed ASSERT leaves only this helper. The calling test goes on, so the read-only test
    // still restores its permissions.
    ASSERT_TRUE(Await([&] { return result.has_value(); }));
    EXPECT_FALSE(*result);
    EXPECT_EQ(record, nullptr);
    EXPECT_EQ(Contents(cache_), before);
    EXPECT_TRUE(harness_.log().Contains("トークンを保存できません"));
  }
};

TEST_F(UnstorableTokenTest, InAReadOnlyCacheTheOldTokenFileStays) {
  if (::geteuid() == 0) GTEST_SKIP() << "directory permissions do not bind root";
  WriteTokenFile(kToken);
  // Read and execute let the directory be listed and its files opened, but no entry can be
  // created, renamed or removed in it.
  fs::permissions(cache_, fs::perms::owner_read | fs::perms::owner_exec, fs::perm_options::replace);
  ExpectTheFetchFailsAndTheCacheIsUnchanged();
  // Write permission is given back so that the cache can be changed and cleared again.
  fs::permissions(cache_, fs::perms::owner_all, fs::perm_options::replace);
  EXPECT_EQ(File::Manager::ReadDeviceIdentifierFile(), kToken);
}

TEST_F(UnstorableTokenTest, ADirectoryWhereTheTokenFileGoesStays) {
  fs::create_directories(TokenFile());
  // The file inside keeps the directory from being removed as an empty one, and its loss would
  // show in the comparison.
  WriteFile(TokenFile() / "inside", "kept");
  ExpectTheFetchFailsAndTheCacheIsUnchanged();
}

// Kept as registration has always done it: no token in the answer empties the
// token file, the start goes on, and later requests send "Bearer " alone.
TEST_F(DeviceIdentifierTest, AnAnswerWithoutATokenWritesAnEmptyTokenFileAndTheStartGoesOn) {
  // The token is missing, empty, null, and missing from an empty object. All four parse, so they
  // count as registrations, unlike the unreadable body in the failure table.
  const char* answers[] = {R"({"member_id": "m1"})", R"({"fernet_token": "", "member_id": "m1"})",
                           R"({"fernet_token": null})", "{}"};
  for (const char* answer : answers) {
    SCOPED_TRACE(answer);
    // Written again for each answer, so that an empty file afterwards is the work of this round
    // and not of the one before.
    WriteTokenFile(kToken);
    server_.Route("POST", kPath, Reply{.body = answer});
    Outcome outcome = FetchData();
    EXPECT_TRUE(outcome.result);
    EXPECT_EQ(outcome.reason, std::nullopt);
    EXPECT_EQ(ReadFile(TokenFile()), "\xEF\xBB\xBF");
    EXPECT_EQ(Request::Base::ReadAccessToken(), "");
  }
  // The header's trailing space matters here, so the request head is read as raw text and not
  // through parsed headers. Status checks still go to the fixture server, and only the API calls
  // go to the listener.
  RawListener raw;
  ConfigureFor(server_.Url("/status"), raw.Url("/api/"));
  std::optional<bool> listed;
  Request::News().Fetch([&](bool result, auto, auto, auto) { listed = result; });
  // Only the end of the request is awaited. Its result is not checked, since the test is about
  // what was sent.
  ASSERT_TRUE(Await([&] { return listed.has_value(); }));
  ASSERT_EQ(raw.Heads().size(), 1u);
  EXPECT_THAT(raw.Heads()[0], ::testing::HasSubstr("Authorization: Bearer \r\n"));
}

TEST_F(DeviceIdentifierTest, AfterClearingTheCacheTheRegistrationSendsAnEmptyToken) {
  WriteTokenFile(kToken);
  File::Manager::ClearCache();
  FetchData();
  // The registration follows the status check, so it is the last request.
  ASSERT_FALSE(server_.Requests().empty());
  EXPECT_EQ(server_.Requests().back().Param("fernet_token"), "");
}

TEST_F(DeviceIdentifierTest, RegistersWithTheReferenceServerAndRenewsTheToken) {
  Testing::ReferenceServer reference;
  // From here on the fixture server is out of use: both the API and the monitor address point to
  // the reference server.
  Configure({.apiUrl = reference.ApiUrl(), .apiVer = reference.ApiVer(), .monitorUrl = reference.MonitorUrl(),
             .appId = 1, .requestTimeoutSeconds = 5});
  Outcome first = FetchData();
  // Must hold before Record() is followed below, as there is a record only after a successful
  // registration.
  ASSERT_TRUE(first.result);
  EXPECT_EQ(first.reason, std::nullopt);
  // Kept in a variable because the second fetch writes the file again, and the log is searched for
  // both tokens at the end.
  std::string token = File::Manager::ReadDeviceIdentifierFile();
  EXPECT_FALSE(token.empty());
  EXPECT_EQ(Store::DeviceIdentifier::Instance().Record()->FernetToken, token);

  EXPECT_TRUE(FetchData().result);  // sends the stored token back
  // The token must not be empty for the last check to mean anything, as an empty string is found
  // in any log.
  EXPECT_FALSE(File::Manager::ReadDeviceIdentifierFile().empty());
  EXPECT_THAT(harness_.log().All(), ::testing::Not(::testing::HasSubstr(token)));
  EXPECT_THAT(harness_.log().All(), ::testing::Not(::testing::HasSubstr(File::Manager::ReadDeviceIdentifierFile())));
}

}  // namespace
}  // namespace Tessera::Test
