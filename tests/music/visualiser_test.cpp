// The spectrum bars: one read of the source a frame while they are drawn and
// none while their camera is off, bars from the largest of their eight
// values, the fall of at most a bar height a second, and odd input.

#include "platform/engine/media/spectrum_visualiser.h"
#include "platform/engine/ui/camera.h"
#include "tests/support/harness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

using engine::SpectrumVisualiser;

// The numbers are chosen for easy sums: 640 units shared by 64 bars without spacing make each bar
// 10 wide, a level is twice the value, and a full bar takes one second to fall.
class VisualiserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    h_.Build(R"(
root:
  name: Canvas
  rect: {anchorMin: [0, 0], anchorMax: [1, 1], size: [0, 0]}
  components: [{type: Canvas}]
  children:
    - name: Layer
      components: [{type: Camera}]
      children:
        - name: Bars
          rect: {size: [640, 200]}
          components:
            - type: SpectrumVisualiser
              fields: {gain: 2, fallPerSecond: 1, spacing: 0}
)");
    bars_ = h_.Find("Bars")->GetComponent<SpectrumVisualiser>();
    camera_ = h_.Find("Layer")->GetComponent<engine::Camera>();
    // Returns the current values_ at each read, so a test can change the input between frames, and
    // counts the reads.
    bars_->source = [this] {
      ++reads_;
      return values_;
    };
  }

  tessera::testing::Harness h_;
  SpectrumVisualiser* bars_ = nullptr;
  engine::Camera* camera_ = nullptr;
  std::vector<float> values_ = std::vector<float>(4096, 0.0f);
  int reads_ = 0;
};

TEST_F(VisualiserTest, TheSourceIsReadOnceAFrameWhileDrawnAndNeverWhileTheCameraIsOff) {
  h_.RunFrames(10);
  EXPECT_EQ(reads_, 10);
  camera_->SetOn(false);
  h_.RunFrames(10);
  EXPECT_EQ(reads_, 10);
  camera_->SetOn(true);
  // The camera is back on but its node is inactive, and the bars lie below it. This must stop the
  // reads just as switching the camera off does.
  h_.Find("Layer")->SetActive(false);
  h_.RunFrames(5);
  EXPECT_EQ(reads_, 10);
  h_.Find("Layer")->SetActive(true);
  h_.RunFrames(3);
  EXPECT_EQ(reads_, 13);
}

TEST_F(VisualiserTest, APeakLiftsOnlyItsBarAndItsImage) {
  // Bar 5 covers the values 40 to 47 and this is value 43, so the bar reaches 0.25 * 2 = 0.5.
  values_[5 * 8 + 3] = 0.25f;  // in bar 5; gain 2
  values_[64 * 8] = 5;         // past the 512 values read
  h_.RunFrames(1);
  for (int bar = 0; bar < SpectrumVisualiser::kBars; ++bar)
    EXPECT_FLOAT_EQ(bars_->Levels()[bar], bar == 5 ? 0.5f : 0.0f) << "bar " << bar;
  // The image rectangles follow the levels once layout has run. Level 0.5 of the 200 high area
  // gives 100.
  h_.engine().RunLayout();
  EXPECT_FLOAT_EQ(h_.Find("Bars/Bar05")->localRect().height, 100);
  EXPECT_FLOAT_EQ(h_.Find("Bars/Bar04")->localRect().height, 0);
  EXPECT_FLOAT_EQ(h_.Find("Bars/Bar05")->worldRect().x - h_.Find("Bars/Bar00")->worldRect().x, 5 * 10.0f);
}

TEST_F(VisualiserTest, ABarRisesAtOnceAndFallsAtMostItsHeightASecond) {
  values_[0] = 1;  // clipped to the full height
  h_.RunFrames(1);
  EXPECT_FLOAT_EQ(bars_->Levels()[0], 1);
  values_[0] = 0;
  // Half a second at one bar height a second takes the level from 1 to 0.5. The next six frames
  // take off another 0.1.
  h_.RunFrames(30, 1.0 / 60);
  EXPECT_NEAR(bars_->Levels()[0], 0.5f, 0.001f);
  values_[0] = 0.1f;  // level 0.2 is below the falling bar
  h_.RunFrames(6, 1.0 / 60);
  EXPECT_NEAR(bars_->Levels()[0], 0.4f, 0.001f);
  h_.RunFrames(60, 1.0 / 60);
  EXPECT_NEAR(bars_->Levels()[0], 0.2f, 0.001f) << "held by its value";
}

TEST_F(VisualiserTest, ShortNegativeAndNonNumberInputReadsAsNothing) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // An incomplete bar still counts: the largest of three values, 0.2, gives 0.4. A NaN must not
  // hide the number after it in bar 1, and infinity, at value 16 in bar 2, is clipped to 1.
  struct Case {
    const char* name;
    std::vector<float> values;
    std::vector<float> firstBars;  // levels of bars 0..3
  } cases[] = {
      {"empty", {}, {0, 0, 0, 0}},
      {"three values", {0.1f, 0.2f, 0.05f}, {0.4f, 0, 0, 0}},
      {"negative", std::vector<float>(16, -3.0f), {0, 0, 0, 0}},
      {"not a number", {nan, 0, 0, 0, 0, 0, 0, 0, nan, 0.2f}, {0, 0.4f, 0, 0}},
      {"infinite", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, inf}, {0, 0, 1, 0}},
  };
  for (auto& c : cases) {
    // Without this, the bars of the case before would still be falling and show in this one.
    bars_->Clear();
    values_ = c.values;
    h_.RunFrames(1);
    for (size_t bar = 0; bar < c.firstBars.size(); ++bar)
      EXPECT_FLOAT_EQ(bars_->Levels()[bar], c.firstBars[bar]) << c.name << ", bar " << bar;
    for (int bar = 4; bar < SpectrumVisualiser::kBars; ++bar) EXPECT_EQ(bars_->Levels()[bar], 0) << c.name;
  }
}

}  // namespace
