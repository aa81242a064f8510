/*
 * Puts the movie section into a headless scene, points it at a test server and drives it by taps
 * and frames. SetUp installs the backends, ConfigureServer writes and loads the configuration,
 * Register or UseFixtureServer fills token_, and BuildScreen sets screen_, on which the show, open
 * and lookup helpers depend. The waits for the screen and the video are bounded and come back as a
 * bool, so the calling test decides what a time-out means. TearDown searches the log for the token
 * before it takes the state apart.
 */
#include "tests/movies/movies_test_support.h"

#include "core/App.h"
#include "core/ConfigProvider.h"
#include "core/Localize.h"
#include "core/MessageBox.h"
#include "movies/WindowFullscreen.h"
#include "platform/engine/automation.h"
#include "platform/engine/input.h"
#include "platform/engine/scene.h"
#include "store/DeviceIdentifier.h"
#include "store/FileManager.h"
#include "store/Movies.h"

#include <fmt/format.h>

#include <fstream>
#include <sstream>
#include <gmock/gmock.h>

namespace Tessera::Test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

void MoviesTest::SetUp() {
  CacheTest::SetUp();
  // App, Localize and Store::Movies keep static state, so it is cleared here as well as in
  // TearDown: a test then does not depend on what ran before it.
  App::Reset();
  Localize::Datas.clear();
  Store::Movies::Reset();
  push_->token = "push-movies-test";
  App::SetDeviceTokenForTests("push-movies-test");
  tessera::app::Options options;
  options.headless = true;
  backends_ = tessera::app::InstallBackends(options);
  // What the init chain loads first: every caption and alert passes through it.
  Localize::Init();
}

void MoviesTest::TearDown() {
  ExpectNoSecretsLogged();
  MessageBox::Hide();
  // A test may have bound a lambda that refers to its own locals, which are gone by now; binding
  // an empty function drops it.
  Movies::BindWindowFullscreen({});
  backends_.reset();
  Store::Movies::Reset();
  App::Reset();
  Localize::Datas.clear();
  ConfigProvider::SetSourceFile("");
  CacheTest::TearDown();
}

void MoviesTest::ConfigureServer(const std::string& apiUrl, const std::string& apiVer, const std::string& monitorUrl) {
  // Each address fills the release, staging and debug slots alike, so the choice of environment
  // cannot lead away from the test server. Doubled braces are fmt's escape for a literal brace.
  WriteFile(dir_ / "config.yml", fmt::format(R"(app: {{Name: Tessera, ApiName: tessera, Id: 1}}
env:
  RequestTimeout: 5
  ApiVer: {}
  IsStaging: false
  DevelopmentDeviceToken: dev-movies-test
  DeviceIdentifierFileName: device_identifier.txt
  MoviesListFileName: movies_list.json
  urls:
    api: {{release: "{}", staging: "{}", debug: "{}"}}
    monitor: {{release: "{}", staging: "{}", debug: "{}"}}
)",
                                             apiVer, apiUrl, apiUrl, apiUrl, monitorUrl, monitorUrl, monitorUrl));
  ConfigProvider::SetSourceFile((dir_ / "config.yml").string());
  ConfigProvider::Load();
  ASSERT_TRUE(ConfigProvider::IsLoaded());
  InitFileManager();
}

void MoviesTest::Register() {
  // Empty means no answer yet, which keeps a refusal (false) apart from a time-out.
  std::optional<bool> registered;
  Store::DeviceIdentifier::Instance().FetchData([&](bool result, auto, auto) { registered = result; });
  ASSERT_TRUE(Await([&] { return registered.has_value(); }));
  ASSERT_TRUE(*registered);
  token_ = File::Manager::ReadDeviceIdentifierFile();
  ASSERT_FALSE(token_.empty());
}

void MoviesTest::UseFixtureServer(FixtureServer& server, const std::string& token) {
  server.Route("GET", "/status", Reply{.body = "{}"});
  ASSERT_NO_FATAL_FAILURE(ConfigureServer(server.Url("/api/"), "v1", server.Url("/status")));
  // No registration takes place: the token is written straight to its file, and token_ keeps a
  // copy for the log check.
  WriteTokenFile(token);
  token_ = token;
}

std::string MoviesTest::MediaFixture(const std::string& name) {
  std::ifstream in(fs::path(TESSERA_SOURCE_DIR) / "tests/media/fixtures" / name, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void MoviesTest::BuildScreen() {
  auto& canvas = harness_.Build(R"(
root:
  name: Canvas
  rect: {anchorMin: [0, 0], anchorMax: [1, 1], size: [0, 0]}
  components: [{type: Canvas}]
)");
  engine::Node* movies = engine::InstantiateTemplate("Boot/Movies/Movies", canvas);
  ASSERT_NE(movies, nullptr);
  screen_ = movies->GetComponent<Movies::ScreenController>();
  ASSERT_NE(screen_, nullptr);
  harness_.RunFrames(2);
  // As the boot controller does before it shows a section.
  movies->localPosition = {0, 0, 0};
}

bool MoviesTest::ShowScreen() {
  // Cleared first, so that a second Show is not taken as complete because of the first.
  shown_ = false;
  screen_->Show([this] { shown_ = true; });
  return Await([&] { return shown_; }, 10s) && harness_.RunUntil([] { return true; }, 1);
}

bool MoviesTest::OpenMovie(const std::string& title) {
  auto* row = Row(title);
  if (!row) return false;
  harness_.RunFrames(8);  // the overlay of Show has faded out
  TapNode(*row->node().Find("TouchArea"));
  // The title is compared because the page can still hold the movie opened before; the null check
  // covers a page that has none yet.
  return harness_.RunUntil(
      [&] { return VideoNode().ListItem() && VideoNode().ListItem()->title == title; }, 30);
}

void MoviesTest::TapNode(engine::Node& node, double frameSeconds) {
  harness_.engine().RunLayout();
  auto at = engine::automation::CentreOf(node);
  engine::input::PointerDown(at);
  engine::input::PointerUp(at);
  harness_.RunFrames(1, frameSeconds);
}

std::vector<Movies::ListView::ListNode*> MoviesTest::Rows() const {
  std::vector<Movies::ListView::ListNode*> rows;
  // A rebuilt list can still have old rows among its children until they are destroyed; those are
  // left out.
  for (const auto& child : Part("ListView/ScrollView/Content").children())
    if (auto* row = child->GetComponent<Movies::ListView::ListNode>(); row && !child->IsDestroyPending())
      rows.push_back(row);
  return rows;
}

Movies::ListView::ListNode* MoviesTest::Row(const std::string& title) const {
  for (auto* row : Rows())
    if (row->ListItem().title == title) return row;
  return nullptr;
}

engine::Node& MoviesTest::Part(const std::string& path) const {
  engine::Node* node = screen_->node().Find(path);
  // Throwing names the wrong path in the test's failure instead of dereferencing null.
  if (!node) throw std::runtime_error("no part " + path);
  return *node;
}

Movies::PageView::Controller& MoviesTest::Page() const {
  return *Part("PageView").GetComponent<Movies::PageView::Controller>();
}
MovieParts::Controller& MoviesTest::PageScroll() const {
  return *Part("PageView/ScrollView").GetComponent<MovieParts::Controller>();
}
MovieParts::VideoNode::Controller& MoviesTest::VideoNode() const {
  return *Part("PageView/ScrollView/Content/VideoNode").GetComponent<MovieParts::VideoNode::Controller>();
}
// Video and Cover are reached through the bridge, not by path, since full screen moves their nodes
// out of VideoNode.
MovieParts::VideoNode::Video::Controller& MoviesTest::Video() const { return *VideoNode().GetBridge().Video; }
MovieParts::VideoNode::Cover::Controller& MoviesTest::Cover() const { return *VideoNode().GetBridge().Cover; }

bool MoviesTest::AwaitPlaying(std::chrono::milliseconds limit) {
  return Await([&] { return Video().IsPlaying(); }, limit);
}

bool MoviesTest::AwaitLoaded(std::chrono::milliseconds limit) {
  // A load that failed ends the wait too, so true does not mean that the movie plays.
  return Await([&] { return !Video().IsLoading(); }, limit);
}

void MoviesTest::SaveShot(const std::string& name) {
  harness_.RunFrames(1);
  EXPECT_TRUE(backends_->renderer->SavePng((fs::path(TESSERA_BINARY_DIR) / (name + ".png")).string()));
}

fs::path MoviesTest::MovieFile(const std::string& id) const { return cache_ / "Movie" / id / "movie.mp4"; }

std::vector<fs::path> MoviesTest::FilesNamed(const std::string& prefix) const {
  std::vector<fs::path> found;
  // With the error code, a cache root that does not exist gives the end iterator and so an empty
  // result, not an exception.
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(cache_, error); it != fs::recursive_directory_iterator(); ++it)
    if (it->path().filename().string().starts_with(prefix)) found.push_back(it->path());
  return found;
}

void MoviesTest::ExpectNoSecretsLogged() const {
  const std::string log = harness_.log().All();
  // Every string contains the empty one, so without a token this check would fail on any log.
  if (!token_.empty()) {
    EXPECT_THAT(log, ::testing::Not(::testing::HasSubstr(token_)));
  }
  EXPECT_THAT(log, ::testing::Not(::testing::HasSubstr("token=")));
  EXPECT_THAT(log, ::testing::Not(::testing::HasSubstr("credential=")));
}

}  // namespace Tessera::Test
