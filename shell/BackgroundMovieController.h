#pragma once
// Boot.BackgroundMovie.Controller: the full-screen movie layer of the boot
// scene. It plays the start-up movie and after it the title movie once, and
// later the looping menu background movie.

#include "shell/BackgroundImageController.h"
#include "shell/MovieController.h"

namespace Tessera::Boot::BackgroundMovie {

inline constexpr const char* kStartupMovie = "boot_title_startupmovie.mp4";
inline constexpr const char* kTitleMovie = "boot_title_loopmovie.mp4";
inline constexpr const char* kMenuMovie = "BG.mp4";

class Controller : public Movie::Controller {
 public:
  // Scene field: the still background shown once the start-up movie is over.
  BackgroundImage::Controller* _backgroundImage = nullptr;

  // The start-up movie, then the title movie once. `playAction` runs at the
  // start-up movie's first picture, or at once when it cannot be played; an
  // unplayable start-up movie counts as ended, so the title movie follows.
  void PlayMovie(Action playAction);
  // The menu movie, looping. `playAction` runs at its first picture;
  // `failAction` when it cannot be played.
  void PlayMenuMovie(Action playAction, Action failAction);
  void Show() { node().SetActive(true); }
  void Hide();

 private:
  void PlayTitleMovie();
};

}  // namespace Tessera::Boot::BackgroundMovie
