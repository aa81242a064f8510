#pragma once
// The web pictures of one article: fetched at most four at a time, in the
// order the article asks for them, each within the configured request time.

#include "platform/http.h"

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Tessera::Markdown {

class WebPictures {
 public:
  static constexpr std::size_t kAtOnce = 4;

  // The picture's bytes, or null with the reason it has none.
  using Done = std::function<void(std::shared_ptr<const std::string> bytes, const std::string& error)>;

  WebPictures() = default;
  WebPictures(const WebPictures&) = delete;
  WebPictures& operator=(const WebPictures&) = delete;
  ~WebPictures();

  // Queues `url`; `done` runs once from the HTTP phase of a later frame,
  // unless AbortAll comes first.
  void Fetch(std::string url, Done done);
  // Ends every fetch, waiting or running; none of them reports.
  void AbortAll();
  std::size_t Running() const { return _running.size(); }
  std::size_t Waiting() const { return _waiting.size(); }

 private:
  struct Job {
    std::string url;
    Done done;
  };
  void StartWaiting();
  void Finished(engine::http::RequestId id, const engine::http::Response& response);

  std::deque<Job> _waiting;
  std::vector<std::pair<engine::http::RequestId, Done>> _running;
  // Completions of requests started by this object check it first.
  std::shared_ptr<int> _alive = std::make_shared<int>(0);
};

}  // namespace Tessera::Markdown
