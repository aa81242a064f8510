#pragma once
// The music screen in the headless harness: the real screen template under a
// canvas with the scene's sound objects, the music catalog fetched from a
// fixture server, the shipped translations and pictures, the desktop
// preferences in the test's own directory, a recording share sheet, no
// screen capture unless a test installs one, and a background player whose
// state the test sets.

#include "core/LoadingMask.h"
#include "core/Localize.h"
#include "core/MessageBox.h"
#include "music/Manager.h"
#include "music/PlaylistManager.h"
#include "music/ScreenController.h"
#include "platform/capture.h"
#include "platform/desktop/preferences.h"
#include "platform/engine/input.h"
#include "platform/preferences.h"
#include "platform/resources.h"
#include "platform/sdl/sdl_fonts.h"
#include "platform/sdl/sdl_image.h"
#include "platform/share.h"
#include "shell/BootController.h"
#include "store/Musics.h"
#include "tests/music/music_scene.h"
#include "tests/requests/request_test_support.h"
#include "tests/sound/recording_player.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Tessera::Test {

// The background player: a song it is told to play becomes current and plays
// from 0, unless `followPlays` is off; the test moves it on, pauses it or
// keeps it playing after a stop by setting the fields.
class ScriptedPlayer : public RecordingPlayer {
 public:
  void play(int index) override {
    played.push_back(index);
    if (!followPlays) return;
    current = index;
    playing = true;
    currentMs = 0;
  }
  bool isPlaying() const override { return playing; }
  void pause() override {
    calls.push_back("pause");
    playing = false;
  }
  void resume() override {
    calls.push_back("resume");
    playing = true;
  }
  void stop() override {
    calls.push_back("stop");
    if (!keepPlayingAfterStop) playing = false;
  }
  void setCurrentTime(float seconds) override {
    seeks.push_back(seconds);
    currentMs = int(seconds * 1000);
  }
  int getCurrentIndex() const override { return current; }

  bool followPlays = true;
  bool keepPlayingAfterStop = false;
  bool playing = false;
  int current = -1;
  std::vector<float> seeks;
};

// The share sheet, recording each share and answering with `result` (no
// picture saved when none was given).
class RecordingShareSheet final : public engine::ShareSheet {
 public:
  struct Shared {
    std::string text, link, imagePath;
  };
  engine::ShareResult Share(std::string_view text, std::string_view link, std::string_view imagePath) override {
    shared.push_back({std::string(text), std::string(link), std::string(imagePath)});
    auto answer = result;
    if (imagePath.empty()) answer.savedPicture.clear();
    return answer;
  }
  std::vector<Shared> shared;
  engine::ShareResult result{.textCopied = true, .savedPicture = "/home/fan/Pictures/Tessera/share4social.png"};
};

// Album `id` of a catalog: "Album <id>" by "Artist <id>", songs <id>1, <id>2, …
// with audio, lyric and cover files under "app/musics/<id>/".
inline std::string AlbumJson(int id, int songs = 3) {
  std::vector<std::string> items;
  for (int k = 0; k < songs; ++k) {
    const int song = id * 10 + k + 1;
    items.push_back(fmt::format(
        R"({{"id": {0}, "title": "Song {0}", "music_id": {1}, "order": {2}, "total": {3}, "fraction": "{4}/{3}",)"
        R"( "shareUrl": "https://share.example.com/{0}", "files": [{{"filepath": "app/musics/{1}/{0}.ogg"}}],)"
        R"( "lyrics": [{{"filepath": "app/musics/{1}/{0}.txt"}}]}})",
        song, id, k, songs, k + 1));
  }
  return fmt::format(R"({{"id": {0}, "title": "Album {0}", "artist": "Artist {0}", "type": "Album", "songs": {1},)"
                     R"( "files": [{{"filepath": "app/musics/{0}/cover.png"}}], "items": [{2}]}})",
                     id, songs, fmt::join(items, ", "));
}

inline std::string CatalogJson(int albums) {
  std::vector<std::string> list;
  for (int id = 1; id <= albums; ++id) list.push_back(AlbumJson(id));
  return fmt::format("[{}]", fmt::join(list, ", "));
}

class MusicScreenTest : public RequestTest {
 protected:
  static constexpr const char* kIosStore = "https://apps.example.com/ios/music-test";
  static constexpr const char* kAndroidStore = "https://apps.example.com/android/music-test";

  void SetUp() override {
    RequestTest::SetUp();
    MonitorSays("{}");
    WriteTokenFile(kToken);
    AddStoreLinks();
    engine::resources::SetRoot(TESSERA_SOURCE_DIR "/resources");
    Localize::Datas.clear();
    Localize::Init();
    engine::sdl::InstallSdlImageDecoder();
    fonts_ = &engine::sdl::InstallFontMetrics();
    preferences_ = &engine::Preferences::install(std::make_unique<engine::DesktopPreferences>(dir_ / "config"));
    share_ = &engine::ShareSheet::install(std::make_unique<RecordingShareSheet>());
    Store::Musics::Reset();
    Sound::Manager::Reset();
    player_ = &engine::MusicPlayer::install(std::make_unique<ScriptedPlayer>());
    player_->ready = true;
    Sound::Manager::Init();
    ASSERT_TRUE(harness_.RunUntil([] { return Sound::Manager::IsInitialized(); }, 5));
    Boot::Controller::IsInitialized = true;
    RouteDownloads();
    SetCatalog(CatalogJson(3));
    for (int id = 1; id <= 7; ++id) CacheAlbum(id);
    BuildScene();
  }

  void TearDown() override {
    harness_.engine().ResetScene();
    engine::ScreenCapture::uninstall();
    Boot::Controller::IsInitialized = false;
    Sound::Manager::Reset();
    Store::Musics::Reset();
    engine::MusicPlayer::uninstall();
    engine::ShareSheet::uninstall();
    engine::Preferences::uninstall();
    Localize::Datas.clear();
    engine::FontMetrics::uninstall();
    RequestTest::TearDown();
  }

  // The configuration with the store pages the share text names.
  void AddStoreLinks() {
    const auto config = dir_ / "resources" / "config.yml";
    WriteFile(config, ReadFile(config) + fmt::format("links: {{IosStore: \"{}\", AndroidStore: \"{}\"}}\n", kIosStore,
                                                     kAndroidStore));
    ConfigProvider::Load();
  }

  void SetCatalog(std::string body) { server_.Route("GET", "/api/v1/musics", {.body = std::move(body)}); }

  // Files the server hands out by their "Filepath" header.
  void Serve(const std::string& filepath, std::string body, std::chrono::milliseconds delay = {}) {
    std::lock_guard lock(filesMutex_);
    files_[filepath] = {std::move(body), delay};
  }
  void RouteDownloads() {
    server_.Route("GET", "/api/v1/apps/download", [this](const SeenRequest& request) {
      std::lock_guard lock(filesMutex_);
      auto found = files_.find(request.Header("Filepath").value_or(""));
      if (found == files_.end()) return Reply{.status = 404};
      return Reply{.body = found->second.body, .contentType = "application/octet-stream", .delay = found->second.delay};
    });
  }

  // Cover, audio and lyrics of album `id` in the cache.
  void CacheAlbum(int id, int songs = 3) {
    std::error_code ignored;
    std::filesystem::create_directories(cache_ / "musics" / std::to_string(id), ignored);
    std::filesystem::copy_file(TESSERA_SOURCE_DIR "/resources/images/playlist.png",
                               cache_ / "musics" / std::to_string(id) / "cover.png",
                               std::filesystem::copy_options::overwrite_existing, ignored);
    for (int k = 1; k <= songs; ++k) {
      const int song = id * 10 + k;
      WriteFile(cache_ / fmt::format("musics/{}/{}.ogg", id, song), "audio");
      WriteFile(cache_ / fmt::format("musics/{}/{}.txt", id, song), fmt::format("Lyrics of song {}", song));
    }
  }

  void BuildScene() {
    screen_ = BuildMusicScene(harness_);
    ASSERT_NE(screen_, nullptr);
    screen_->OnBackButtonClick = [this] { ++backToHome_; };
    harness_.RunFrames(2);
  }

  // The user's playlists stored as `json`, then the screen shown.
  void ShowWithPlaylists(const std::string& json) {
    ASSERT_TRUE(preferences_->SetString(PlaylistManager::Key, json));
    ASSERT_NO_FATAL_FAILURE(ShowScreen());
  }
  Musics::PlaylistItemView::Controller* PlaylistContents() const {
    return harness_.Find("PlaylistItemView")->GetComponent<Musics::PlaylistItemView::Controller>();
  }

  // Show() run to its completion, then the tab switch it starts.
  void ShowScreen() {
    bool shown = false;
    screen_->Show([&] { shown = true; });
    ASSERT_TRUE(Await([&] { return shown; })) << harness_.log().All();
    harness_.RunFrames(12);
  }
  void HideScreen() {
    bool hidden = false;
    screen_->Hide([&] { hidden = true; });
    ASSERT_TRUE(harness_.RunUntil([&] { return hidden; }, 30));
  }
  // Taps the node and lets the slides that follow end.
  void TapAndSettle(const std::string& path, int frames = 40) {
    ASSERT_TRUE(harness_.Tap(path)) << "not on screen: " << path;
    harness_.RunFrames(frames);
  }
  // Runs frames until the song's hand-over to the player (its files are
  // cached) and the loading overlay has faded out.
  void PlayFromAlbum(int album, int song) {
    ASSERT_NO_FATAL_FAILURE(TapAndSettle(fmt::format("GroupNode_{}", album)));
    ASSERT_NO_FATAL_FAILURE(TapAndSettle(fmt::format("ItemNode_{}", song), 2));
    ASSERT_TRUE(harness_.RunUntil([] { return Sound::Manager::IsPlayed(); }, 30));
    harness_.RunFrames(12);
  }

  // The dialog's buttons once it has opened, first button first.
  std::vector<engine::Node*> DialogButtons() {
    std::vector<engine::Node*> areas;
    if (!harness_.RunUntil([] { return MessageBox::instance() && MessageBox::instance()->_mainPanel; }, 30)) return areas;
    harness_.RunUntil([] {
      for (auto& child : MessageBox::instance()->_mainPanel->children())
        if (child->name().ends_with("Button")) return true;
      return false;
    }, 60);
    for (auto& child : MessageBox::instance()->_mainPanel->children())
      if (child->name().ends_with("Button")) areas.push_back(child->Find("TouchArea"));
    return areas;
  }
  // Presses button `index` (0: the first) of the dialog shown now.
  void PressDialogButton(size_t index) {
    auto buttons = DialogButtons();
    ASSERT_GT(buttons.size(), index) << "no dialog with that button";
    engine::Vec2 centre = buttons[index]->worldRect().center();
    engine::input::PointerDown(centre);
    engine::input::PointerUp(centre);
    harness_.RunFrames(40);
  }
  std::string DialogMessage() {
    if (!harness_.RunUntil([] { return MessageBox::IsOpen(); }, 30)) return "";
    return MessageBox::instance()->node().Find("FadeMask/MainPanel/Message/Text")->GetComponent<engine::Text>()->text;
  }

  const std::string& TextOf(const std::string& path) const {
    return harness_.Find(path)->GetComponent<engine::Text>()->text;
  }
  bool Active(const std::string& path) const {
    auto* node = harness_.Find(path);
    return node && node->activeInHierarchy();
  }
  std::string StoredPlaylists() const { return preferences_->GetString(PlaylistManager::Key).value_or(""); }

  Musics::ScreenController* screen_ = nullptr;
  ScriptedPlayer* player_ = nullptr;
  RecordingShareSheet* share_ = nullptr;
  engine::Preferences* preferences_ = nullptr;
  engine::sdl::SdlFontMetrics* fonts_ = nullptr;
  int backToHome_ = 0;

 private:
  struct ServedFile {
    std::string body;
    std::chrono::milliseconds delay;
  };
  std::mutex filesMutex_;
  std::map<std::string, ServedFile> files_;
};

}  // namespace Tessera::Test
