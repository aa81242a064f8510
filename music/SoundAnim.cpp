/*
 * Makes SoundAnim available by name, with AnimImage's registration as its base.
 */
#include "music/SoundAnim.h"

#include "platform/engine/registry.h"

namespace Tessera::Musics {

ENGINE_REGISTER_COMPONENT(SoundAnim, "Musics.SoundAnim", .Inherits("AnimImage"));

}  // namespace Tessera::Musics
