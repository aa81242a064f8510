/*
 * Plays a movie in two polled stages: SafeStart waits until the player is Idle or Ended and sets
 * _isReady, and SafePlay waits for that flag before Begin loads the file. From there the player's
 * callbacks take over: ready starts playback, the first frame reports playAction and colours the
 * layer, and the end unloads the player, raises OnEnd and calls endAction.
 */
#include "shell/MovieController.h"

#include "platform/engine/registry.h"
#include "platform/log.h"

namespace Tessera::Movie {
namespace {

constexpr double kPollMs = 5;

bool HoldsNoRunningMovie(engine::video::State state) {
  // A new player holds nothing (Idle); a finished one has Ended.
  return state == engine::video::State::Idle || state == engine::video::State::Ended;
}

const char* ErrorName(engine::video::ErrorCode code) {
  return code == engine::video::ErrorCode::LoadFailed ? "LoadFailed" : "PlaybackFailed";
}

}  // namespace

void Controller::Awake() {
  if (!playback) engine::log::Error("Movie.Controller \"{}\" has no playback component", node().Path());
}

void Controller::SafeStart() {
  // Without a player _isReady stays false, which keeps SafePlay from reaching Begin, where
  // playback is used unchecked.
  if (!playback) return;
  _readyPoll = engine::StartRepeating(
      kPollMs,
      [this] {
        if (!HoldsNoRunningMovie(playback->GetState())) return;
        _isReady = true;
        _readyPoll.Cancel();
      },
      engine::FirstTick::AtOnce, lifetime());
}

void Controller::SafePlay(const std::string& filepath, bool loop, Action playAction, Action endAction,
                          Action errorAction) {
  // A new request replaces one still waiting, so of several calls made before the player is ready
  // only the last loads its movie.
  _playPoll.Cancel();
  _playPoll = engine::StartRepeating(
      kPollMs,
      [=, this] {
        if (!_isReady) return;
        _playPoll.Cancel();
        Begin(filepath, loop, playAction, endAction, errorAction);
      },
      engine::FirstTick::AtOnce, lifetime());
}

void Controller::Begin(const std::string& filepath, bool loop, Action playAction, Action endAction,
                       Action errorAction) {
  // The error, ready and first-frame handlers are set before Load, so that a signal raised during
  // loading already finds them.
  playback->OnError = Guard([filepath, errorAction](engine::video::ErrorCode code) {
    engine::log::Error("動画を再生できません : {} ({})", filepath, ErrorName(code));
    if (errorAction) errorAction();
  });
  playback->OnReady = Guard([this] { playback->Play(); });
  playback->OnFirstFrameReady = Guard([this, playAction] {
    playback->OnFirstFrameReady = nullptr;
    if (playAction) playAction();
    SetLayerColor({1, 1, 1, 1});
  });
  playback->SetLoop(loop);
  playback->Load(filepath);
  playback->OnEnd = Guard([this, endAction] {
    playback->OnEnd = nullptr;
    playback->Unload();
    OnEndHandler();
    if (endAction) endAction();
  });
}

void Controller::Play() { if (playback) playback->Play(); }
void Controller::Pause() { if (playback) playback->Pause(); }
void Controller::Stop() { if (playback) playback->Stop(); }
void Controller::UnLoad() { if (playback) playback->Unload(); }
void Controller::DeleteVideoTexture() { if (playback) playback->DeleteTexture(); }

void Controller::SetLayerColor(engine::Color color) {
  if (playback && playback->target) playback->target->color = color;
}

void Controller::SetLayerSize(engine::Vec2 size) {
  if (playback && playback->target) playback->target->node().rect.sizeDelta = size;
}

ENGINE_REGISTER_COMPONENT(Controller, "Movie.Controller", .Field("playback", &Controller::playback));

}  // namespace Tessera::Movie
