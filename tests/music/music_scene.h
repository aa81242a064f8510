#pragma once
// The music screen as the boot scene holds it: the screen template under a
// canvas beside the scene's sound objects ("BGM", "BackSE").

#include "music/ScreenController.h"
#include "tests/support/harness.h"

namespace Tessera::Test {

// Null when the template does not load.
inline Musics::ScreenController* BuildMusicScene(tessera::testing::Harness& h) {
  engine::Node& canvas = h.Build(R"(
root:
  name: Canvas
  rect: {anchorMin: [0, 0], anchorMax: [1, 1], size: [0, 0]}
  components: [{type: Canvas}]
  children:
    - name: BGM
      components:
        - {type: AudioSource}
        - {type: AudioSource}
        - {type: Tessera.Sound.SoundBehaviour, fields: {Clips: []}}
    - name: BackSE
      components: [{type: AudioSource}]
)");
  engine::Node* music = h.Instantiate("Boot/Music", &canvas);
  return music ? music->GetComponent<Musics::ScreenController>() : nullptr;
}

}  // namespace Tessera::Test
