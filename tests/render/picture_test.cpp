// Pictures with the SDL2_image decoder on real files the tests write: sizes
// from headers, the limits checked before decoding, scaling down, loading into
// images off the main thread, and the bytes textures hold.

#include "platform/engine/ui/picture.h"
#include "platform/sdl/sdl_image.h"
#include "tests/support/harness.h"

#include <SDL_image.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <thread>

namespace engine {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using tessera::testing::Harness;

// Channels are in the byte order that PixelAt reads and Write stores.
struct Rgba {
  uint8_t r, g, b, a;
};
constexpr Rgba kRed{255, 0, 0, 255};
constexpr Rgba kBlue{0, 0, 255, 255};

// The left half red, the right half blue.
Rgba Halves(int x, int, int width) { return x < width / 2 ? kRed : kBlue; }

// A file that cannot be opened gives an empty vector rather than an error.
std::vector<uint8_t> ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Rows are packed without padding, so in a texture 40 wide the pixel (3, 2) starts at byte (2 * 40
// + 3) * 4 = 332. The point must lie inside the texture. The reference returned by the index is
// only used for its address.
Rgba PixelAt(const Texture& texture, int x, int y) {
  const uint8_t* p = &texture.pixels[(size_t(y) * texture.width + x) * 4];
  return {p[0], p[1], p[2], p[3]};
}

::testing::AssertionResult Near(Rgba actual, Rgba expected, int tolerance = 24) {
  // The verdict rests on the worst channel, not on a sum, so one badly wrong channel cannot hide
  // behind three good ones. The bytes are promoted to int before subtracting, so a difference may
  // go negative without wrapping. The default of 24 leaves room for JPEG loss and for blending
  // when scaling.
  int worst = std::max({std::abs(actual.r - expected.r), std::abs(actual.g - expected.g),
                        std::abs(actual.b - expected.b), std::abs(actual.a - expected.a)});
  if (worst <= tolerance) return ::testing::AssertionSuccess();
  // The casts make the stream print numbers; a uint8_t would come out as a character.
  return ::testing::AssertionFailure() << "(" << int(actual.r) << "," << int(actual.g) << "," << int(actual.b) << ","
                                       << int(actual.a) << ") is off by " << worst;
}

// A PNG with nothing but its signature and an IHDR chunk announcing the size.
std::vector<uint8_t> PngHeader(uint32_t width, uint32_t height) {
  // The four bytes before IHDR are the chunk length, 13. Signature, length and type take 16 bytes,
  // so the width lies at 16 and the height at 20.
  std::vector<uint8_t> bytes = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
  // PNG stores its sides with the high byte first: 60000 is 0xEA60 and becomes 00 00 EA 60.
  for (uint32_t v : {width, height})
    for (int shift : {24, 16, 8, 0}) bytes.push_back(uint8_t(v >> shift));
  bytes.insert(bytes.end(), {8, 6, 0, 0, 0, 0, 0, 0, 0});  // depth, RGBA, methods, a CRC nobody checks
  return bytes;
}

// A GIF header announcing a logical screen of the size.
std::vector<uint8_t> GifHeader(uint16_t width, uint16_t height) {
  // GIF stores its sides with the low byte first, so 60000 becomes 60 EA. The sides end at byte
  // 10, and the last byte is the trailer that closes the file.
  return {'G', 'I', 'F', '8', '9', 'a', uint8_t(width), uint8_t(width >> 8), uint8_t(height), uint8_t(height >> 8),
          0, 0, 0, 0x3B};
}

// A JPEG start, an application segment and a baseline frame header of the size.
std::vector<uint8_t> JpegHeader(uint16_t width, uint16_t height) {
  // Segment lengths count their own two bytes: 6 is 2 plus the four letters, and 11 is 2 plus
  // precision, both sides, the component count and one component of three bytes. Height comes
  // before width, the reverse of PNG and GIF.
  return {0xFF, 0xD8, 0xFF, 0xE0, 0, 6, 'J', 'F', 'I', 'F', 0xFF, 0xC0, 0, 11, 8, uint8_t(height >> 8),
          uint8_t(height), uint8_t(width >> 8), uint8_t(width), 1, 1, 0x11, 0};
}

class PictureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sdl::InstallSdlImageDecoder();
    // The process id and the test name together keep tests that run in parallel out of each
    // other's folders.
    dir_ = fs::temp_directory_path() /
           ("tessera-pictures-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override {
    // The decoder installed by CountDecodes holds a pointer to this fixture, so it has to be
    // replaced here, before the fixture is destroyed.
    InstallImageDecoder({});
    fs::remove_all(dir_);
  }

  // Writes a picture painted by `paint(x, y, width)` as PNG or JPEG (by the extension).
  fs::path Write(const std::string& name, int width, int height,
                 const std::function<Rgba(int, int, int)>& paint = Halves) {
    // RGBA32 means the bytes lie in memory as R, G, B, A whatever the machine's byte order, which
    // is what lets the loop store the channels one by one.
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGBA32);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        Rgba c = paint(x, y, width);
        // The row start is taken from the pitch, since SDL may pad rows beyond width * 4.
        auto* p = static_cast<uint8_t*>(surface->pixels) + y * surface->pitch + x * 4;
        p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = c.a;
      }
    }
    fs::path path = dir_ / name;
    // The comparison is exact: a name ending in anything but .jpg is written as PNG.
    bool jpeg = path.extension() == ".jpg";
    int result = jpeg ? IMG_SaveJPG(surface, path.c_str(), 90) : IMG_SavePNG(surface, path.c_str());
    SDL_FreeSurface(surface);
    // A non-fatal check, because the fatal kind returns without a value and cannot be used in a
    // function that returns a path.
    EXPECT_EQ(result, 0) << IMG_GetError();
    return path;
  }

  // Puts a counter in front of the installed decoder.
  void CountDecodes() {
    // The real decoder is copied into the wrapper, so the call still goes through after the
    // replacement. Decodes of single pictures are counted; decodeFrames is handed on as it is.
    auto real = sdl::SdlImageDecoder();
    InstallImageDecoder({[this, real](const std::vector<uint8_t>& bytes, PictureSize fit) {
                           ++decodes_;
                           return real.decode(bytes, fit);
                         },
                         real.decodeFrames});
  }

  Harness h;
  fs::path dir_;
  // Atomic, so the count stays right if a decode runs on another thread.
  std::atomic<int> decodes_ = 0;
};

TEST_F(PictureTest, HeadersGiveTheSizeThePictureDecodesTo) {
  const std::pair<const char*, fs::path> files[] = {
      {"PNG", Write("wide.png", 37, 21)},
      {"JPEG", Write("photo.jpg", 50, 30)},
      {"animated GIF", fs::path(TESSERA_SOURCE_DIR) / "resources/packaged/LoadingIcon.gif"},
  };
  for (const auto& [kind, path] : files) {
    SCOPED_TRACE(kind);
    auto bytes = ReadBytes(path);
    auto size = ReadPictureSize(bytes);
    ASSERT_TRUE(size.has_value());
    auto texture = DecodeImage(bytes);
    ASSERT_NE(texture, nullptr);
    // Header and decoder are compared with each other here; the fixed numbers after the loop make
    // sure that they do not merely agree on a wrong size.
    EXPECT_EQ(*size, (PictureSize{texture->width, texture->height}));
  }
  EXPECT_EQ(ReadPictureSize(ReadBytes(dir_ / "wide.png")), (PictureSize{37, 21}));
  EXPECT_EQ(ReadPictureSize(ReadBytes(dir_ / "photo.jpg")), (PictureSize{50, 30}));
}

// Files as the reader sizes its pictures before decoding them: a JPEG whose
// metadata pushes the frame header past the first read is still sized.
TEST_F(PictureTest, AFilesHeaderGivesItsSizeWhereverTheFrameHeaderLies) {
  auto writeBytes = [this](const std::string& name, const std::vector<uint8_t>& bytes) {
    // The stream is a temporary that closes at the end of this statement, so the bytes are on disk
    // before the path is handed out.
    std::ofstream(dir_ / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                      std::streamsize(bytes.size()));
    return dir_ / name;
  };
  // Five comment segments of 65,533 bytes after the start: the frame header
  // lies about 320 KB in.
  std::vector<uint8_t> deepJpeg = ReadBytes(Write("photo.jpg", 50, 30));
  for (int i = 0; i < 5; ++i) {
    // FF FE marks a comment. The length FF FF is 65,535 and counts its own two bytes, which leaves
    // 65,533 for the text. A segment takes 65,537 bytes in all, five of them 327,685.
    std::vector<uint8_t> comment = {0xFF, 0xFE, 0xFF, 0xFF};
    comment.resize(comment.size() + 65533, 'x');
    // Inserted right behind FF D8, which must stay the first two bytes of a JPEG.
    deepJpeg.insert(deepJpeg.begin() + 2, comment.begin(), comment.end());
  }
  const auto png = ReadBytes(Write("wide.png", 37, 21));
  // With the second byte set to D8 this opens like a JPEG. FF bytes may legally pad the space
  // before a marker, so a search for the frame header finds nothing but padding up to the end.
  std::vector<uint8_t> fill(300 * 1024, 0xFF);
  fill[1] = 0xD8;
  struct Case {
    const char* what;
    fs::path file;
    std::optional<PictureSize> size;
  };
  // Cutting the PNG at 20 bytes leaves its width whole and its height missing. The 60000 x 60000
  // header does get a size here: telling the size is separate from the limits applied when
  // decoding.
  const Case cases[] = {
      {"a PNG", dir_ / "wide.png", PictureSize{37, 21}},
      {"a JPEG with 320 KB of metadata", writeBytes("deep.jpg", deepJpeg), PictureSize{50, 30}},
      {"a header claiming 60000 x 60000", writeBytes("huge.png", PngHeader(60000, 60000)), PictureSize{60000, 60000}},
      {"a PNG cut inside its header", writeBytes("cut.png", {png.begin(), png.begin() + 20}), std::nullopt},
      {"a JPEG start and 300 KB of fill bytes", writeBytes("fill.jpg", fill), std::nullopt},
      {"2 MB of text", writeBytes("text.png", std::vector<uint8_t>(2 << 20, 'a')), std::nullopt},
      {"a missing file", dir_ / "missing.png", std::nullopt},
      {"a folder", dir_, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ReadPictureFileSize(c.file), c.size);
  }
  ASSERT_NE(DecodeImage(deepJpeg), nullptr) << "the deep JPEG is a real picture";
}

TEST_F(PictureTest, AHeaderCutShortOrForeignBytesGiveNoSizeAndAreNotDecoded) {
  auto png = ReadBytes(Write("cut.png", 20, 10));
  auto jpeg = ReadBytes(Write("cut.jpg", 20, 10));
  auto gif = ReadBytes(fs::path(TESSERA_SOURCE_DIR) / "resources/packaged/LoadingIcon.gif");
  // Every start of each file is either too short to tell or gives the right size.
  for (const auto* file : {&png, &jpeg, &gif}) {
    auto whole = ReadPictureSize(*file);
    ASSERT_TRUE(whole.has_value());
    // Zero stands for "not found yet"; the first length that gives a size ends the loop.
    size_t firstKnown = 0;
    for (size_t length = 0; length <= file->size() && !firstKnown; ++length) {
      auto size = ReadPictureSize(std::span(file->data(), length));
      if (size) {
        EXPECT_EQ(*size, *whole) << "from the first " << length << " bytes";
        firstKnown = length;
      }
    }
    // Ten bytes is the least that can hold a size in these formats: a GIF has six of signature and
    // two for each side.
    EXPECT_GT(firstKnown, 9u);
    EXPECT_LT(firstKnown, 1000u) << "the size is read from the header, not from the picture data";
  }
  // The height of a PNG ends at byte 24 (8 signature, 4 length, 4 type, 4 width, 4 height), so one
  // byte less must give nothing.
  EXPECT_EQ(ReadPictureSize(std::span(png.data(), 23)), std::nullopt);
  EXPECT_EQ(ReadPictureSize(std::span(png.data(), 24)), (PictureSize{20, 10}));

  // The start of a BMP of 2 x 2, as long as the PNG start accepted above, so it is the format and
  // not the length that rules it out.
  const std::vector<uint8_t> bmp = {'B', 'M', 0x46, 0, 0, 0, 0, 0, 0, 0, 0x36, 0, 0, 0, 40, 0, 0, 0, 2, 0, 0, 0, 2, 0};
  EXPECT_EQ(ReadPictureSize(bmp), std::nullopt) << "only PNG, JPEG and GIF are read";
  EXPECT_EQ(ReadPictureSize(PngHeader(0, 10)), std::nullopt) << "a zero side is no size";

  CountDecodes();
  h.log().Clear();
  // These 20 bytes still carry a correct PNG signature. The zero count below shows that the
  // incomplete header alone keeps them from the decoder.
  EXPECT_EQ(DecodeImage(std::vector<uint8_t>(png.begin(), png.begin() + 20), {}, "cut.png"), nullptr);
  EXPECT_EQ(decodes_, 0);
  EXPECT_EQ(h.log().Lines().size(), 1u) << h.log().All();
  EXPECT_TRUE(h.log().Contains("picture \"cut.png\" not decoded: not a PNG, JPEG or GIF, or its header is cut short"));
}

TEST_F(PictureTest, AHeaderClaiming60000By60000IsRefusedBeforeDecodingWithOneLogLine) {
  const std::pair<const char*, std::vector<uint8_t>> claims[] = {
      {"huge.png", PngHeader(60000, 60000)},
      {"huge.gif", GifHeader(60000, 60000)},
      {"huge.jpg", JpegHeader(60000, 60000)},
  };
  CountDecodes();
  for (const auto& [name, bytes] : claims) {
    SCOPED_TRACE(name);
    // Cleared once per file and not per attempt, so the single line expected below covers the
    // three decodes and the frame decode together.
    h.log().Clear();
    EXPECT_EQ(ReadPictureSize(bytes), (PictureSize{60000, 60000}));
    for (int attempt = 0; attempt < 3; ++attempt) EXPECT_EQ(DecodeImage(bytes, {}, name), nullptr);
    EXPECT_EQ(DecodeImageFrames(bytes), std::nullopt);
    EXPECT_EQ(decodes_, 0);
    ASSERT_EQ(h.log().Lines().size(), 1u) << "one line for the file, however often it is asked for\n"
                                          << h.log().All();
    EXPECT_TRUE(h.log().Contains(std::string("picture \"") + name + "\" refused: 60000 x 60000 pixels"));
  }
}

TEST_F(PictureTest, ThePixelLimitIsEightThousandOneHundredNinetyTwoASideAndThirtyTwoMegapixels) {
  // The area limit is 8192 * 4096 = 33,554,432 pixels. 5792 squared is 33,547,264 and fits, 5793
  // squared is 33,558,849 and does not; 8192 x 4097 is one row too many. The pictures one pixel
  // wide or high fail on the side limit alone. The last width does not fit a signed 32-bit
  // integer, so it must not slip through as a negative number.
  struct Case {
    uint32_t width, height;
    bool decoded;
  } cases[] = {
      {8192, 4096, true},  {4096, 8192, true},  {5792, 5792, true},  {8192, 1, true},
      {8193, 1, false},    {1, 8193, false},    {8192, 4097, false}, {5793, 5793, false},
      {0xFFFFFFFF, 1, false},
  };
  CountDecodes();
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
    // The counter runs on through the cases, so each is judged by its difference.
    int before = decodes_;
    // Only the header is there, so a picture within the limits reaches the decoder and fails there.
    EXPECT_EQ(DecodeImage(PngHeader(c.width, c.height)), nullptr);
    EXPECT_EQ(decodes_ - before, c.decoded ? 1 : 0);
  }
}

TEST_F(PictureTest, ScalingDownKeepsTheAspectAndNeverScalesUp) {
  // The tighter side sets the scale: 400 x 100 in 50 x 50 shrinks by 8 to 50 x 12.5, rounded to
  // 13. 1200 x 1600 in 400 x 100 is bound by its height and becomes 75 x 100. The thin line would
  // come out 0.1 high and is kept at 1. A bound of 0 x 0 means no bound.
  struct Case {
    const char* name;
    int width, height;
    PictureSize bound;
    PictureSize expected;
  } cases[] = {
      {"wide.png", 400, 100, {50, 50}, {50, 13}},
      {"tall.png", 100, 400, {50, 50}, {13, 50}},
      {"wide photo.jpg", 1600, 1200, {100, 100}, {100, 75}},
      {"photo in a wide box.jpg", 1200, 1600, {400, 100}, {75, 100}},
      {"small.png", 40, 30, {100, 100}, {40, 30}},
      {"no bound.png", 64, 48, {0, 0}, {64, 48}},
      {"thin line.png", 1000, 10, {10, 10}, {10, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto texture = DecodeImage(ReadBytes(Write(c.name, c.width, c.height)), c.bound, c.name);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ((PictureSize{texture->width, texture->height}), c.expected);
    EXPECT_EQ(texture->pixels.size(), size_t(texture->width) * texture->height * 4);
    if (texture->width < 4) continue;
    // The outer columns are sampled because red and blue may blend near the middle.
    EXPECT_TRUE(Near(PixelAt(*texture, 0, texture->height / 2), kRed));
    EXPECT_TRUE(Near(PixelAt(*texture, texture->width - 1, texture->height / 2), kBlue));
  }
}

// The decoder may hand back more than asked for, never less; for a JPEG it
// decodes at the smallest of libjpeg's eighths that still covers the bound.
TEST_F(PictureTest, TheDecoderReadsAJpegShownSmallAtAReducedScale) {
  auto jpeg = ReadBytes(Write("large.jpg", 1600, 1200));
  auto png = ReadBytes(Write("large.png", 1600, 1200));
  // For a bound of 100 an eighth of 1600 x 1200, 200 x 150, is the smallest step and already
  // covers it. At 201 an eighth is one pixel short, so two eighths are used: 400 x 300. A bound of
  // 800 is met exactly by four eighths.
  struct Case {
    const char* name;
    const std::vector<uint8_t>* bytes;
    PictureSize bound;
    PictureSize decoded;
  } cases[] = {
      {"JPEG for a thumbnail", &jpeg, {100, 100}, {200, 150}},
      {"JPEG for a page", &jpeg, {800, 800}, {800, 600}},
      {"JPEG just over an eighth", &jpeg, {201, 201}, {400, 300}},
      {"JPEG at its own size", &jpeg, {0, 0}, {1600, 1200}},
      {"PNG, which has no cheaper way", &png, {100, 100}, {1600, 1200}},
  };
  // The decoder is called directly, because DecodeImage scales its result down to the bound and
  // would hide the size that was decoded.
  auto decoder = sdl::SdlImageDecoder();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto texture = decoder.decode(*c.bytes, c.bound);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ((PictureSize{texture->width, texture->height}), c.decoded);
    EXPECT_TRUE(Near(PixelAt(*texture, 2, texture->height / 2), kRed));
    EXPECT_TRUE(Near(PixelAt(*texture, texture->width - 3, texture->height / 2), kBlue));
  }
  std::vector<uint8_t> cut(jpeg.begin(), jpeg.begin() + jpeg.size() / 2);
  EXPECT_NE(decoder.decode(cut, {100, 100}), nullptr) << "a picture cut off decodes as far as it goes";
}

TEST(ScaleDown, AveragesThePixelsEachCoversWeightedByAlpha) {
  Texture source;
  source.width = 4;
  source.height = 2;
  // Opaque red and transparent green on the left, opaque white and opaque black on the right.
  source.pixels = {255, 0, 0,   255, 0,   255, 0,   0,   255, 255, 255, 255, 0, 0, 0, 255,
                   255, 0, 0,   255, 0,   255, 0,   0,   255, 255, 255, 255, 0, 0, 0, 255};
  // Each result pixel covers a block of 2 x 2. On the left alpha averages (255 + 0 + 255 + 0) / 4
  // = 127.5, about 128, while the colour stays pure red since the green pixels weigh nothing. On
  // the right all weigh the same, and white and black meet at 128.
  auto scaled = ScaleDown(source, {2, 1});
  ASSERT_EQ((PictureSize{scaled->width, scaled->height}), (PictureSize{2, 1}));
  EXPECT_TRUE(Near(PixelAt(*scaled, 0, 0), {255, 0, 0, 128}, 1)) << "no green from the transparent pixels";
  EXPECT_TRUE(Near(PixelAt(*scaled, 1, 0), {128, 128, 128, 255}, 1));
}

TEST_F(PictureTest, LoadPictureShowsThePictureOnTheMainThreadAndReportsOnce) {
  auto path = Write("cover.png", 40, 20);
  auto& node = h.engine().scene().root().CreateChild("Cover");
  auto& image = node.AddComponent<Image>();
  auto& raw = node.CreateChild("Raw").AddComponent<RawImage>();
  // Set to clear beforehand, so the check at the end can tell whether loading touched the colour.
  image.color = {0, 0, 0, 0};
  std::vector<std::pair<std::string, bool>> reports;
  const auto mainThread = std::this_thread::get_id();
  auto report = [&](std::string which) {
    // The label is copied because the callback outlives the call that made it. The list has no
    // lock; it relies on the callbacks running on the main thread, which the check inside
    // confirms.
    return [&, which](bool shown) {
      EXPECT_EQ(std::this_thread::get_id(), mainThread);
      reports.emplace_back(which, shown);
    };
  };
  LoadPicture(image, PictureSource::File(path), {}, report("image"));
  LoadPicture(raw, PictureSource::Bytes(std::make_shared<std::vector<uint8_t>>(ReadBytes(path)), "web picture"),
              {.maxSize = {10, 10}}, report("raw"));
  EXPECT_EQ(image.sprite, nullptr) << "nothing is shown inside the call";

  ASSERT_TRUE(h.AwaitBackground([&] { return reports.size() == 2; }, 10s));
  // Extra frames after both reports give a wrongly repeated one time to arrive and spoil the
  // comparison.
  h.RunFrames(5);
  // The two loads may finish in either order.
  std::ranges::sort(reports);
  EXPECT_EQ(reports, (std::vector<std::pair<std::string, bool>>{{"image", true}, {"raw", true}}));
  ASSERT_NE(image.sprite, nullptr);
  EXPECT_EQ(image.sprite->texture->width, 40);
  EXPECT_EQ(image.sprite->pivot, (Vec2{0.5f, 0.5f}));
  EXPECT_EQ(image.sprite->region, (Rect{0, 0, 40, 20}));
  EXPECT_EQ(image.color, (Color{0, 0, 0, 0})) << "the colour is the caller's";
  ASSERT_NE(raw.texture, nullptr);
  EXPECT_EQ((PictureSize{raw.texture->width, raw.texture->height}), (PictureSize{10, 5}));
}

TEST_F(PictureTest, APictureThatCannotBeShownReportsFalseAndLeavesTheTargetAsItWas) {
  std::ofstream(dir_ / "broken.png", std::ios::binary) << "not a picture at all";
  auto& image = h.engine().scene().root().CreateChild("Icon").AddComponent<Image>();
  // An empty texture is enough, as this sprite serves just to be recognised afterwards.
  auto previous = Sprite::Whole(std::make_shared<Texture>());
  image.sprite = previous;
  // The sources fail at different stages: two cannot be read as files, one has no known header,
  // and the last announces 9000 a side, above the limit of 8192.
  const std::pair<const char*, PictureSource> sources[] = {
      {"missing file", PictureSource::File(dir_ / "missing.png")},
      {"a folder", PictureSource::File(dir_)},
      {"not a picture", PictureSource::File(dir_ / "broken.png")},
      {"over the limit", PictureSource::Bytes(std::make_shared<std::vector<uint8_t>>(PngHeader(9000, 9000)),
                                              "https://host/pictures/big.png?token=secret")},
  };
  for (const auto& [kind, source] : sources) {
    SCOPED_TRACE(kind);
    h.log().Clear();
    std::optional<bool> shown;
    LoadPicture(image, source, {}, [&](bool s) { shown = s; });
    ASSERT_TRUE(h.AwaitBackground([&] { return shown.has_value(); }, 10s));
    EXPECT_FALSE(*shown);
    EXPECT_EQ(image.sprite, previous);
    ASSERT_EQ(h.log().Lines().size(), 1u) << h.log().All();
    // The search is for the source's own name, not the address passed in. Together with the next
    // check this requires the name to have dropped the query already.
    EXPECT_NE(h.log().Lines()[0].find(source.name), std::string::npos) << "the line names the picture";
    EXPECT_FALSE(h.log().Contains("secret"));
  }
}

// A source whose bytes are held back until the test lets them go.
struct HeldSource {
  std::promise<void> release;
  // Declared after the promise because it is initialised from it. A shared future can be copied,
  // so a source keeps its own handle.
  std::shared_future<void> released = release.get_future().share();

  PictureSource Of(const fs::path& path) {
    auto file = PictureSource::File(path);
    // Both captures are copies, so the source does not depend on this struct or on the local file
    // source. The name stays that of the file.
    return {file.name, [released = released, read = file.read] {
              // Blocks the thread that reads, so no report can arrive until the test fulfils the
              // promise.
              released.wait();
              return read();
            }};
  }
};

TEST_F(PictureTest, ATargetDestroyedWhileItsPictureLoadsIsLeftAlone) {
  auto path = Write("late.png", 16, 16);
  for (bool wholeScene : {false, true}) {
    SCOPED_TRACE(wholeScene ? "scene reset" : "node destroyed");
    auto& node = h.engine().scene().root().CreateChild("Gallery");
    auto& image = node.AddComponent<Image>();
    // Made anew in each round, since a promise can be fulfilled once.
    HeldSource held;
    std::optional<bool> shown;
    LoadPicture(image, held.Of(path), {}, [&](bool s) { shown = s; });
    h.RunFrames(2);
    if (wholeScene) {
      h.engine().ResetScene();
    } else {
      node.Destroy();
      // Runs a frame after Destroy, so the removal has been carried out before the bytes are let
      // go.
      h.RunFrames(1);
    }
    // Released after the target is gone, which puts the end of the load in the order under test.
    // From here on the node and image references must not be used.
    held.release.set_value();
    ASSERT_TRUE(h.AwaitBackground([&] { return shown.has_value(); }, 10s));
    EXPECT_FALSE(*shown);
    // Frames after the report would bring out a late attempt to write to the destroyed image.
    h.RunFrames(2);
  }
}

TEST_F(PictureTest, ALaterLoadIntoTheSameTargetWinsOverAnEarlierOneThatFinishesLater) {
  auto first = Write("first.png", 30, 10);
  auto second = Write("second.png", 10, 30);
  auto& image = h.engine().scene().root().CreateChild("Cell").AddComponent<Image>();
  HeldSource held;
  std::optional<bool> firstShown, secondShown;
  LoadPicture(image, held.Of(first), {}, [&](bool s) { firstShown = s; });
  LoadPicture(image, PictureSource::File(second), {}, [&](bool s) { secondShown = s; });
  // The first load is still blocking its thread here, so the second needs another one to finish;
  // with a single background thread this wait would time out.
  ASSERT_TRUE(h.AwaitBackground([&] { return secondShown.has_value(); }, 10s));
  EXPECT_TRUE(*secondShown);
  held.release.set_value();
  ASSERT_TRUE(h.AwaitBackground([&] { return firstShown.has_value(); }, 10s));
  EXPECT_FALSE(*firstShown);
  ASSERT_NE(image.sprite, nullptr);
  // The widths differ, 30 and 10, so the width alone tells which picture is shown.
  EXPECT_EQ(image.sprite->texture->width, 10) << "the second picture stays";
}

TEST_F(PictureTest, LiveTextureBytesRiseWithLoadedPicturesAndFallWhenTheyGoAway) {
  auto path = Write("thumb.png", 64, 32);
  // Measured as a baseline, because other textures may be alive already.
  const size_t before = LiveTextureBytes();
  auto& grid = h.engine().scene().root().CreateChild("Grid");
  int shown = 0;
  for (int i = 0; i < 3; ++i) {
    auto& tile = grid.CreateChild("Tile").AddComponent<Image>();
    // The third tile is bounded to 16 x 16, which turns 64 x 32 into 16 x 8. A failed load adds 0
    // to the count, so the wait for three would then time out.
    LoadPicture(tile, PictureSource::File(path), {.maxSize = i == 2 ? PictureSize{16, 16} : PictureSize{}},
                [&](bool s) { shown += s; });
  }
  ASSERT_TRUE(h.AwaitBackground([&] { return shown == 3; }, 10s));
  // Two full pictures and a small one: (2 * 2048 + 128) * 4 = 16,896 bytes. The same file shown in
  // two tiles is counted twice.
  EXPECT_EQ(LiveTextureBytes() - before, (2 * 64 * 32 + 16 * 8) * 4u) << "the full-size copy of the scaled one is gone";

  grid.Destroy();
  h.RunFrames(1);
  EXPECT_EQ(LiveTextureBytes(), before);
}

}  // namespace
}  // namespace engine
