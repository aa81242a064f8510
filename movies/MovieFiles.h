#pragma once
// Where a movie's files live in the cache, whether it may be opened, and its
// first picture shown in an image.

#include "api/MovieRecords.h"
#include "platform/engine/node.h"
#include "platform/engine/ui/graphics.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace Tessera::Movies {

using Data::Movie::MovieList;
using Data::Request::MovieListItem;

// The cache path of the movie's first video file: where the player looks for
// the downloaded movie and where a download writes it. Nullopt without a
// video file or when that path would leave the cache.
std::optional<std::filesystem::path> LocalMovieFile(const MovieListItem& item);
bool IsMovieFileOnDisk(const MovieListItem& item);

// Marked downloaded by the server, or its file is on disk.
bool OpensOffline(const MovieListItem& item);

// A list for the screens: the catalog's movies in their order, a movie whose
// id came before left out.
MovieList ScreenList(const std::vector<MovieListItem>* catalog);

// The server path of the movie's first picture file, or "" without one.
std::string FirstPicturePath(const MovieListItem& item);

// Shows the movie's first picture in `target`: first a plain surface box,
// then, once the missing picture files are downloaded, the picture. `wanted`
// is asked when the picture arrives; a picture no longer wanted is dropped.
// Without picture files, or when the picture does not load, the box stays.
void ShowFirstPicture(engine::Image& target, const MovieListItem& item, std::function<bool()> wanted);

// A server text as shown: at most `maxBytes` bytes, cut at a character
// boundary with "…" after it. The Text showing it draws it plain (no tags).
std::string ClippedText(const std::string& text, size_t maxBytes);

}  // namespace Tessera::Movies
