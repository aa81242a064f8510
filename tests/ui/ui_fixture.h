#pragma once
// A headless UI test: a fresh engine with a canvas spanning the design
// canvas, and pointer gestures that run frames the way a finger would.

#include "platform/engine/engine.h"
#include "platform/engine/input.h"
#include "platform/engine/scene.h"
#include "platform/engine/ui/graphics.h"
#include "tests/support/harness.h"

#include <gtest/gtest.h>

#include <string>

namespace tessera::testing {

class UiTest : public ::testing::Test {
 protected:
  static constexpr double kFrame = 1 / 60.0;

  UiTest() : canvas(engine::Engine::the().scene().root().CreateChild("Canvas")) {
    canvas.AddComponent<engine::Canvas>();
    Stretch(canvas);
  }

  // For a case of a table: a fresh engine with a full-screen canvas of its own.
  static engine::Node& FreshCanvas() {
    engine::Engine::the().Reset();
    auto& root = engine::Engine::the().scene().root().CreateChild("Canvas");
    root.AddComponent<engine::Canvas>();
    Stretch(root);
    return root;
  }
  static void Stretch(engine::Node& node) {
    node.rect.anchorMin = {0, 0};
    node.rect.anchorMax = {1, 1};
    node.rect.sizeDelta = {0, 0};
  }
  // A node of `size` whose centre sits at `center` of its parent's rectangle
  // measured from the parent's bottom-left corner.
  static engine::Node& Place(engine::Node& parent, const std::string& name, engine::Vec2 center,
                             engine::Vec2 size) {
    auto& node = parent.CreateChild(name);
    node.rect.anchorMin = node.rect.anchorMax = {0, 0};
    node.rect.sizeDelta = size;
    node.localPosition = {center.x, center.y, 0};
    return node;
  }
  // A full-size child with an image that catches touches and a button that counts clicks.
  static engine::Node& CountingButton(engine::Node& parent, const std::string& name, int& clicks) {
    auto& node = parent.CreateChild(name);
    Stretch(node);
    node.AddComponent<engine::Image>();
    node.AddComponent<engine::Button>().onClick.AddListener([&clicks] { ++clicks; });
    return node;
  }
  // Builds a YAML file from tests/ui/fixtures under the scene root.
  engine::Node& LoadFixture(const std::string& name) {
    auto tree = engine::LoadNodeTree(std::string(TESSERA_SOURCE_DIR) + "/tests/ui/fixtures/" + name + ".yml");
    return engine::Engine::the().scene().root().AddChild(std::move(tree));
  }

  void Frames(int count) { harness.RunFrames(count, kFrame); }
  // Lays the tree out so that hit tests see current rectangles.
  void Layout() { engine::Engine::the().RunLayout(); }

  void Tap(engine::Vec2 at) {
    engine::input::PointerDown(at);
    Frames(1);
    engine::input::PointerUp(at);
    Frames(1);
  }
  // Presses at `from`, moves by `delta` in `steps` frames, then lifts.
  void Drag(engine::Vec2 from, engine::Vec2 delta, int steps = 10) {
    engine::input::PointerDown(from);
    Frames(1);
    for (int i = 1; i <= steps; ++i) {
      engine::input::PointerMove(from + delta * (float(i) / steps));
      Frames(1);
    }
    engine::input::PointerUp(from + delta);
    Frames(1);
  }

  Harness harness;  // first member: resets the engine before the canvas is made
  engine::Node& canvas;
};

}  // namespace tessera::testing
