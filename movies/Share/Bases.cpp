/*
 * Looks up the cover image and the two audio sources of the running scene by absolute path, afresh
 * on each call, so nothing is cached here and a missing node or component gives null.
 */
#include "movies/Share/Bases.h"

#include "platform/engine/engine.h"
#include "platform/engine/scene.h"

namespace Tessera::Share::Scene {
namespace {

template <typename T>
T* SceneComponent(std::string_view path) {
  engine::Node* node = engine::Engine::the().scene().Find(path);
  return node ? node->GetComponent<T>() : nullptr;
}

}  // namespace

engine::Image* Controller::GetCoverImage() { return SceneComponent<engine::Image>("/Canvas/Cover"); }
engine::AudioSource* Controller::GetBgmSource() { return SceneComponent<engine::AudioSource>("/Canvas/BGM"); }
engine::AudioSource* Controller::GetBackSound() { return SceneComponent<engine::AudioSource>("/Canvas/BackSE"); }

}  // namespace Tessera::Share::Scene
