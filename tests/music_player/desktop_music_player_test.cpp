// The desktop background music player playing real WAV songs in real time:
// moving on at the end of a song by the repeat mode, pause and resume,
// shuffle keeping the current song, indexes outside the list, songs that
// cannot be played, and where song files are looked for.

#include "../media/media_test_support.h"
#include "platform/desktop_music/desktop_music_player.h"
#include "platform/sdlaudio/sdl_audio.h"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

// SDL2 keeps a few bytes it allocates while refusing a corrupt file and never
// frees them; the leak checker of sanitizer builds is told to pass over them.
extern "C" const char* __lsan_default_suppressions() { return "leak:libSDL2\n"; }

namespace {

using namespace std::chrono_literals;
using engine::DesktopMusicPlayer;
using engine::audio::Output;
using media_test::WaitFor;

// In seconds. Short enough for tests to wait for the end of a song, long enough for the polling in
// WaitPlaying to see it playing.
constexpr double kShortSong = 0.4;

class DesktopMusicPlayerTest : public ::testing::Test {
 protected:
  // The fixtures derived from this one run it again for their own suites, so the output is opened
  // once and then shared.
  static void SetUpTestSuite() {
    if (!Output::installed()) Output::install(engine::audio::OpenSdlAudio());
  }

  void SetUp() override {
    // setup() returns before the player is ready, so each test starts after isSetup() has turned
    // true. The two directory names are the folders of the cache in which song files are looked
    // up.
    player_ = std::make_unique<DesktopMusicPlayer>(cache_.Path(), Output::the());
    player_->setup();
    player_->addDataTypeDirName("musics");
    player_->addDataTypeDirName("Podcast");
    ASSERT_TRUE(WaitFor([&] { return player_->isSetup(); }, 2s));
  }

  // A song of album 7 in the cache, as "song id/file name", with the list
  // arguments the app would give.
  std::string WriteSong(int songId, double seconds, double frequencyHz = 440) {
    // For song 1 this writes musics/7/1/song1.wav and returns "1/song1.wav", the form addMusicList
    // takes. The album folder is left out because the album id is passed separately.
    const std::string fileName = "song" + std::to_string(songId) + ".wav";
    const auto dir = cache_.Path() / "musics" / "7" / std::to_string(songId);
    std::filesystem::create_directories(dir);
    media_test::WriteToneWav(dir / fileName, frequencyHz, seconds);
    return std::to_string(songId) + "/" + fileName;
  }

  // The position in `names` becomes the index used with play(). The album id 7 must match the
  // folder WriteSong writes to, or the files are not found.
  void AddSongs(const std::vector<std::string>& names) {
    for (size_t i = 0; i < names.size(); ++i)
      player_->addMusicList("7", static_cast<int>(i), names[i], "title", "album", "artist", "1/1", 0);
  }

  // Both conditions are needed, since the current index can point at a song that is not playing,
  // as after a song that failed to start.
  bool WaitPlaying(int index, std::chrono::milliseconds limit = 3s) {
    return WaitFor([&] { return player_->isPlaying() && player_->getCurrentIndex() == index; }, limit);
  }

  media_test::TempDir cache_;
  // Declared after cache_ and so destroyed before it: the player is gone before the directory it
  // reads from.
  std::unique_ptr<DesktopMusicPlayer> player_;
};

TEST_F(DesktopMusicPlayerTest, IsSetupOnlyOnceStarted) {
  // A second player, because the one of the fixture has already been set up.
  DesktopMusicPlayer idle(cache_.Path(), Output::the());
  EXPECT_FALSE(idle.isSetup());
  idle.setup();
  EXPECT_TRUE(WaitFor([&] { return idle.isSetup(); }, 2s));
}

TEST_F(DesktopMusicPlayerTest, PlaysTheSongAtTheIndexAndMovesOnToTheNextAtItsEnd) {
  // The last song is longer so that it is still playing when its index and duration are checked.
  // Durations are in milliseconds: 0.4 s gives 400.
  AddSongs({WriteSong(1, kShortSong), WriteSong(2, kShortSong), WriteSong(3, 2.0)});
  player_->play(0);
  ASSERT_TRUE(WaitPlaying(0));
  EXPECT_EQ(player_->duration(), 400);
  EXPECT_TRUE(WaitPlaying(1));
  EXPECT_TRUE(WaitPlaying(2));
  EXPECT_EQ(player_->duration(), 2000);
}

TEST_F(DesktopMusicPlayerTest, AnIndexOutsideTheListInForceChangesNothing) {
  const auto a = WriteSong(1, 3.0), b = WriteSong(2, 3.0);
  AddSongs({a, b});
  // The shuffled list gets one song while the main list has two, so index 1 is valid in one and
  // outside the other.
  player_->addShuffleMusicList("7", 0, a, "title", "album", "artist", "1/1", 0);
  media_test::LogCapture log;
  player_->play(2);
  EXPECT_EQ(player_->getCurrentIndex(), -1) << "nothing was current";

  player_->play(1);
  ASSERT_TRUE(WaitPlaying(1));
  for (int index : {-1, 2, 99}) {
    player_->play(index);
    EXPECT_TRUE(player_->isPlaying()) << index;
    EXPECT_EQ(player_->getCurrentIndex(), 1) << index;
  }
  player_->play(0);
  ASSERT_TRUE(WaitPlaying(0));
  player_->setShuffle(true);
  // Song a is at position 0 of both lists, so switching to shuffle left the index at 0, and the
  // refused play must keep it there.
  player_->play(1);  // a position of the main list only
  EXPECT_TRUE(player_->isPlaying());
  EXPECT_EQ(player_->getCurrentIndex(), 0);
  // One for play(2) at the start, three from the loop and one for the shuffled list.
  EXPECT_EQ(log.Problems().size(), 5u) << "one warning for each refused index";
}

// The name becomes part of the test name, so it may hold letters, digits and underscores but no
// spaces. The mode numbers are 0 for no repeat, 1 for the whole list and 2 for the same song.
struct RepeatCase {
  const char* name;
  int loop;
  int indexAfterTheLastSong;
  bool playsOn;
};

class RepeatAtTheEnd : public DesktopMusicPlayerTest, public ::testing::WithParamInterface<RepeatCase> {};

TEST_P(RepeatAtTheEnd, AppliesTheRepeatModeWhenTheLastSongEnds) {
  const RepeatCase& c = GetParam();
  AddSongs({WriteSong(1, 2.0), WriteSong(2, kShortSong)});
  player_->setLoop(c.loop);
  EXPECT_EQ(player_->getLoop(), c.loop);
  player_->play(1);
  ASSERT_TRUE(WaitPlaying(1));
  // Waits until the 0.4 s song is near its end. When one song repeats, the index does not change,
  // so the check for a position below 250 would otherwise be met by the first playing. The second
  // condition covers a poll that misses the last 100 ms.
  ASSERT_TRUE(WaitFor([&] { return player_->getCurrentTime() >= 300 || player_->getCurrentIndex() != 1; }, 2s));

  if (c.playsOn) {
    // Playing again from the start of the chosen song.
    EXPECT_TRUE(WaitFor([&] {
      return player_->isPlaying() && player_->getCurrentIndex() == c.indexAfterTheLastSong &&
             player_->getCurrentTime() < 250;
    }, 2s));
  } else {
    EXPECT_TRUE(WaitFor([&] { return !player_->isPlaying(); }, 2s));
    // A pause between two songs would also read as not playing, so the state is checked again
    // after some time.
    std::this_thread::sleep_for(300ms);
    EXPECT_FALSE(player_->isPlaying());
    EXPECT_EQ(player_->getCurrentIndex(), c.indexAfterTheLastSong);
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, RepeatAtTheEnd,
                         ::testing::Values(RepeatCase{"NoRepeatStopsOnTheLast", 0, 1, false},
                                           RepeatCase{"RepeatAllWrapsToTheFirst", 1, 0, true},
                                           RepeatCase{"RepeatOnePlaysTheSameSong", 2, 1, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DesktopMusicPlayerTest, PauseKeepsThePositionAndResumeGoesOnFromIt) {
  AddSongs({WriteSong(1, 3.0)});
  player_->play(0);
  ASSERT_TRUE(WaitPlaying(0));
  ASSERT_TRUE(WaitFor([&] { return player_->getCurrentTime() >= 300; }, 2s));
  player_->pause();
  // Read after pause(), so the position must stay exactly the same over the wait that follows.
  const int pausedAt = player_->getCurrentTime();
  EXPECT_FALSE(player_->isPlaying());
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(player_->getCurrentTime(), pausedAt);
  EXPECT_FALSE(player_->isPlaying());

  player_->resume();
  EXPECT_TRUE(player_->isPlaying());
  ASSERT_TRUE(WaitFor([&] { return player_->getCurrentTime() > pausedAt + 100; }, 2s));
  // The upper limit shows that playing goes on from the paused position and does not jump far
  // ahead.
  EXPECT_LT(player_->getCurrentTime(), pausedAt + 1000);
}

TEST_F(DesktopMusicPlayerTest, StopEndsPlayingAndResumeDoesNotRestartIt) {
  AddSongs({WriteSong(1, 2.0)});
  player_->play(0);
  ASSERT_TRUE(WaitPlaying(0));
  player_->stop();
  EXPECT_FALSE(player_->isPlaying());
  player_->resume();
  std::this_thread::sleep_for(100ms);
  EXPECT_FALSE(player_->isPlaying());
}

TEST_F(DesktopMusicPlayerTest, SeeksTheCurrentSong) {
  AddSongs({WriteSong(1, 3.0)});
  player_->play(0);
  ASSERT_TRUE(WaitPlaying(0));
  // The position is set in seconds but read in milliseconds, so 2.0 reads as 2000. The 500 ms
  // above that allow for what plays before the second read.
  player_->setCurrentTime(2.0f);
  EXPECT_GE(player_->getCurrentTime(), 2000);
  EXPECT_LT(player_->getCurrentTime(), 2500);
}

TEST_F(DesktopMusicPlayerTest, ShuffleKeepsTheSameSongCurrent) {
  const auto a = WriteSong(1, 2.0), b = WriteSong(2, 2.0), c = WriteSong(3, 2.0);
  AddSongs({a, b, c});
  int position = 0;
  // The shuffled order is c, a, b. Song b is thus index 1 in the main list and 2 in the shuffled
  // one, while c is 2 and 0. setShuffle changes the index so that it still names the same song.
  for (const auto& name : {c, a, b})
    player_->addShuffleMusicList("7", position++, name, "title", "album", "artist", "1/1", 0);

  player_->play(1);  // b
  ASSERT_TRUE(WaitPlaying(1));
  player_->setShuffle(true);
  EXPECT_TRUE(player_->getShuffle());
  EXPECT_EQ(player_->getCurrentIndex(), 2);
  player_->setShuffle(false);
  EXPECT_EQ(player_->getCurrentIndex(), 1);

  player_->setShuffle(true);
  player_->play(0);  // c, a position of the shuffled list
  EXPECT_TRUE(WaitPlaying(0));
  player_->setShuffle(false);
  EXPECT_EQ(player_->getCurrentIndex(), 2);
}

TEST_F(DesktopMusicPlayerTest, SpectrumShowsTheToneBeingPlayed) {
  EXPECT_FALSE(player_->getSpectrums().has_value());
  AddSongs({WriteSong(1, 2.0, 2000)});
  player_->play(0);
  ASSERT_TRUE(WaitPlaying(0));
  std::vector<float> spectrum;
  ASSERT_TRUE(WaitFor([&] {
    spectrum = player_->getSpectrums().value_or(std::vector<float>{});
    // Waits for a clear peak, since the first spectra may be empty or hold too little of the tone
    // to find its bin.
    return !spectrum.empty() && *std::max_element(spectrum.begin(), spectrum.end()) > 1;
  }, 2s));
  // 2 kHz lies in bin 2000 / (rate / 2048).
  const int peak = static_cast<int>(std::max_element(spectrum.begin(), spectrum.end()) - spectrum.begin());
  // At 48000 Hz, for example, a bin is about 23.4 Hz wide and the tone lies near bin 85.3. A tone
  // between two bins spreads over both, hence the tolerance of 2.
  const double expected = 2000.0 / (Output::the().SampleRate() / 2048.0);
  EXPECT_NEAR(peak, expected, 2);
}

enum class BadSong {
  Missing,     // its file is not in the cache
  Corrupt,     // its file is not audio
  NoFileName,  // the song has no audio file: only "song id/" is given
};

struct BadSongCase {
  const char* name;
  BadSong kind;
};

class UnplayableSong : public DesktopMusicPlayerTest, public ::testing::WithParamInterface<BadSongCase> {
 protected:
  // Each kind gives a name in the form addMusicList takes. Missing returns the path without
  // writing a file, and NoFileName returns just "2/" for song 2.
  std::string WriteBadSong(int songId) {
    const std::string songDir = std::to_string(songId) + "/";
    if (GetParam().kind == BadSong::NoFileName) return songDir;
    const std::string fileName = "bad" + std::to_string(songId) + ".wav";
    if (GetParam().kind == BadSong::Corrupt) {
      const auto dir = cache_.Path() / "musics" / "7" / std::to_string(songId);
      std::filesystem::create_directories(dir);
      // The unnamed stream is closed at the end of the statement, so the whole text is on disk
      // before the player opens the file.
      std::ofstream(dir / fileName) << "this is not a sound file";
    }
    return songDir + fileName;
  }
};

TEST_P(UnplayableSong, PlayedByIndexPlaysNothingWithOneLogLine) {
  AddSongs({WriteSong(1, kShortSong), WriteBadSong(2)});
  media_test::LogCapture log;
  player_->play(1);
  // Long enough for a late start, a second attempt or a move to song 1 to show. The index stays on
  // the song asked for although nothing plays.
  std::this_thread::sleep_for(400ms);
  EXPECT_FALSE(player_->isPlaying());
  EXPECT_EQ(player_->getCurrentIndex(), 1);
  EXPECT_EQ(log.Problems().size(), 1u);
}

TEST_P(UnplayableSong, IsPassedOverWhenMovingOn) {
  AddSongs({WriteSong(1, kShortSong), WriteBadSong(2), WriteSong(3, 2.0)});
  player_->setLoop(0);
  media_test::LogCapture log;
  player_->play(0);
  ASSERT_TRUE(WaitPlaying(0));
  EXPECT_TRUE(WaitPlaying(2));
  // One line means that the song was tried once on the way from index 0 to 2.
  EXPECT_EQ(log.Problems().size(), 1u);
}

TEST_P(UnplayableSong, RepeatAllPassesOverItAndWraps) {
  AddSongs({WriteSong(1, kShortSong), WriteBadSong(2)});
  player_->setLoop(1);
  media_test::LogCapture log;
  player_->play(0);
  ASSERT_TRUE(WaitPlaying(0));
  // 1 ends, 2 fails, 1 plays again.
  ASSERT_TRUE(WaitFor([&] { return !log.Problems().empty(); }, 2s));
  // Checked after the log line, because song 1 was also index 0 during its first playing and the
  // check would have passed before song 2 was tried.
  EXPECT_TRUE(WaitPlaying(0));
}

TEST_P(UnplayableSong, PlayingStopsOnceNoSongOfTheListCanBePlayed) {
  const auto good = WriteSong(1, kShortSong);
  AddSongs({good, WriteBadSong(2)});
  player_->setLoop(1);
  player_->play(0);
  ASSERT_TRUE(WaitPlaying(0));
  // Removed once it plays, so it was started normally, but the next attempt after the wrap finds
  // no file. From then on neither song can be played.
  std::filesystem::remove(cache_.Path() / "musics" / "7" / good);
  media_test::LogCapture log;
  // The two lines come from song 2 at the end of song 1, then from song 1 after the wrap. Under
  // repeat all a player that did not notice the full round would go on trying, which the further
  // 200 ms would show.
  ASSERT_TRUE(WaitFor([&] { return log.Problems().size() >= 2; }, 2s));
  std::this_thread::sleep_for(200ms);
  EXPECT_FALSE(player_->isPlaying());
  EXPECT_EQ(log.Problems().size(), 2u) << "each song tried once";
}

INSTANTIATE_TEST_SUITE_P(Kinds, UnplayableSong,
                         ::testing::Values(BadSongCase{"Missing", BadSong::Missing},
                                           BadSongCase{"Corrupt", BadSong::Corrupt},
                                           BadSongCase{"NoFileName", BadSong::NoFileName}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DesktopMusicPlayerTest, FindsSongFilesUnderEachDataDirectoryAndNowhereElse) {
  // Creates the folders and a small file and returns its full path for the comparison. Its content
  // does not matter, as the lookup is tested without playing.
  const auto put = [&](const std::filesystem::path& relative) {
    std::filesystem::create_directories((cache_.Path() / relative).parent_path());
    std::ofstream(cache_.Path() / relative) << "x";
    return cache_.Path() / relative;
  };
  const auto inSongDir = put("musics/7/12/a.wav");
  const auto inAlbumDir = put("Podcast/8/b.wav");
  put("secret.wav");

  // The first two are found in the song folder and, as album 8 has no folder 13, directly in the
  // album folder. An empty path means not found. Names with ".." that lead up to secret.wav in the
  // cache root give it too, although that file exists, and so does a name without a song id.
  struct Case {
    std::string albumId, name;
    std::filesystem::path expected;
  } cases[] = {
      {"7", "12/a.wav", inSongDir},
      {"8", "13/b.wav", inAlbumDir},
      {"9", "12/a.wav", {}},
      {"7", "12/../../../secret.wav", {}},
      {"..", "7/../secret.wav", {}},
      {"7", "a.wav", {}},
      {"7", "x/a.wav", {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(player_->FindSongFile(c.albumId, c.name), c.expected) << c.albumId << " " << c.name;
}

}  // namespace
