#pragma once
// The markdown view in the headless harness: the real node templates from
// resources/Markdown, the real font and picture decoder, the CommonMark
// backend, and a canvas of the design size to put the view on.

#include "markdown/MarkdownView.h"
#include "markdown/WrapText.h"
#include "markdown_test_support.h"
#include "platform/engine/ui/graphics.h"
#include "platform/sdl/sdl_fonts.h"
#include "platform/sdl/sdl_image.h"
#include "tests/support/harness.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace markdown_test {

class ViewTest : public ::testing::Test {
 protected:
  ViewTest() : canvas_(harness_.engine().scene().root().CreateChild("Canvas")) {
    canvas_.AddComponent<engine::Canvas>();
    canvas_.rect = {{0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}};
    InstallCommonMark();
    if (!engine::FontMetrics::installed()) engine::sdl::InstallFontMetrics();
    engine::sdl::InstallSdlImageDecoder();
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
};

}  // namespace markdown_test
