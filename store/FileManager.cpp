#include "store/FileManager.h"

#include "core/ConfigProvider.h"
#include "platform/device.h"
#include "platform/device_info.h"
#include "platform/files.h"
#include "platform/http.h"
#include "platform/log.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <system_error>

namespace Tessera::File {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr double kBridgeDelayMs = 300;
constexpr double kAndroidBridgeDelayMs = 1000;
constexpr double kRootPollMs = 10;
constexpr double kBatchCheckMs = 1000;

std::string WithTrailingSlash(std::string path) {
  if (path.empty() || path.back() != '/') path += '/';
  return path;
}

std::string TemporaryCacheDirectoryPath() {
  return WithTrailingSlash(engine::Device::the().TemporaryCacheDirectory().string());
}

std::vector<std::string_view> SplitAtSlash(std::string_view text) {
  std::vector<std::string_view> pieces;
  size_t start = 0;
  while (true) {
    size_t slash = text.find('/', start);
    pieces.push_back(text.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
    if (slash == std::string_view::npos) return pieces;
    start = slash + 1;
  }
}

// Every segment of the server path, the first included, is a plain name: not
// empty (so no absolute path) and not starting with "." (so neither "." nor
// ".." nor a hidden name such as the ones our own staging files use).
bool HasOnlyPlainSegments(std::string_view serverPath) {
  if (serverPath.find('\0') != std::string_view::npos) return false;
  for (std::string_view segment : SplitAtSlash(serverPath))
    if (segment.empty() || segment.starts_with('.')) return false;
  return true;
}

bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
}

// The files the app keeps in the cache root for itself: the token file and the
// section list files. A content file may neither replace one nor be placed
// below one (which would keep the file from being written). Names are compared
// without case, as a case-insensitive file system would.
bool IsReservedRootName(std::string_view name) {
  if (!ConfigProvider::IsLoaded()) return false;
  const auto& env = ConfigProvider::env();
  for (const std::string* reserved :
       {&env.DeviceIdentifierFileName, &env.NewsListFileName, &env.EventsListFileName, &env.MoviesListFileName,
        &env.NovelsListFileName, &env.MusicsListFileName, &env.ColumnsListFileName, &env.TicketsListFileName,
        &env.GalleryListFileName, &env.PoliciesListFileName})
    if (!reserved->empty() && SameNameIgnoringCase(*reserved, name)) return true;
  return false;
}

void LogDirectoryCreated(const fs::path& directory) { engine::log::Info(directory.string() + " を作成します。"); }

void AllowOwnerToChange(const fs::path& path) {
  std::error_code ignored;
  fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::add, ignored);
}

// The outermost directory on the way to `directory` that does not exist yet;
// empty when `directory` exists.
fs::path FirstMissingDirectory(const fs::path& directory) {
  fs::path missing;
  std::error_code error;
  for (fs::path at = directory; !at.empty() && !fs::exists(at, error); at = at.parent_path()) {
    missing = at;
    if (at == at.parent_path()) break;
  }
  return missing;
}

// Removes the empty directories from `directory` up to and including
// `outermost`; a directory that holds anything (another download's part, say)
// stays, and so do those above it.
void RemoveEmptyDirectories(const fs::path& directory, const fs::path& outermost) {
  if (outermost.empty()) return;
  std::error_code error;
  for (fs::path at = directory; fs::remove(at, error); at = at.parent_path())
    if (at == outermost) return;
}

}  // namespace

std::string Manager::_cacheDirectoryPath;
bool Manager::_isInitialized = false;
std::unique_ptr<PluginBridge> Manager::_bridge;
std::string Manager::_fernetToken;
std::mutex Manager::_imageCacheMutex;
std::vector<ImageCache> Manager::_imageCache;

// ---- bridges ----

void PluginBridge::Adopt(std::string pathWithSlash, const std::function<void()>& complete) {
  _cacheDirectoryPath = std::move(pathWithSlash);
  _isSetupCacheDirectoryPath = true;
  if (complete) complete();
}

void PluginBridge::SetupCacheDirectoryPath(std::function<void()> complete) {
  if (IsSetupCacheDirectoryPath()) return;
  Adopt(TemporaryCacheDirectoryPath(), complete);
}

void Android::PluginBridge::SetupCacheDirectoryPath(std::function<void()> complete) {
  if (IsSetupCacheDirectoryPath()) return;
  // The engine offers no activity outside a phone; the plug-in receives none then.
  std::string path = WithTrailingSlash(engine::DeviceInfo::the().GetCacheDir(nullptr));
  engine::log::Info("Get CachePath : " + path);
  Adopt(std::move(path), complete);
}

std::unique_ptr<PluginBridge> Manager::CreateBridge() {
  switch (engine::Device::the().Platform()) {
    case engine::RuntimePlatform::Android: return std::make_unique<Android::PluginBridge>();
    case engine::RuntimePlatform::IPhone: return std::make_unique<iOS::PluginBridge>();
    default: return std::make_unique<PluginBridge>();
  }
}

// ---- the root ----

bool Manager::IsInitialized() { return _isInitialized; }

std::string Manager::CacheDirectoryPath() {
  return _isInitialized ? _cacheDirectoryPath : TemporaryCacheDirectoryPath();
}

void Manager::Init(std::function<void()> complete) {
  if (!_bridge) _bridge = CreateBridge();
  bool android = engine::Device::the().Platform() == engine::RuntimePlatform::Android;
  Delay(android ? kAndroidBridgeDelayMs : kBridgeDelayMs, [] { _bridge->SetupCacheDirectoryPath({}); });

  auto poll = std::make_shared<engine::TimerHandle>();
  *poll = engine::StartRepeating(
      kRootPollMs,
      [poll, complete = std::move(complete)] {
        if (!_bridge->IsSetupCacheDirectoryPath()) return;
        poll->Cancel();
        _cacheDirectoryPath = _bridge->CacheDirectoryPath();
        _isInitialized = true;
        RemoveAbandonedStagingFiles();
        if (complete) complete();
      },
      engine::FirstTick::AtOnce);
}

// A process killed while it wrote a download or the token file leaves its
// staging file behind; nothing else would ever remove it. Those of writers
// still running (another instance, or this process) stay.
void Manager::RemoveAbandonedStagingFiles() {
  std::size_t removed = engine::files::RemoveAbandonedStagingFiles(_cacheDirectoryPath);
  engine::log::Info(fmt::format("書きかけのまま残ったファイルを削除しました : {} 件", removed));
}

// ---- downloads ----

void Manager::DownloadFiles(const std::vector<std::string>& files, std::function<void()> done) {
  if (files.empty()) {
    if (done) done();
    return;
  }
  struct Entry {
    bool done = false;
    bool success = false;
  };
  auto table = std::make_shared<std::map<std::string, Entry>>();
  for (const auto& file : files) table->try_emplace(file);

  for (auto& [file, entry] : *table)
    DownloadOne(file, [table, file = file](bool success) { (*table)[file] = {true, success}; });

  auto check = std::make_shared<engine::TimerHandle>();
  *check = engine::StartRepeating(kBatchCheckMs, [table, check, done = std::move(done)] {
    for (const auto& [file, entry] : *table)
      if (!entry.done) return;
    check->Cancel();
    if (done) done();
  });
}

void Manager::DownloadOne(const std::string& file, std::function<void(bool)> ended) {
  engine::log::Info(file + " ダウンロード開始");
  std::optional<fs::path> local = LocalPath(file);
  if (!local) {
    engine::log::Warning(file + " は保存先として使えないパスのため取得しません");
    ended(false);
    return;
  }
  const auto& env = ConfigProvider::env();
  engine::http::Request request{
      .method = engine::http::Method::Get,
      .url = ConfigProvider::ApiUrl() + env.ApiVer + "/apps/download",
      .headers = {{"Accept", "application/json"},
                  {"Authorization", "Bearer " + GetFernetToken()},
                  {"Filepath", file}},
      .form = {},
      .timeout = std::chrono::seconds(env.RequestTimeout),
  };
  engine::log::Info("送信ヘッダー");
  engine::log::Info("Accept application/json");
  engine::log::Info("Filepath " + file);
  // The client stages the body beside the local path, creating its directories
  // once a 200 answer streams in, and renames it into place when the whole body
  // is there. The directories it made are removed again when the download
  // fails, so a failure leaves neither a file nor a new directory.
  fs::path newDirectory = FirstMissingDirectory(local->parent_path());
  engine::http::Client::the().Download(
      std::move(request), *local, {},
      [file, local = *local, newDirectory, ended = std::move(ended)](const engine::http::Response& response) {
        auto fail = [&] {
          RemoveEmptyDirectories(local.parent_path(), newDirectory);
          ended(false);
        };
        if (response.state != engine::http::State::Finished) {
          engine::log::Info(file + " ダウンロード失敗 : " + std::string(engine::http::StateName(response.state)));
          return fail();
        }
        engine::log::Info(fmt::format("response.StatusCode : {} {}", response.status, RemoveAppPath(file)));
        if (response.status != 200) return fail();
        engine::log::Info(local.string() + " としてファイルを保存");
        if (!newDirectory.empty()) LogDirectoryCreated(local.parent_path());
        ended(true);
      });
}

// ---- the token file ----

fs::path Manager::DeviceIdentifierFilePath() {
  return fs::path(CacheDirectoryPath() + ConfigProvider::env().DeviceIdentifierFileName);
}

std::string Manager::ReadDeviceIdentifierFile() {
  fs::path path = DeviceIdentifierFilePath();
  std::error_code ignored;
  if (fs::is_directory(path, ignored)) return {};  // reading it would throw
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (text.starts_with(kByteOrderMark)) text.erase(0, kByteOrderMark.size());
  return text;
}

std::string Manager::GetFernetToken() {
  if (_fernetToken.empty()) _fernetToken = ReadDeviceIdentifierFile();
  return _fernetToken;
}

// ---- paths ----

std::string Manager::RemoveAppPath(std::string_view filepath) {
  size_t slash = filepath.find('/');
  if (slash == std::string_view::npos) return {};
  return std::string(filepath.substr(slash + 1));
}

std::optional<fs::path> Manager::LocalPath(std::string_view filepath) {
  std::string relative = RemoveAppPath(filepath);
  if (relative.empty() || !HasOnlyPlainSegments(filepath)) return std::nullopt;
  if (IsReservedRootName(SplitAtSlash(relative).front())) return std::nullopt;
  return fs::path(CacheDirectoryPath() + relative);
}

std::optional<fs::path> Manager::SafeCreateDirectory(const fs::path& path) {
  std::error_code error;
  if (fs::exists(path, error)) return std::nullopt;
  LogDirectoryCreated(path);
  if (!fs::create_directories(path, error) && error) {
    engine::log::Warning(path.string() + " : " + error.message());
    return std::nullopt;
  }
  return path;
}

// ---- reads ----

Bytes Manager::ReadImageFile(const std::string& path) {
  {
    std::lock_guard lock(_imageCacheMutex);
    for (auto& entry : _imageCache)
      if (entry.Key == path) return entry.Data;
  }
  std::error_code ignored;
  if (fs::is_directory(path, ignored)) return nullptr;  // it would open and read as empty
  std::ifstream in(path, std::ios::binary);
  if (!in) return nullptr;
  auto bytes = std::make_shared<std::vector<uint8_t>>((std::istreambuf_iterator<char>(in)),
                                                      std::istreambuf_iterator<char>());
  if (in.bad()) return nullptr;
  std::lock_guard lock(_imageCacheMutex);
  _imageCache.emplace_back(path, bytes);
  return bytes;
}

std::string Manager::OpenTextFile(const fs::path& path) {
  errno = 0;
  std::error_code ignored;
  // A directory opens as a stream on Linux and then reads as empty.
  bool directory = fs::is_directory(path, ignored);
  if (!directory) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    if (in) text << in.rdbuf();
    if (in && !in.bad()) return text.str();
  }
  if (!engine::Device::the().IsDevelopmentBuild()) return "READ ERROR";
  int code = directory ? EISDIR : (errno ? errno : EIO);
  std::string reason = std::error_code(code, std::generic_category()).message();
  return "READ ERROR: " + path.string() + " : " + reason;
}

// ---- clearing ----

void Manager::DeleteDirectory(const fs::path& path) {
  std::error_code error;
  std::vector<fs::path> subdirectories;
  for (fs::directory_iterator it(path, error), end; !error && it != end; it.increment(error)) {
    // Links are removed as links; their targets are not ours to clear, nor to
    // change the mode of (a mode change follows the link).
    fs::file_status status = it->symlink_status(error);
    if (fs::is_directory(status))
      subdirectories.push_back(it->path());
    else if (!fs::is_symlink(status))
      AllowOwnerToChange(it->path());
  }
  for (const auto& subdirectory : subdirectories) DeleteDirectory(subdirectory);
  std::error_code ignored;
  fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ignored);
  fs::remove_all(path, ignored);
}

void Manager::ClearCache() {
  fs::path root;
  try {
    root = engine::Device::the().TemporaryCacheDirectory();
  } catch (const std::exception& e) {
    engine::log::Warning(std::string("キャッシュを削除できません : ") + e.what());
    return;
  }
  std::error_code error;
  std::vector<fs::path> subdirectories;
  for (fs::directory_iterator it(root, error), end; !error && it != end; it.increment(error))
    if (fs::is_directory(it->symlink_status(error))) subdirectories.push_back(it->path());
  for (const auto& subdirectory : subdirectories) DeleteDirectory(subdirectory);

  error.clear();
  std::vector<fs::path> files;
  // A link to a directory is a file here: it goes, and what it names stays.
  for (fs::recursive_directory_iterator it(root, error), end; !error && it != end; it.increment(error))
    if (!fs::is_directory(it->symlink_status(error))) files.push_back(it->path());
  for (const auto& file : files) {
    std::error_code ignored;
    fs::remove(file, ignored);
  }
}

// ---- small helpers ----

engine::TimerHandle Manager::Delay(double milliseconds, std::function<void()> callback) {
  return engine::StartSingleShot(milliseconds, std::move(callback));
}

void Manager::ReplaceFileAtomically(const fs::path& path, std::string_view contents, fs::perms mode) {
  engine::files::ReplaceFileAtomically(path, contents, static_cast<mode_t>(mode & fs::perms::mask));
}

void Manager::ResetForTests() {
  _cacheDirectoryPath.clear();
  _isInitialized = false;
  _bridge.reset();
  _fernetToken.clear();
  std::lock_guard lock(_imageCacheMutex);
  _imageCache.clear();
}

}  // namespace Tessera::File
