#include "server/http_api.h"

#include "server/clock.h"
#include "server/form.h"
#include "server/object_cache.h"
#include "server/ticket_page.h"
#include "platform/log.h"

#include <fmt/format.h>
#include <httplib.h>

#include <fcntl.h>
#include <unistd.h>

#include <charconv>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <sstream>
#include <vector>

namespace Tessera::Server {
namespace {

using httplib::Request;
using httplib::Response;

constexpr const char* kJson = "application/json; charset=utf-8";
constexpr const char* kHtml = "text/html; charset=utf-8";

void Fail(Response& res, int status, std::string_view message) {
  res.status = status;
  res.set_content(nlohmann::json{{"error", message}}.dump(), kJson);
}

// ---- reading requests ----

// A form field from the request body (URL-encoded or multipart).
std::optional<std::string> Field(const Request& req, const std::string& name) {
  if (req.has_param(name)) return req.get_param_value(name);
  if (req.has_file(name)) return req.get_file_value(name).content;
  return std::nullopt;
}

std::optional<std::int64_t> Decimal(std::string_view text) {
  std::int64_t value = 0;
  if (text.empty() || text.size() > 18) return std::nullopt;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value < 0) return std::nullopt;
  return value;
}

bool IsUtf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    std::size_t length = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xe ? 3 : (c >> 3) == 0x1e ? 4 : 0;
    if (length == 0 || i + length > text.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
      if ((static_cast<unsigned char>(text[i + k]) >> 6) != 0x2) return false;
    }
    i += length;
  }
  return true;
}

// The form's text fields, each required and bounded; the first problem found is
// reported as a 400 answer.
struct FieldRule {
  const char* name;
  std::size_t maxBytes;
  bool allowEmpty;
};

template <std::size_t N>
std::optional<std::map<std::string, std::string>> ReadFields(const Request& req, Response& res,
                                                             const FieldRule (&rules)[N]) {
  std::map<std::string, std::string> fields;
  for (const auto& rule : rules) {
    auto value = Field(req, rule.name);
    if (!value) {
      Fail(res, 400, std::string("the field '") + rule.name + "' is missing");
      return std::nullopt;
    }
    if (!IsUtf8(*value) || value->size() > rule.maxBytes || (!rule.allowEmpty && value->empty())) {
      Fail(res, 400, std::string("the field '") + rule.name + "' is empty, too long or not UTF-8 text");
      return std::nullopt;
    }
    fields[rule.name] = std::move(*value);
  }
  return fields;
}

std::optional<std::int64_t> PositiveId(const std::map<std::string, std::string>& fields, const char* name,
                                       Response& res) {
  auto id = Decimal(fields.at(name));
  if (!id || *id == 0) {
    Fail(res, 400, std::string("the field '") + name + "' must be a positive decimal number");
    return std::nullopt;
  }
  return id;
}

// ---- bodies a route reads itself ----
//
// cpp-httplib refuses URL-encoded bodies over 8 KB with 413 before any route
// runs, far below what the inquiry form allows: its 6000 bytes of Japanese
// text take 18 KB once URL-encoded. Routes mounted through WithWholeForm read
// the body themselves, up to kMaxRequestBody, and see the form filled in as
// httplib fills it for the other routes: params for URL-encoded bodies, files
// for multipart ones.

// Reads the body into the request; false with the answer's status set when it
// cannot be read or passes kMaxRequestBody.
bool ReadBody(Request& req, Response& res, const httplib::ContentReader& read) {
  // httplib holds only a declared Content-Length to the limit, so chunked bodies
  // are counted here. Bytes past the limit are read and dropped, as httplib does
  // for a declared length too large: a client still sending gets the 413 answer
  // rather than a connection reset.
  std::size_t received = 0;
  auto keep = [&received](std::size_t bytes) { return (received += bytes) <= kMaxRequestBody; };
  bool complete = false;
  if (req.is_multipart_form_data()) {
    std::string* content = nullptr;
    complete = read(
        [&](const httplib::MultipartFormData& part) {
          // Counted with what the part holds, so that a stream of empty parts ends too.
          bool kept = keep(sizeof part + part.name.size() + part.filename.size() + part.content_type.size());
          content = kept ? &req.files.emplace(part.name, part)->second.content : nullptr;
          return true;
        },
        [&](const char* data, std::size_t length) {
          if (keep(length) && content) content->append(data, length);
          return true;
        });
  } else {
    complete = read([&](const char* data, std::size_t length) {
      if (keep(length)) req.body.append(data, length);
      return true;
    });
  }
  // httplib sets the status of the bodies it cannot read; the error handler words every refusal.
  if (received > kMaxRequestBody) res.status = 413;
  return complete && received <= kMaxRequestBody;
}

bool ReadForm(Request& req, Response& res, const httplib::ContentReader& read) {
  if (!ReadBody(req, res, read)) return false;
  if (req.get_header_value("Content-Type").find("application/x-www-form-urlencoded") != 0) return true;
  auto fields = ParseUrlEncodedForm(req.body);
  if (!fields) {
    Fail(res, 400, "the form holds a malformed %-escape");
    return false;
  }
  req.params.insert(fields->begin(), fields->end());
  return true;
}

using Route = std::function<void(const Request&, Response&)>;

httplib::Server::HandlerWithContentReader WithWholeForm(Route route) {
  return [route = std::move(route)](const Request& req, Response& res, const httplib::ContentReader& read) {
    Request filled = req;  // httplib hands the route its request as const
    if (ReadForm(filled, res, read)) route(filled, res);
  };
}

// ---- byte ranges ----
//
// cpp-httplib applies a request's Range to every answer, errors included, and
// trusts ranges that reach past the end of the content: it reads beyond the
// object and announces impossible lengths. MountApi therefore drops the ranges
// httplib parsed before any route runs, and file answers read the Range
// header themselves.

// The part of an object a Range header asks for.
struct RequestedBytes {
  enum Kind { Whole, Part, Unsatisfiable } kind = Whole;
  std::size_t first = 0;
  std::size_t last = 0;
};

// One "bytes=" range: "first-last" (an end past the object is cut to it),
// "first-" or "-suffix length". Anything else, several ranges included, asks
// for the whole object: a server may answer any Range with the whole.
RequestedBytes ReadRange(std::string_view header, std::size_t size) {
  constexpr std::string_view kUnit = "bytes=";
  if (header.substr(0, kUnit.size()) != kUnit) return {};
  std::string_view spec = header.substr(kUnit.size());
  std::size_t dash = spec.find('-');
  if (dash == std::string_view::npos || spec.find(',') != std::string_view::npos) return {};
  std::string_view firstText = spec.substr(0, dash), lastText = spec.substr(dash + 1);
  auto first = Decimal(firstText), last = Decimal(lastText);
  if ((!firstText.empty() && !first) || (!lastText.empty() && !last) || (!first && !last)) return {};
  if (!first) {
    if (*last == 0 || size == 0) return {RequestedBytes::Unsatisfiable};
    return {RequestedBytes::Part, size - std::min(static_cast<std::size_t>(*last), size), size - 1};
  }
  if (last && *last < *first) return {};
  if (static_cast<std::size_t>(*first) >= size) return {RequestedBytes::Unsatisfiable};
  std::size_t end = last ? std::min(static_cast<std::size_t>(*last), size - 1) : size - 1;
  return {RequestedBytes::Part, static_cast<std::size_t>(*first), end};
}

// httplib hands out its own mutable request as const.
void DropParsedRanges(const Request& req) { const_cast<Request&>(req).ranges.clear(); }

// ---- answers ----

struct OpenFile {
  int fd = -1;
  ~OpenFile() {
    if (fd >= 0) close(fd);
  }
};

// Writes `length` bytes of an object from `offset` on to the sink.
using ObjectReader = std::function<bool(std::size_t offset, std::size_t length, httplib::DataSink& sink)>;

// Small objects come from memory, larger ones are read in chunks as they go out.
std::optional<ObjectReader> OpenObject(const StoredFile& file, ObjectCache& cache) {
  if (auto bytes = cache.Get(file.object, static_cast<std::size_t>(file.size))) {
    return [bytes](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
      return sink.write(bytes->data() + offset, length);
    };
  }
  auto handle = std::make_shared<OpenFile>();
  handle->fd = open(file.object.c_str(), O_RDONLY | O_CLOEXEC);
  if (handle->fd < 0) return std::nullopt;
  return [handle](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
    std::vector<char> buffer(std::min<std::size_t>(length, 1 << 20));
    ssize_t got = pread(handle->fd, buffer.data(), buffer.size(), static_cast<off_t>(offset));
    if (got <= 0) return false;
    return sink.write(buffer.data(), static_cast<std::size_t>(got));
  };
}

// Sends a stored object, or the one range of it the request asks for.
void SendFile(const Request& req, Response& res, const StoredFile& file, ObjectCache& cache) {
  auto read = OpenObject(file, cache);
  if (!read) {
    engine::log::Error("stored object missing for {}", file.filepath);
    return Fail(res, 404, "no such file");
  }
  auto size = static_cast<std::size_t>(file.size);
  RequestedBytes wanted = ReadRange(req.get_header_value("Range"), size);
  if (wanted.kind == RequestedBytes::Unsatisfiable) {
    res.set_header("Content-Range", "bytes */" + std::to_string(size));
    return Fail(res, 416, "the requested range lies outside the file");
  }
  res.set_header("Cache-Control", "private, max-age=3600");
  std::size_t first = 0, length = size;
  if (wanted.kind == RequestedBytes::Part) {
    first = wanted.first;
    length = wanted.last - wanted.first + 1;
    res.status = 206;
    res.set_header("Content-Range", fmt::format("bytes {}-{}/{}", wanted.first, wanted.last, size));
  }
  if (length == 0) {
    // httplib sends an empty provider without any length, leaving the client guessing where the body ends.
    return res.set_content(std::string(), file.contentType);
  }
  res.set_content_provider(length, file.contentType,
                           [read = std::move(*read), first](std::size_t offset, std::size_t length,
                                                            httplib::DataSink& sink) {
                             return read(first + offset, length, sink);
                           });
}

std::string ReadWhole(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// ---- the routes ----

// Route patterns are regular expressions; configured path parts match literally.
std::string Literal(const std::string& text) {
  static const std::regex kSpecial(R"([.^$|()\[\]{}*+?\\])");
  return std::regex_replace(text, kSpecial, R"(\$&)");
}

class Api {
 public:
  Api(Services& services, ApiOptions options) : _s(services), _options(std::move(options)) {}

  void Mount(httplib::Server& server) {
    const std::string api = Literal(_options.apiPrefix + _options.apiVersion);
    server.Get(Literal(_options.monitorPath), [this](const Request&, Response& res) {
      res.set_content(_s.maintenance.ServiceStatus(NowSeconds()).dump(), kJson);
    });
    server.Post(api + "/users/device_identifier", [this](const Request& req, Response& res) { Register(req, res); });
    for (const char* section : {"news", "columns", "novels", "events", "gallery", "policies", "tickets", "musics",
                                "movies"}) {
      server.Get(api + "/" + section, [this, section](const Request& req, Response& res) {
        if (Authorise(req, res)) res.set_content(_s.content.ListJson(section, NowSeconds()), kJson);
      });
    }
    server.Post(api + "/tickets/access_key", [this](const Request& req, Response& res) { AccessKey(req, res); });
    server.Post(api + "/inquiry/send",
                WithWholeForm([this](const Request& req, Response& res) { Inquire(req, res); }));
    server.Get(api + "/apps/download", [this](const Request& req, Response& res) { Download(req, res); });
    server.Get(api + "/movies/m3u8", [this](const Request& req, Response& res) { Playlist(req, res); });
    server.Get(api + R"(/movies/hls/(\d+)/(\d+)\.\w+)", [this](const Request& req, Response& res) { Segment(req, res); });
    // The app builds this one address with a "/" between base address and version.
    server.Get(Literal(_options.apiPrefix) + "/?" + Literal(_options.apiVersion) + "/movies/mp4",
               [this](const Request& req, Response& res) { Mp4(req, res); });
    server.Get(api + "/web/ticket", [this](const Request& req, Response& res) { TicketPage(req, res); });
    server.Post(api + "/web/ticket", [this](const Request& req, Response& res) { TicketApply(req, res); });
  }

 private:
  // The device behind the request's Bearer token, or a 401 answer.
  std::optional<std::int64_t> Authorise(const Request& req, Response& res) {
    static constexpr std::string_view kScheme = "Bearer ";
    std::string header = req.get_header_value("Authorization");
    std::optional<std::int64_t> device;
    if (header.compare(0, kScheme.size(), kScheme) == 0) device = _s.devices.DeviceForToken(header.substr(kScheme.size()));
    if (!device) {
      res.set_header("WWW-Authenticate", "Bearer");
      Fail(res, 401, "a valid access token is required");
    }
    return device;
  }

  // The device behind a token carried in the query (player and download addresses).
  std::optional<std::int64_t> AuthoriseQuery(const Request& req, Response& res) {
    auto device = _s.devices.DeviceForToken(req.get_param_value("token"));
    if (!device) Fail(res, 401, "a valid access token is required");
    return device;
  }

  void Register(const Request& req, Response& res) {
    static constexpr FieldRule kRules[] = {{"device_type", 16, false},  {"device_token", 4096, true},
                                           {"fernet_token", 256, true}, {"app_id", 18, false},
                                           {"app_version", 32, false}};
    auto fields = ReadFields(req, res, kRules);
    if (!fields) return;
    const std::string& type = fields->at("device_type");
    if (type != "ios" && type != "android" && type != "windows" && type != "other") {
      return Fail(res, 400, "the field 'device_type' must be ios, android, windows or other");
    }
    auto appId = PositiveId(*fields, "app_id", res);
    if (!appId) return;
    if (!_s.content.IsKnownApp(*appId)) return Fail(res, 404, "unknown app");
    Registration r = _s.devices.Register(
        {type, fields->at("device_token"), fields->at("fernet_token"), *appId, fields->at("app_version")},
        NowSeconds());
    engine::log::Info("device {} registered ({}, {})", r.deviceId, r.deviceType,
                      r.issuedNewToken ? "new token" : "token kept");
    nlohmann::ordered_json answer = {{"fernet_token", r.fernetToken}, {"member_id", r.memberId},
                                     {"transfer_id", r.transferId},   {"app_id", r.appId},
                                     {"app_version", r.appVersion},   {"device_type", r.deviceType},
                                     {"badge", r.badge}};
    res.set_header("Cache-Control", "no-store");
    res.set_content(answer.dump(), kJson);
  }

  void AccessKey(const Request& req, Response& res) {
    auto device = Authorise(req, res);
    if (!device) return;
    static constexpr FieldRule kRules[] = {{"ticket_id", 18, false}};
    auto fields = ReadFields(req, res, kRules);
    if (!fields) return;
    auto ticketId = PositiveId(*fields, "ticket_id", res);
    if (!ticketId) return;
    std::int64_t now = NowSeconds();
    if (!_s.content.PublishedItem("tickets", std::to_string(*ticketId), now)) return Fail(res, 404, "unknown ticket");
    res.set_header("Cache-Control", "no-store");
    res.set_content(nlohmann::json{{"key", _s.tickets.IssueAccessKey(*ticketId, *device, now)}}.dump(), kJson);
  }

  void Inquire(const Request& req, Response& res) {
    auto device = Authorise(req, res);
    if (!device) return;
    static constexpr FieldRule kRules[] = {{"app_id", 18, false},
                                           {"from", 254, false},
                                           {"name", 200, false},
                                           {"subject", 400, false},
                                           // About 2000 Japanese characters.
                                           {"str", 6000, false}};
    auto fields = ReadFields(req, res, kRules);
    if (!fields) return;
    auto appId = PositiveId(*fields, "app_id", res);
    if (!appId) return;
    _s.inquiries.Save(
        *device, {*appId, fields->at("from"), fields->at("name"), fields->at("subject"), fields->at("str")},
        NowSeconds());
    res.set_content(R"({"result":true})", kJson);
  }

  void Download(const Request& req, Response& res) {
    if (!Authorise(req, res)) return;
    auto file = _s.content.PublishedFile(req.get_header_value("Filepath"), NowSeconds());
    if (!file) return Fail(res, 404, "no such file");
    SendFile(req, res, *file, _cache);
  }

  // The published movie named by the query's "id", or a 4xx answer.
  std::optional<std::string> MovieId(const Request& req, Response& res) {
    auto id = Decimal(req.get_param_value("id"));
    if (!id) {
      Fail(res, 400, "the query needs a movie 'id'");
      return std::nullopt;
    }
    return std::to_string(*id);
  }

  void Mp4(const Request& req, Response& res) {
    if (!AuthoriseQuery(req, res)) return;
    auto id = MovieId(req, res);
    if (!id) return;
    auto videos = _s.content.MovieFiles(*id, "video", NowSeconds());
    if (videos.empty()) return Fail(res, 404, "unknown movie");
    SendFile(req, res, videos.front(), _cache);
  }

  // The stored media playlist with every segment address pointing at the
  // segment route and carrying a credential for this movie only.
  void Playlist(const Request& req, Response& res) {
    if (!AuthoriseQuery(req, res)) return;
    auto id = MovieId(req, res);
    if (!id) return;
    std::int64_t now = NowSeconds();
    auto playlists = _s.content.MovieFiles(*id, "hls", now);
    if (playlists.empty()) return Fail(res, 404, "unknown movie or no stream");
    std::map<std::string, const StoredFile*> byName;
    auto segments = _s.content.MovieFiles(*id, "hls_segment", now);
    for (const auto& segment : segments) byName[segment.filepath.substr(segment.filepath.rfind('/') + 1)] = &segment;

    std::string credential = _s.streams.IssueCredential(*id, now);
    std::istringstream in(ReadWhole(playlists.front().object));
    std::string playlist, line;
    while (std::getline(in, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      auto segment = byName.find(line);
      if (!line.empty() && line[0] != '#' && segment != byName.end()) {
        std::string extension = line.substr(line.rfind('.') == std::string::npos ? line.size() : line.rfind('.'));
        line = "hls/" + *id + "/" + std::to_string(segment->second->id) + extension + "?credential=" + credential;
      }
      playlist += line + '\n';
    }
    res.set_header("Cache-Control", "no-store");
    res.set_content(playlist, "application/vnd.apple.mpegurl");
  }

  void Segment(const Request& req, Response& res) {
    std::string movieId = req.matches[1], fileId = req.matches[2];
    std::int64_t now = NowSeconds();
    if (!_s.streams.IsValid(req.get_param_value("credential"), movieId, now)) {
      return Fail(res, 403, "the segment address is not valid for this movie");
    }
    for (const auto& segment : _s.content.MovieFiles(movieId, "hls_segment", now)) {
      if (std::to_string(segment.id) == fileId) return SendFile(req, res, segment, _cache);
    }
    Fail(res, 404, "no such segment");
  }

  void Html(Response& res, int status, std::string page) {
    res.status = status;
    res.set_header("Cache-Control", "no-store");
    // The page address carries the key: never hand it on to another site.
    res.set_header("Referrer-Policy", "no-referrer");
    res.set_header("Content-Security-Policy", "default-src 'none'; style-src 'unsafe-inline'; form-action 'self'");
    res.set_content(std::move(page), kHtml);
  }

  void RefusedCredential(Response& res, CredentialState state) {
    switch (state) {
      case CredentialState::Used:
        return Html(res, 410, NoticePage("このリンクは使用済みです",
                                         "このお申し込みページはすでに開かれています。アプリのチケット画面からもう一度お試しください。"
                                         " (This link has already been used.)"));
      case CredentialState::Expired:
        return Html(res, 410, NoticePage("このリンクは有効期限切れです",
                                         "お申し込みページの有効期限が切れました。アプリのチケット画面からもう一度お試しください。"
                                         " (This link has expired.)"));
      default:
        return Html(res, 404, NoticePage("このリンクは無効です",
                                         "お申し込みページが見つかりません。アプリのチケット画面からもう一度お試しください。"
                                         " (This link is not valid.)"));
    }
  }

  void TicketPage(const Request& req, Response& res) {
    std::int64_t now = NowSeconds();
    OpenedPage page = _s.tickets.OpenWithKey(req.get_param_value("key"), now);
    if (page.state != CredentialState::Valid) return RefusedCredential(res, page.state);
    auto ticket = _s.content.PublishedItem("tickets", std::to_string(page.ticketId), now);
    if (!ticket) return RefusedCredential(res, CredentialState::Unknown);
    Html(res, 200, ApplicationFormPage(*ticket, page.formToken, {}, ""));
  }

  void TicketApply(const Request& req, Response& res) {
    std::int64_t now = NowSeconds();
    std::string formToken = Field(req, "form").value_or("");
    ApplicationForm form = _s.tickets.CheckForm(formToken, now);
    if (form.state != CredentialState::Valid) return RefusedCredential(res, form.state);
    auto ticket = _s.content.PublishedItem("tickets", std::to_string(form.ticketId), now);
    if (!ticket) return RefusedCredential(res, CredentialState::Unknown);

    Application application{Field(req, "name").value_or(""), Field(req, "email").value_or(""), 0};
    auto seats = Decimal(Field(req, "seats").value_or(""));
    application.seats = seats && *seats >= 1 && *seats <= 4 ? static_cast<int>(*seats) : 0;
    std::string problem = ApplicationProblem(application);
    if (!problem.empty()) return Html(res, 400, ApplicationFormPage(*ticket, formToken, application, problem));
    CredentialState stored = _s.tickets.Apply(formToken, application, now);
    if (stored != CredentialState::Valid) return RefusedCredential(res, stored);
    engine::log::Info("ticket {} application stored", form.ticketId);
    Html(res, 200, AppliedPage(*ticket, application));
  }

  static std::string ApplicationProblem(const Application& a) {
    if (a.name.empty() || a.name.size() > 100 || !IsUtf8(a.name)) return "お名前を100バイト以内で入力してください。";
    auto at = a.email.find('@');
    if (a.email.size() > 254 || !IsUtf8(a.email) || at == std::string::npos || at == 0 || at + 1 == a.email.size() ||
        a.email.find_first_of(" \t\r\n<>") != std::string::npos) {
      return "メールアドレスを正しく入力してください。";
    }
    if (a.seats == 0) return "枚数は1から4の間で選んでください。";
    return "";
  }

  Services& _s;
  ApiOptions _options;
  ObjectCache _cache{64 << 20, 8 << 20};
};

}  // namespace

std::shared_ptr<void> MountApi(httplib::Server& server, Services& services, const ApiOptions& options) {
  auto api = std::make_shared<Api>(services, options);
  api->Mount(server);
  server.set_payload_max_length(kMaxRequestBody);
  server.set_pre_routing_handler([](const Request& req, Response&) {
    DropParsedRanges(req);
    return httplib::Server::HandlerResponse::Unhandled;
  });
  // Also for the answers httplib gives before routing (a malformed Range among them).
  server.set_error_handler([](const Request& req, Response& res) {
    DropParsedRanges(req);
    if (res.body.empty()) {
      Fail(res, res.status, res.status == 404   ? "no such address"
                            : res.status == 413 ? "the request body is too large"
                                                : "the request was refused");
    }
  });
  server.set_exception_handler([](const Request& req, Response& res, std::exception_ptr error) {
    try {
      std::rethrow_exception(error);
    } catch (const std::exception& e) {
      engine::log::Error("{} {} failed: {}", req.method, req.path, e.what());
    } catch (...) {
      engine::log::Error("{} {} failed", req.method, req.path);
    }
    Fail(res, 500, "internal error");
  });
  if (options.accessLog) {
    // req.path holds no query; keys and tokens travel only in queries and headers.
    server.set_logger([](const Request& req, const Response& res) {
      engine::log::Info("{} {} {}", req.method, req.path, res.status);
    });
  }
  return api;
}

}  // namespace Tessera::Server
