/*
 * Runs the scene frame by frame and takes its components from creation to destruction.
 * AwakeComponent queues a component, RunStartSteps starts it in a frame once it is active, and
 * RunUpdates passes over it until then. Destroys, and scene loads asked for through LoadScene
 * during a frame, wait for RunEndOfFrame, so the layout and render after it see the result. Hooks
 * and the Awake, Start, Update and Layout calls run guarded, so one that throws does not end the
 * frame.
 */
#include "platform/engine/engine.h"

#include "platform/engine/barrier.h"
#include "platform/engine/input.h"
#include "platform/engine/scene.h"
#include "platform/log.h"
#include "platform/resources.h"

namespace engine {

Engine& Engine::the() {
  static Engine* engine = new Engine;  // lives for the process, like the singletons it serves
  return *engine;
}

Engine::Engine() : scene_(std::make_unique<Scene>()) {}

void Engine::SetHook(Phase phase, std::function<void()> hook) { hooks_[int(phase)] = std::move(hook); }

void Engine::Frame(double deltaSeconds) {
  inFrame_ = true;
  ++frameCount_;
  deltaSeconds_ = float(deltaSeconds);
  nowMs_ += deltaSeconds * 1000.0;
  // The timers learn the new time before the callbacks of this frame run, not only at their Tick.
  timers_.SetNow(nowMs_);

  input::ProcessQueued();
  if (auto& input = hooks_[int(Phase::Input)]) RunGuarded("input", input);
  RunStartSteps();
  RunUpdates(scene_->root(), deltaSeconds_);
  timers_.Tick(nowMs_);
  tweens_.Step(deltaSeconds_);
  dispatcher_.Drain();
  if (auto& http = hooks_[int(Phase::Http)]) RunGuarded("http", http);
  RunEndOfFrame();
  RunLayout();
  if (auto& render = hooks_[int(Phase::Render)]) RunGuarded("render", render);
  inFrame_ = false;
}

void Engine::RunStartSteps() {
  // Index-based: a start step may add components, which start in this pass
  // when they are active.
  std::vector<PendingStart> waiting;
  for (size_t i = 0; i < pendingStarts_.size(); ++i) {
    // A copy, because a start step may grow the vector and move its storage.
    PendingStart entry = pendingStarts_[i];
    // Checked before the pointer is used: the component may have been destroyed while it waited.
    if (entry.alive.expired()) continue;
    Component* c = entry.component;
    if (!c->IsActiveAndEnabled() || c->node().IsDestroyPending()) {
      waiting.push_back(entry);
      continue;
    }
    // Set before the call, so a start step that throws is not tried again and the component still
    // gets updates.
    c->started_ = true;
    RunGuarded("start step", [c] { c->Start(); });
  }
  pendingStarts_ = std::move(waiting);
}

void Engine::RunUpdates(Node& node, float dt) {
  if (!node.active_ || node.destroyPending_) return;
  // By index and with the size read anew, since an update may add components to this node.
  for (size_t i = 0; i < node.components_.size(); ++i) {
    Component* c = node.components_[i].get();
    if (!c->enabled_ || !c->started_ || !c->alive_) continue;
    RunGuarded("update", [c, dt] { c->Update(dt); });
    if (!node.alive_) return;  // destroyed from inside its own update
  }
  for (size_t i = 0; i < node.children_.size(); ++i) RunUpdates(*node.children_[i], dt);
}

void Engine::AwakeComponent(Component& component) {
  if (component.awoken_) return;
  // Set before the creation step runs, so the step cannot run twice even if it leads back here.
  component.awoken_ = true;
  RunGuarded("creation step", [&component] { component.Awake(); });
  pendingStarts_.push_back({component.lifetime(), &component});
}

void Engine::AwakeSubtree(Node& node) {
  for (size_t i = 0; i < node.components_.size(); ++i) AwakeComponent(*node.components_[i]);
  for (size_t i = 0; i < node.children_.size(); ++i) AwakeSubtree(*node.children_[i]);
}

void Engine::ScheduleDestroy(Node& node) {
  if (node.destroyPending_) return;
  node.destroyPending_ = true;
  // The two lists run in parallel: entry i of one tells whether the pointer at i of the other may
  // still be used.
  pendingDestroys_.push_back(node.lifetime());
  pendingDestroyNodes_.push_back(&node);
}

void Engine::RunEndOfFrame() {
  // Moved out first, so a destroy asked for by a destroy step goes into a fresh list and waits for
  // the next frame's end.
  auto lifetimes = std::move(pendingDestroys_);
  auto nodes = std::move(pendingDestroyNodes_);
  for (size_t i = 0; i < nodes.size(); ++i) {
    if (lifetimes[i].expired()) continue;  // went with an ancestor already
    nodes[i]->DestroyImmediate();
  }
  if (pendingScene_) {
    // The request is cleared before loading, so a LoadScene call made while the new scene awakes
    // is kept for the next frame.
    auto name = std::exchange(pendingScene_, std::nullopt);
    LoadSceneNow(*name);
  }
}

void Engine::LoadScene(const std::string& name) {
  // Several requests in one frame leave only the last name.
  if (inFrame_) pendingScene_ = name;
  else LoadSceneNow(name);
}

bool Engine::LoadSceneNow(const std::string& name) {
  std::unique_ptr<Node> tree;
  try {
    // The new tree is read before the old scene is cleared, so a scene that fails to load leaves
    // the current one in place.
    tree = LoadNodeTree(resources::ScenePath(name));
  } catch (const SceneError& e) {
    log::Error("scene \"{}\" not loaded: {}", name, e.what());
    return false;
  }
  ResetScene();
  scene_->name_ = name;
  scene_->root().AddChild(std::move(tree));  // awakes every component of the new scene
  RunLayout();
  return true;
}

void Engine::ResetScene() {
  // Destroy steps run while the scene still exists, and the queues are emptied after them, so
  // whatever they queue is dropped too.
  scene_->root().RunDestroySteps();
  pendingStarts_.clear();
  pendingDestroys_.clear();
  pendingDestroyNodes_.clear();
  scene_ = std::make_unique<Scene>();
}

void Engine::RunLayout() { LayoutTree(scene_->root()); }

void Engine::LayoutTree(Node& node) {
  // A node comes before its children, whose layout is worked out from it.
  node.ComputeLayoutFromParent();
  for (size_t i = 0; i < node.components_.size(); ++i) {
    Component* c = node.components_[i].get();
    if (c->enabled_ && c->alive_) RunGuarded("layout", [c] { c->Layout(); });
  }
  for (size_t i = 0; i < node.children_.size(); ++i) {
    Node& child = *node.children_[i];
    if (child.active_) LayoutTree(child);
  }
}

void Engine::Reset() {
  // The scene goes first, so timers or jobs its destroy steps add are cleared below. The design
  // size is not reset.
  ResetScene();
  timers_.Clear();
  tweens_.Clear();
  dispatcher_.Clear();
  for (auto& h : hooks_) h = nullptr;
  input::Reset();
  pendingScene_.reset();
  quitCode_.reset();
  nowMs_ = 0;
  outputScale_ = 1;
  deltaSeconds_ = 0;
  frameCount_ = 0;
  timers_.SetNow(0);
}

}  // namespace engine
