// The server's request handling under fuzzed input. Each input is sent byte
// for byte over a loopback socket to the API the server mounts (the server's
// own HTTP core in this process, over a store with the test fixture
// imported), so method, path, query, headers and bodies all come from the
// fuzzer. The server answers the requests of the input in order; pipelined
// ones included.
//
// Markers in the input are replaced before sending, so that the fuzzer can
// reach the handlers behind the credentials: "@TOKEN@" (a live access token),
// "@KEY@" (a fresh access key of ticket 1), "@FORM@" (a fresh application
// form of ticket 1) and "@CREDENTIAL@" (a segment credential of movie 1).
//
// Beyond the sanitizers, every input must give:
//   - answers that are well-formed HTTP (status line, headers, body length),
//     each one the server logged, in order (bytes that start no request at all
//     may end with the core's own unlogged refusal);
//   - no 5xx answer (but 505 for an HTTP version the server does not speak);
//   - JSON answers that parse;
//   - from the file routes (download, mp4, HLS segments) only the bytes of the
//     requested file (whole, or the announced ranges of it);
//   - no credential of the input in any log line.

#include "fuzz/server/raw_http.h"
#include "server/clock.h"
#include "server/content_import.h"
#include "server/database.h"
#include "server/http_api.h"
#include "platform/log.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <regex>
#include <sstream>
#include <thread>

namespace {

namespace fs = std::filesystem;
using namespace Tessera::Server;
using namespace Tessera::Server::Fuzz;

constexpr std::chrono::milliseconds kAnswerDeadline{5000};

// Every file of the fixture under the server path it is published at. The
// third news item is scheduled for 2099 and must not be served.
struct FixtureFile {
  const char* filepath;
  const char* source;  // relative to the fixture folder
  bool published;
};
constexpr FixtureFile kFixtureFiles[] = {
    {"fx/news/1/index.md", "news/1/index.md", true},
    {"fx/news/1/a.png", "news/1/images/a.png", true},
    {"fx/news/2/index.md", "news/2/index.md", true},
    {"fx/news/3/index.md", "news/3/index.md", false},
    {"fx/column/5/index.md", "columns/5/index.md", true},
    {"fx/column/5/c.jpg", "columns/5/images/c.jpg", true},
    {"fx/novels/1_1/content.md", "novels/1/1/content.md", true},
    {"fx/gallery/1/image.png", "gallery/1/image.png", true},
    {"fx/gallery/1/thumb.png", "gallery/1/thumb.png", true},
    {"fx/musics/1/cover.jpg", "music/1/cover.jpg", true},
    {"fx/musics/1/a.ogg", "music/1/a.ogg", true},
    {"fx/musics/1/a.txt", "music/1/a.txt", true},
    {"fx/musics/1/b.ogg", "music/1/b.ogg", true},
    {"fx/Movie/1/thumb.jpg", "movies/1/thumb.jpg", true},
    {"fx/Movie/1/movie.mp4", "movies/1/movie.mp4", true},
    {"fx/Movie/1/hls/index.m3u8", "movies/1/hls/index.m3u8", true},
    {"fx/Movie/1/hls/seg0.ts", "movies/1/hls/seg0.ts", true},
    {"fx/Movie/1/hls/seg1.ts", "movies/1/hls/seg1.ts", true},
    {"fx/Movie/2/thumb.jpg", "movies/2/thumb.jpg", true},
    {"fx/Movie/2/clip.mp4", "movies/2/clip.mp4", true},
    {"fx/policies/privacy.txt", "policies/privacy.txt", true},
    {"fx/policies/service.txt", "policies/service.txt", true},
};
// The video each movie id plays, and the movie whose segments have a credential.
const std::map<std::int64_t, std::string> kMovieVideos = {{1, "fx/Movie/1/movie.mp4"}, {2, "fx/Movie/2/clip.mp4"}};
constexpr const char* kStreamedMovie = "1";
constexpr std::int64_t kTicket = 1;

[[noreturn]] void Fault(const std::string& what, std::string_view request = {}, std::string_view received = {}) {
  std::fprintf(stderr, "\n==== server fuzzer: %s\n", what.c_str());
  if (!request.empty()) std::fprintf(stderr, "---- request (%zu bytes)\n%.*s\n", request.size(), static_cast<int>(request.size()), request.data());
  if (!received.empty()) std::fprintf(stderr, "---- answers (%zu bytes)\n%.*s\n", received.size(), static_cast<int>(std::min<std::size_t>(received.size(), 8192)), received.data());
  std::abort();
}

std::string ReadWhole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) Fault("cannot read " + path.string());
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void ReplaceAll(std::string& text, std::string_view marker, const std::string& value) {
  for (std::size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at + value.size())) {
    text.replace(at, marker.size(), value);
  }
}

// What the server read of one request, in the order it answered them.
struct SeenRequest {
  std::string method;
  std::string path;
  std::string filepath;  // the Filepath header
  std::string movieId;   // the "id" query parameter
  int status = 0;
};

// The server under test: its own data directory, the fixture imported once,
// the API mounted as the server binary mounts it, and one registered device.
class Harness {
 public:
  Harness() {
    std::string pattern = (fs::temp_directory_path() / "tessera-server-fuzz-XXXXXX").string();
    if (!mkdtemp(pattern.data())) Fault("cannot make a data directory");
    _root = pattern;
    // libFuzzer ends each run through exit(); a crash leaves the directory for a look.
    static fs::path root = _root;
    std::atexit([] {
      std::error_code ignored;
      fs::remove_all(root, ignored);
    });
    engine::log::SetConsole(false);
    engine::log::AddSink([this](engine::log::Level, std::string_view line) { CheckLogLine(line); });

    _database = Database::Open((_root / "tessera.sqlite3").string());
    ImportContent(*_database, _root / "objects", TESSERA_SERVER_FIXTURE);
    LoadExpectedFiles();
    _services = std::make_unique<Services>(*_database, _root / "objects");

    ApiOptions api;
    api.registrationsPerSecond = 0;
    Http::Options options;
    options.threads = 2;
    // A request cut short (most fuzzed ones are) ends the connection soon.
    options.limits.headTimeout = std::chrono::milliseconds(200);
    options.limits.requestTimeout = std::chrono::milliseconds(400);
    options.answered = [this](const Http::Request& req, int status) {
      std::lock_guard lock(_seenMutex);
      _seen.push_back({req.method, req.path, req.HeaderOr("Filepath"), req.QueryOr("id"), status});
    };
    try {
      _server = std::make_unique<Http::Server>(ApiRoutes(*_services, api), options);
    } catch (const std::exception& e) {
      Fault(e.what());
    }
    _port = _server->Port();

    std::int64_t now = NowSeconds();
    Registration device = _services->devices.Register({"other", "", "", 1, "1.0.0"}, now);
    _deviceId = device.deviceId;
    _token = device.fernetToken;
    _credential = _services->streams.IssueCredential(kStreamedMovie, now);
  }

  int port() const { return _port; }

  // The input with its markers replaced; the credentials used become the ones
  // the log must never show.
  std::string Substitute(std::string request) {
    std::vector<std::string> secrets = {_token, _credential};
    std::int64_t now = NowSeconds();
    if (request.find("@FORM@") != std::string::npos) {
      OpenedPage page = _services->tickets.OpenWithKey(_services->tickets.IssueAccessKey(kTicket, _deviceId, now), now);
      ReplaceAll(request, "@FORM@", page.formToken);
      secrets.push_back(page.formToken);
    }
    if (request.find("@KEY@") != std::string::npos) {
      std::string key = _services->tickets.IssueAccessKey(kTicket, _deviceId, now);
      ReplaceAll(request, "@KEY@", key);
      secrets.push_back(key);
    }
    ReplaceAll(request, "@TOKEN@", _token);
    ReplaceAll(request, "@CREDENTIAL@", _credential);
    std::lock_guard lock(_secretsMutex);
    _secrets = std::move(secrets);
    return request;
  }

  std::vector<SeenRequest> Seen() {
    std::lock_guard lock(_seenMutex);
    return _seen;
  }
  std::vector<SeenRequest> TakeSeen() {
    std::lock_guard lock(_seenMutex);
    return std::exchange(_seen, {});
  }

  // The bytes the file routes may serve for a request, or null when they must
  // serve none.
  const std::string* DownloadBytes(const std::string& filepath) const { return Find(_published, filepath); }
  const std::string* Mp4Bytes(const std::string& movieId) const {
    std::int64_t id = 0;
    auto [end, error] = std::from_chars(movieId.data(), movieId.data() + movieId.size(), id);
    if (movieId.empty() || error != std::errc() || end != movieId.data() + movieId.size()) return nullptr;
    auto video = kMovieVideos.find(id);
    return video == kMovieVideos.end() ? nullptr : Find(_published, video->second);
  }
  const std::string* SegmentBytes(const std::string& movieId, const std::string& fileId) const {
    return movieId == kStreamedMovie ? Find(_segments, fileId) : nullptr;
  }

 private:
  static const std::string* Find(const std::map<std::string, std::string>& files, const std::string& key) {
    auto it = files.find(key);
    return it == files.end() ? nullptr : &it->second;
  }

  // The fixture's bytes by server path, and the segments by their file id;
  // the table above must name exactly the files the import recorded.
  void LoadExpectedFiles() {
    std::map<std::string, const FixtureFile*> table;
    for (const auto& file : kFixtureFiles) table[file.filepath] = &file;
    std::size_t count = 0;
    for (const auto& file : _database->Acquire().Run("SELECT id, filepath, role FROM files").rows) {
      ++count;
      std::string filepath = file.Text(1);
      auto known = table.find(filepath);
      if (known == table.end()) Fault("the import recorded " + filepath + ", which the fuzzer does not know");
      if (!known->second->published) continue;
      std::string bytes = ReadWhole(fs::path(TESSERA_SERVER_FIXTURE) / known->second->source);
      if (file.Text(2) == "hls_segment") _segments[file.Text(0)] = bytes;
      _published[filepath] = std::move(bytes);
    }
    if (count != table.size()) Fault("the import recorded fewer files than the fuzzer knows");
  }

  void CheckLogLine(std::string_view line) {
    std::lock_guard lock(_secretsMutex);
    for (const auto& secret : _secrets) {
      if (line.find(secret) != std::string_view::npos) Fault("a credential reached the log: " + std::string(line));
    }
  }

  fs::path _root;
  std::unique_ptr<Database> _database;
  std::unique_ptr<Services> _services;
  std::unique_ptr<Http::Server> _server;
  int _port = 0;
  std::int64_t _deviceId = 0;
  std::string _token;
  std::string _credential;
  std::map<std::string, std::string> _published;
  std::map<std::string, std::string> _segments;

  std::mutex _seenMutex;
  std::vector<SeenRequest> _seen;
  std::mutex _secretsMutex;
  std::vector<std::string> _secrets;
};

// ---- checks of one answer ----

struct ByteRange {
  std::size_t first = 0;
  std::size_t last = 0;
  std::size_t total = 0;
};

// "bytes FIRST-LAST/TOTAL"
std::optional<ByteRange> ParseContentRange(std::string_view text) {
  static const std::regex kRange(R"(bytes (\d{1,15})-(\d{1,15})/(\d{1,15}))");
  std::match_results<std::string_view::const_iterator> m;
  if (!std::regex_match(text.begin(), text.end(), m, kRange)) return std::nullopt;
  ByteRange range{std::stoull(m[1].str()), std::stoull(m[2].str()), std::stoull(m[3].str())};
  if (range.first > range.last || range.last >= range.total) return std::nullopt;
  return range;
}

// The problem with one part of a file, or empty when `bytes` are exactly the
// announced range of `file`.
std::string CheckRange(std::string_view contentRange, std::string_view bytes, const std::string& file) {
  auto range = ParseContentRange(contentRange);
  if (!range) return "malformed Content-Range '" + std::string(contentRange) + "'";
  if (range->total != file.size()) return "Content-Range announces another file size: " + std::string(contentRange);
  if (bytes != std::string_view(file).substr(range->first, range->last - range->first + 1)) {
    return "the bytes of " + std::string(contentRange) + " are not that part of the requested file";
  }
  return "";
}

// A multipart/byteranges body: every part must be the range it announces.
std::string CheckRangeParts(std::string_view body, std::string_view boundary, const std::string& file) {
  const std::string delimiter = "--" + std::string(boundary);
  std::size_t pos = 0;
  while (true) {
    if (body.substr(pos, delimiter.size()) != delimiter) return "a byte-range part does not start with the boundary";
    pos += delimiter.size();
    if (body.substr(pos) == "--\r\n" || body.substr(pos) == "--") return "";
    std::size_t headEnd = body.find("\r\n\r\n", pos);
    if (body.substr(pos, 2) != "\r\n" || headEnd == std::string_view::npos) return "malformed byte-range part";
    std::string_view head = body.substr(pos + 2, headEnd - pos - 2);
    std::size_t at = head.find("Content-Range: ");
    if (at == std::string_view::npos) return "a byte-range part without Content-Range";
    std::string_view contentRange = head.substr(at + 15, head.find("\r\n", at) - at - 15);
    auto range = ParseContentRange(contentRange);
    if (!range) return "malformed Content-Range '" + std::string(contentRange) + "' in a part";
    pos = headEnd + 4;
    std::size_t length = range->last - range->first + 1;
    if (body.size() - pos < length + 2) return "a byte-range part is cut short";
    if (auto problem = CheckRange(contentRange, body.substr(pos, length), file); !problem.empty()) return problem;
    pos += length;
    if (body.substr(pos, 2) != "\r\n") return "a byte-range part is longer than its range";
    pos += 2;
  }
}

// The problem with an answer of a file route, or empty. `file` is what the
// request may be served, null when nothing.
std::string CheckServedFile(const SeenRequest& seen, const Answer& answer, const std::string* file) {
  if (answer.status < 200 || answer.status >= 300) return "";
  if (!file) return "a file route answered " + std::to_string(answer.status) + " for a request that names no servable file";
  if (seen.method == "HEAD") return "";
  if (answer.status == 200) return answer.body == *file ? "" : "200 with bytes other than the requested file";
  if (answer.status != 206) return "a file route answered " + std::to_string(answer.status);
  std::string type = answer.Header("Content-Type").value_or("");
  static constexpr std::string_view kMultipart = "multipart/byteranges; boundary=";
  if (type.compare(0, kMultipart.size(), kMultipart) == 0) {
    return CheckRangeParts(answer.body, std::string_view(type).substr(kMultipart.size()), *file);
  }
  auto contentRange = answer.Header("Content-Range");
  if (!contentRange) return "206 without Content-Range";
  return CheckRange(*contentRange, answer.body, *file);
}

std::string CheckAnswer(const Harness& harness, const SeenRequest& seen, const Answer& answer) {
  static const std::regex kMp4(R"(/api//?v1/movies/mp4)");
  static const std::regex kSegment(R"(/api/v1/movies/hls/(\d+)/(\d+)\.\w+)");
  if (answer.status != seen.status) {
    return "the answer's status " + std::to_string(answer.status) + " is not the one the server logged for " +
           seen.method + " " + seen.path;
  }
  if (answer.status >= 500 && answer.status != 505) return "a server error: " + std::to_string(answer.status);
  std::string type = answer.Header("Content-Type").value_or("");
  bool plainBody = seen.method != "HEAD" && !answer.Header("Content-Encoding");
  if (plainBody && type.rfind("application/json", 0) == 0 && !nlohmann::json::accept(answer.body)) {
    return "a JSON answer that does not parse";
  }
  if (seen.method != "GET" && seen.method != "HEAD") return "";
  std::smatch segment;
  if (seen.path == "/api/v1/apps/download") return CheckServedFile(seen, answer, harness.DownloadBytes(seen.filepath));
  if (std::regex_match(seen.path, kMp4)) return CheckServedFile(seen, answer, harness.Mp4Bytes(seen.movieId));
  if (std::regex_match(seen.path, segment, kSegment)) {
    return CheckServedFile(seen, answer, harness.SegmentBytes(segment[1], segment[2]));
  }
  return "";
}

// The answers in `received`; the server's log tells which were to HEAD
// requests, `unloggedHead` whether an answer past the logged ones was.
ParsedAnswers ParseLogged(std::string_view received, const std::vector<SeenRequest>& seen, bool unloggedHead = false) {
  return ParseAnswers(received, [&](std::size_t i) { return i < seen.size() ? seen[i].method == "HEAD" : unloggedHead; });
}

std::string Describe(const std::vector<SeenRequest>& seen) {
  std::string text;
  for (const auto& request : seen) {
    text += "\n  logged: method '" + request.method + "' path '" + request.path + "' status " + std::to_string(request.status);
  }
  return text;
}

// The library's answer to bytes it cannot read as a request: a client error
// (or 505 for an HTTP version it does not speak), and the connection closes.
bool IsCoreRefusal(const Answer& answer) {
  bool closes = answer.Header("Connection").value_or("").find("close") != std::string::npos;
  return closes && ((answer.status >= 400 && answer.status < 500) || answer.status == 505);
}

Harness& TheHarness() {
  // Never destroyed: the server's worker threads outlive every input.
  static Harness* harness = new Harness();
  return *harness;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  TheHarness();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Harness& harness = TheHarness();
  std::string request = harness.Substitute(std::string(reinterpret_cast<const char*>(data), size));
  // The library hands the method over as a C string: with a NUL byte in the
  // request line, what the route sees ("HEAD") and what the library answers
  // as (not HEAD: a body follows) differ, and the answers cannot be told apart.
  if (request.substr(0, request.find('\n')).find('\0') != std::string::npos) return 0;
  // The first answer is in once the server has logged it (which it does after
  // writing it) and all of it has arrived.
  Exchange exchange = SendRaw(harness.port(), request, kAnswerDeadline, [&harness](std::string_view received) {
    std::vector<SeenRequest> seen = harness.Seen();
    if (seen.empty()) return false;
    ParsedAnswers parsed = ParseLogged(received, seen);
    return !parsed.answers.empty() || !parsed.error.empty();
  });
  if (exchange.timedOut) Fault("neither an answer nor the end of the connection within the deadline", request, exchange.received);
  std::vector<SeenRequest> seen = harness.TakeSeen();
  // Nothing reached a route: what came back is the library's own refusal of
  // bytes it could not read as a request. (libmicrohttpd 0.9.75 sends the
  // head of its refusal of a malformed Content-Length twice, so only the
  // status line is checked here.)
  if (seen.empty()) {
    std::string_view received = exchange.received;
    constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
    if (received.starts_with(kContinue)) received.remove_prefix(kContinue.size());  // interim, before a body cut short
    bool refused = received.empty() || ((received.starts_with("HTTP/1.1 4") || received.starts_with("HTTP/1.1 505")) &&
                                        received.find("\r\nConnection: close\r\n") != std::string_view::npos);
    if (!refused) Fault("an answer the server did not log", request, exchange.received);
    return 0;
  }

  ParsedAnswers parsed = ParseLogged(exchange.received, seen);
  // The core's own refusal of a HEAD request it could not read has no body.
  if (parsed.cutShort && parsed.answers.size() == seen.size()) parsed = ParseLogged(exchange.received, seen, true);
  if (!parsed.error.empty()) Fault("malformed answer: " + parsed.error, request, exchange.received);
  // Bytes that do not even start a request (no request line) get the core's
  // own refusal, unlogged, and the connection ends there.
  if (parsed.answers.size() == seen.size() + 1 && IsCoreRefusal(parsed.answers.back())) parsed.answers.pop_back();
  // A reset can lose the end of what the server sent; a clean close cannot.
  // Answers the server logged after the sending side closed may be missing.
  if (!exchange.reset && (parsed.cutShort || parsed.answers.size() > seen.size() ||
                          (parsed.answers.empty() && !seen.empty()))) {
    Fault(std::to_string(parsed.answers.size()) + " answers" + (parsed.cutShort ? " (the last cut short)" : "") +
              " for " + std::to_string(seen.size()) + " the server logged" + Describe(seen),
          request, exchange.received);
  }
  for (std::size_t i = 0; i < parsed.answers.size() && i < seen.size(); ++i) {
    std::string problem = CheckAnswer(harness, seen[i], parsed.answers[i]);
    if (!problem.empty()) Fault("answer " + std::to_string(i + 1) + ": " + problem, request, exchange.received);
  }
  return 0;
}
