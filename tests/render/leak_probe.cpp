// Leaks on purpose, so that the tests show LeakSanitizer reports a leak of
// our own with the suppressions in force: `node` drops a node tree, `surface`
// forgets an SDL surface (allocated inside SDL, so a suppression of SDL as a
// whole would hide it).
#include "platform/engine/node.h"

#include <SDL.h>

#include <string_view>

namespace {

class Probe : public engine::Component {};

[[gnu::noinline]] void LeakANodeTree() {
  auto* root = new engine::Node("Leaked");
  root->CreateChild("Child").AddComponent<Probe>();
}

[[gnu::noinline]] void ForgetAnSdlSurface() {
  SDL_CreateRGBSurfaceWithFormat(0, 64, 64, 32, SDL_PIXELFORMAT_RGBA32);
}

}  // namespace

int main(int argc, char** argv) {
  std::string_view what = argc > 1 ? argv[1] : "";
  if (what == "node") LeakANodeTree();
  else if (what == "surface") ForgetAnSdlSurface();
  else return 2;
  return 0;
}
