/*
 * Runs real image files and deliberately bad bytes through the SDL decoder and checks pixels,
 * frame counts, delays and log lines. The fixture installs the decoder before a test and puts an
 * empty one in its place afterwards, so no test relies on what another left behind. Files come
 * from the source tree, so the tests need no particular working directory.
 */
#include "platform/sdl/sdl_image.h"
#include "tests/support/harness.h"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

namespace engine::sdl {
namespace {

// A file that cannot be opened gives an empty vector, not an error, hence the check for emptiness
// before the first decode.
std::vector<uint8_t> ReadFile(const std::string& relative) {
  std::ifstream in(std::string(TESSERA_SOURCE_DIR) + "/resources/" + relative, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class ImageDecoderTest : public ::testing::Test {
 protected:
  void SetUp() override { InstallSdlImageDecoder(); }
  void TearDown() override { InstallImageDecoder({}); }
  tessera::testing::LogCapture log_;
};

TEST_F(ImageDecoderTest, DecodesAPngIntoRgbaOnAnyThread) {
  auto bytes = ReadFile("images/back.png");
  ASSERT_FALSE(bytes.empty());
  TexturePtr texture;
  std::thread worker([&] { texture = DecodeImage(bytes); });
  // The join comes before the texture is read, so the two threads never touch it at once.
  worker.join();
  ASSERT_NE(texture, nullptr);
  EXPECT_GT(texture->width, 0);
  EXPECT_GT(texture->height, 0);
  // Fatal on mismatch, because the loop below steps by four and reads i + 3.
  ASSERT_EQ(texture->pixels.size(), size_t(texture->width) * texture->height * 4);
  // a white glyph on transparency: some pixels opaque white, some clear
  bool opaqueWhite = false, clear = false;
  for (size_t i = 0; i < texture->pixels.size(); i += 4) {
    if (texture->pixels[i + 3] == 255 && texture->pixels[i] > 200) opaqueWhite = true;
    if (texture->pixels[i + 3] == 0) clear = true;
  }
  EXPECT_TRUE(opaqueWhite);
  EXPECT_TRUE(clear);
}

TEST_F(ImageDecoderTest, BytesThatDoNotDecodeGiveNullAndOneLogLine) {
  const std::vector<std::vector<uint8_t>> bad = {
      {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'},
      // a PNG signature with nothing after it
      {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A},
  };
  for (const auto& bytes : bad) {
    // Cleared per input, so the count of one below belongs to this input alone.
    log_.Clear();
    EXPECT_EQ(DecodeImage(bytes), nullptr);
    EXPECT_EQ(log_.Lines().size(), 1u) << log_.All();
    EXPECT_TRUE(log_.Contains("not decoded"));
  }
  EXPECT_EQ(DecodeImage({}), nullptr);
}

TEST_F(ImageDecoderTest, AnimatedGifGivesEveryFrameWithItsDelay) {
  auto frames = DecodeImageFrames(ReadFile("packaged/LoadingIcon.gif"));
  ASSERT_TRUE(frames.has_value());
  EXPECT_GT(frames->frames.size(), 1u);
  ASSERT_EQ(frames->delays.size(), frames->frames.size());
  for (float delay : frames->delays) EXPECT_GT(delay, 0);
  // a still picture is one frame
  auto still = DecodeImageFrames(ReadFile("images/back.png"));
  ASSERT_TRUE(still.has_value());
  EXPECT_EQ(still->frames.size(), 1u);
}

}  // namespace
}  // namespace engine::sdl
