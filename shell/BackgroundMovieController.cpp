/*
 * Plays the boot scene's movies on one layer, each through SafePlay with callbacks for its start,
 * end and failure. The start-up movie leads to the title movie whether it ends or fails, so the
 * boot goes on either way. The menu movie loops on a taller layer and leaves a failure to the
 * caller's failAction. The layer's tint is set before each play.
 */
#include "shell/BackgroundMovieController.h"

#include "platform/engine/registry.h"

namespace Tessera::Boot::BackgroundMovie {
namespace {

constexpr engine::Color kInvisible{1, 1, 1, 0};
constexpr engine::Color kBlack{0, 0, 0, 1};
constexpr engine::Vec2 kScreenSize{640, 1136};
// The menu movie is a little taller than the screen.
constexpr engine::Vec2 kMenuMovieSize{640, 1385};

}  // namespace

void Controller::PlayMovie(Action playAction) {
  SetLayerColor(kInvisible);
  SetLayerSize(kScreenSize);
  // The failure callback does the work of both others: it reports the start, since the boot chain
  // waits for it, and then the end.
  SafePlay(kStartupMovie, false, playAction, Guard([this] { PlayTitleMovie(); }), Guard([this, playAction] {
             if (playAction) playAction();
             OnEndHandler();
             PlayTitleMovie();
           }));
}

void Controller::PlayTitleMovie() {
  if (_backgroundImage) _backgroundImage->Show();
  SetLayerColor(kBlack);
  // Without its movie the layer stays clear, so the still background shows.
  SafePlay(kTitleMovie, false, {}, {}, Guard([this] { SetLayerColor(kInvisible); }));
}

void Controller::PlayMenuMovie(Action playAction, Action failAction) {
  Show();
  SetLayerColor(kInvisible);
  SetLayerSize(kMenuMovieSize);
  SafePlay(kMenuMovie, true, std::move(playAction), {}, std::move(failAction));
}

void Controller::Hide() {
  Stop();
  node().SetActive(false);
}

ENGINE_REGISTER_COMPONENT(Controller, "Boot.BackgroundMovie.Controller",
                          .Field("_backgroundImage", &Controller::_backgroundImage)
                              .Inherits("Movie.Controller"));

}  // namespace Tessera::Boot::BackgroundMovie
