#pragma once
// The web pictures of one article: fetched at most four at a time, in the
// order the article asks for them, each within the configured request time
// and the HTTP client's body limit. Ending the article ends them. (Pictures
// are decoded by the engine's picture loader, only near the view.)

#include "platform/engine/ui/picture.h"
#include "platform/http.h"

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Tessera::Markdown {

class ArticlePictures {
 public:
  static constexpr std::size_t kFetchesAtOnce = 4;
  // A larger answer is cut off as it arrives and the picture is an empty box.
  static constexpr std::size_t kMaxPictureBytes = 16 * 1024 * 1024;

  // The picture's bytes, or null with the reason it has none.
  using Fetched = std::function<void(engine::PictureBytes bytes, const std::string& error)>;

  ArticlePictures() = default;
  ArticlePictures(const ArticlePictures&) = delete;
  ArticlePictures& operator=(const ArticlePictures&) = delete;
  ~ArticlePictures();

  // Queues `url`; `done` runs once from the HTTP phase of a later frame,
  // unless AbortAll comes first.
  void Fetch(std::string url, Fetched done);
  // Ends every fetch, waiting or running; none of them reports.
  void AbortAll();

  std::size_t FetchesRunning() const { return _fetching.size(); }
  std::size_t FetchesWaiting() const { return _fetchQueue.size(); }

 private:
  struct FetchJob {
    std::string url;
    Fetched done;
  };
  void StartFetches();
  void FetchEnded(engine::http::RequestId id, const engine::http::Response& response);

  std::deque<FetchJob> _fetchQueue;
  std::vector<std::pair<engine::http::RequestId, Fetched>> _fetching;
  // Completions of requests sent by this object check it first.
  std::shared_ptr<int> _alive = std::make_shared<int>(0);
};

}  // namespace Tessera::Markdown
