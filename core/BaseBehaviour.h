#pragma once
// The common base of the app's scene components: a started flag, a click
// event, named child components, condition waits and a few static helpers.

#include "platform/engine/event.h"
#include "platform/engine/node.h"
#include "platform/engine/timers.h"
#include "platform/engine/ui/graphics.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace Tessera {

class BaseBehaviour : public engine::Component {
 public:
  engine::Event<> OnClick;
  // For subclasses; the base never raises it.
  engine::Event<> OnTransitionComplete;

  bool GetIsStarted() const { return IsStarted; }
  // Bound to UI buttons.
  void OnClickHandler() { OnClick(); }

  // Calls `callback` once every component in StartedCheckerList has started
  // (polled every 10 ms from the next timer phase on).
  void StartedChecker(std::function<void()> callback);

  // Calls `callback` once, when `compare()` is first true, polling every
  // `intervalMs` from the next timer phase on. Cancelling the handle stops it.
  static engine::TimerHandle WaitForCondition(std::function<bool()> compare, std::function<void()> callback,
                                              double intervalMs);
  static void Quit();
  // The file's text, or "READ ERROR: <path> : <reason>".
  static std::string ReadTextFile(const std::string& filePath);
  // Loads a cached picture (read through File::Manager::ReadImageFile) into
  // `target` with engine::LoadPicture; the target keeps its aspect and
  // becomes opaque white once the picture is there. A target destroyed
  // meanwhile is left alone.
  static void SetImage(engine::Image* target, const std::string& path);

  std::string GetClassName() const { return TypeName(); }
  engine::Node* FindChildNode(const std::string& withName) const;

 protected:
  // Subclasses with a start step of their own call this one at its end.
  void Start() override;
  virtual void SafeStart() {}

  // Registers the child at `name` (a path below this node) when it carries a
  // T; otherwise registers null under that name.
  template <typename T>
  void SetBehavior(const std::string& name) {
    engine::Node* child = node().Find(name);
    T* found = child ? child->GetComponent<T>() : nullptr;
    Behaviors[name] = found;
  }

  std::map<std::string, BaseBehaviour*> Behaviors;
  bool IsStarted = false;
  std::vector<BaseBehaviour*> StartedCheckerList;

 private:
  engine::TimerHandle startedCheckerTimer_;
};

}  // namespace Tessera
