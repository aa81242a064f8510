#pragma once
// The markdown view in the headless harness: the real node templates from
// resources/Markdown, the real font and picture decoder, the CommonMark
// backend, and a canvas of the design size to put the view on.

#include "markdown/MarkdownView.h"
#include "markdown/WrapText.h"
#include "markdown_test_support.h"
#include "platform/curl/curl_client.h"
#include "platform/device.h"
#include "platform/engine/ui/graphics.h"
#include "platform/http.h"
#include "platform/sdl/sdl_fonts.h"
#include "platform/sdl/sdl_image.h"
#include "store/FileManager.h"
#include "tests/support/harness.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace markdown_test {

// A device whose temporary-cache directory (the file manager's cache root
// before it is set up) is a folder of the test's own.
class CacheDevice final : public engine::Device {
 public:
  explicit CacheDevice(std::filesystem::path cache) : cache_(std::move(cache)) {}
  std::filesystem::path TemporaryCacheDirectory() const override { return cache_; }
  engine::SystemLanguage Language() const override { return engine::SystemLanguage::Japanese; }
  engine::RuntimePlatform Platform() const override { return engine::RuntimePlatform::LinuxDesktop; }
  bool IsDevelopmentBuild() const override { return true; }

 private:
  std::filesystem::path cache_;
};

class ViewTest : public ::testing::Test {
 protected:
  ViewTest() : canvas_(harness_.engine().scene().root().CreateChild("Canvas")) {
    canvas_.AddComponent<engine::Canvas>();
    canvas_.rect = {{0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}};
    InstallCommonMark();
    if (!engine::FontMetrics::installed()) engine::sdl::InstallFontMetrics();
    engine::sdl::InstallSdlImageDecoder();
    cache_ = std::filesystem::temp_directory_path() /
             ("tessera-reader-" + std::to_string(::getpid()) + "-" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(cache_);
    std::filesystem::create_directories(cache_);
    engine::Device::install(std::make_unique<CacheDevice>(cache_));
    Tessera::File::Manager::ResetForTests();
    engine::http::Client::install(engine::curl::CreateClient());
    harness_.engine().SetHook(engine::Phase::Http, [] { engine::http::Client::the().Pump(); });
  }
  ~ViewTest() override {
    harness_.engine().ResetScene();
    engine::http::Client::uninstall();
    engine::Device::uninstall();
    Tessera::File::Manager::ResetForTests();
    std::error_code ignored;
    std::filesystem::remove_all(cache_, ignored);
  }

  // Copies a picture of tests/markdown/fixtures to `path` under the cache.
  void CachePicture(const std::string& fixture, const std::string& path) const {
    std::filesystem::create_directories((cache_ / path).parent_path());
    std::filesystem::copy_file(std::string(TESSERA_SOURCE_DIR) + "/tests/markdown/fixtures/" + fixture, cache_ / path,
                               std::filesystem::copy_options::overwrite_existing);
  }

  // The reader template, `size` large, centred on the canvas.
  Tessera::Markdown::MarkdownView& MakeView(engine::Vec2 size = {640, 1040}) {
    engine::Node* node = harness_.Instantiate("Markdown/MarkdownView", &canvas_);
    EXPECT_NE(node, nullptr);
    node->rect = {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, size};
    auto* view = node->GetComponent<Tessera::Markdown::MarkdownView>();
    view->_frameBudgetMs = 0;
    harness_.RunFrames(2);  // started: its own empty article is shown
    return *view;
  }

  // Loads `markdown` and runs frames until the view reports; false when it
  // has not within the limit (pictures decode on workers, in real time).
  bool LoadAndWait(Tessera::Markdown::MarkdownView& view, const std::string& markdown,
                   const std::string& directory = "") {
    int completions = 0;
    view.Load(markdown, directory, [&completions] { ++completions; });
    const bool done = harness_.AwaitBackground([&] { return completions > 0; }, std::chrono::seconds(20));
    harness_.RunFrames(2);
    EXPECT_LE(completions, 1);
    return done;
  }

  // The nodes of the column, in order.
  static std::vector<engine::Node*> Nodes(const Tessera::Markdown::MarkdownView& view) {
    std::vector<engine::Node*> nodes;
    for (const auto& child : view.column()->children()) nodes.push_back(child.get());
    return nodes;
  }
  static std::vector<std::string> NodeNames(const Tessera::Markdown::MarkdownView& view) {
    std::vector<std::string> names;
    for (auto* node : Nodes(view)) names.push_back(node->name());
    return names;
  }
  static const engine::Text& TextOf(const engine::Node& node) { return *node.GetComponent<engine::Text>(); }

  tessera::testing::Harness harness_;
  engine::Node& canvas_;
  std::filesystem::path cache_;
};

}  // namespace markdown_test
