#pragma once
// The picture work of one article: web pictures fetched at most four at a
// time, in the order the article asks for them, each within the configured
// request time; and pictures decoded on workers at most four at a time, so
// that a long article neither floods the worker pool nor holds more pixels
// in flight than that. Ending the article ends both.

#include "platform/engine/ui/graphics.h"
#include "platform/http.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Tessera::Markdown {

class ArticlePictures {
 public:
  static constexpr std::size_t kFetchesAtOnce = 4;
  static constexpr std::size_t kDecodesAtOnce = 4;

  // The picture's bytes, or null with the reason it has none.
  using Fetched = std::function<void(std::shared_ptr<const std::string> bytes, const std::string& error)>;
  // Runs on a worker: reads and decodes one picture (null when it cannot).
  using DecodeWork = std::function<engine::TexturePtr()>;
  using Decoded = std::function<void(engine::TexturePtr texture)>;

  ArticlePictures() = default;
  ArticlePictures(const ArticlePictures&) = delete;
  ArticlePictures& operator=(const ArticlePictures&) = delete;
  ~ArticlePictures();

  // Queues `url`; `done` runs once from the HTTP phase of a later frame,
  // unless AbortAll comes first.
  void Fetch(std::string url, Fetched done);
  // Queues `work`; `done` runs once on the main thread in a later frame,
  // unless AbortAll comes first.
  void Decode(DecodeWork work, Decoded done);
  // Ends every fetch and decode, waiting or running; none of them reports.
  void AbortAll();

  std::size_t FetchesRunning() const { return _fetching.size(); }
  std::size_t FetchesWaiting() const { return _fetchQueue.size(); }
  std::size_t DecodesRunning() const { return _decoding; }
  std::size_t DecodesWaiting() const { return _decodeQueue.size(); }

 private:
  struct FetchJob {
    std::string url;
    Fetched done;
  };
  struct DecodeJob {
    DecodeWork work;
    Decoded done;
  };
  void StartFetches();
  void FetchEnded(engine::http::RequestId id, const engine::http::Response& response);
  void StartDecodes();

  std::deque<FetchJob> _fetchQueue;
  std::vector<std::pair<engine::http::RequestId, Fetched>> _fetching;
  std::deque<DecodeJob> _decodeQueue;
  std::size_t _decoding = 0;
  // Decodes started before the last AbortAll report to nobody.
  std::uint64_t _generation = 0;
  // Completions of work started by this object check it first.
  std::shared_ptr<int> _alive = std::make_shared<int>(0);
};

}  // namespace Tessera::Markdown
