// Movie playback on libmpv with the committed fixtures (fixtures/movie.mp4 and
// the HLS playlist fixtures/hls/index.m3u8 with two segments): 64x64, two
// seconds, red for the first second and blue for the second.

#include "media_test_support.h"
#include "platform/mpv/media_address.h"
#include "platform/mpv/mpv_video.h"
#include "platform/resources.h"
#include "platform/video.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <fstream>
#include <thread>

namespace {

using namespace std::chrono_literals;
using engine::video::ErrorCode;
using engine::video::Event;
using engine::video::EventType;
using engine::video::Frame;
using engine::video::Player;
using engine::video::State;
using media_test::WaitFor;

const std::filesystem::path kFixtures = std::filesystem::path(TESSERA_SOURCE_DIR) / "tests/media/fixtures";
// Built from kFixtures, so it must stay below it: globals of one file are initialised from top to
// bottom. The source directory has to be absolute, as a relative file address is refused.
const std::string kMovieFile = "file://" + (kFixtures / "movie.mp4").string();
constexpr std::int64_t kMovieMs = 2000;

enum class Colour { Red, Blue, Other };

// The colour at the centre of the picture.
Colour CentreColour(const Frame& frame) {
  // Serial 0 means there is no picture and the pixels may be empty, so this has to come before the
  // indexing.
  if (frame.serial == 0) return Colour::Other;
  // Rows are stride bytes apart, which may be more than width * 4. For 64x64 with a stride of 256
  // the centre starts at 32 * 256 + 32 * 4 = 8320.
  const std::uint8_t* pixel = &frame.pixels[(frame.height / 2) * frame.stride + (frame.width / 2) * 4];
  // The limits are wide because lossy video doesn't give back pure red or blue. The first byte is
  // red and the third is blue.
  if (pixel[0] > 180 && pixel[1] < 80 && pixel[2] < 80) return Colour::Red;
  if (pixel[0] < 80 && pixel[1] < 80 && pixel[2] > 180) return Colour::Blue;
  return Colour::Other;
}

// Serves the fixture folder on 127.0.0.1 for the HLS cases.
class FixtureFolderServer {
 public:
  FixtureFolderServer() {
    // Mounted before the thread starts, so the first request already finds the folder.
    _server.set_mount_point("/", kFixtures.string());
    // Bound means listening: connections wait in the backlog until the loop runs.
    _port = _server.bind_to_any_port("127.0.0.1");
    _thread = std::thread([this] { _server.listen_after_bind(); });
  }
  ~FixtureFolderServer() {
    // Stop has to come before join: the thread sits in the listen loop until then, and join would
    // wait for it without end.
    _server.stop();
    _thread.join();
  }
  std::string Url(std::string_view path) const { return "http://127.0.0.1:" + std::to_string(_port) + std::string(path); }

 private:
  httplib::Server _server;
  int _port = 0;
  std::thread _thread;
};

class VideoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Every test gets its own backend and player, without sound, so no audio device is needed.
    _backend = engine::video::CreateMpvVideo({.audio = false});
    _player = _backend->CreatePlayer();
  }

  // Polls like the frame loop does, collecting the events, until done() holds.
  // Also notes the colour of the picture that came with FirstFrameReady.
  bool PollUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s) {
    // WaitFor polls before it asks done(), so done() sees the events of the same round. With a
    // done() that stays false this becomes a fixed time of polling, which tests use to give
    // unwanted events a chance to show up; they ignore the result then.
    return WaitFor(done, limit, [this] {
      for (const Event& event : _player->Poll()) {
        _events.push_back(event);
        // Noted here and not after the wait, because later polls may already have replaced the
        // picture.
        if (event.type == EventType::FirstFrameReady) _firstFrameColour = CentreColour(_player->LatestFrame());
      }
    });
  }
  bool Saw(EventType type) const {
    return std::any_of(_events.begin(), _events.end(), [&](const Event& e) { return e.type == type; });
  }
  // Expects auto play to be off, as the movie must come to rest in Ready. Error ends the wait as
  // well, so a failed load shows at once and not after ten seconds. Events aren't cleared here: a
  // caller that loads a second time has to do it, or the old FirstFrameReady would end the wait.
  void LoadReady(const std::string& address) {
    _player->Load(address);
    ASSERT_TRUE(PollUntil([&] { return Saw(EventType::FirstFrameReady) || Saw(EventType::Error); }));
    ASSERT_EQ(_player->GetState(), State::Ready);
  }

  std::unique_ptr<engine::video::VideoBackend> _backend;
  // Declared after the backend, so it is destroyed before the backend that created it.
  std::unique_ptr<Player> _player;
  std::vector<Event> _events;
  Colour _firstFrameColour = Colour::Other;
  media_test::TempDir _dir;
};

TEST_F(VideoTest, EveryKindOfAddressPlaysWithReadyFirstFrameEnd) {
  FixtureFolderServer server;
  // Packaged names are looked up in this folder below the resource root, so the copy lets the
  // plain name intro.mp4 resolve.
  std::filesystem::create_directories(_dir / "packaged");
  std::filesystem::copy_file(kFixtures / "movie.mp4", _dir / "packaged" / "intro.mp4");
  engine::resources::SetRoot(_dir.Path());

  const std::pair<const char*, std::string> cases[] = {
      {"packaged name", "intro.mp4"},
      {"file address", kMovieFile},
      {"HLS address", server.Url("/hls/index.m3u8")},
  };
  for (const auto& [kind, address] : cases) {
    SCOPED_TRACE(kind);
    _events.clear();
    _player->SetAutoPlay(true);
    _player->Load(address);
    // Holds straight after Load, before the first poll.
    EXPECT_EQ(_player->GetState(), State::Loading);

    ASSERT_TRUE(PollUntil([&] { return Saw(EventType::End) || Saw(EventType::Error); }));
    // Comparing the whole list checks the order and also that no event came twice or in addition.
    const std::vector<Event> expected = {{EventType::Ready}, {EventType::FirstFrameReady}, {EventType::End}};
    EXPECT_EQ(_events, expected);
    EXPECT_EQ(_player->GetState(), State::Ended);
    EXPECT_NEAR(_player->DurationMs(), kMovieMs, 100);
    EXPECT_NEAR(_player->PositionMs(), kMovieMs, 100);
    // 0.05 of two seconds is 100 ms, the same room as for the position.
    EXPECT_NEAR(_player->SeekBarValue(), 1.0, 0.05);

    const Frame& frame = _player->LatestFrame();
    EXPECT_EQ(frame.width, 64);
    EXPECT_EQ(frame.height, 64);
    EXPECT_GE(frame.stride, 64 * 4);
    EXPECT_EQ(_firstFrameColour, Colour::Red);
    EXPECT_EQ(CentreColour(frame), Colour::Blue) << "the last picture stays after the end";
  }
  // The root outlasts this test while its temporary directory doesn't, so it goes back to a folder
  // that stays.
  engine::resources::SetRoot(TESSERA_SOURCE_DIR "/resources");
}

TEST_F(VideoTest, ReadyWaitsForPlayAndPauseKeepsThePosition) {
  LoadReady(kMovieFile);
  EXPECT_EQ(_player->PositionMs(), 0);
  EXPECT_EQ(_firstFrameColour, Colour::Red) << "the first picture shows before playing";
  // First no polling at all, then a short stretch of it: a movie that had started on its own would
  // show its progress in those polls.
  std::this_thread::sleep_for(200ms);
  PollUntil([] { return false; }, 100ms);
  EXPECT_EQ(_player->PositionMs(), 0) << "a ready movie does not start by itself";

  _player->Play();
  EXPECT_EQ(_player->GetState(), State::Playing);
  ASSERT_TRUE(PollUntil([&] { return _player->PositionMs() >= 400; }));

  _player->Pause();
  EXPECT_EQ(_player->GetState(), State::Paused);
  PollUntil([] { return false; }, 200ms);  // let the pause take effect
  const std::int64_t paused = _player->PositionMs();
  // Well before the end of the movie, so the position below stands still because of the pause and
  // not because the movie is over.
  EXPECT_LT(paused, 1500);
  PollUntil([] { return false; }, 400ms);
  EXPECT_EQ(_player->PositionMs(), paused);
  EXPECT_FALSE(Saw(EventType::End));

  _player->Play();
  ASSERT_TRUE(PollUntil([&] { return _player->PositionMs() > paused + 100; }));
  EXPECT_LT(_player->PositionMs(), paused + 1000) << "resumed from the paused place";
}

TEST_F(VideoTest, SeekReachesItsTarget) {
  LoadReady(kMovieFile);

  // Paused: the position and the picture move to the target.
  _player->SeekTo(1500);
  ASSERT_TRUE(PollUntil([&] { return std::abs(_player->PositionMs() - 1500) <= 40; }));
  // Waited for separately, since the position can reach the target before the new picture arrives.
  // 1500 ms lies in the blue second.
  ASSERT_TRUE(PollUntil([&] { return CentreColour(_player->LatestFrame()) == Colour::Blue; }));
  // 1500 of 2000 ms is 0.75, and the tolerance of 0.03 stands for 60 ms.
  EXPECT_NEAR(_player->SeekBarValue(), 0.75, 0.03);

  // Playing: back into the first second, playback goes on from there.
  _player->Play();
  _player->SeekTo(300);
  ASSERT_TRUE(PollUntil([&] { return _player->PositionMs() >= 300 && _player->PositionMs() < 1000; }));
  ASSERT_TRUE(PollUntil([&] { return CentreColour(_player->LatestFrame()) == Colour::Red; }));
  // Reaching the end shows that the seek left the movie playing.
  ASSERT_TRUE(PollUntil([&] { return Saw(EventType::End); }));

  // After the end, Play starts over.
  _player->Play();
  ASSERT_TRUE(PollUntil([&] { return _player->PositionMs() < 1000; }));
  EXPECT_EQ(_player->GetState(), State::Playing);
}

// mpv reads the target as its position as soon as a seek is asked for, so only
// the event tells that the seek is done; each one gets exactly one.
TEST_F(VideoTest, SeekCompletedFollowsEverySeekOnceItIsDone) {
  FixtureFolderServer server;
  const std::pair<const char*, std::string> addresses[] = {
      {"file", kMovieFile},
      {"HLS", server.Url("/hls/index.m3u8")},
  };
  struct Target {
    const char* name;
    std::int64_t ms;
    bool playing;
    Colour colour;
  };
  // The rows run in this order on one movie, and each starts where the one before left it: the
  // second 0 is a real move back from 1500, while the first asks for the place the movie is
  // already at and must still raise the event.
  const Target targets[] = {
      {"0, where a ready movie already is", 0, false, Colour::Red},
      {"mid, paused", 1500, false, Colour::Blue},
      {"0, paused", 0, false, Colour::Red},
      {"the end, paused", kMovieMs, false, Colour::Blue},
      {"mid, playing", 400, true, Colour::Red},
      {"0, playing", 0, true, Colour::Red},
  };
  for (const auto& [kind, address] : addresses) {
    SCOPED_TRACE(kind);
    // Events of the previous address would end the wait in LoadReady at once.
    _events.clear();
    LoadReady(address);
    for (const Target& target : targets) {
      SCOPED_TRACE(target.name);
      if (target.playing) _player->Play();
      // Cleared after Play and right before the seek, so the count below belongs to this seek
      // alone.
      _events.clear();
      _player->SeekTo(target.ms);
      ASSERT_TRUE(PollUntil([&] { return Saw(EventType::SeekCompleted); }));
      // While playing, the position and the picture move on from the target, so they are compared
      // for the paused rows only.
      if (!target.playing) {
        EXPECT_NEAR(_player->PositionMs(), target.ms, 60);
        EXPECT_TRUE(PollUntil([&] { return CentreColour(_player->LatestFrame()) == target.colour; }, 2s));
      }
      // Keeps polling after the first event, so that a second one would be counted.
      PollUntil([] { return false; }, 100ms);
      EXPECT_EQ(std::count(_events.begin(), _events.end(), Event{EventType::SeekCompleted}), 1);
      // Puts the movie back to paused for the next row.
      if (target.playing) _player->Pause();
    }
  }
}

TEST_F(VideoTest, ASeekOvertakenByAnotherRaisesOneSeekCompletedAtTheLastTarget) {
  LoadReady(kMovieFile);
  // No poll comes between the three calls, so the first two are replaced before the test can see a
  // result of theirs.
  _player->SeekTo(1500);
  _player->SeekTo(1200);
  _player->SeekTo(200);
  ASSERT_TRUE(PollUntil([&] { return Saw(EventType::SeekCompleted); }));
  EXPECT_NEAR(_player->PositionMs(), 200, 60);
  PollUntil([] { return false; }, 300ms);
  // Three seeks, one event: the overtaken ones are dropped and not reported late.
  EXPECT_EQ(std::count(_events.begin(), _events.end(), Event{EventType::SeekCompleted}), 1);
  EXPECT_EQ(CentreColour(_player->LatestFrame()), Colour::Red);

  // Nothing was asked for: playing on, pausing and stopping raise none.
  _events.clear();
  _player->Play();
  PollUntil([] { return false; }, 300ms);
  _player->Stop();
  // Stop goes back to the start as a seek to 0 would, yet it must not be reported as one.
  ASSERT_TRUE(PollUntil([&] { return _player->PositionMs() == 0; }));
  PollUntil([] { return false; }, 200ms);
  EXPECT_FALSE(Saw(EventType::SeekCompleted));
}

TEST_F(VideoTest, LoopingMovieStartsOverWithoutEnd) {
  _player->SetLoop(true);
  _player->SetAutoPlay(true);
  _player->Load(kMovieFile);
  std::int64_t latest = 0;
  bool wrapped = false;
  ASSERT_TRUE(PollUntil([&] {
    const std::int64_t now = _player->PositionMs();
    // Compares two polls in a row: from 1980 to 20 counts as starting over. The gap between the
    // two limits keeps a small step back from being taken for a loop.
    wrapped = wrapped || (latest > 1500 && now < 500);
    latest = now;
    return wrapped;
  }, 6s));
  EXPECT_FALSE(Saw(EventType::End));
  EXPECT_EQ(_player->GetState(), State::Playing);
}

TEST_F(VideoTest, StopUnloadAndDeleteTexture) {
  LoadReady(kMovieFile);
  _player->Play();
  ASSERT_TRUE(PollUntil([&] { return _player->PositionMs() >= 300; }));

  _player->Stop();
  EXPECT_EQ(_player->GetState(), State::Ready);
  // The state changes with the call, but the position follows while polling, so it is waited for.
  ASSERT_TRUE(PollUntil([&] { return _player->PositionMs() == 0; }));

  _player->Unload();
  EXPECT_EQ(_player->GetState(), State::Idle);
  EXPECT_EQ(_player->DurationMs(), 0);
  EXPECT_EQ(_player->SeekBarValue(), 0);
  PollUntil([] { return false; }, 200ms);
  EXPECT_EQ(_player->GetState(), State::Idle) << "the closed movie's own end is not reported";
  // Unload forgets the movie but keeps its last picture; DeleteTexture below is what drops it.
  EXPECT_GT(_player->LatestFrame().serial, 0u);

  _player->DeleteTexture();
  EXPECT_EQ(_player->LatestFrame().serial, 0u);
  EXPECT_TRUE(_player->LatestFrame().pixels.empty());
  // Play on an unloaded player does nothing.
  _player->Play();
  EXPECT_EQ(_player->GetState(), State::Idle);
}

TEST_F(VideoTest, BadMovieRaisesErrorAndLogsOneLine) {
  FixtureFolderServer server;
  std::ofstream(_dir / "corrupt.mp4", std::ios::binary) << std::string(8192, '\x17');
  // Opening the file for writing is enough to create it with no content.
  std::ofstream(_dir / "empty.mp4", std::ios::binary);
  // Whether the address itself is refused or the movie fails to open, the outcome has to be the
  // same: one Error event with LoadFailed and one line in the log.
  const std::pair<const char*, std::string> cases[] = {
      {"missing file", "file://" + (_dir / "missing.mp4").string()},
      {"corrupt file", "file://" + (_dir / "corrupt.mp4").string()},
      {"empty file", "file://" + (_dir / "empty.mp4").string()},
      {"missing packaged file", "no-such-movie.mp4"},
      {"packaged name leaving its folder", "../movie.mp4"},
      {"relative file address", "file://movie.mp4"},
      {"other scheme", "ftp://127.0.0.1/movie.mp4"},
      {"missing HLS playlist", server.Url("/hls/missing.m3u8?token=secret-token")},
  };
  for (const auto& [kind, address] : cases) {
    SCOPED_TRACE(kind);
    _events.clear();
    _player->SetAutoPlay(true);
    // New for each case and made before Load, so a line logged during the call itself is counted
    // too.
    media_test::LogCapture log;
    _player->Load(address);
    // Any event ends the wait, so a wrong Ready shows up in the comparison below and not as a
    // timeout.
    ASSERT_TRUE(PollUntil([&] { return !_events.empty(); }));
    PollUntil([] { return false; }, 300ms);  // nothing else may follow

    const std::vector<Event> expected = {{EventType::Error, ErrorCode::LoadFailed}};
    EXPECT_EQ(_events, expected);
    EXPECT_EQ(_player->GetState(), State::Error);
    const auto problems = log.Problems();
    ASSERT_EQ(problems.size(), 1u);
    // The query of an address can carry a token, which must not end up in the log.
    EXPECT_EQ(problems[0].find("secret-token"), std::string::npos) << problems[0];
  }
}

TEST_F(VideoTest, EventsOfAReplacedMovieAreDropped) {
  // mpv reports the corrupt movie's failure only later, after it was replaced.
  std::ofstream(_dir / "corrupt.mp4", std::ios::binary) << std::string(8192, '\x17');
  _player->Load("file://" + (_dir / "corrupt.mp4").string());
  _player->SetAutoPlay(true);
  // Follows the first Load without a poll in between, so the corrupt movie's failure can't have
  // been collected yet. Were it reported later, an Error would appear in the list below.
  _player->Load(kMovieFile);
  ASSERT_TRUE(PollUntil([&] { return _player->PositionMs() >= 300; }));
  const std::vector<Event> started = {{EventType::Ready}, {EventType::FirstFrameReady}};
  EXPECT_EQ(_events, started);

  // A playing movie replaced by another: neither its end nor its pictures count.
  _events.clear();
  // Reset so that the red noted for the first movie can't satisfy the check at the end.
  _firstFrameColour = Colour::Other;
  // Waits for blue on purpose: a late picture of the old movie taken for the new one's first would
  // then be blue, while the new movie opens with red.
  ASSERT_TRUE(PollUntil([&] { return CentreColour(_player->LatestFrame()) == Colour::Blue; }));
  _player->Load(kMovieFile);
  ASSERT_TRUE(PollUntil([&] { return Saw(EventType::FirstFrameReady); }));
  // Leaves time for a late End of the replaced movie to turn up.
  PollUntil([] { return false; }, 200ms);
  EXPECT_EQ(_events, started);
  EXPECT_EQ(_firstFrameColour, Colour::Red);
}

TEST(MediaAddress, ResolvesTheKindsThePlayerOpens) {
  // Expected paths come from the same function the resources use, so the test holds under
  // whichever root is set.
  const std::string packaged = engine::resources::PackagedPath("BG.mp4").string();
  // File addresses lose their scheme and keep the absolute path, web addresses pass unchanged with
  // their query, and nullopt means refused. The path movies/../../x.mp4 goes down one folder and
  // up two, so it ends outside the packaged folder.
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"BG.mp4", packaged},
      {"movies/clip.mp4", engine::resources::PackagedPath("movies/clip.mp4").string()},
      {"file:///cache/movies/1/a.mp4", "/cache/movies/1/a.mp4"},
      {"https://host/api/v1/movies/m3u8?token=t&id=3", "https://host/api/v1/movies/m3u8?token=t&id=3"},
      {"http://127.0.0.1:8080/a.m3u8", "http://127.0.0.1:8080/a.m3u8"},
      {"", std::nullopt},
      {"../secret.mp4", std::nullopt},
      {"movies/../../x.mp4", std::nullopt},
      {"/etc/passwd", std::nullopt},
      {"file://relative.mp4", std::nullopt},
      {"lavfi://testsrc", std::nullopt},
      {"av://lavfi:sine", std::nullopt},
  };
  for (const auto& [address, expected] : cases) {
    // Not fatal, so one wrong row doesn't hide the others.
    EXPECT_EQ(engine::video::ResolveMediaAddress(address), expected) << address;
  }
}

}  // namespace
