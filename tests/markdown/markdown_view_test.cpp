#include "view_test_support.h"

#include <gmock/gmock.h>

namespace {

using namespace markdown_test;

class MarkdownViewTest : public ViewTest {};

TEST_F(MarkdownViewTest, Smoke) {
  auto& view = MakeView();
  ASSERT_TRUE(LoadAndWait(view, "# Title\n\nHello *world* and [link](https://x.test/) here.\n\n- a\n- b\n\n---\n"));
  for (auto* node : Nodes(view)) {
    auto* text = node->GetComponent<engine::Text>();
    std::printf("%s h=%.1f y=%.1f '%s'\n", node->name().c_str(), node->rect.sizeDelta.y, node->localPosition.y,
                text ? text->text.c_str() : "");
  }
  std::printf("content %.1f\n", view.content()->rect.sizeDelta.y);
}

}  // namespace
