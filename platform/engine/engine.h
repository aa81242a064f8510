#pragma once
// The frame loop. One Frame(dt) runs, in this order:
//   clock -> input events -> start steps of new components -> updates (hierarchy
//   order) -> main-loop timers -> tweens -> main-thread dispatcher -> HTTP
//   completions -> end-of-frame destroys and scene reload -> layout -> render.
// Input, HTTP and render are hooks that app/ (or a test) installs.

#include "platform/engine/math.h"
#include "platform/engine/node.h"
#include "platform/engine/tasks.h"
#include "platform/engine/timers.h"
#include "platform/engine/tween.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace engine {

class Scene;

enum class Phase { Input, Http, Render };

class Engine {
 public:
  static Engine& the();

  void Frame(double deltaSeconds);

  // ---- clock (virtual: advanced only by Frame)
  double NowMs() const { return nowMs_; }
  float DeltaTime() const { return deltaSeconds_; }
  uint64_t FrameCount() const { return frameCount_; }

  // ---- the scene
  Scene& scene() { return *scene_; }
  // Replaces the scene at the end of the current frame (or at once outside a
  // frame): every scene object is destroyed and built anew; static singletons
  // survive. Returns false (and logs) when the scene file cannot be loaded.
  void LoadScene(const std::string& name);
  bool LoadSceneNow(const std::string& name);
  // Clears the scene to an empty root, e.g. for a test.
  void ResetScene();

  Vec2 designSize() const { return designSize_; }
  void SetDesignSize(Vec2 size) { designSize_ = size; }
  // Output pixels per design unit in the last frame drawn (the render
  // backend sets it; 1 until then), so that pictures can be made no larger
  // than they are drawn.
  float outputScale() const { return outputScale_; }
  void SetOutputScale(float scale) { outputScale_ = scale; }

  Timers& timers() { return timers_; }
  Tweens& tweens() { return tweens_; }
  Dispatcher& dispatcher() { return dispatcher_; }

  void SetHook(Phase phase, std::function<void()> hook);

  // Asks the program to end after the current frame with `exitCode`.
  void RequestQuit(int exitCode = 0) { quitCode_ = exitCode; }
  std::optional<int> QuitRequested() const { return quitCode_; }

  // Clears scene, timers, tweens, queued jobs, hooks and the clock (tests).
  void Reset();

  // ---- used by Node
  void AwakeSubtree(Node& node);
  void AwakeComponent(Component& component);
  void ScheduleDestroy(Node& node);
  // Runs the layout step over the active tree now.
  void RunLayout();

 private:
  Engine();
  void RunStartSteps();
  void RunUpdates(Node& node, float dt);
  void LayoutTree(Node& node);
  void RunEndOfFrame();

  std::unique_ptr<Scene> scene_;
  std::optional<std::string> pendingScene_;
  double nowMs_ = 0;
  float deltaSeconds_ = 0;
  uint64_t frameCount_ = 0;
  bool inFrame_ = false;
  Vec2 designSize_{640, 1136};
  float outputScale_ = 1;
  Timers timers_;
  Tweens tweens_;
  Dispatcher dispatcher_;
  struct PendingStart {
    Lifetime alive;
    Component* component;
  };
  std::vector<PendingStart> pendingStarts_;
  std::vector<Lifetime> pendingDestroys_;
  std::vector<Node*> pendingDestroyNodes_;
  std::function<void()> hooks_[3];
  std::optional<int> quitCode_;
};

}  // namespace engine
