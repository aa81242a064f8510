/*
 * Gives scene components a start hook with a flag others can poll, timer-based waits, and helpers
 * for reading text, loading pictures and finding child nodes.
 */
#include "core/BaseBehaviour.h"

#include "core/Util/LogText.h"
#include "core/Util/SceneNode.h"
#include "platform/engine/engine.h"
#include "platform/engine/ui/picture.h"
#include "platform/log.h"
#include "store/FileManager.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace Tessera {

// The flag is set only after SafeStart returns, so whoever sees it true can rely on that work
// being done. An override of Start has to call this one, or waiters never proceed.
void BaseBehaviour::Start() {
  SafeStart();
  IsStarted = true;
}

void BaseBehaviour::StartedChecker(std::function<void()> callback) {
  // One wait per component: a second call drops the first, whose callback then never runs.
  startedCheckerTimer_.Cancel();
  startedCheckerTimer_ = engine::StartRepeating(
      10,
      [this, callback = std::move(callback)] {
        // Null entries are skipped, and an empty list counts as started.
        for (auto* c : StartedCheckerList)
          if (c && !c->IsStarted) return;
        startedCheckerTimer_.Cancel();
        if (callback) callback();
      },
      engine::FirstTick::AtOnce, lifetime());
}

engine::TimerHandle BaseBehaviour::WaitForCondition(std::function<bool()> compare, std::function<void()> callback,
                                                    double intervalMs) {
  // The tick has to cancel its own timer, whose handle exists only once StartRepeating returns, so
  // both share it. No lifetime is passed: a caller whose callbacks use an object must cancel the
  // returned handle before that object goes.
  auto handle = std::make_shared<engine::TimerHandle>();
  *handle = engine::StartRepeating(
      intervalMs,
      [handle, compare = std::move(compare), callback = std::move(callback)] {
        if (!compare()) return;
        handle->Cancel();
        if (callback) callback();
      },
      engine::FirstTick::AtOnce);
  return *handle;
}

void BaseBehaviour::Quit() { engine::Engine::the().RequestQuit(0); }

// Failures come back as text beginning with "READ ERROR: ", not as exceptions.
std::string BaseBehaviour::ReadTextFile(const std::string& filePath) {
  std::error_code ignored;
  // Tested first because some platforms open a directory as a stream and fail only on reading.
  if (std::filesystem::is_directory(filePath, ignored)) return "READ ERROR: " + filePath + " : a directory";
  std::ifstream in(filePath, std::ios::binary);
  if (!in) return "READ ERROR: " + filePath + " : the file cannot be opened";
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) return "READ ERROR: " + filePath + " : the file cannot be read";
  std::string content = text.str();
  engine::log::Info("returnSt :" + Util::LogText(content));
  return content;
}

void BaseBehaviour::SetImage(engine::Image* target, const std::string& path) {
  if (!target) return;
  engine::PictureSource source{path, [path] { return File::Manager::ReadImageFile(path); }};
  // `target` is alive whenever the picture was shown: that runs in the same job.
  engine::LoadPicture(*target, std::move(source), {}, [target](bool shown) {
    // A failed load leaves aspect and colour as they were; white shows the picture untinted.
    if (!shown) return;
    target->preserveAspect = true;
    target->color = {1, 1, 1, 1};
  });
}

engine::Node* BaseBehaviour::FindChildNode(const std::string& withName) const {
  return Util::SceneNode::FindChild(&node(), withName);
}

}  // namespace Tessera
