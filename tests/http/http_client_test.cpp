// The curl HTTP client against a real loopback server: final states, what goes
// on the wire, delivery from Pump(), downloads with progress and atomic replace.

#include "platform/curl/curl_client.h"
#include "platform/http.h"
#include "platform/log.h"
#include "tests/support/fixture_server.h"
#include "tests/support/harness.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

using namespace std::chrono_literals;
using engine::http::Method;
using engine::http::Request;
using engine::http::Response;
using engine::http::State;
using Tessera::Test::FixtureServer;
using Tessera::Test::Reply;
using ::testing::HasSubstr;
using ::testing::Not;

namespace fs = std::filesystem;

// The tests drive one client by hand: a request is queued with a callback, and nothing is
// delivered until the test calls Pump(), which the fixture's helpers do in a loop with short
// sleeps. Exchange() wraps this for a single in-memory answer, while download tests keep their own
// result variables and then inspect the target directory. Each test first gives the fixture server
// its routes, and delays, cut-off bodies or stopped servers produce the failures. Besides the
// final state, the tests check what must not happen, such as a second completion, a leftover
// partial file or a changed target.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void WriteFile(const fs::path& path, std::string_view content) {
  std::ofstream(path, std::ios::binary) << content;
}

// Directories are listed as well as files, each by its last name only, so news/3/index.md yields
// "3", "index.md" and "news". Sorting makes the result independent of the order in which the file
// system lists entries.
std::vector<std::string> FileNames(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) names.push_back(entry.path().filename().string());
  std::ranges::sort(names);
  return names;
}

class HttpClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep tests that run in parallel processes out of each
    // other's directories. Anything already there under the same name is removed first.
    dir_ = fs::temp_directory_path() / ("tessera-http-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Pumps like a frame loop until `done` holds; fails the test after `limit`.
  template <typename Predicate>
  void PumpUntil(Predicate done, std::chrono::milliseconds limit = 10s) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
      // A failed ASSERT leaves only this helper, not the test that called it, so callers still run
      // on after a time-out and must cope with a result that never came.
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "no completion within the limit";
      client_->Pump();
      std::this_thread::sleep_for(1ms);
    }
  }

  // Sends one request and pumps until its single completion arrives.
  Response Exchange(Request request) {
    std::vector<Response> responses;
    client_->Send(std::move(request), [&](const Response& r) { responses.push_back(r); });
    PumpUntil([&] { return !responses.empty(); });
    // Pumping goes on for a moment after the first completion so that a wrongly repeated one would
    // be caught by the count below.
    PumpFor(20ms);
    EXPECT_EQ(responses.size(), 1u) << "a completion must run exactly once";
    return responses.empty() ? Response{} : responses.front();
  }

  // Pumps for the full span whatever happens. It serves to let a request get under way, or to give
  // an unwanted callback the chance to show itself.
  void PumpFor(std::chrono::milliseconds span) {
    auto end = std::chrono::steady_clock::now() + span;
    while (std::chrono::steady_clock::now() < end) {
      client_->Pump();
      std::this_thread::sleep_for(1ms);
    }
  }

  // The client goes first so that its idle connections close before the server stops.
  FixtureServer server_;
  std::unique_ptr<engine::http::Client> client_ = engine::curl::CreateClient();
  fs::path dir_;
};

TEST_F(HttpClientTest, FinishedExchangeCarriesStatusBodyAndHeaders) {
  for (int status : {200, 204, 401, 404, 500, 503}) {
    SCOPED_TRACE(status);
    std::string body = status == 204 ? "" : "answer " + std::to_string(status);
    server_.Route("GET", "/status", {.status = status, .body = body, .headers = {{"X-Answer", "yes"}}});
    Response response = Exchange({.url = server_.Url("/status")});
    // An HTTP error status is still a finished exchange: 404 and 503 end in State::Finished just
    // as 200 does, and only Succeeded() tells them apart.
    EXPECT_EQ(response.state, State::Finished);
    EXPECT_EQ(response.status, status);
    EXPECT_EQ(response.body, body);
    // The header was sent as "X-Answer", so this lookup also shows that names are matched without
    // regard to case.
    EXPECT_EQ(response.Header("x-answer"), "yes");
    EXPECT_EQ(response.Succeeded(), status < 300);
  }
}

TEST_F(HttpClientTest, SendsMethodHeadersAndFormFields) {
  server_.Route("POST", "/form", Reply{});
  server_.Route("GET", "/plain", Reply{});
  Exchange({.method = Method::Post,
            .url = server_.Url("/form"),
            .headers = {{"Accept", "application/json"}, {"Filepath", "x/news/1/index.md"}},
            .form = {{"device_type", "other"}, {"note", "a b&c=d+é"}, {"empty", ""}}});
  Exchange({.url = server_.Url("/plain?id=3")});

  auto seen = server_.Requests();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].method, "POST");
  EXPECT_EQ(seen[0].Header("accept"), "application/json");
  EXPECT_EQ(seen[0].Header("Filepath"), "x/news/1/index.md");
  EXPECT_EQ(seen[0].Header("Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(seen[0].Param("device_type"), "other");
  // Sent unescaped, "&" would start a new field and "+" would be read as a space, so the value
  // comes back equal only if the client encodes it.
  EXPECT_EQ(seen[0].Param("note"), "a b&c=d+é");
  EXPECT_EQ(seen[0].Param("empty"), "");
  EXPECT_EQ(seen[1].method, "GET");
  // The GET follows a POST on the same client, so form data carried over from the earlier request
  // would show up here.
  EXPECT_EQ(seen[1].body, "");
  EXPECT_EQ(seen[1].Param("id"), "3");
}

TEST_F(HttpClientTest, HeaderValuesGoOnTheWireUnchanged) {
  Tessera::Test::RawListener raw;
  Exchange({.url = raw.Url("/news"), .headers = {{"Accept", "application/json"}, {"Authorization", "Bearer "}}});
  auto heads = raw.Heads();
  ASSERT_EQ(heads.size(), 1u);
  EXPECT_THAT(heads[0], HasSubstr("GET /news HTTP/1.1\r\n"));
  EXPECT_THAT(heads[0], HasSubstr("\r\nAccept: application/json\r\n"));
  // The raw request head is compared, since a parsing server might trim the trailing space and
  // hide its loss.
  EXPECT_THAT(heads[0], HasSubstr("\r\nAuthorization: Bearer \r\n")) << "an empty credential keeps its space";
}

TEST_F(HttpClientTest, ExchangesEndInTheirFinalStates) {
  server_.Route("GET", "/slow", {.body = "late", .delay = 3s});
  server_.Route("GET", "/cut", {.body = std::string(1000, 'x'), .truncateAfter = 10});
  Tessera::Test::StalledPort stalled;
  FixtureServer stopped;
  // The URL is taken while the server still runs, and stopping it then leaves a port that nobody
  // listens on, which gives the refused connection.
  std::string refusedUrl = stopped.Url("/gone");
  stopped.Stop();

  // Outcomes other than time-outs get a generous limit so that a loaded machine cannot turn them into one.
  struct Case {
    std::string name;
    std::string url;
    std::chrono::milliseconds timeout;
    State expected;
  } cases[] = {
      {"whole exchange too slow", server_.Url("/slow"), 500ms, State::TimedOut},
      {"body cut off", server_.Url("/cut"), 5s, State::TransportError},
      {"connection refused", refusedUrl, 5s, State::TransportError},
      {"connection never established", stalled.Url("/any"), 500ms, State::ConnectionTimedOut},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Response response = Exchange({.url = c.url, .timeout = c.timeout});
    EXPECT_EQ(response.state, c.expected) << engine::http::StateName(response.state) << ": " << response.error;
    // No status is reported unless the exchange finished, not even for "body cut off", where the
    // server answers but sends only 10 of its 1000 bytes.
    EXPECT_EQ(response.status, 0);
    EXPECT_FALSE(response.error.empty());
  }
}

TEST_F(HttpClientTest, TimeOutOnAReusedConnectionIsNotAConnectionTimeOut) {
  server_.Route("GET", "/fast", Reply{});
  server_.Route("GET", "/slow", {.delay = 3s});
  // Leaves an open connection for the next request to reuse. That request has no connect step of
  // its own, so a client that took a missing connect for a failed one would wrongly report
  // ConnectionTimedOut.
  ASSERT_EQ(Exchange({.url = server_.Url("/fast"), .timeout = 2s}).state, State::Finished);
  EXPECT_EQ(Exchange({.url = server_.Url("/slow"), .timeout = 300ms}).state, State::TimedOut);
}

TEST_F(HttpClientTest, CompletionsRunOnlyInsidePumpAndExactlyOnce) {
  server_.Route("GET", "/ok", Reply{});
  int calls = 0;
  client_->Send({.url = server_.Url("/ok")}, [&](const Response&) { ++calls; });
  // The line break in the value would put a second header, "Injected: 1", on the wire. The client
  // refuses such a request, yet Send() still accepts it and leaves the report to Pump().
  client_->Send({.url = server_.Url("/ok"), .headers = {{"Filepath", "a\r\nInjected: 1"}}},
                [&](const Response& r) {
                  EXPECT_EQ(r.state, State::TransportError);
                  ++calls;
                });
  EXPECT_EQ(calls, 0) << "even a request refused at once reports from Pump()";
  // The refused request counts as pending too until its completion has run.
  EXPECT_EQ(client_->Pending(), 2u);
  PumpUntil([&] { return calls == 2; });
  PumpFor(50ms);
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(client_->Pending(), 0u);
  EXPECT_EQ(server_.Count("/ok"), 1u) << "the header with a line break was never sent";
}

TEST_F(HttpClientTest, AbortReportsAbortedOnceAndIgnoresUnknownIds) {
  server_.Route("GET", "/slow", {.delay = 5s});
  std::vector<State> states;
  auto id = client_->Send({.url = server_.Url("/slow")}, [&](const Response& r) { states.push_back(r.state); });
  PumpFor(50ms);
  client_->Abort(id);
  // Repeating the abort must not queue a second report, and the id in the next line was never
  // handed out, so it must match nothing.
  client_->Abort(id);
  client_->Abort(id + 1000);
  EXPECT_TRUE(states.empty()) << "Abort() itself runs no callback";
  PumpUntil([&] { return !states.empty(); });
  // By now the request has reported its end, so its id is as unknown to the client as an invented
  // one.
  client_->Abort(id);
  PumpFor(50ms);
  EXPECT_EQ(states, std::vector<State>{State::Aborted});
}

TEST_F(HttpClientTest, CallbacksMayStartRequestsAndAThrowingOneStopsNoOther) {
  server_.Route("GET", "/ok", Reply{});
  int delivered = 0;
  bool chained = false;
  // The exception must stay inside Pump(): nothing in the pumping loop catches it, so if it
  // escaped, the test would fail before the other callbacks had run.
  client_->Send({.url = server_.Url("/ok")}, [&](const Response&) { throw std::runtime_error("handler failed"); });
  client_->Send({.url = server_.Url("/ok")}, [&](const Response&) {
    ++delivered;
    // Sends from within a callback, and so while Pump() is running; the client's bookkeeping must
    // allow a new request to be added at that point.
    client_->Send({.url = server_.Url("/ok")}, [&](const Response& r) { chained = r.Succeeded(); });
  });
  PumpUntil([&] { return chained; });
  EXPECT_EQ(delivered, 1);
}

TEST_F(HttpClientTest, LogCarriesNeitherQueryNorAuthorization) {
  server_.Route("GET", "/movies/mp4", Reply{});
  std::string captured;
  // The level is lowered to Debug so that the client's detailed lines are checked for secrets as
  // well.
  engine::log::SetLevel(engine::log::Level::Debug);
  int sink = engine::log::AddSink([&](engine::log::Level, std::string_view line) { captured += std::string(line) + "\n"; });
  Exchange({.url = server_.Url("/movies/mp4?token=QUERY-SECRET&id=1"),
            .headers = {{"Authorization", "Bearer HEADER-SECRET"}}});
  engine::log::RemoveSink(sink);
  // Shows that the request was logged at all; with an empty log the two checks below would pass
  // without proving anything.
  EXPECT_THAT(captured, HasSubstr("/movies/mp4"));
  EXPECT_THAT(captured, Not(HasSubstr("QUERY-SECRET")));
  EXPECT_THAT(captured, Not(HasSubstr("HEADER-SECRET")));
}

TEST_F(HttpClientTest, DownloadWritesTheWholeBodyAndReportsProgress) {
  std::string content(256 * 1024, '\0');
  // The factor 7 is odd, so every run of 256 bytes holds each byte value once, including zero and
  // line breaks. Any text conversion or stop at a zero byte would change the file.
  for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 7);
  server_.Route("GET", "/apps/download", {.body = content, .contentType = "application/octet-stream"});
  // Neither "news" nor "3" exists yet, so the download has to create the parent directories
  // itself.
  fs::path target = dir_ / "news" / "3" / "index.md";

  std::vector<std::pair<std::int64_t, std::int64_t>> progress;
  std::optional<Response> done;
  client_->Download({.url = server_.Url("/apps/download"), .headers = {{"Filepath", "x/news/3/index.md"}}}, target,
                    [&](std::int64_t received, std::int64_t total) { progress.emplace_back(received, total); },
                    [&](const Response& r) { done = r; });
  PumpUntil([&] { return done.has_value(); });

  EXPECT_TRUE(done->Succeeded());
  // A saved body is not handed over in memory as well.
  EXPECT_TRUE(done->body.empty());
  EXPECT_EQ(ReadFile(target), content);
  EXPECT_EQ(FileNames(dir_), (std::vector<std::string>{"3", "index.md", "news"})) << "no partial file is left";
  ASSERT_FALSE(progress.empty());
  // Pairs compare by received bytes first and by total second. Equal neighbours pass, so a
  // repeated report is allowed but a step back is not.
  EXPECT_TRUE(std::ranges::is_sorted(progress)) << "progress only grows";
  auto size = static_cast<std::int64_t>(content.size());
  // The last report must show the download complete, here 262144 of 262144 bytes.
  EXPECT_EQ(progress.back(), std::make_pair(size, size));
}

TEST_F(HttpClientTest, DownloadReplacesAnExistingFileAndSavesAnEmptyBody) {
  server_.Route("GET", "/new", {.body = "new"});
  server_.Route("GET", "/empty", {.status = 200, .body = ""});
  fs::path replaced = dir_ / "replaced.txt";
  fs::path empty = dir_ / "empty.txt";
  // The old text is longer than the new, so writing over it in place without truncating would
  // leave its tail behind "new".
  WriteFile(replaced, "old content that is longer");
  WriteFile(empty, "old");
  int finished = 0;
  client_->Download({.url = server_.Url("/new")}, replaced, nullptr, [&](const Response&) { ++finished; });
  client_->Download({.url = server_.Url("/empty")}, empty, nullptr, [&](const Response&) { ++finished; });
  PumpUntil([&] { return finished == 2; });
  EXPECT_EQ(ReadFile(replaced), "new");
  EXPECT_TRUE(fs::exists(empty));
  // A 200 answer with an empty body is a valid empty file and replaces the old content, unlike the
  // 204 answer in the next test, which leaves the target alone.
  EXPECT_EQ(fs::file_size(empty), 0u);
}

TEST_F(HttpClientTest, FailedDownloadLeavesTheTargetAsItWas) {
  server_.Route("GET", "/missing", {.status = 404, .body = "no such file", .contentType = "text/plain"});
  // The seven bytes of "partial" are only positions 0 to 6 of a 100-byte file. 206 lies in the
  // success range, but saving it would put a fragment in place of the whole.
  server_.Route("GET", "/range", {.status = 206, .body = "partial", .contentType = "application/octet-stream",
                                  .headers = {{"Content-Range", "bytes 0-6/100"}}});
  server_.Route("GET", "/nothing", {.status = 204});
  server_.Route("GET", "/cut", {.body = std::string(100000, 'n'), .truncateAfter = 5000});
  server_.Route("GET", "/slow", {.body = "late", .delay = 3s});
  FixtureServer stopped;
  std::string refusedUrl = stopped.Url("/file");
  stopped.Stop();

  struct Case {
    std::string name;
    std::string url;
    std::chrono::milliseconds timeout;
    State state;
    int status;
    std::string body;
  } cases[] = {
      {"404 answer", server_.Url("/missing"), 5s, State::Finished, 404, "no such file"},
      {"206 answer holding only a range", server_.Url("/range"), 5s, State::Finished, 206, "partial"},
      {"204 answer without a body", server_.Url("/nothing"), 5s, State::Finished, 204, ""},
      {"body cut off", server_.Url("/cut"), 5s, State::TransportError, 0, ""},
      {"too slow", server_.Url("/slow"), 500ms, State::TimedOut, 0, ""},
      {"refused", refusedUrl, 5s, State::TransportError, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case runs without and with an earlier file, so a failure may neither create the target
    // nor damage a cached copy.
    for (bool existed : {false, true}) {
      fs::path target = dir_ / "file.bin";
      fs::remove(target);
      if (existed) WriteFile(target, "cached");
      std::optional<Response> done;
      client_->Download({.url = c.url, .timeout = c.timeout}, target, nullptr, [&](const Response& r) { done = r; });
      PumpUntil([&] { return done.has_value(); });
      EXPECT_EQ(done->state, c.state);
      EXPECT_EQ(done->status, c.status);
      // An answer that finished but was not saved keeps its body in memory, so the caller can read
      // "no such file"; an exchange that failed delivers none.
      EXPECT_EQ(done->body, c.body);
      EXPECT_EQ(fs::exists(target), existed);
      if (existed) {
        EXPECT_EQ(ReadFile(target), "cached");
      }
      // The directory holds nothing but the target, so a staging file left beside it would raise
      // the count.
      EXPECT_EQ(FileNames(dir_).size(), existed ? 1u : 0u) << "no partial file is left";
    }
  }
}

TEST_F(HttpClientTest, AbortedDownloadLeavesNoFile) {
  std::string content(4 * 1024 * 1024, 'd');
  server_.Route("GET", "/big", {.body = content, .delay = 200ms});
  fs::path target = dir_ / "big.bin";
  std::optional<Response> done;
  auto id = client_->Download({.url = server_.Url("/big")}, target, nullptr, [&](const Response& r) { done = r; });
  // Twenty milliseconds get the request started but stay well below the server's 200 ms delay, so
  // the abort comes before the answer.
  PumpFor(20ms);
  client_->Abort(id);
  PumpUntil([&] { return done.has_value(); });
  EXPECT_EQ(done->state, State::Aborted);
  EXPECT_TRUE(FileNames(dir_).empty());
}

// Two downloads whose answers are read by the same Pump(): each completion
// aborts the other request, which has finished already and must report so.
TEST_F(HttpClientTest, AbortOfARequestFinishedInTheSamePumpIsIgnored) {
  server_.Route("GET", "/a", {.body = "first", .delay = 300ms});
  server_.Route("GET", "/b", {.body = "second", .delay = 300ms});
  fs::path targets[] = {dir_ / "a.txt", dir_ / "b.txt"};
  engine::http::RequestId ids[2] = {};
  std::optional<Response> done[2];
  for (int i : {0, 1}) {
    ids[i] = client_->Download({.url = server_.Url(i == 0 ? "/a" : "/b")}, targets[i], nullptr,
                               [&, i](const Response& r) {
                                 done[i] = r;
                                 // Both ids are set by the time this runs, because callbacks wait
                                 // for Pump() and the loop only queues requests. Index 1 - i picks
                                 // the other download: 0 aborts 1, and 1 aborts 0.
                                 client_->Abort(ids[1 - i]);
                               });
  }
  // Pumping stops as soon as the server has seen both requests. Their answers are held back for
  // 300 ms, and the 800 ms sleep below outlasts that.
  PumpUntil([&] { return server_.Count("/a") + server_.Count("/b") == 2; });
  // Both answers arrive while nobody pumps, so the next Pump() reads them together.
  std::this_thread::sleep_for(800ms);
  client_->Pump();
  // ASSERT is needed here because the checks below dereference both results.
  ASSERT_TRUE(done[0] && done[1]) << "both downloads must end in the same Pump()";
  PumpFor(20ms);
  for (int i : {0, 1}) {
    SCOPED_TRACE(i);
    EXPECT_EQ(done[i]->state, State::Finished) << engine::http::StateName(done[i]->state);
    EXPECT_EQ(done[i]->status, 200);
  }
  EXPECT_EQ(ReadFile(targets[0]), "first");
  EXPECT_EQ(ReadFile(targets[1]), "second");
  EXPECT_EQ(client_->Pending(), 0u);
}

// The peak resident memory of this process since the last ResetPeakMemory, in bytes.
std::size_t PeakMemory() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    // The kernel gives the value in kB after the label. From "VmHWM: 20480 kB" stoul skips the
    // blank, stops at the unit and yields 20480, which becomes 20971520 bytes.
    if (line.starts_with("VmHWM:")) return std::stoul(line.substr(6)) * 1024;
  }
  return 0;
}
// On Linux, writing 5 to this file sets the recorded peak back to the current resident size.
void ResetPeakMemory() { std::ofstream("/proc/self/clear_refs") << "5"; }

TEST_F(HttpClientTest, AnAnswerOverTheBodyLimitIsCutOffWhileItArrives) {
  constexpr std::size_t kHundredMegabytes = 100 * 1024 * 1024;
  server_.Route("GET", "/huge", {.contentType = "application/octet-stream", .generatedBodyBytes = kHundredMegabytes});
  // Without the reset, a high peak from an earlier test in the same process could hide the growth
  // measured here.
  ResetPeakMemory();
  const std::size_t peakBefore = PeakMemory();
  tessera::testing::LogCapture log;

  Response response = Exchange({.url = server_.Url("/huge")});

  EXPECT_EQ(response.state, State::TransportError) << engine::http::StateName(response.state);
  EXPECT_THAT(response.error, HasSubstr("limit of 16777216 bytes"));
  EXPECT_TRUE(response.body.empty());
  EXPECT_EQ(log.Count("larger than the limit"), 1u) << log.All();
  // The client stopped reading at the limit: the server got rid of little more
  // than that (what the sockets' buffers take), and the client never held it.
  EXPECT_LT(server_.GeneratedBytesSent(), kHundredMegabytes / 2);
  // The 64 MiB allowance leaves room for the 16 MiB limit and for buffers, but not for the 100 MiB
  // body. The peak only rises after the reset, so the unsigned subtraction does not wrap.
  EXPECT_LT(PeakMemory() - peakBefore, 64u * 1024 * 1024);
}

// The limit itself is still allowed: with a limit of 1000, a body of 1000 bytes finishes and one
// of 1001 fails.
TEST_F(HttpClientTest, ABodyUpToTheLimitArrivesWholeAndOneByteMoreIsATransportError) {
  const std::size_t limit = engine::http::kDefaultMaxBodyBytes;
  struct Case {
    const char* name;
    std::size_t bodyBytes;
    std::size_t maxBodyBytes;
    State expected;
  } cases[] = {
      {"exactly the default limit", limit, limit, State::Finished},
      {"one byte over the default limit", limit + 1, limit, State::TransportError},
      {"a request's own small limit", 1000, 1000, State::Finished},
      {"one byte over a request's own limit", 1001, 1000, State::TransportError},
      {"a request's own larger limit", limit + 1, limit + 1, State::Finished},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server_.Route("GET", "/body", {.generatedBodyBytes = c.bodyBytes});
    Request request{.url = server_.Url("/body")};
    request.maxBodyBytes = c.maxBodyBytes;
    Response response = Exchange(request);
    EXPECT_EQ(response.state, c.expected) << response.error;
    // A body over the limit is dropped entirely; the bytes that had arrived are not passed on as a
    // partial result.
    EXPECT_EQ(response.body.size(), c.expected == State::Finished ? c.bodyBytes : 0u);
  }
}

TEST_F(HttpClientTest, ADownloadSavesABodyOverTheLimitButKeepsOtherAnswersWithinIt) {
  // Four mebibytes above the default limit, so the movie could not be delivered in memory without
  // a higher limit of its own.
  const std::size_t overDefault = engine::http::kDefaultMaxBodyBytes + 4 * 1024 * 1024;
  server_.Route("GET", "/movie", {.contentType = "application/octet-stream", .generatedBodyBytes = overDefault});
  server_.Route("GET", "/error", {.status = 500, .body = std::string(2000, 'e'), .contentType = "text/plain"});
  fs::path saved = dir_ / "movie.mp4";
  fs::path untouched = dir_ / "cached.bin";
  WriteFile(untouched, "cached");

  std::optional<Response> movie, error;
  client_->Download({.url = server_.Url("/movie")}, saved, nullptr, [&](const Response& r) { movie = r; });
  Request small{.url = server_.Url("/error")};
  // The 2000-byte error text exceeds this limit, so the caller sees a TransportError instead of a
  // finished exchange with status 500.
  small.maxBodyBytes = 1000;
  client_->Download(small, untouched, nullptr, [&](const Response& r) { error = r; });
  // The longer limit leaves time for the large body to arrive and be written to disk.
  PumpUntil([&] { return movie && error; }, 30s);

  EXPECT_TRUE(movie->Succeeded()) << movie->error;
  EXPECT_EQ(fs::file_size(saved), overDefault);
  EXPECT_EQ(error->state, State::TransportError) << "the 500 answer's body is held in memory, so it has the limit";
  EXPECT_EQ(ReadFile(untouched), "cached");
  EXPECT_EQ(FileNames(dir_), (std::vector<std::string>{"cached.bin", "movie.mp4"}));
}

TEST(HttpClientInstall, TheReturnsTheInstalledClient) {
  // Clears whatever client might be installed already, so that the() has nothing to return and
  // must throw.
  engine::http::Client::uninstall();
  EXPECT_THROW(engine::http::Client::the(), std::logic_error);
  auto& installed = engine::http::Client::install(engine::curl::CreateClient());
  EXPECT_EQ(&engine::http::Client::the(), &installed);
  // The installed client is global to the process and is removed again so that it does not carry
  // over into other tests.
  engine::http::Client::uninstall();
}

}  // namespace
