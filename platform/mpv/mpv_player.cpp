#include "platform/mpv/mpv_player.h"

#include "platform/log.h"
#include "platform/mpv/media_address.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <stdexcept>
#include <utility>
#include <vector>

namespace engine::video {
namespace {

// Load commands carry their id as reply id, seeks asked for by SeekTo their
// serial with this bit set; other commands carry none.
constexpr std::uint64_t kNoReply = 0;
constexpr std::uint64_t kSeekReply = std::uint64_t{1} << 63;

enum Property : std::uint64_t { kTimePos = 1, kDuration, kEofReached, kWidth, kHeight };

// Set before the instance starts; anything that would read the user's mpv
// set-up, spawn helpers or take input stays off.
const std::pair<const char*, const char*> kFixedOptions[] = {
    {"vo", "libmpv"},          {"config", "no"},      {"terminal", "no"},
    {"load-scripts", "no"},    {"ytdl", "no"},        {"osc", "no"},
    {"input-default-bindings", "no"}, {"input-vo-keyboard", "no"},
    {"hwdec", "no"},           {"idle", "yes"},       {"keep-open", "yes"},
    {"audio-display", "no"},   {"sub-auto", "no"},    {"pause", "yes"},
    // Rendering does not wait for a picture's display time (RenderIfDue), so
    // mpv hands each picture over at that time rather than ahead of it.
    {"video-timing-offset", "0"},
    // The software renderer converts and scales every picture on the main
    // thread: the fast bilinear scaler keeps that within a frame's budget.
    {"sws-scaler", "fast-bilinear"}, {"sws-fast", "yes"},
};

void OnRenderUpdate(void* flag) { static_cast<std::atomic<bool>*>(flag)->store(true); }

std::int64_t SecondsToMs(double seconds) { return std::llround(seconds * 1000); }

std::int64_t EntryIdOf(const mpv_node& result) {
  if (result.format != MPV_FORMAT_NODE_MAP) return -1;
  const mpv_node_list& map = *result.u.list;
  for (int i = 0; i < map.num; ++i) {
    if (std::string_view(map.keys[i]) == "playlist_entry_id" && map.values[i].format == MPV_FORMAT_INT64) {
      return map.values[i].u.int64;
    }
  }
  return -1;
}

}  // namespace

MpvPlayer::MpvPlayer(const MpvOptions& options) : _mpv(mpv_create()) {
  if (!_mpv) throw std::runtime_error("cannot create a movie player");
  for (const auto& [name, value] : kFixedOptions) mpv_set_option_string(_mpv, name, value);
  if (!options.audio) mpv_set_option_string(_mpv, "ao", "null");
  if (mpv_initialize(_mpv) < 0) {
    mpv_terminate_destroy(_mpv);
    throw std::runtime_error("cannot start a movie player");
  }
  mpv_render_param params[] = {
      {MPV_RENDER_PARAM_API_TYPE, const_cast<char*>(MPV_RENDER_API_TYPE_SW)},
      {MPV_RENDER_PARAM_INVALID, nullptr},
  };
  if (mpv_render_context_create(&_render, _mpv, params) < 0) {
    mpv_terminate_destroy(_mpv);
    throw std::runtime_error("cannot start the movie renderer");
  }
  mpv_render_context_set_update_callback(_render, OnRenderUpdate, &_renderUpdate);
  mpv_observe_property(_mpv, kTimePos, "time-pos", MPV_FORMAT_DOUBLE);
  mpv_observe_property(_mpv, kDuration, "duration", MPV_FORMAT_DOUBLE);
  mpv_observe_property(_mpv, kEofReached, "eof-reached", MPV_FORMAT_FLAG);
  mpv_observe_property(_mpv, kWidth, "dwidth", MPV_FORMAT_INT64);
  mpv_observe_property(_mpv, kHeight, "dheight", MPV_FORMAT_INT64);
}

MpvPlayer::~MpvPlayer() {
  // The render context goes first: mpv's video output waits on it.
  mpv_render_context_free(_render);
  mpv_terminate_destroy(_mpv);
}

void MpvPlayer::Load(std::string_view address) {
  if (_state != State::Idle) Command({"stop"});
  ForgetMovie();
  _loggedAddress = log::WithoutQuery(address);
  _playWhenReady = _autoPlay;

  const auto target = ResolveMediaAddress(address);
  if (!target) return Fail(ErrorCode::LoadFailed, "address not allowed");
  if (target->front() == '/' && !std::filesystem::is_regular_file(*target)) {
    return Fail(ErrorCode::LoadFailed, "no such file");
  }
  _state = State::Loading;
  SetPaused(true);
  Command({"loadfile", target->c_str(), "replace"}, _loadId);
}

void MpvPlayer::Play() {
  switch (_state) {
    case State::Loading:
      _playWhenReady = true;
      return;
    case State::Ended:
      Seek(0);
      [[fallthrough]];
    case State::Ready:
    case State::Paused:
      SetPaused(false);
      _state = State::Playing;
      return;
    default:
      return;
  }
}

void MpvPlayer::Pause() {
  if (_state == State::Loading) _playWhenReady = false;
  if (_state != State::Playing) return;
  SetPaused(true);
  _state = State::Paused;
}

void MpvPlayer::Stop() {
  if (_state == State::Loading) _playWhenReady = false;
  if (!HasMovie()) return;
  SetPaused(true);
  Seek(0);
  _state = State::Ready;
}

void MpvPlayer::Unload() {
  if (_state == State::Idle) return;
  Command({"stop"});
  ForgetMovie();
}

void MpvPlayer::DeleteTexture() { _frame = Frame{}; }

void MpvPlayer::SeekTo(std::int64_t milliseconds) {
  if (!HasMovie()) return;
  _seekAwaited = true;
  _seekAcknowledged = false;
  Seek(std::max<std::int64_t>(0, milliseconds), kSeekReply | ++_seekSerial);
  // mpv stays paused on the last picture after the end; a seek leaves it paused there.
  if (_state == State::Ended) _state = State::Paused;
}

double MpvPlayer::SeekBarValue() const {
  if (_durationMs <= 0) return 0;
  return std::clamp(static_cast<double>(_positionMs) / static_cast<double>(_durationMs), 0.0, 1.0);
}

void MpvPlayer::SetPictureBound(int width, int height) {
  if (width == _boundWidth && height == _boundHeight) return;
  _boundWidth = width;
  _boundHeight = height;
  _frameDue = true;  // a paused movie shows its picture at the new size too
}

void MpvPlayer::SetLoop(bool loop) {
  _loop = loop;
  const char* value = loop ? "inf" : "no";
  mpv_set_property_async(_mpv, kNoReply, "loop-file", MPV_FORMAT_STRING, &value);
}

std::vector<Event> MpvPlayer::Poll() {
  for (;;) {
    const mpv_event* event = mpv_wait_event(_mpv, 0);
    if (event->event_id == MPV_EVENT_NONE) break;
    HandleEvent(*event);
  }
  RenderIfDue();
  return std::exchange(_events, {});
}

bool MpvPlayer::HasMovie() const {
  return _state == State::Ready || _state == State::Playing || _state == State::Paused || _state == State::Ended;
}

void MpvPlayer::ForgetMovie() {
  ++_loadId;
  _entryId = -1;
  _entryStarted = false;
  _awaitingFirstFrame = false;
  _firstFrameDue = false;
  _seekAwaited = _seekAcknowledged = false;
  _positionMs = 0;
  _durationMs = 0;
  _videoWidth = _videoHeight = 0;
  _state = State::Idle;
}

void MpvPlayer::Fail(ErrorCode code, std::string_view reason) {
  log::Error("video: cannot play {}: {}", _loggedAddress, reason);
  _state = State::Error;
  _entryStarted = false;
  _awaitingFirstFrame = _firstFrameDue = false;
  _events.push_back({EventType::Error, code});
}

void MpvPlayer::Command(std::initializer_list<const char*> args, std::uint64_t replyId) {
  std::vector<const char*> argv(args);
  argv.push_back(nullptr);
  mpv_command_async(_mpv, replyId, argv.data());
}

void MpvPlayer::SetPaused(bool paused) {
  int flag = paused ? 1 : 0;
  mpv_set_property_async(_mpv, kNoReply, "pause", MPV_FORMAT_FLAG, &flag);
}

void MpvPlayer::Seek(std::int64_t milliseconds, std::uint64_t replyId) {
  const std::string seconds = std::to_string(static_cast<double>(milliseconds) / 1000.0);
  Command({"seek", seconds.c_str(), "absolute+exact"}, replyId);
}

void MpvPlayer::OnSeekReply(const mpv_event& event) {
  // A seek mpv refused (a movie that cannot seek) is over as well.
  if (event.error < 0) return CompleteSeek();
  _seekAcknowledged = true;
}

void MpvPlayer::CompleteSeek() {
  _seekAwaited = _seekAcknowledged = false;
  _events.push_back({EventType::SeekCompleted});
}

void MpvPlayer::HandleEvent(const mpv_event& event) {
  switch (event.event_id) {
    case MPV_EVENT_COMMAND_REPLY:
      if (event.reply_userdata == _loadId && _state == State::Loading) OnLoadReply(event);
      if (event.reply_userdata == (kSeekReply | _seekSerial) && _seekAwaited) OnSeekReply(event);
      break;
    case MPV_EVENT_START_FILE:
      if (static_cast<const mpv_event_start_file*>(event.data)->playlist_entry_id == _entryId) _entryStarted = true;
      break;
    case MPV_EVENT_FILE_LOADED:
      if (_entryStarted && _state == State::Loading) OnFileLoaded();
      break;
    case MPV_EVENT_PLAYBACK_RESTART:
      // The movie's first picture has been handed to the renderer now; before
      // this, a render may still show the movie this one replaced.
      if (_awaitingFirstFrame) {
        _awaitingFirstFrame = false;
        _firstFrameDue = true;
        _frameDue = true;
      }
      // mpv runs commands in order and restarts playback after a seek once the
      // seek is done, so the first restart after the latest seek's reply ends
      // that seek; restarts of earlier seeks come before that reply.
      if (_seekAwaited && _seekAcknowledged) CompleteSeek();
      break;
    case MPV_EVENT_END_FILE: {
      const auto& end = *static_cast<const mpv_event_end_file*>(event.data);
      if (end.playlist_entry_id == _entryId && _entryStarted) OnEndFile(end);
      break;
    }
    case MPV_EVENT_PROPERTY_CHANGE:
      OnPropertyChange(event.reply_userdata, *static_cast<const mpv_event_property*>(event.data));
      break;
    default:
      break;
  }
}

void MpvPlayer::OnLoadReply(const mpv_event& event) {
  if (event.error < 0) return Fail(ErrorCode::LoadFailed, mpv_error_string(event.error));
  _entryId = EntryIdOf(static_cast<const mpv_event_command*>(event.data)->result);
}

void MpvPlayer::OnFileLoaded() {
  _state = State::Ready;
  _awaitingFirstFrame = true;
  _events.push_back({EventType::Ready});
  if (_playWhenReady) Play();
}

void MpvPlayer::OnEndFile(const mpv_event_end_file& end) {
  if (end.reason == MPV_END_FILE_REASON_ERROR) {
    const bool opened = _state != State::Loading;
    return Fail(opened ? ErrorCode::PlaybackFailed : ErrorCode::LoadFailed, mpv_error_string(end.error));
  }
  if (end.reason == MPV_END_FILE_REASON_EOF && HasMovie() && _state != State::Ended) {
    _state = State::Ended;
    _events.push_back({EventType::End});
  }
}

void MpvPlayer::OnPropertyChange(std::uint64_t property, const mpv_event_property& change) {
  // The picture size is gone between two movies; until the new movie's size
  // arrives, what mpv would draw is still the old movie's last picture.
  if (change.format == MPV_FORMAT_NONE && (property == kWidth || property == kHeight)) {
    _videoWidth = _videoHeight = 0;
    return;
  }
  if (!_entryStarted || change.format == MPV_FORMAT_NONE) return;
  switch (property) {
    case kTimePos:
      _positionMs = SecondsToMs(*static_cast<double*>(change.data));
      break;
    case kDuration:
      _durationMs = SecondsToMs(*static_cast<double*>(change.data));
      break;
    case kEofReached:
      if (*static_cast<int*>(change.data) && HasMovie() && _state != State::Ended) {
        _state = State::Ended;
        _events.push_back({EventType::End});
      }
      break;
    case kWidth:
      _videoWidth = static_cast<int>(*static_cast<std::int64_t*>(change.data));
      break;
    case kHeight:
      _videoHeight = static_cast<int>(*static_cast<std::int64_t*>(change.data));
      break;
    default:
      break;
  }
}

void MpvPlayer::RenderIfDue() {
  if (_renderUpdate.exchange(false) && (mpv_render_context_update(_render) & MPV_RENDER_UPDATE_FRAME)) {
    _frameDue = true;
  }
  if (!_frameDue || _videoWidth <= 0 || _videoHeight <= 0) return;
  _frameDue = false;

  // mpv scales the picture while it converts it: a picture drawn smaller
  // than the movie costs only the pixels drawn.
  int size[2] = {_videoWidth, _videoHeight};
  if (_boundWidth > 0 && _boundHeight > 0 && (_videoWidth > _boundWidth || _videoHeight > _boundHeight)) {
    const double fit = std::min(double(_boundWidth) / _videoWidth, double(_boundHeight) / _videoHeight);
    size[0] = std::max(1, int(std::lround(_videoWidth * fit)));
    size[1] = std::max(1, int(std::lround(_videoHeight * fit)));
  }
  // mpv's software renderer is fastest with rows aligned to 64 bytes.
  std::size_t stride = (static_cast<std::size_t>(size[0]) * 4 + 63) / 64 * 64;
  _frame.pixels.resize(stride * static_cast<std::size_t>(size[1]));
  char format[] = "rgb0";
  // The frame loop must not wait for the picture's display time.
  int blockForTargetTime = 0;
  mpv_render_param params[] = {
      {MPV_RENDER_PARAM_SW_SIZE, size},
      {MPV_RENDER_PARAM_SW_FORMAT, format},
      {MPV_RENDER_PARAM_SW_STRIDE, &stride},
      {MPV_RENDER_PARAM_SW_POINTER, _frame.pixels.data()},
      {MPV_RENDER_PARAM_BLOCK_FOR_TARGET_TIME, &blockForTargetTime},
      {MPV_RENDER_PARAM_INVALID, nullptr},
  };
  if (mpv_render_context_render(_render, params) < 0) return;
  // "rgb0" leaves the fourth byte undefined; the picture is opaque.
  for (std::size_t alpha = 3; alpha < _frame.pixels.size(); alpha += 4) _frame.pixels[alpha] = 255;
  _frame.width = size[0];
  _frame.height = size[1];
  _frame.stride = static_cast<int>(stride);
  _frame.serial = ++_framesRendered;

  if (_firstFrameDue) {
    _firstFrameDue = false;
    log::Info("video: first picture of {}", _loggedAddress);
    _events.push_back({EventType::FirstFrameReady});
  }
}

}  // namespace engine::video
