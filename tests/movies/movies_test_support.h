#pragma once
// The movie section in the headless harness with the app's own backends
// (real mpv, the software renderer): the section's template under a canvas,
// a configuration pointing at a test server, a registered device, and the
// parts the tests look at.

#include "app/backends.h"
#include "movies/ScreenController.h"
#include "tests/filemanager/cache_test_support.h"
#include "tests/support/fixture_server.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Tessera::Test {

namespace MovieParts = Movies::PageView::ScrollView;

class MoviesTest : public CacheTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The configuration and the file manager for a server at these addresses.
  void ConfigureServer(const std::string& apiUrl, const std::string& apiVer, const std::string& monitorUrl);
  // Registers the device with the configured server; the token file then holds its token.
  void Register();
  // The configuration for a fixture server: an empty status document at
  // "/status", the API under "/api/v1", and a token file holding `token`.
  void UseFixtureServer(FixtureServer& server, const std::string& token);
  // The bytes of a file under tests/media/fixtures ("hls/segment0.ts").
  static std::string MediaFixture(const std::string& name);

  // The movie section under a canvas, started (parked, page hidden).
  void BuildScreen();
  // Show() until it completes; false when it does not within a few seconds.
  bool ShowScreen();
  // Taps the row showing `title` and waits until its page has loaded it.
  bool OpenMovie(const std::string& title);

  // Down and up at the centre of `node` through the normal hit testing, in one frame.
  void TapNode(engine::Node& node, double frameSeconds = tessera::testing::Harness::kFrameSeconds);
  // The row showing `title`, or null.
  Movies::ListView::ListNode* Row(const std::string& title) const;
  std::vector<Movies::ListView::ListNode*> Rows() const;

  Movies::ScreenController& Screen() const { return *screen_; }
  Movies::PageView::Controller& Page() const;
  MovieParts::Controller& PageScroll() const;
  MovieParts::VideoNode::Controller& VideoNode() const;
  MovieParts::VideoNode::Video::Controller& Video() const;
  MovieParts::VideoNode::Cover::Controller& Cover() const;
  engine::Node& Part(const std::string& path) const;
  bool Shown(const std::string& path) const { return Part(path).activeInHierarchy(); }

  // Until the video plays (real time, bounded).
  bool AwaitPlaying(std::chrono::milliseconds limit = std::chrono::seconds(15));
  // Until the video is out of its loading state.
  bool AwaitLoaded(std::chrono::milliseconds limit = std::chrono::seconds(15));

  // Writes what was drawn last to <build>/<name>.png.
  void SaveShot(const std::string& name);

  // Where the player looks for movie `id`'s file "movie.mp4".
  std::filesystem::path MovieFile(const std::string& id) const;
  // Every file below the cache root whose name starts with `prefix`.
  std::vector<std::filesystem::path> FilesNamed(const std::string& prefix) const;

  // The log and the runner's output must never hold the token or a credential.
  void ExpectNoSecretsLogged() const;

  std::unique_ptr<tessera::app::Backends> backends_;
  Movies::ScreenController* screen_ = nullptr;
  std::string token_;
  bool shown_ = false;
};

}  // namespace Tessera::Test
