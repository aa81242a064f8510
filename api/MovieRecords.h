#pragma once
// Movie records of the content server.

#include "api/FileRecords.h"
#include "platform/json.h"

#include <memory>
#include <string>
#include <vector>

namespace Tessera::Data::Request {

struct MovieListItem {
  std::string id;  // a text, unlike the other records' ids
  std::string title;
  std::string body;
  std::string publishat;
  std::string duration;
  std::string category;
  std::string categorycolor;
  bool downloaded = false;  // may be opened while offline
  int order = 0;            // 1-based position in the list
  std::vector<MovieFile> files;  // pictures
  std::vector<MovieItem> items;  // video files

  template <typename M>
  friend void Map(M& m, MovieListItem& r) {
    m("id", r.id);
    m("title", r.title);
    m("body", r.body);
    m("publishat", r.publishat);
    m("duration", r.duration);
    m("category", r.category);
    m("categorycolor", r.categorycolor);
    m("downloaded", r.downloaded);
    m("order", r.order);
    m("files", r.files);
    m("items", r.items);
  }
};

}  // namespace Tessera::Data::Request

namespace Tessera::Data::Movie {

// A read-only copy of a list of movies; built from nothing it holds no list.
class MovieList {
 public:
  MovieList() = default;
  explicit MovieList(std::vector<Request::MovieListItem> items)
      : items_(std::make_shared<const std::vector<Request::MovieListItem>>(std::move(items))) {}

  // Null when built from nothing.
  const std::vector<Request::MovieListItem>* items() const { return items_.get(); }

 private:
  std::shared_ptr<const std::vector<Request::MovieListItem>> items_;
};

}  // namespace Tessera::Data::Movie
