/*
 * Builds the route table of the HTTP API and answers its requests. ApiRoutes creates one Api
 * object, which the route handlers share; each handler passes through Guarded, so code deep inside
 * a route can give up by throwing a Refusal that holds the finished answer. Routes for the app
 * identify the device by its token before they read their input and ask the services. Files go out
 * through SendFile, either as an open descriptor or as a redirect that nginx follows. The web
 * ticket pages and the stream segments carry credentials of their own in place of the device
 * token.
 */
#include "server/http_api.h"

#include "server/byte_range.h"
#include "server/clock.h"
#include "server/database.h"
#include "server/form.h"
#include "server/rate_limit.h"
#include "server/ticket_page.h"
#include "platform/log.h"

#include <fmt/format.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>

namespace Tessera::Server {
namespace {

using Http::Answer;
using Http::JsonError;
using Http::Request;

constexpr const char* kJson = "application/json; charset=utf-8";
constexpr const char* kHtml = "text/html; charset=utf-8";

Answer JsonAnswer(std::string body) {
  Answer answer;
  answer.body = std::move(body);
  answer.With("Content-Type", kJson);
  return answer;
}

// ---- reading requests ----

std::optional<std::int64_t> Decimal(std::string_view text) {
  std::int64_t value = 0;
  // Eighteen digits at most keep the value below the limit of int64, about 9.2e18. from_chars
  // stops at the first character it can't use, so "12a" is caught by comparing the end; a negative
  // number, which it would accept, is caught by the sign test.
  if (text.empty() || text.size() > 18) return std::nullopt;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value < 0) return std::nullopt;
  return value;
}

// UTF-8 text without NUL bytes, which no store keeps as text.
bool IsText(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    // The lead byte gives the length of the sequence: 0xE3 shifted right by 4 is 0xE, so three
    // bytes. NUL, a stray continuation byte and anything above 0xF7 give 0, which ends in a
    // refusal.
    std::size_t length = c == 0 ? 0 : c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xe ? 3 : (c >> 3) == 0x1e ? 4 : 0;
    if (length == 0 || i + length > text.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
      if ((static_cast<unsigned char>(text[i + k]) >> 6) != 0x2) return false;
    }
    i += length;
  }
  return true;
}

// A refusal on its way out of a route.
struct Refusal {
  Answer answer;
};

// Turns a failed parse into a thrown 400. A body of another content type isn't an error here: it
// gives no fields, and ReadFields then reports the first required one as missing.
FormFields ReadForm(const Request& req) {
  auto fields = ParseForm(req.HeaderOr("Content-Type"), req.body);
  if (!fields) throw Refusal{JsonError(400, "the form is malformed (a bad %-escape or multipart boundary)")};
  return std::move(*fields);
}

// The form's text fields, each required and bounded; the first problem found
// is the 400 answer.
struct FieldRule {
  const char* name;
  std::size_t maxBytes;
  bool allowEmpty;
};

// The array is taken by reference so that its length N comes from the rules table itself. The
// result holds exactly the fields named in the rules, which lets callers use at() with those names
// without a check; other fields in the form are ignored. Sizes are counted in bytes, not
// characters.
template <std::size_t N>
std::map<std::string, std::string> ReadFields(const Request& req, const FieldRule (&rules)[N]) {
  FormFields form = ReadForm(req);
  std::map<std::string, std::string> fields;
  for (const auto& rule : rules) {
    auto value = form.find(rule.name);
    if (value == form.end()) throw Refusal{JsonError(400, std::string("the field '") + rule.name + "' is missing")};
    if (!IsText(value->second) || value->second.size() > rule.maxBytes || (!rule.allowEmpty && value->second.empty())) {
      throw Refusal{
          JsonError(400, std::string("the field '") + rule.name + "' is empty, too long or not UTF-8 text")};
    }
    fields[rule.name] = std::move(value->second);
  }
  return fields;
}

// Expects a field that ReadFields has returned: for any other name at() throws std::out_of_range,
// which isn't a Refusal. The rules allow ids 18 bytes, the most that Decimal reads.
std::int64_t PositiveId(const std::map<std::string, std::string>& fields, const char* name) {
  auto id = Decimal(fields.at(name));
  if (!id || *id == 0) {
    throw Refusal{JsonError(400, std::string("the field '") + name + "' must be a positive decimal number")};
  }
  return *id;
}

// ---- answers ----

// Sends a stored object from its file, or the one range of it the request
// asks for; with `accelRedirect` set, nginx sends it.
Answer SendFile(const Request& req, const StoredFile& file, const std::string& accelRedirect) {
  // Opened even when nginx does the sending, so a missing object gives a logged 404 in both modes.
  int fd = open(file.object.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    engine::log::Error("stored object missing for {}", file.filepath);
    return JsonError(404, "no such file");
  }
  Http::FileBody body(fd, 0, 0);
  auto size = static_cast<std::uint64_t>(file.size);
  // A Range belongs to GET; an If-Range names a version this server cannot
  // match, and then the whole file is the answer.
  RequestedBytes wanted;
  // Without this assignment `wanted` keeps its default kind, which has to mean the whole file. The
  // size comes from the stored record, not from the opened file.
  if (req.method == "GET" && !req.Header("If-Range")) wanted = ParseRange(req.HeaderOr("Range"), size);
  if (wanted.kind == RequestedBytes::Unsatisfiable) {
    return JsonError(416, "the requested range lies outside the file")
        .With("Content-Range", "bytes */" + std::to_string(size));
  }
  Answer answer;
  if (!accelRedirect.empty()) {
    // nginx sends the object: under "range/" it applies the request's one
    // range, as here; under "whole/" it ignores whatever Range was ignored here.
    std::string object = (file.object.parent_path().filename() / file.object.filename()).string();
    // The object is named by its last two path components, so "/data/ab/abcd" becomes "ab/abcd".
    // Nothing is put between the joined strings, so a slash after accelRedirect has to come from
    // the option itself.
    const char* kind = wanted.kind == RequestedBytes::Part ? "range/" : "whole/";
    answer.With("X-Accel-Redirect", accelRedirect + kind + object);
    answer.With("Content-Type", file.contentType).With("Cache-Control", "private, max-age=3600");
    return answer;
  }
  std::uint64_t first = 0, length = size;
  if (wanted.kind == RequestedBytes::Part) {
    first = wanted.first;
    // Both ends are inclusive: first 0 and last 99 of 1000 bytes give a length of 100 and "bytes
    // 0-99/1000".
    length = wanted.last - wanted.first + 1;
    answer.status = 206;
    answer.With("Content-Range", fmt::format("bytes {}-{}/{}", wanted.first, wanted.last, size));
  }
  answer.With("Content-Type", file.contentType).With("Cache-Control", "private, max-age=3600");
  answer.file.emplace(body.Release(), first, length);
  return answer;
}

std::string ReadWhole(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  // This isn't a Refusal, so Guarded lets it through to the core's 500, unlike the 404 that
  // SendFile gives for a missing object.
  if (!in) throw std::runtime_error("cannot read the stored object " + path.string());
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class Api {
 public:
  Api(Services& services, ApiOptions options)
      : _s(services),
        _options(std::move(options)),
        _registrations(_options.registrationsPerSecond, _options.registrationBurst) {}

  // `self` must be the shared pointer that owns this object. Each handler copies it, which keeps
  // the object alive after ApiRoutes has dropped its own pointer. The services are held by
  // reference only and must outlive the handlers.
  std::vector<Http::Route> Routes(const std::shared_ptr<Api>& self) {
    const std::string api = _options.apiPrefix + _options.apiVersion;
    std::vector<Http::Route> routes;
    auto add = [&](const char* method, std::string path, std::size_t bodyLimit, Answer (Api::*route)(const Request&),
                   bool prefix = false) {
      routes.push_back({method, std::move(path), prefix, bodyLimit,
                        [self, route](const Request& req) { return self->Guarded(req, route); }});
    };
    add("GET", _options.monitorPath, 0, &Api::Status);
    add("GET", "/healthz", 0, &Api::Health);
    add("POST", api + "/users/device_identifier", kRegistrationBody, &Api::Register);
    for (const char* section : {"news", "columns", "novels", "events", "gallery", "policies", "tickets", "musics",
                                "movies"}) {
      // `section` is copied as a pointer, which works because it points at string literals; names
      // built at run time would dangle.
      routes.push_back({"GET", api + "/" + section, false, 0, [self, section](const Request& req) {
                          return self->Guarded(req, [&] {
                            self->Authorise(req);
                            return JsonAnswer(self->_s.content.ListJson(section, NowSeconds()));
                          });
                        }});
    }
    add("POST", api + "/tickets/access_key", kAccessKeyBody, &Api::AccessKey);
    add("POST", api + "/inquiry/send", kInquiryBody, &Api::Inquire);
    add("GET", api + "/apps/download", 0, &Api::Download);
    add("GET", api + "/movies/m3u8", 0, &Api::Playlist);
    add("GET", api + "/movies/hls/", 0, &Api::Segment, true);
    add("GET", api + "/movies/mp4", 0, &Api::Mp4);
    // The app builds this one address with a "/" between base address and version.
    add("GET", _options.apiPrefix + "/" + _options.apiVersion + "/movies/mp4", 0, &Api::Mp4);
    add("GET", api + "/web/ticket", 0, &Api::TicketPage);
    add("POST", api + "/web/ticket", kTicketFormBody, &Api::TicketApply);
    return routes;
  }

 private:
  // Refusals and an unreachable store become their answers; anything else is
  // the core's 500.
  template <typename Work>
  Answer Guarded(const Request& req, const Work& work) {
    try {
      return work();
    } catch (Refusal& refusal) {
      return std::move(refusal.answer);
    } catch (const DatabaseUnavailable& e) {
      engine::log::Warning("{} {}: the store is unavailable: {}", req.method, req.path, e.what());
      return JsonError(503, "the service is unavailable for a moment; try again").With("Retry-After", "1");
    }
  }
  // Chosen over the template for member functions, because a non-template wins when both fit
  // equally well. It binds the route to this object and passes it on as a plain callable.
  Answer Guarded(const Request& req, Answer (Api::*route)(const Request&)) {
    return Guarded(req, [&] { return (this->*route)(req); });
  }

  // The device behind the request's Bearer token, or a 401 refusal.
  std::int64_t Authorise(const Request& req) {
    static constexpr std::string_view kScheme = "Bearer ";
    std::string header = req.HeaderOr("Authorization");
    std::optional<std::int64_t> device;
    // The scheme is matched exactly, with its capital letter and one space; any other header
    // leaves `device` empty and ends in the same 401 as an unknown token.
    if (header.starts_with(kScheme)) device = _s.devices.DeviceForToken(std::string_view(header).substr(kScheme.size()));
    if (!device) throw Refusal{JsonError(401, "a valid access token is required").With("WWW-Authenticate", "Bearer")};
    return *device;
  }

  // The device behind a token carried in the query (player and download addresses).
  std::int64_t AuthoriseQuery(const Request& req) {
    auto device = _s.devices.DeviceForToken(req.QueryOr("token"));
    if (!device) throw Refusal{JsonError(401, "a valid access token is required")};
    return *device;
  }

  Answer Status(const Request&) { return JsonAnswer(_s.maintenance.ServiceStatus(NowSeconds()).dump()); }

  // Whether this instance reaches its store, for a load balancer's checks.
  Answer Health(const Request&) {
    try {
      // Acquire and the query both sit inside the try, so an unreachable store gives this route's
      // own 503 body rather than the one from Guarded.
      _s.database.Acquire().Run("SELECT 1");
      return JsonAnswer(R"({"database":"reachable"})");
    } catch (const DatabaseUnavailable&) {
      Answer answer = JsonAnswer(R"({"database":"unreachable"})");
      answer.status = 503;
      return answer;
    }
  }

  Answer Register(const Request& req) {
    std::string client = ClientAddress(req.peer, req.HeaderOr("X-Forwarded-For"), _options.trustedProxies);
    // Counted before the form is read, so malformed registrations use up the allowance too.
    if (auto wait = _registrations.Take(client, RateLimiter::Clock::now())) {
      return JsonError(429, "too many registrations from this address; try again later")
          .With("Retry-After", std::to_string(wait->count()));
    }
    // device_token and fernet_token may be empty but must be present; an empty fernet_token makes
    // Devices::Register issue a new one. Its 256 bytes match the longest token that Devices looks
    // up.
    static constexpr FieldRule kRules[] = {{"device_type", 16, false},  {"device_token", 4096, true},
                                           {"fernet_token", 256, true}, {"app_id", 18, false},
                                           {"app_version", 32, false}};
    auto fields = ReadFields(req, kRules);
    const std::string& type = fields.at("device_type");
    if (type != "ios" && type != "android" && type != "windows" && type != "other") {
      return JsonError(400, "the field 'device_type' must be ios, android, windows or other");
    }
    std::int64_t appId = PositiveId(fields, "app_id");
    if (!_s.content.IsKnownApp(appId)) return JsonError(404, "unknown app");
    // The request is filled by position, and its first three members are all strings, so a changed
    // order in RegistrationRequest would still compile and mix them up.
    Registration r = _s.devices.Register(
        {type, fields.at("device_token"), fields.at("fernet_token"), appId, fields.at("app_version")}, NowSeconds());
    engine::log::Info("device {} registered ({}, {})", r.deviceId, r.deviceType,
                      r.issuedNewToken ? "new token" : "token kept");
    nlohmann::ordered_json answer = {{"fernet_token", r.fernetToken}, {"member_id", r.memberId},
                                     {"transfer_id", r.transferId},   {"app_id", r.appId},
                                     {"app_version", r.appVersion},   {"device_type", r.deviceType},
                                     {"badge", r.badge}};
    return JsonAnswer(answer.dump()).With("Cache-Control", "no-store");
  }

  Answer AccessKey(const Request& req) {
    std::int64_t device = Authorise(req);
    static constexpr FieldRule kRules[] = {{"ticket_id", 18, false}};
    std::int64_t ticketId = PositiveId(ReadFields(req, kRules), "ticket_id");
    std::int64_t now = NowSeconds();
    // Going through a number gives the id one spelling: "007" is looked up as "7".
    if (!_s.content.PublishedItem("tickets", std::to_string(ticketId), now)) return JsonError(404, "unknown ticket");
    return JsonAnswer(nlohmann::json{{"key", _s.tickets.IssueAccessKey(ticketId, device, now)}}.dump())
        .With("Cache-Control", "no-store");
  }

  Answer Inquire(const Request& req) {
    std::int64_t device = Authorise(req);
    static constexpr FieldRule kRules[] = {{"app_id", 18, false},
                                           {"from", 254, false},
                                           {"name", 200, false},
                                           {"subject", 400, false},
                                           // About 2000 Japanese characters.
                                           {"str", 6000, false}};
    auto fields = ReadFields(req, kRules);
    std::int64_t appId = PositiveId(fields, "app_id");
    _s.inquiries.Save(device, {appId, fields.at("from"), fields.at("name"), fields.at("subject"), fields.at("str")},
                      NowSeconds());
    return JsonAnswer(R"({"result":true})");
  }

  Answer Download(const Request& req) {
    Authorise(req);
    auto file = _s.content.PublishedFile(req.HeaderOr("Filepath"), NowSeconds());
    if (!file) return JsonError(404, "no such file");
    return SendFile(req, *file, _options.accelRedirect);
  }

  // The published movie named by the query's "id".
  static std::string MovieId(const Request& req) {
    auto id = Decimal(req.QueryOr("id"));
    if (!id) throw Refusal{JsonError(400, "the query needs a movie 'id'")};
    // Written back from the number, so "007" and "7" give the same id. Playlist puts this text
    // both into the credential and into the segment addresses, where Segment checks one against
    // the other.
    return std::to_string(*id);
  }

  Answer Mp4(const Request& req) {
    AuthoriseQuery(req);
    std::string id = MovieId(req);
    auto videos = _s.content.MovieFiles(id, "video", NowSeconds());
    if (videos.empty()) return JsonError(404, "unknown movie");
    return SendFile(req, videos.front(), _options.accelRedirect);
  }

  // The stored media playlist with every segment address pointing at the
  // segment route and carrying a credential for this movie only.
  Answer Playlist(const Request& req) {
    AuthoriseQuery(req);
    std::string id = MovieId(req);
    std::int64_t now = NowSeconds();
    auto playlists = _s.content.MovieFiles(id, "hls", now);
    if (playlists.empty()) return JsonError(404, "unknown movie or no stream");
    // The values point into `segments`, which must therefore stay unchanged while the map is in
    // use.
    std::map<std::string, const StoredFile*> byName;
    auto segments = _s.content.MovieFiles(id, "hls_segment", now);
    // Keyed by the last path component, which is how the playlist has to name its segments. For a
    // path without a slash, rfind gives npos, npos + 1 wraps to 0, and the whole path is the key.
    for (const auto& segment : segments) byName[segment.filepath.substr(segment.filepath.rfind('/') + 1)] = &segment;

    std::string credential = _s.streams.IssueCredential(id, now);
    std::istringstream in(ReadWhole(playlists.front().object));
    std::string playlist, line;
    while (std::getline(in, line)) {
      // getline leaves the carriage return of a CRLF file in the line, and with it a segment name
      // would not be found in the map.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      auto segment = byName.find(line);
      if (!line.empty() && line[0] != '#' && segment != byName.end()) {
        std::string extension = line.substr(line.rfind('.') == std::string::npos ? line.size() : line.rfind('.'));
        // Relative to the playlist's own address: segment 31 of movie 7, listed as "seg0.ts",
        // becomes "hls/7/31.ts?credential=...", which a player resolves to the prefix route that
        // Segment serves. Tags and unknown names pass through as they are.
        line = "hls/" + id + "/" + std::to_string(segment->second->id) + extension + "?credential=" + credential;
      }
      playlist += line + '\n';
    }
    Answer answer;
    answer.body = std::move(playlist);
    answer.With("Content-Type", "application/vnd.apple.mpegurl").With("Cache-Control", "no-store");
    return answer;
  }

  // ".../movies/hls/<movie id>/<file id>.<extension>"
  Answer Segment(const Request& req) {
    std::string_view rest = std::string_view(req.path).substr(req.path.rfind("/hls/") + 5);
    std::size_t slash = rest.find('/'), dot = rest.rfind('.');
    // The first slash and the last dot must enclose a non-empty file id, and the extension may
    // hold only letters, digits and underscores. "7/31.ts" passes with the ids 7 and 31; "7/.ts"
    // fails because the dot comes right after the slash.
    bool wellFormed = slash != std::string_view::npos && dot != std::string_view::npos && dot > slash + 1 &&
                      dot + 1 < rest.size() && Decimal(rest.substr(0, slash)) &&
                      Decimal(rest.substr(slash + 1, dot - slash - 1)) &&
                      std::all_of(rest.begin() + static_cast<std::ptrdiff_t>(dot) + 1, rest.end(),
                                  [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
    if (!wellFormed) return JsonError(404, "no such address");
    std::string movieId(rest.substr(0, slash)), fileId(rest.substr(slash + 1, dot - slash - 1));
    std::int64_t now = NowSeconds();
    if (!_s.streams.IsValid(req.QueryOr("credential"), movieId, now)) {
      return JsonError(403, "the segment address is not valid for this movie");
    }
    // Only the segments of the movie in the address are searched, so a file id from another movie
    // ends in 404 even with a valid credential.
    for (const auto& segment : _s.content.MovieFiles(movieId, "hls_segment", now)) {
      if (std::to_string(segment.id) == fileId) return SendFile(req, segment, _options.accelRedirect);
    }
    return JsonError(404, "no such segment");
  }

  static Answer Html(int status, std::string page) {
    Answer answer;
    answer.status = status;
    answer.body = std::move(page);
    answer.With("Content-Type", kHtml).With("Cache-Control", "no-store");
    // The page address carries the key: never hand it on to another site.
    answer.With("Referrer-Policy", "no-referrer");
    // Allows inline styles and forms sent back to this server. A script, image or outside style
    // sheet added to the pages would be blocked until it is listed here.
    answer.With("Content-Security-Policy", "default-src 'none'; style-src 'unsafe-inline'; form-action 'self'");
    return answer;
  }

  // Used and Expired give 410, since the link did exist; every other state falls to the 404.
  // Callers handle Valid themselves before they come here.
  static Answer RefusedCredential(CredentialState state) {
    switch (state) {
      case CredentialState::Used:
        return Html(410, NoticePage("このリンクは使用済みです",
                                    "このお申し込みページはすでに開かれています。アプリのチケット画面からもう一度お試しください。"
                                    " (This link has already been used.)"));
      case CredentialState::Expired:
        return Html(410, NoticePage("このリンクは有効期限切れです",
                                    "お申し込みページの有効期限が切れました。アプリのチケット画面からもう一度お試しください。"
                                    " (This link has expired.)"));
      default:
        return Html(404, NoticePage("このリンクは無効です",
                                    "お申し込みページが見つかりません。アプリのチケット画面からもう一度お試しください。"
                                    " (This link is not valid.)"));
    }
  }

  Answer TicketPage(const Request& req) {
    std::int64_t now = NowSeconds();
    OpenedPage page = _s.tickets.OpenWithKey(req.QueryOr("key"), now);
    if (page.state != CredentialState::Valid) return RefusedCredential(page.state);
    auto ticket = _s.content.PublishedItem("tickets", std::to_string(page.ticketId), now);
    if (!ticket) return RefusedCredential(CredentialState::Unknown);
    return Html(200, ApplicationFormPage(*ticket, page.formToken, {}, ""));
  }

  Answer TicketApply(const Request& req) {
    std::int64_t now = NowSeconds();
    FormFields fields = ReadForm(req);
    auto field = [&](const char* name) {
      auto it = fields.find(name);
      return it == fields.end() ? std::string() : it->second;
    };
    std::string formToken = field("form");
    // The token is checked before the fields, so a dead form gives its notice instead of
    // complaints about the input.
    ApplicationForm form = _s.tickets.CheckForm(formToken, now);
    if (form.state != CredentialState::Valid) return RefusedCredential(form.state);
    auto ticket = _s.content.PublishedItem("tickets", std::to_string(form.ticketId), now);
    if (!ticket) return RefusedCredential(CredentialState::Unknown);

    Application application{field("name"), field("email"), 0};
    auto seats = Decimal(field("seats"));
    // Zero marks a missing, unreadable or out-of-range number, which ApplicationProblem turns into
    // a message: "4" gives 4, "5" gives 0.
    application.seats = seats && *seats >= 1 && *seats <= 4 ? static_cast<int>(*seats) : 0;
    std::string problem = ApplicationProblem(application);
    // The page is built again with the same form token and the visitor's input, so a correction
    // can be sent without opening a new link.
    if (!problem.empty()) return Html(400, ApplicationFormPage(*ticket, formToken, application, problem));
    // The state is tested again because Apply gives its own verdict: the form may have been sent a
    // second time since CheckForm.
    CredentialState stored = _s.tickets.Apply(formToken, application, now);
    if (stored != CredentialState::Valid) return RefusedCredential(stored);
    engine::log::Info("ticket {} application stored", form.ticketId);
    return Html(200, AppliedPage(*ticket, application));
  }

  static std::string ApplicationProblem(const Application& a) {
    if (a.name.empty() || a.name.size() > 100 || !IsText(a.name)) return "お名前を100バイト以内で入力してください。";
    auto at = a.email.find('@');
    // A rough check: the first "@" must not open or end the address, so "a@b" passes while "@b"
    // and "a@" fail. An empty address fails for want of an "@".
    if (a.email.size() > 254 || !IsText(a.email) || at == std::string::npos || at == 0 || at + 1 == a.email.size() ||
        a.email.find_first_of(" \t\r\n<>") != std::string::npos) {
      return "メールアドレスを正しく入力してください。";
    }
    if (a.seats == 0) return "枚数は1から4の間で選んでください。";
    return "";
  }

  Services& _s;
  // Must stay declared before _registrations: members are initialised in this order, and the
  // limiter reads its rates from _options.
  ApiOptions _options;
  RateLimiter _registrations;
};

}  // namespace

std::vector<Http::Route> ApiRoutes(Services& services, const ApiOptions& options) {
  auto api = std::make_shared<Api>(services, options);
  return api->Routes(api);
}

}  // namespace Tessera::Server
