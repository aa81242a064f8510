/*
 * Takes the app from the cover to the home menu and then between home and the sections, mostly as
 * chains of asynchronous steps where a step starts the next by calling its done. LoadData runs the
 * start-up movie, the screen fade and App::Init; the app's initialised callback then shows the
 * title, and a tap on it brings home over the menu movie. From there SwitchScreen finds sections
 * by name in one route table, and BackToHome reverses the switch. _menuMovieFailed carries the
 * menu movie's outcome to the step that decides about the still background.
 */
#include "shell/BootController.h"

#include "core/App.h"
#include "core/ConfigProvider.h"
#include "core/LoadingMask.h"
#include "platform/engine/registry.h"
#include "platform/engine/sequence.h"
#include "platform/log.h"
#include "shell/Links.h"

#include <algorithm>
#include <iterator>

namespace Tessera::Boot {

namespace {

constexpr float kScreenFadeSeconds = 1.0f;

// A screen the home menu switches to, with its log lines.
struct SectionRoute {
  const char* name;
  // A pointer to member, so one constant table serves whatever sections the scene has set on the
  // controller.
  SectionScreen* Controller::*screen;
  const char* startLog;
  const char* shownLog;
};

// The names must match what the home menu passes to OnSwitchScreen. "Youtube" has no row because
// SwitchScreen handles it before the lookup.
const SectionRoute kRoutes[] = {
    {"News", &Controller::_newsController, "Newsスクリーン表示開始", "Newsスクリーン表示完了"},
    {"Column", &Controller::_columnScreenController, "Columnスクリーン表示開始", "Columnスクリーン表示完了"},
    {"SNS", &Controller::_snsScreenController, "SNSスクリーン表示開始", "SNSスクリーン表示完了"},
    {"Gallery", &Controller::_galleryScreenController, "Galleryスクリーン表示開始", "galleryスクリーン表示完了"},
    {"Music", &Controller::_musicsScreenController, "Musicsスクリーン表示開始", "Musicsスクリーン表示完了"},
    {"Ticket", &Controller::_ticketScreenController, "Ticketスクリーン表示開始", "Ticketスクリーン表示完了"},
    {"System", &Controller::_systemsScreenController, "Systemsスクリーン表示開始", "Systemsスクリーン表示完了"},
    {"Movie", &Controller::_movieScreenController, "Movieスクリーン表示開始", "Movieスクリーン表示完了"},
};

}  // namespace

bool Controller::HasSceneElements() const {
  if (_backgroundMovie && _homeController && _fade && _coverController && _titleController && _backgroundImage)
    return true;
  engine::log::Error("Boot.Controller \"{}\": the scene lacks the movie layer, home, fade, cover, title or still background",
                     node().Path());
  return false;
}

void Controller::Start() {
  // The code below and the later steps use these elements without null checks, so the boot does
  // not begin when one is missing.
  if (!HasSceneElements()) return;
  // The movie chain starts only once the cover has faded in, and the cover is removed right after
  // the chain is started.
  _coverController->Show(Guard([this] {
      LoadData();
      _coverController->Hide({});
    }));
  _titleController->OnTapToStartClick = Guard([this] { OnTitleTap(); });
  Scene::Controller::Start();
  App::OnInitialized = Guard([this] { OnAppInitialized(); });
  _homeController->OnSwitchScreen = Guard([this](const std::string& to, const std::string& from) {
    SwitchScreen(to, from);
  });
  // Sections absent from the scene are null and get no back handler.
  for (const auto& route : kRoutes)
    if (SectionScreen* section = this->*route.screen)
      section->OnBackButtonClick = Guard([this, section] { BackToHome(*section); });
}

void Controller::LoadData() {
  engine::log::Info("ローディングマスク準備開始");
  LoadingMask::Prepare({});
  engine::Sequence chain;
  chain
      .Then(Guard([this](Done done) {
        engine::log::Info("BackgroundMovie再生開始");
        _backgroundMovie->PlayMovie(done);
      }))
      .Then(Guard([this](Done done) {
        engine::log::Info("FadeCanvesフェードアウト開始");
        _fade->FadeOut(kScreenFadeSeconds, done);
      }))
      .Then(Guard([this](Done) {
        engine::log::Info("アプリケーション初期化開始");
        // This last step ignores its done: the boot goes on from App::OnInitialized, which calls
        // OnAppInitialized.
        App::Init(node());
      }));
  std::move(chain).Run();
}

void Controller::OnAppInitialized() {
  engine::log::Info("OnAppInitialized");
  IsInitialized = true;
  _backgroundImage->Show();
  _titleController->Show([] { engine::log::Info("Show TitleController"); });
}

void Controller::OnTitleTap() {
  engine::log::Info("Title tap");
  // Pictures and movies nothing draws any more are released by the renderer itself.
  _titleController->Hide(Guard([this] {
    engine::Sequence chain;
    chain.Then(Guard([this](Done done) { PlayMenuMovie(done); }))
        .Then(Guard([this](Done done) {
          // By now the movie has either shown its first picture or failed. After a failure the
          // still image must stay, or home would have nothing behind it.
          if (!_menuMovieFailed) _backgroundImage->Hide();
          ShowHome();
          done();
        }));
    std::move(chain).Run();
  }));
}

// Both outcomes call `done`, so a chain waiting on the movie goes on even when it cannot be
// played.
void Controller::PlayMenuMovie(Done done) {
  _backgroundMovie->PlayMenuMovie(Guard([this, done] {
                                    _menuMovieFailed = false;
                                    done();
                                  }),
                                  Guard([this, done] {
                                    engine::log::Error("メニュー動画を再生できないため、静止画の上にホームを表示します");
                                    _menuMovieFailed = true;
                                    _backgroundImage->Show();
                                    done();
                                  }));
}

void Controller::ShowHome() {
  engine::log::Info("ホームメニュー表示");
  _homeController->Show({});
}

void Controller::SwitchScreen(const std::string& to, const std::string&) {
  engine::log::Info("to:" + to);
  if (to == "Youtube") {
    engine::log::Info("Youtube遷移開始");
    Shell::OpenExternalPage(ConfigProvider::links().VideoChannel);
    return;
  }
  // For example, "Music" matches the fifth row and gives _musicsScreenController. An unknown name
  // and a section missing from the scene both end as a null target.
  auto route = std::find_if(std::begin(kRoutes), std::end(kRoutes), [&](const SectionRoute& r) { return to == r.name; });
  SectionScreen* target = route != std::end(kRoutes) ? this->*route->screen : nullptr;
  if (!target) {
    // The home menu stays shown and usable.
    engine::log::Info("{}スクリーンはまだありません", to);
    return;
  }
  // Home leaves first and the section opens from its completion. `route` points into the static
  // table, so it stays valid in these later callbacks.
  _homeController->Hide(Guard([this, route, target] {
    engine::log::Info(route->startLog);
    // Sections may be parked away from the screen, so the target is brought to the origin first.
    // The settings screen later sets its own stored position in FadeIn.
    target->node().localPosition = {0, 0, 0};
    target->Show(Guard([this, route] {
      engine::log::Info(route->shownLog);
      engine::log::Info("BackgroundMovie一時停止");
      // Unloaded only after the section reports it is shown, so the movie stays behind it during
      // the change; BackToHome plays it again.
      _backgroundMovie->UnLoad();
    }));
  }));
}

// The menu movie starts before the section hides, so there is a background when the section goes.
// A section that only closes a sub-view does not call its done, and ShowHome is then not reached.
// The middle step is guarded by the section rather than by this controller, because it uses the
// section.
void Controller::BackToHome(SectionScreen& section) {
  engine::Sequence chain;
  chain.Then(Guard([this](Done done) { PlayMenuMovie(done); }))
      .Then(section.Guard([&section](Done done) { section.Hide(done); }))
      .Then(Guard([this](Done done) {
        ShowHome();
        done();
      }));
  std::move(chain).Run();
}

ENGINE_REGISTER_COMPONENT(Controller, "Boot.Controller",
                          .Field("_backgroundMovie", &Controller::_backgroundMovie)
                              .Field("_homeController", &Controller::_homeController)
                              .Field("_newsController", &Controller::_newsController)
                              .Field("_columnScreenController", &Controller::_columnScreenController)
                              .Field("_snsScreenController", &Controller::_snsScreenController)
                              .Field("_galleryScreenController", &Controller::_galleryScreenController)
                              .Field("_musicsScreenController", &Controller::_musicsScreenController)
                              .Field("_ticketScreenController", &Controller::_ticketScreenController)
                              .Field("_systemsScreenController", &Controller::_systemsScreenController)
                              .Field("_movieScreenController", &Controller::_movieScreenController)
                              .Field("_fade", &Controller::_fade)
                              .Field("_coverController", &Controller::_coverController)
                              .Field("_titleController", &Controller::_titleController)
                              .Field("_backgroundImage", &Controller::_backgroundImage));

}  // namespace Tessera::Boot
