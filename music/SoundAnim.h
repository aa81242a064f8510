#pragma once
// Musics.SoundAnim: the frame-by-frame "playing" mark of playlist rows.

#include "core/AnimImage.h"

namespace Tessera::Musics {

class SoundAnim final : public AnimImage {};

}  // namespace Tessera::Musics
