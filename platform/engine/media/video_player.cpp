/*
 * Drives a movie player from the backend and shows its pictures on a raw image. Each update tells
 * the player how large the picture is drawn, polls it for events, copies the newest frame into a
 * texture and then calls the event handlers. Without a backend there is no player: a load reports
 * an error and the other playback calls do nothing.
 */
#include "platform/engine/media/video_player.h"

#include "platform/engine/barrier.h"
#include "platform/engine/engine.h"
#include "platform/engine/tasks.h"
#include "platform/engine/registry.h"
#include "platform/log.h"

#include <cmath>
#include <cstring>

namespace engine {

void VideoPlayer::Awake() {
  // A target set beforehand wins; otherwise the raw image on the same node is used, and there may
  // be none.
  if (!target) target = node().GetComponent<RawImage>();
  if (video::VideoBackend::installed()) {
    player_ = video::VideoBackend::the().CreatePlayer();
    player_->SetLoop(loop);
    player_->SetAutoPlay(autoPlay);
  } else {
    log::Warning("video player \"{}\": no video backend; movies will not play", node().Path());
  }
}

void VideoPlayer::Start() {
  if (!fileName.empty()) Load(fileName);
}

void VideoPlayer::Load(const std::string& address) {
  // 0 means no frame shown, so the next movie's first frame is copied even if its serial equals
  // the last one shown.
  shownSerial_ = 0;
  if (player_) {
    player_->Load(address);
  } else {
    // Without a backend the movie fails the way a broken file does, so callers move on.
    PostToMainThread(Guard([this] { OnError(video::ErrorCode::LoadFailed); }));
  }
}

// Without a player these calls do nothing, and the queries below answer 0 or Idle.
void VideoPlayer::Play() { if (player_) player_->Play(); }
void VideoPlayer::Pause() { if (player_) player_->Pause(); }
void VideoPlayer::Stop() { if (player_) player_->Stop(); }
void VideoPlayer::Unload() { if (player_) player_->Unload(); }
void VideoPlayer::SeekTo(int64_t milliseconds) { if (player_) player_->SeekTo(milliseconds); }
int64_t VideoPlayer::PositionMs() const { return player_ ? player_->PositionMs() : 0; }
int64_t VideoPlayer::DurationMs() const { return player_ ? player_->DurationMs() : 0; }
double VideoPlayer::SeekBarValue() const { return player_ ? player_->SeekBarValue() : 0; }
video::State VideoPlayer::GetState() const { return player_ ? player_->GetState() : video::State::Idle; }

void VideoPlayer::SetLoop(bool value) {
  // Kept in the field as well, so a value set before Awake reaches the player when it is created.
  loop = value;
  if (player_) player_->SetLoop(value);
}

void VideoPlayer::SetAutoPlay(bool value) {
  autoPlay = value;
  if (player_) player_->SetAutoPlay(value);
}

void VideoPlayer::DeleteTexture() {
  if (player_) player_->DeleteTexture();
  texture_.reset();
  // Lets the player's latest frame be copied again, into a new texture, if it still offers one at
  // the next update.
  shownSerial_ = 0;
  if (target) target->texture.reset();
}

void VideoPlayer::BoundPictures() {
  if (!target) return;
  const Node& node = target->node();
  const Affine& world = node.worldTransform();
  // The rectangle's sides as drawn, turned or not: scaled by the lengths of the transformed axes.
  const float scale = Engine::the().outputScale();
  // A node 400 wide, scaled by 1.5 and turned by 90 degrees, has a = 0 and b = 1.5. The axis
  // length is still 1.5, so at an output scale of 2 the width is 1200 pixels.
  const float width = node.localRect().width * std::hypot(world.a, world.b) * scale;
  const float height = node.localRect().height * std::hypot(world.c, world.d) * scale;
  player_->SetPictureBound(int(std::ceil(width)), int(std::ceil(height)));
}

void VideoPlayer::Update(float) {
  if (!player_) return;
  // Sent at each update because the node's size, its transform and the output scale can change
  // while the movie plays.
  BoundPictures();
  auto events = player_->Poll();
  // Copied before the handlers run, so they find the newest picture already on the target.
  CopyLatestFrame();
  for (auto& event : events) {
    if (!IsAlive()) return;  // a handler destroyed this player
    switch (event.type) {
      case video::EventType::Ready: OnReady(); break;
      case video::EventType::FirstFrameReady: OnFirstFrameReady(); break;
      case video::EventType::End: OnEnd(); break;
      case video::EventType::Error: OnError(event.error); break;
      case video::EventType::SeekCompleted: OnSeekCompleted(); break;
    }
  }
}

void VideoPlayer::CopyLatestFrame() {
  const auto& frame = player_->LatestFrame();
  // Serial 0 means no frame yet, and an equal serial means this frame was already copied.
  if (frame.serial == 0 || frame.serial == shownSerial_ || frame.width <= 0 || frame.height <= 0) return;
  shownSerial_ = frame.serial;
  // A texture of the same size is reused; a change of size makes a new one, with 4 bytes per
  // pixel.
  if (!texture_ || texture_->width != frame.width || texture_->height != frame.height) {
    texture_ = std::make_shared<Texture>();
    texture_->width = frame.width;
    texture_->height = frame.height;
    texture_->pixels.resize(size_t(frame.width) * size_t(frame.height) * 4);
  }
  const size_t row = size_t(frame.width) * 4;
  // Source rows may be padded: 100 pixels take 400 bytes, but the stride may be 448. Copying row
  // by row leaves the padding out.
  for (int y = 0; y < frame.height; ++y)
    std::memcpy(texture_->pixels.data() + size_t(y) * row, frame.pixels.data() + size_t(y) * size_t(frame.stride), row);
  texture_->MarkChanged();
  // Set with each new frame, so a target assigned during playback gets the picture at the next
  // one.
  if (target) target->texture = texture_;
}

void VideoPlayer::OnDestroy() { player_.reset(); }

ENGINE_REGISTER_COMPONENT(VideoPlayer, "VideoPlayer",
                          .Field("fileName", &VideoPlayer::fileName)
                              .Field("autoPlay", &VideoPlayer::autoPlay)
                              .Field("loop", &VideoPlayer::loop)
                              .Field("target", &VideoPlayer::target));

}  // namespace engine
