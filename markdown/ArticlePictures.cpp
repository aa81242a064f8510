/*
 * Queued downloads start up to a fixed limit, and each result goes back to its caller. Fetch fills
 * the queue, StartFetches moves jobs from it into the running list, and FetchEnded takes the
 * finished entry out, refills the slot and reports. AbortAll empties both lists, so a completion
 * that still arrives finds no entry and is ignored.
 */
#include "markdown/ArticlePictures.h"

#include "core/ConfigProvider.h"

#include <algorithm>

namespace Tessera::Markdown {
namespace {

std::chrono::milliseconds RequestTimeout() {
  return ConfigProvider::IsLoaded() ? std::chrono::seconds(ConfigProvider::env().RequestTimeout)
                                    : std::chrono::milliseconds(0);
}

}  // namespace

ArticlePictures::~ArticlePictures() { AbortAll(); }

void ArticlePictures::Fetch(std::string url, Fetched done) {
  _fetchQueue.push_back({std::move(url), std::move(done)});
  StartFetches();
}

void ArticlePictures::StartFetches() {
  if (!engine::http::Client::installed()) {
    // Moved out first, because a callback may call Fetch and change the queue during the loop.
    auto waiting = std::move(_fetchQueue);
    _fetchQueue.clear();
    for (auto& job : waiting) job.done(nullptr, "no HTTP client");
    return;
  }
  while (_fetching.size() < kFetchesAtOnce && !_fetchQueue.empty()) {
    FetchJob job = std::move(_fetchQueue.front());
    _fetchQueue.pop_front();
    // The id exists only once Send has returned, so the callback reads it from a shared cell;
    // `alive` expires with this object and keeps the callback off a dead `this`.
    auto id = std::make_shared<engine::http::RequestId>(0);
    std::weak_ptr<int> alive = _alive;
    *id = engine::http::Client::the().Send({.url = job.url, .timeout = RequestTimeout(), .maxBodyBytes = kMaxPictureBytes},
                                           [this, alive, id](const engine::http::Response& response) {
                                             if (!alive.expired()) FetchEnded(*id, response);
                                           });
    _fetching.emplace_back(*id, std::move(job.done));
  }
}

void ArticlePictures::FetchEnded(engine::http::RequestId id, const engine::http::Response& response) {
  auto found = std::find_if(_fetching.begin(), _fetching.end(), [id](const auto& entry) { return entry.first == id; });
  if (found == _fetching.end()) return;  // aborted
  Fetched done = std::move(found->second);
  _fetching.erase(found);
  // The slot is refilled before `done` runs. No member is touched after `done`, so it may call
  // Fetch or AbortAll.
  StartFetches();
  if (response.Succeeded()) {
    done(std::make_shared<const std::vector<uint8_t>>(response.body.begin(), response.body.end()), "");
  } else if (response.state == engine::http::State::Finished) {
    done(nullptr, "HTTP " + std::to_string(response.status));
  } else if (response.error.empty()) {
    done(nullptr, std::string(engine::http::StateName(response.state)));
  } else {
    done(nullptr, std::string(engine::http::StateName(response.state)) + ": " + response.error);
  }
}

void ArticlePictures::AbortAll() {
  _fetchQueue.clear();
  auto running = std::move(_fetching);
  _fetching.clear();
  if (!engine::http::Client::installed()) return;
  for (const auto& [id, done] : running) engine::http::Client::the().Abort(id);
}

}  // namespace Tessera::Markdown
