// The configuration: strict schema, address selection per build, loading the
// text resource "config" and the document shipped in resources/.

#include "core/ConfigProvider.h"
#include "platform/device.h"
#include "platform/log.h"
#include "platform/resources.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

using Tessera::ConfigProvider;
using ::testing::HasSubstr;

namespace fs = std::filesystem;

// Only the build flag matters to the configuration.
class BuildFlagDevice : public engine::Device {
 public:
  explicit BuildFlagDevice(bool development) : development_(development) {}
  fs::path TemporaryCacheDirectory() const override { return fs::temp_directory_path(); }
  engine::SystemLanguage Language() const override { return engine::SystemLanguage::Japanese; }
  engine::RuntimePlatform Platform() const override { return engine::RuntimePlatform::LinuxDesktop; }
  bool IsDevelopmentBuild() const override { return development_; }

 private:
  bool development_;
};

// The text ends inside the env mapping, so a line indented by two spaces and appended to it
// becomes another env key. Each of the six addresses is different, so a result shows both which
// entry and which variant was picked.
constexpr std::string_view kAddresses = R"(
env:
  ApiVer: v1
  urls:
    api: {release: "https://release/api/", staging: "https://staging/api/", debug: "http://debug/api/"}
    monitor: {release: "https://release/status", staging: "https://staging/status", debug: "http://debug/status"}
)";

// Loads a document through the text resource "config", as the app does.
class ConfigLoadTest : public ::testing::Test {
 protected:
  // The process id in the directory name keeps two test processes running at once from overwriting
  // each other's config.yml.
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("tessera-config-" + std::to_string(::getpid()));
    fs::create_directories(root_);
    engine::resources::SetRoot(root_);
  }
  // The resource root and the installed device outlive a test, so both are put back here. The root
  // returns to the shipped resources before the temporary directory is deleted; otherwise later
  // tests would look in a directory that is gone.
  void TearDown() override {
    engine::resources::SetRoot(TESSERA_SOURCE_DIR "/resources");
    engine::Device::uninstall();
    fs::remove_all(root_);
  }
  // The stream is a temporary that dies at the end of the statement, so the text is flushed and
  // the file closed before a following Load reads it. Opening it again truncates, which lets a
  // test replace an earlier document.
  void WriteConfig(std::string_view text) { std::ofstream(root_ / "config.yml") << text; }
  void LoadDocument(std::string_view text) {
    WriteConfig(text);
    ConfigProvider::Load();
  }

  fs::path root_;
};

// A release build takes the release address whatever IsStaging says. A development build takes
// staging when the flag is true and debug when it is false or absent, so a document without the
// key behaves like the fourth case.
TEST_F(ConfigLoadTest, AddressesFollowTheBuildAndIsStaging) {
  struct Case {
    bool developmentBuild;
    std::string isStagingLine;
    std::string api;
    std::string monitor;
  } cases[] = {
      {false, "  IsStaging: true\n", "https://release/api/", "https://release/status"},
      {false, "  IsStaging: false\n", "https://release/api/", "https://release/status"},
      {true, "  IsStaging: true\n", "https://staging/api/", "https://staging/status"},
      {true, "  IsStaging: false\n", "http://debug/api/", "http://debug/status"},
      {true, "", "http://debug/api/", "http://debug/status"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "development " << c.developmentBuild << ", " << c.isStagingLine);
    // The device is in place before the load and before the getters, so the flag is right for
    // whichever of them consults it.
    engine::Device::install(std::make_unique<BuildFlagDevice>(c.developmentBuild));
    LoadDocument(std::string(kAddresses) + c.isStagingLine);
    EXPECT_EQ(ConfigProvider::ApiUrl(), c.api);
    EXPECT_EQ(ConfigProvider::MonitorUrl(), c.monitor);
  }
}

// Two kinds of failure are covered: a document outside the schema throws, while a missing resource
// is logged and Load returns normally. Both leave the earlier settings in force.
TEST_F(ConfigLoadTest, AFailedLoadKeepsTheSettingsLoadedBefore) {
  LoadDocument("app: {Id: 5}\n");
  // The valid Id: 6 stands before the undeclared key 'id'. Had the parser written straight into
  // the live settings, the 6 would already be there when the error was raised; reading 5
  // afterwards shows that a document takes effect as a whole or not at all.
  WriteConfig("app: {Id: 6, id: 7}\n");
  EXPECT_THROW(ConfigProvider::Load(), engine::yaml::Error);
  EXPECT_EQ(ConfigProvider::app().Id, 5);

  fs::remove(root_ / "config.yml");
  std::vector<std::string> errors;
  // The sink holds a reference to the local vector, so it has to be removed before the test
  // returns. Lines of other levels are dropped, which leaves ElementsAre to demand exactly one
  // error.
  int sink = engine::log::AddSink([&](engine::log::Level level, std::string_view line) {
    if (level == engine::log::Level::Error) errors.emplace_back(line);
  });
  ConfigProvider::Load();
  engine::log::RemoveSink(sink);
  EXPECT_THAT(errors, ::testing::ElementsAre("Assets/Resources/config.txt 設定ファイルの読み込みに失敗しました。"));
  EXPECT_EQ(ConfigProvider::app().Id, 5);
}

// The resource with Id 5 stays on disk throughout, so the values 5, 9, 5 follow the chosen source
// alone. A change of source shows after the next Load. Clearing it at the end also matters to
// later tests, since elsewhere.yml is deleted with the directory.
TEST_F(ConfigLoadTest, ASourceFileTakesThePlaceOfTheResourceUntilCleared) {
  LoadDocument("app: {Id: 5}\n");
  auto file = root_ / "elsewhere.yml";
  std::ofstream(file) << "app: {Id: 9}\n";
  ConfigProvider::SetSourceFile(file.string());
  ConfigProvider::Load();
  EXPECT_EQ(ConfigProvider::app().Id, 9);
  ConfigProvider::SetSourceFile("");
  ConfigProvider::Load();
  EXPECT_EQ(ConfigProvider::app().Id, 5);
}

// Parse returns its result as a value, so these tests need no resource root, device or fixture.
TEST(ConfigParse, AbsentKeysKeepZeroValuesAndAMissingDeviceTokenStaysNull) {
  auto empty = ConfigProvider::Parse("");
  EXPECT_EQ(empty.app.Id, 0);
  EXPECT_EQ(empty.env.RequestTimeout, 0);
  EXPECT_FALSE(empty.env.IsStaging);
  EXPECT_EQ(empty.env.ApiVer, "");
  EXPECT_EQ(empty.env.DevelopmentDeviceToken, std::nullopt);

  // A key with nothing after the colon is a YAML null. RequestTimeout beside it is still read, so
  // the null affects its own field and not the rest of the record.
  auto partial = ConfigProvider::Parse("env:\n  RequestTimeout: 10\n  DevelopmentDeviceToken:\n");
  EXPECT_EQ(partial.env.RequestTimeout, 10);
  EXPECT_EQ(partial.env.DevelopmentDeviceToken, std::nullopt) << "a null value is the same as an absent key";

  auto given = ConfigProvider::Parse("env:\n  DevelopmentDeviceToken: \"\"\n  ScreenTransitionDuration: 0.25\n");
  EXPECT_EQ(given.env.DevelopmentDeviceToken, std::optional<std::string>(""));
  EXPECT_FLOAT_EQ(given.env.ScreenTransitionDuration, 0.25f);
}

// Keys are matched with their exact case at each level, and a key the schema lacks is an error
// instead of being skipped. A misspelt setting therefore stops the load and cannot silently leave
// a zero value behind.
TEST(ConfigParse, RefusesDocumentsOutsideTheSchema) {
  struct Case {
    std::string name;
    std::string document;
    std::string message;  // part of the error that points at the fault
  } cases[] = {
      {"key differing only in case", "env:\n  apiVer: v1\n", "undeclared key 'apiVer'"},
      {"root key differing in case", "App:\n  Id: 1\n", "undeclared key 'App'"},
      {"undeclared key", "env:\n  RequestTimeOutSeconds: 3\n", "undeclared key 'RequestTimeOutSeconds'"},
      {"nested undeclared key", "env:\n  urls:\n    api:\n      Debug: x\n", "undeclared key 'Debug'"},
      {"text for an int", "app:\n  Id: abc\n", "$.app.Id (line 2): expected an integer, got 'abc'"},
      {"fraction for an int", "env:\n  RequestTimeout: 1.5\n", "$.env.RequestTimeout"},
      {"not a boolean", "env:\n  IsStaging: maybe\n", "$.env.IsStaging"},
      {"list for a record", "env:\n  urls: [1, 2]\n", "$.env.urls (line 2): expected a mapping"},
      {"mapping for a text", "env:\n  ApiVer: {a: 1}\n", "$.env.ApiVer"},
      {"repeated key", "app:\n  Id: 1\n  Id: 2\n", "key 'Id' appears twice"},
      {"malformed YAML", "env: [\n", "malformed YAML"},
      {"scalar document", "just text\n", "expected a mapping"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The exception is caught by hand because its text is checked too. A document that is accepted
    // reaches ADD_FAILURE, and an exception of another type leaves the test and fails it.
    try {
      ConfigProvider::Parse(c.document);
      ADD_FAILURE() << "accepted";
    } catch (const engine::yaml::Error& e) {
      EXPECT_THAT(e.what(), HasSubstr(c.message));
    }
  }
}

// This reads the real document, so it fails when an edit breaks the schema or drops a needed
// value. The development flag rules out the release addresses; the debug ones then appear only
// while IsStaging is not true in that document.
TEST(ShippedConfig, DebugAddressesPointAtTheLocalReferenceServer) {
  engine::resources::SetRoot(TESSERA_SOURCE_DIR "/resources");
  engine::Device::install(std::make_unique<BuildFlagDevice>(true));
  ConfigProvider::Load();
  ASSERT_TRUE(ConfigProvider::IsLoaded());
  EXPECT_EQ(ConfigProvider::ApiUrl(), "http://127.0.0.1:8080/api/");
  EXPECT_EQ(ConfigProvider::env().ApiVer, "v1");
  EXPECT_EQ(ConfigProvider::MonitorUrl(), "http://127.0.0.1:8080/status");
  // From here on the exact values are free to change. The checks ask only that a number is
  // positive or a text is present, which catches a key that was removed, since absent keys read as
  // zero or empty.
  EXPECT_GT(ConfigProvider::env().RequestTimeout, 0);
  EXPECT_GT(ConfigProvider::app().Id, 0);
  EXPECT_FALSE(ConfigProvider::env().DeviceIdentifierFileName.empty());
  EXPECT_FALSE(ConfigProvider::links().VideoChannel.empty());
  EXPECT_FALSE(ConfigProvider::links().SocialNetwork.empty());
  EXPECT_FALSE(ConfigProvider::links().IosStore.empty());
  EXPECT_FALSE(ConfigProvider::links().AndroidStore.empty());
  engine::Device::uninstall();
}

}  // namespace
