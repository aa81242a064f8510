#pragma once
// Tessera.Movies.ScreenController: the movie section. A list of the
// catalog's movies and, for the movie chosen, its page; back on the page
// returns to the list, back on the list leaves the section.

#include "movies/ListView.h"
#include "movies/MovieFiles.h"
#include "movies/PageView.h"
#include "movies/Share/Bases.h"
#include "shell/Fade.h"
#include "shell/ShareBackButton.h"

#include <functional>

namespace Tessera::Movies {

class ScreenController : public Share::Screen::Controller {
 public:
  // The back button while the page cannot be left (a download, full screen).
  static constexpr float kUnusableBackAlpha = 0.35f;

  bool DoAnimation = false;

  // Under the loading overlay: the catalog fetched, the list built, faded in.
  // When the fetch fails an alert says so over an empty list; `complete`
  // runs either way, so back leaves.
  void Show(std::function<void()> complete) override;
  // On the page: back to the list, and `complete` is not called. On the
  // list: faded out and parked, then `complete`.
  void Hide(std::function<void()> complete) override;
  // The back button: the page steps back to the list; the list leaves the
  // section (OnBackButtonClick). Nothing while the back button is unusable.
  void OnBackButton();

 protected:
  void Awake() override;
  void Start() override;

 private:
  void OpenPage(ListView::ListNode& row);
  void StepBackToList();
  void FadeIn(std::function<void()> complete);
  void SetBackButtonUsable(bool usable);

  ListView::Controller* _listView = nullptr;
  PageView::Controller* _pageView = nullptr;
  Share::BackButton* _backButton = nullptr;
  Shell::GroupFade _fade;
  engine::Vec3 _screenPosition;
  MovieList _data;
  bool _backUsable = true;
};

}  // namespace Tessera::Movies
