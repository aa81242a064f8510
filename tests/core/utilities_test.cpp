/*
 * Checks the small helpers for time text, node lookup, shuffling, keyed tables, one-time actions,
 * opacity and image files. Most are called directly with plain values; the lookup and opacity
 * tests build their nodes in a Harness scene. The table and the image reader both keep what they
 * first produced, so those tests change the source afterwards and check that the earlier result is
 * still returned.
 */
#include "core/UI/Text.h"
#include "core/Util/Image.h"
#include "core/Util/Once.h"
#include "core/Util/SceneNode.h"
#include "core/Util/Serialize.h"
#include "core/Util/Time.h"
#include "store/FileManager.h"
#include "tests/support/harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>

using tessera::testing::Harness;
using Tessera::Util::SceneNode;

// Fractions are cut off, not rounded: 59.9 gives 00:59. Minutes are not carried into hours, so
// 6000 s is 100:00. Values with no usable whole number of seconds give 00:00.
TEST(TimeToString, WholeMinutesAndSecondsWithTwoDigits) {
  struct Case {
    double seconds;
    const char* text;
  } cases[] = {{0, "00:00"}, {59.9, "00:59"}, {75.4, "01:15"}, {6000, "100:00"}, {600, "10:00"}, {9.99, "00:09"},
                 // a duration a player does not know yet
                 {std::nan(""), "00:00"}, {INFINITY, "00:00"}, {1e300, "00:00"}};
  for (auto& c : cases) {
    EXPECT_EQ(Tessera::Util::Time::TimeToString(c.seconds), c.text) << c.seconds;
    // The text component has to agree with the helper for every row.
    EXPECT_EQ(Tessera::TimeText::TimeToString(c.seconds), c.text) << c.seconds;
  }
}

TEST(FindChild, EachSegmentMayMatchAtAnyDepthInactiveNodesIncluded) {
  Harness h;
  auto& from = h.Build(R"(
root:
  name: From
  children:
    - name: X
      children:
        - name: A
          active: false
          children:
            - name: Deep
              children: [{name: B}]
    - name: B
    - name: A
      children: [{name: B}]
)");
  // Find follows direct children along the exact path, which makes it a fixed reference for
  // FindChild's looser search.
  auto* firstA = from.Find("X/A");
  // The search for A goes depth first and meets the inactive X/A before the A directly under From.
  // B is then sought below that node and found under Deep, although the other A has B as a direct
  // child.
  EXPECT_EQ(SceneNode::FindChild(&from, "A/B"), firstA->Find("Deep/B"));
  EXPECT_EQ(SceneNode::FindChild(&from, "B"), from.Find("X/A/Deep/B"));  // depth first, in order
  EXPECT_EQ(SceneNode::FindChild(&from, "From"), &from);                 // the object itself first
  EXPECT_EQ(SceneNode::FindChild(&from, "A/Nope"), nullptr);
  EXPECT_EQ(SceneNode::FindChild(&from, "Nope/B"), nullptr);
  EXPECT_EQ(SceneNode::FindChild(nullptr, "A"), nullptr);
}

TEST(Shuffle, KeepsEveryElementAndReachesEveryOrder) {
  std::vector<int> base = {1, 2, 3};
  std::set<std::vector<int>> seen;
  // Three elements have 3! = 6 orders. With an even shuffle, the chance that 300 rounds miss one
  // of them is negligible, so the random test is stable.
  for (int i = 0; i < 300; ++i) {
    auto list = base;
    SceneNode::Shuffle(list);
    auto sorted = list;
    std::sort(sorted.begin(), sorted.end());
    ASSERT_EQ(sorted, base);
    seen.insert(list);
  }
  EXPECT_EQ(seen.size(), 6u);
  std::vector<int> empty;
  SceneNode::Shuffle(empty);
  EXPECT_TRUE(empty.empty());
}

// The first GetTable builds the map from the list. Entries pushed later are not seen, so the list
// must be complete before that call. A repeated key is reported there and not when it is added.
TEST(TableBase, TableIsBuiltOnceAndADuplicateKeyIsAnError) {
  using Pair = Tessera::Util::Serialize::KeyAndValue<std::string, int>;
  Tessera::Util::Serialize::TableBase<std::string, int> table;
  table.GetList() = {Pair("tap", 1), Pair(std::pair<std::string, int>("back", 2))};
  auto& built = table.GetTable();
  EXPECT_EQ(built.at("back"), 2);
  table.GetList().push_back(Pair("late", 3));
  EXPECT_EQ(&table.GetTable(), &built);
  EXPECT_EQ(table.GetTable().count("late"), 0u);

  Tessera::Util::Serialize::TableBase<std::string, int> duplicated;
  duplicated.GetList() = {Pair("a", 1), Pair("a", 2)};
  EXPECT_THROW(duplicated.GetTable(), std::invalid_argument);
}

TEST(Once, RunsItsActionTheFirstTimeOnly) {
  int runs = 0;
  Tessera::Util::Once once([&] { ++runs; });
  once.run();
  once.run();
  EXPECT_EQ(runs, 1);
}

TEST(SetOpacity, ChangesOnlyAlpha) {
  Harness h;
  auto& image = h.engine().scene().root().CreateChild("I").AddComponent<engine::Image>();
  image.color = {0.1f, 0.2f, 0.3f, 1};
  Tessera::Util::Image::SetOpacity(&image, 0.5f);
  EXPECT_EQ(image.color, (engine::Color{0.1f, 0.2f, 0.3f, 0.5f}));
  Tessera::Util::Image::SetOpacity(nullptr, 0.5f);  // no target: nothing happens
}

TEST(ReadImageFile, ReadsTheDiskOncePerExactPath) {
  auto dir = std::filesystem::temp_directory_path() / "tessera_read_image_test";
  std::filesystem::create_directories(dir);
  auto file = dir / "a.png";
  { std::ofstream(file, std::ios::binary) << "first"; }
  auto first = Tessera::File::Manager::ReadImageFile(file.string());
  ASSERT_TRUE(first);
  { std::ofstream(file, std::ios::binary) << "second"; }
  auto again = Tessera::File::Manager::ReadImageFile(file.string());
  // The pointers are compared, which shows that the same buffer is handed out and not an equal
  // copy.
  EXPECT_EQ(again, first);  // served from memory
  EXPECT_EQ(std::string(again->begin(), again->end()), "first");
  // The extra "." names the same file but is a different string, and the path is not normalised
  // before the lookup.
  auto otherForm = Tessera::File::Manager::ReadImageFile((dir / "." / "a.png").string());
  ASSERT_TRUE(otherForm);
  EXPECT_EQ(std::string(otherForm->begin(), otherForm->end()), "second");  // another key: read again
  EXPECT_EQ(Tessera::File::Manager::ReadImageFile((dir / "missing.png").string()), nullptr);
  EXPECT_EQ(Tessera::File::Manager::ReadImageFile(dir.string()), nullptr) << "a directory is no image";
  std::filesystem::remove_all(dir);
}
