#pragma once
// The Music and Playlist tabs of the music screen and the selector's append
// button. A tab shows "IconOn" or "IconOff"; a tap on either raises OnClick.

#include "music/SlideView.h"

#include <functional>

namespace Tessera::Musics {

class SwitchTab : public BaseBehaviour {
 public:
  void IconOn() { ShowIcon(true); }
  void IconOff() { ShowIcon(false); }
  void Show() { node().SetActive(true); }
  void Hide() { node().SetActive(false); }

 protected:
  void Awake() override;

 private:
  void ShowIcon(bool on);
};

namespace MusicSwitch {
class Controller final : public SwitchTab {};
}  // namespace MusicSwitch
namespace PlaylistSwitch {
class Controller final : public SwitchTab {};
}  // namespace PlaylistSwitch

namespace AppendButton {

enum class Transition { Show = 0, ShowNoAnimation = 1, Hide = 2 };

// Adds the songs picked in the selector to the playlist being edited.
class Controller final : public SlideView {
 public:
  void Transition(Musics::AppendButton::Transition type, std::function<void()> callback = {});

 protected:
  void Awake() override;
};

}  // namespace AppendButton
}  // namespace Tessera::Musics
