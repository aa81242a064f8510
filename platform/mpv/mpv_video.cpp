#include "platform/mpv/mpv_video.h"

#include "platform/mpv/mpv_player.h"

#include <clocale>

namespace engine::video {
namespace {

class MpvVideo final : public VideoBackend {
 public:
  explicit MpvVideo(MpvOptions options) : _options(options) {
    // libmpv refuses to start under a locale whose numbers are not written the C way.
    std::setlocale(LC_NUMERIC, "C");
  }
  std::unique_ptr<Player> CreatePlayer() override { return std::make_unique<MpvPlayer>(_options); }

 private:
  MpvOptions _options;
};

}  // namespace

std::unique_ptr<VideoBackend> CreateMpvVideo(MpvOptions options) { return std::make_unique<MpvVideo>(options); }

}  // namespace engine::video
