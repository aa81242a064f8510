/*
 * Moves picture requests from a waiting queue into a limited running set and hands each result to
 * its callback. Fetch and Finished both call StartWaiting, so a freed slot is refilled at once. A
 * running request is known by its id until it finishes or AbortAll drops it.
 */
#include "markdown/WebPictures.h"

#include "core/ConfigProvider.h"
#include "platform/log.h"

#include <algorithm>

namespace Tessera::Markdown {
namespace {

std::chrono::milliseconds RequestTimeout() {
  return ConfigProvider::IsLoaded() ? std::chrono::seconds(ConfigProvider::env().RequestTimeout)
                                    : std::chrono::milliseconds(0);
}

}  // namespace

WebPictures::~WebPictures() { AbortAll(); }

void WebPictures::Fetch(std::string url, Done done) {
  _waiting.push_back({std::move(url), std::move(done)});
  StartWaiting();
}

void WebPictures::StartWaiting() {
  if (!engine::http::Client::installed()) {
    // Moved out first, so a callback that calls Fetch cannot change the queue being looped over.
    auto waiting = std::move(_waiting);
    _waiting.clear();
    for (auto& job : waiting) job.done(nullptr, "no HTTP client");
    return;
  }
  while (_running.size() < kAtOnce && !_waiting.empty()) {
    Job job = std::move(_waiting.front());
    _waiting.pop_front();
    // Send returns the id only after the callback has been built, so the callback reads it through
    // this shared slot.
    auto id = std::make_shared<engine::http::RequestId>(0);
    std::weak_ptr<int> alive = _alive;
    *id = engine::http::Client::the().Send(
        {.url = job.url, .timeout = RequestTimeout()},
        [this, alive, id](const engine::http::Response& response) {
          if (!alive.expired()) Finished(*id, response);
        });
    _running.emplace_back(*id, std::move(job.done));
  }
}

void WebPictures::Finished(engine::http::RequestId id, const engine::http::Response& response) {
  auto found = std::find_if(_running.begin(), _running.end(), [id](const auto& entry) { return entry.first == id; });
  if (found == _running.end()) return;
  // The entry leaves the list before StartWaiting and the callback run, so its slot counts as free
  // and the callback may call Fetch.
  Done done = std::move(found->second);
  _running.erase(found);
  StartWaiting();
  if (response.Succeeded()) {
    done(std::make_shared<const std::string>(response.body), "");
  } else if (response.state == engine::http::State::Finished) {
    done(nullptr, "HTTP " + std::to_string(response.status));
  } else {
    done(nullptr, std::string(engine::http::StateName(response.state)));
  }
}

void WebPictures::AbortAll() {
  _waiting.clear();
  // With the list emptied first, a completion arriving during Abort finds no entry in Finished and
  // reports nothing.
  auto running = std::move(_running);
  _running.clear();
  if (!engine::http::Client::installed()) return;
  for (const auto& [id, done] : running) engine::http::Client::the().Abort(id);
}

}  // namespace Tessera::Markdown
