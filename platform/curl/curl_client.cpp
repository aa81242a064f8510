/*
 * Runs HTTP exchanges on one curl multi handle. Send and Download only prepare and queue a
 * Transfer; data moves when Pump is called, which also reports progress and delivers completions.
 * Refused, failed and aborted requests pass through Decide and finished_ like successful ones, so
 * callers learn each outcome from Pump and not from the call that caused it. No lock guards this
 * state, so calls on one client must not overlap between threads.
 */
#include "platform/curl/curl_client.h"

#include "platform/files.h"
#include "platform/log.h"

#include <curl/curl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <system_error>

namespace engine::curl {
namespace {

using http::Completion;
using http::Progress;
using http::Request;
using http::RequestId;
using http::Response;
using http::State;

void InitCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The explicit length keeps the NUL in the search set, which a plain literal would end at. NUL
// matters because headers reach curl through c_str(), which would cut the value there.
bool HasLineBreak(std::string_view text) {
  return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

std::string_view MethodName(http::Method method) { return method == http::Method::Post ? "POST" : "GET"; }

// Calls a user callback so that a throwing one cannot stop the delivery of the others.
template <typename Fn>
void Guarded(Fn&& fn) {
  try {
    fn();
  } catch (const std::exception& e) {
    log::Error("http: a callback threw: {}", e.what());
  } catch (...) {
    log::Error("http: a callback threw a non-standard exception");
  }
}

// Only a 200 answer carries the whole file; a 206 holds just a range and a 204
// nothing, so those must not replace what the target holds.
constexpr long kWholeFileStatus = 200;

bool IsWholeFile(const Response& response) {
  return response.state == State::Finished && response.status == kWholeFileStatus;
}

// One exchange from Send/Download until its completion is delivered.
struct Transfer {
  RequestId id = 0;
  // Set once the outcome is known (finished, refused or aborted); from then on
  // the transfer only waits for delivery and Abort() leaves it alone.
  bool decided = false;
  CURL* easy = nullptr;
  std::string logAddress;  // method and address without query, for log lines
  curl_slist* headerList = nullptr;
  std::string formBody;
  char errorBuffer[CURL_ERROR_SIZE] = {};
  std::size_t maxBodyBytes = 0;
  Response response;
  Completion done;

  // Downloads only.
  bool isDownload = false;
  std::filesystem::path target;
  std::filesystem::path partPath;
  std::FILE* part = nullptr;
  // Why saving or storing the body failed. Conclude prefers it to curl's text, which would only
  // speak of a write error.
  std::string writeError;
  Progress progress;
  // Counts bytes written to the part. A body kept in memory leaves it at 0, so no progress is
  // reported for it.
  std::int64_t received = 0;
  std::int64_t reportedReceived = 0;

  ~Transfer() {
    DiscardPart();
    if (easy) curl_easy_cleanup(easy);
    curl_slist_free_all(headerList);
  }

  long CurrentStatus() const {
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    return status;
  }

  // Asked for each chunk, when the status is already known. A 404 page answering a download is
  // therefore kept in response.body, under maxBodyBytes, and opens no file.
  bool SavesBody() const { return isDownload && CurrentStatus() == kWholeFileStatus; }

  // The body is staged under the shared staging name beside the target (see
  // platform/files.h), so a killed process's part can be found and removed.
  bool OpenPart() {
    std::error_code ec;
    std::filesystem::create_directories(target.parent_path(), ec);
    try {
      files::StagingFile staged = files::CreateStagingFile(target);
      partPath = std::move(staged.path);
      // On success the stream owns the descriptor and fclose closes it; on failure the descriptor
      // must be closed by hand.
      part = ::fdopen(staged.fd, "wb");
      if (!part) {
        writeError = "cannot open " + partPath.string() + ": " + std::strerror(errno);
        ::close(staged.fd);
      }
    } catch (const std::system_error& e) {
      writeError = e.what();
    }
    return part != nullptr;
  }

  void DiscardPart() {
    if (part) std::fclose(part);
    part = nullptr;
    // Still set after a failed commit, so the staged file is removed; CommitPart clears it once
    // the rename has succeeded.
    if (!partPath.empty()) {
      std::error_code ec;
      std::filesystem::remove(partPath, ec);
    }
  }

  // Moves the complete body over the target; an empty body has opened no file yet.
  bool CommitPart() {
    if (!part && !OpenPart()) return false;
    bool written = std::fflush(part) == 0 && !std::ferror(part);
    // fclose stands first so that the stream is closed even after a failed flush. It can also
    // report a late write error of its own.
    written = std::fclose(part) == 0 && written;
    // The stream is gone even if fclose failed, so DiscardPart must not close it again.
    part = nullptr;
    if (!written) {
      writeError = "cannot write " + partPath.string();
      return false;
    }
    std::error_code ec;
    std::filesystem::rename(partPath, target, ec);
    if (ec) {
      writeError = "cannot replace " + target.string() + ": " + ec.message();
      return false;
    }
    partPath.clear();
    return true;
  }
};

// Gets one header line at a time, not NUL-terminated. "Content-Type: text/html" becomes the pair
// Content-Type and text/html; repeated names stay separate entries in order of arrival. Returning
// anything but the byte count would make curl end the exchange.
size_t OnHeader(char* data, size_t size, size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  std::string_view line(data, size * count);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  if (line.starts_with("HTTP/")) {
    transfer.response.headers.clear();  // a new answer starts (after "100 Continue")
  } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
    auto value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    transfer.response.headers.emplace_back(std::string(line.substr(0, colon)), std::string(value));
  }
  return size * count;
}

size_t OnBody(char* data, size_t size, size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  size_t bytes = size * count;
  if (!transfer.SavesBody()) {
    // The stored body never exceeds the limit, so this subtraction cannot wrap, while adding the
    // sizes could. With a limit of 1000 and 900 bytes held, a chunk of 100 is accepted and one of
    // 101 refused.
    if (bytes > transfer.maxBodyBytes - transfer.response.body.size()) {
      // Returning short makes curl end the exchange with a write error.
      transfer.writeError = "the answer's body is larger than the limit of " +
                            std::to_string(transfer.maxBodyBytes) + " bytes";
      log::Warning("http: {}: {}; the answer is dropped", transfer.logAddress, transfer.writeError);
      std::string().swap(transfer.response.body);
      return 0;
    }
    transfer.response.body.append(data, bytes);
    return bytes;
  }
  // The part is opened at the first chunk to be saved, so a request that fails earlier creates no
  // file. Returning 0 for a non-empty chunk ends the exchange, and Conclude then reports
  // writeError.
  if (!transfer.part && !transfer.OpenPart()) return 0;
  if (std::fwrite(data, 1, bytes, transfer.part) != bytes) {
    transfer.writeError = "cannot write " + transfer.partPath.string();
    return 0;
  }
  transfer.received += static_cast<std::int64_t>(bytes);
  return bytes;
}

// Joins the fields in their given order, escaping names and values so that a separator inside a
// value stays data: q = "a&b" and n = "1" give q=a%26b&n=1.
std::string FormEncode(CURL* easy, const http::Fields& fields) {
  std::string body;
  auto append = [&](const std::string& text) {
    char* escaped = curl_easy_escape(easy, text.data(), static_cast<int>(text.size()));
    body += escaped;
    curl_free(escaped);
  };
  for (const auto& [name, value] : fields) {
    if (!body.empty()) body += '&';
    append(name);
    body += '=';
    append(value);
  }
  return body;
}

constexpr int kMaxConnectionsPerHost = 8;

class CurlClient final : public http::Client {
 public:
  CurlClient() {
    InitCurlOnce();
    multi_ = curl_multi_init();
    // A batch of hundreds of files then shares a few kept-alive connections
    // instead of opening one each and starving the server's worker threads;
    // transfers beyond the cap wait in curl's own queue.
    curl_multi_setopt(multi_, CURLMOPT_MAX_HOST_CONNECTIONS, long(kMaxConnectionsPerHost));
  }

  // Drops open transfers without calling their completions. The easy handles are detached and
  // cleaned up before the multi handle, the order curl asks for.
  ~CurlClient() override {
    for (auto& [id, transfer] : transfers_) {
      if (transfer->easy) curl_multi_remove_handle(multi_, transfer->easy);
    }
    transfers_.clear();
    curl_multi_cleanup(multi_);
  }

  RequestId Send(Request request, Completion done) override {
    auto transfer = Prepare(std::move(request), std::move(done));
    return Start(std::move(transfer));
  }

  RequestId Download(Request request, std::filesystem::path target, Progress progress, Completion done) override {
    auto transfer = Prepare(std::move(request), std::move(done));
    transfer->isDownload = true;
    transfer->target = std::move(target);
    transfer->progress = std::move(progress);
    return Start(std::move(transfer));
  }

  void Abort(RequestId id) override {
    auto found = transfers_.find(id);
    // An unknown id, or one whose outcome is already known, is ignored, so a finished request
    // still delivers its real result.
    if (found == transfers_.end() || found->second->decided) return;
    Transfer& transfer = *found->second;
    // Detached first, so curl makes no further callbacks into the part file and response that are
    // reset below.
    curl_multi_remove_handle(multi_, transfer.easy);
    transfer.DiscardPart();
    transfer.response = Response{};
    transfer.response.state = State::Aborted;
    transfer.response.error = "aborted";
    Decide(transfer);
  }

  // The order matters: progress comes after the finished exchanges are collected but before they
  // are delivered. A 1000-byte download that ends within one Pump thus reports 1000 received bytes
  // before its completion runs.
  void Pump() override {
    int running = 0;
    curl_multi_perform(multi_, &running);
    CollectFinished();
    ReportProgress();
    DeliverFinished();
  }

  // Includes transfers that are decided but not yet delivered.
  std::size_t Pending() const override { return transfers_.size(); }

 private:
  std::unique_ptr<Transfer> Prepare(Request request, Completion done) {
    auto transfer = std::make_unique<Transfer>();
    transfer->id = nextId_++;
    transfer->done = std::move(done);
    transfer->maxBodyBytes = request.maxBodyBytes;
    transfer->logAddress = std::string(MethodName(request.method)) + " " + log::WithoutQuery(request.url);
    transfer->easy = curl_easy_init();
    CURL* easy = transfer->easy;

    curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
    // Lets CollectFinished get from curl's handle back to its Transfer. Like the other raw
    // pointers given to curl here, it needs the Transfer to stay at one address, hence the
    // unique_ptr.
    curl_easy_setopt(easy, CURLOPT_PRIVATE, transfer.get());
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer->errorBuffer);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, OnHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, transfer.get());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, OnBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, transfer.get());
    // A zero timeout leaves curl's defaults in place: no limit on the whole exchange and its own
    // limit for connecting.
    if (request.timeout.count() > 0) {
      curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout.count()));
      curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.timeout.count()));
    }
    for (const auto& [name, value] : request.headers) {
      transfer->headerList = curl_slist_append(transfer->headerList, (name + ": " + value).c_str());
    }
    // curl keeps a pointer to the list and does not copy it, so the destructor frees it only after
    // cleaning up the easy handle.
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, transfer->headerList);
    if (request.method == http::Method::Post) {
      transfer->formBody = FormEncode(easy, request.form);
      curl_easy_setopt(easy, CURLOPT_POST, 1L);
      curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE, static_cast<long>(transfer->formBody.size()));
      // Not copied by curl either, so formBody must stay unchanged until the exchange is over.
      curl_easy_setopt(easy, CURLOPT_POSTFIELDS, transfer->formBody.c_str());
    }
    // A refused request is still returned as a Transfer, already decided. Start then skips curl
    // but enters it in the map, so the caller gets an id and a completion as usual.
    if (auto problem = Refusal(request)) FailBeforeStart(*transfer, *problem);
    return transfer;
  }

  // A header with a line break would let a value inject further header lines.
  static std::optional<std::string> Refusal(const Request& request) {
    for (const auto& [name, value] : request.headers) {
      if (HasLineBreak(name) || HasLineBreak(value)) return "header " + name + " holds a line break";
    }
    return std::nullopt;
  }

  void FailBeforeStart(Transfer& transfer, std::string error) {
    transfer.response.state = State::TransportError;
    transfer.response.error = std::move(error);
    Decide(transfer);
  }

  // Each transfer comes here exactly once. The queue holds ids and not pointers, so delivery looks
  // the transfer up again.
  void Decide(Transfer& transfer) {
    transfer.decided = true;
    finished_.push_back(transfer.id);
  }

  RequestId Start(std::unique_ptr<Transfer> transfer) {
    RequestId id = transfer->id;
    if (!transfer->decided && curl_multi_add_handle(multi_, transfer->easy) != CURLM_OK) {
      FailBeforeStart(*transfer, "the request could not be started");
    }
    transfers_.emplace(id, std::move(transfer));
    return id;
  }

  void CollectFinished() {
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi_, &left)) {
      if (message->msg != CURLMSG_DONE) continue;
      Transfer* transfer = nullptr;
      curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &transfer);
      // Read before the handle is removed, because removal invalidates the message.
      CURLcode code = message->data.result;
      curl_multi_remove_handle(multi_, message->easy_handle);
      Conclude(*transfer, code);
      Decide(*transfer);
    }
  }

  // Finished means that an answer arrived, whatever its status: a 404 is Finished with status 404.
  // On other outcomes status is not filled in, and error takes the most specific text available.
  static void Conclude(Transfer& transfer, CURLcode code) {
    Response& response = transfer.response;
    if (code == CURLE_OK) {
      response.state = State::Finished;
      response.status = static_cast<int>(transfer.CurrentStatus());
    } else {
      response.state = code == CURLE_OPERATION_TIMEDOUT ? TimeoutKind(transfer.easy) : State::TransportError;
      response.error = !transfer.writeError.empty() ? transfer.writeError
                       : transfer.errorBuffer[0]    ? std::string(transfer.errorBuffer)
                                                    : std::string(curl_easy_strerror(code));
    }
    if (!transfer.isDownload) return;
    // A failed commit changes the state to TransportError, which makes the next check discard the
    // part although the status is still 200.
    if (IsWholeFile(response) && !transfer.CommitPart()) {
      response.state = State::TransportError;
      response.error = transfer.writeError;
    }
    if (!IsWholeFile(response)) transfer.DiscardPart();
  }

  // A time-out before any connection stood is a connection time-out; a reused
  // connection counts as connected.
  static State TimeoutKind(CURL* easy) {
    long localPort = 0;
    curl_easy_getinfo(easy, CURLINFO_LOCAL_PORT, &localPort);
    return localPort > 0 ? State::TimedOut : State::ConnectionTimedOut;
  }

  void ReportProgress() {
    // The ids are gathered first because a progress callback may start new requests and so change
    // the map during the loop.
    std::vector<RequestId> ids;
    for (const auto& [id, transfer] : transfers_) {
      if (transfer->isDownload && transfer->received != transfer->reportedReceived) ids.push_back(id);
    }
    for (RequestId id : ids) {
      auto found = transfers_.find(id);
      if (found == transfers_.end()) continue;  // a callback aborted and delivered it meanwhile
      Transfer& transfer = *found->second;
      // Abort leaves the transfer in the map until delivery, so an earlier callback in this loop
      // may have aborted it.
      if (transfer.response.state == State::Aborted) continue;
      transfer.reportedReceived = transfer.received;
      // Passed on as -1 when the length of the body is not known.
      curl_off_t total = -1;
      curl_easy_getinfo(transfer.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &total);
      if (transfer.progress) Guarded([&] { transfer.progress(transfer.received, total); });
    }
  }

  void DeliverFinished() {
    // Requests finished or aborted by the callbacks below wait for the next Pump.
    std::vector<RequestId> ready;
    ready.swap(finished_);
    for (RequestId id : ready) {
      auto found = transfers_.find(id);
      if (found == transfers_.end()) continue;
      // Taken out of the map before the callback, so that inside it Pending no longer counts this
      // request and Abort with its id does nothing. The local pointer keeps the response alive for
      // the call; a callback that needs it later must copy it.
      std::unique_ptr<Transfer> transfer = std::move(found->second);
      transfers_.erase(found);
      const Response& response = transfer->response;
      log::Debug("http: {} -> {} {}", transfer->logAddress, http::StateName(response.state), response.status);
      if (transfer->done) Guarded([&] { transfer->done(response); });
    }
  }

  CURLM* multi_ = nullptr;
  RequestId nextId_ = 1;
  std::map<RequestId, std::unique_ptr<Transfer>> transfers_;
  // Decided but undelivered ids, in the order their completions will run.
  std::vector<RequestId> finished_;
};

}  // namespace

std::unique_ptr<http::Client> CreateClient() { return std::make_unique<CurlClient>(); }

}  // namespace engine::curl
