#pragma once
// The cache directory and everything stored under it: finding it at start,
// content downloads into it, local paths from server paths, image and text
// reads, the access token's file and emptying the cache.

#include "platform/engine/timers.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Tessera::File {

using Bytes = std::shared_ptr<const std::vector<uint8_t>>;

// The bytes of one image file, keyed by the exact path it was read from.
struct ImageCache {
  ImageCache(std::string key, Bytes data) : Key(std::move(key)), Data(std::move(data)) {}
  std::string Key;
  Bytes Data;
};

// Finds the platform's cache directory. The base bridge uses the temporary-cache
// directory; the phone bridges derive from it.
class PluginBridge {
 public:
  virtual ~PluginBridge() = default;

  bool IsSetupCacheDirectoryPath() const { return _isSetupCacheDirectoryPath; }
  // Absolute, ending with "/"; empty until set up.
  const std::string& CacheDirectoryPath() const { return _cacheDirectoryPath; }

  // Finds the path once; a bridge already set up returns without calling `complete`.
  virtual void SetupCacheDirectoryPath(std::function<void()> complete);

 protected:
  void Adopt(std::string pathWithSlash, const std::function<void()>& complete);

 private:
  bool _isSetupCacheDirectoryPath = false;
  std::string _cacheDirectoryPath;
};

namespace Android {
// Asks the native device-info plug-in for the cache directory.
class PluginBridge : public File::PluginBridge {
 public:
  void SetupCacheDirectoryPath(std::function<void()> complete) override;
};
}  // namespace Android

namespace iOS {
class PluginBridge : public File::PluginBridge {};
}  // namespace iOS

class Manager {
 public:
  static bool IsInitialized();
  // The cache root; before Init has adopted it, the temporary-cache directory + "/".
  static std::string CacheDirectoryPath();

  // Creates the platform's bridge, asks it for the cache root after 300 ms
  // (1000 ms on Android), adopts the root in a 10 ms poll, removes the staging
  // files that killed writers left in it (logging how many), then calls `complete`.
  static void Init(std::function<void()> complete);

  // Downloads every listed server path into the cache, all at once; `done`
  // runs once every download has ended (checked every 1000 ms), or before
  // returning when the list is empty. A path without a local form (see
  // LocalPath) is never fetched and counts as failed.
  static void DownloadFiles(const std::vector<std::string>& files, std::function<void()> done);

  // The access token as first read from the token file; once non-empty it is
  // kept for the process lifetime.
  static std::string GetFernetToken();
  // The token file's content now (leading byte-order mark skipped); empty when there is none.
  static std::string ReadDeviceIdentifierFile();
  // cache root + DeviceIdentifierFileName.
  static std::filesystem::path DeviceIdentifierFilePath();

  // The server path without its first segment: "a/b/c" gives "b/c".
  static std::string RemoveAppPath(std::string_view filepath);
  // cache root + RemoveAppPath(filepath); nullopt when the server path has a
  // segment that is empty (an absolute path included) or starts with "." (".",
  // "..", hidden and staging names), names nothing below its first segment, or
  // would land on or below a file the app keeps in the root for itself (the
  // token file, a section list file).
  static std::optional<std::filesystem::path> LocalPath(std::string_view filepath);

  // Creates `path` with its missing parents; returns it when it was created,
  // nullopt when it already existed (or could not be made).
  static std::optional<std::filesystem::path> SafeCreateDirectory(const std::filesystem::path& path);

  // The whole file, read from disk on the first call for this exact path and
  // from memory afterwards; null when the file cannot be read (nothing is
  // cached then). Safe to call from worker threads.
  static Bytes ReadImageFile(const std::string& path);
  // The whole file as UTF-8 text, or a "READ ERROR" text when it cannot be read.
  static std::string OpenTextFile(const std::filesystem::path& path);

  // Empties the temporary-cache directory; never reports an error. The
  // in-memory image and token caches stay. Links go as links: nothing they
  // name outside the cache is deleted or changed.
  static void ClearCache();
  // Deletes a directory tree, clearing read-only marks first (never through
  // a link); failures are ignored.
  static void DeleteDirectory(const std::filesystem::path& path);

  // Calls `callback` once after `milliseconds`; cancelling the handle first stops it.
  static engine::TimerHandle Delay(double milliseconds, std::function<void()> callback);

  // Writes `contents` beside the absolute `path`, flushes it to the disk and
  // renames it over `path` (permission `mode`), then flushes the directory, so
  // readers, after a power cut too, see the old or the new file, never a part.
  // Throws std::system_error on failure, leaving `path` as it was unless only
  // the final flush of the directory failed.
  static void ReplaceFileAtomically(const std::filesystem::path& path, std::string_view contents,
                                    std::filesystem::perms mode = std::filesystem::perms::owner_read |
                                                                  std::filesystem::perms::owner_write);

  // Forgets the root, the bridge and the in-memory caches, for tests that need
  // a fresh process state.
  static void ResetForTests();

 private:
  static std::unique_ptr<PluginBridge> CreateBridge();
  static void RemoveAbandonedStagingFiles();
  static void DownloadOne(const std::string& file, std::function<void(bool)> ended);

  static std::string _cacheDirectoryPath;
  static bool _isInitialized;
  static std::unique_ptr<PluginBridge> _bridge;
  static std::string _fernetToken;
  static std::mutex _imageCacheMutex;
  static std::vector<ImageCache> _imageCache;
};

}  // namespace Tessera::File
