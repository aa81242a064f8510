// Three server instances behind nginx on one PostgreSQL, as scripts/cluster.sh
// starts them: registrations and ticket keys across the instances, an
// instance killed under load, and the database restarted under load.

#include "fuzz/server/raw_http.h"
#include "server/testing/postgres_cluster.h"
#include "server/testing/reference_server.h"
#include "server/testing/test_helpers.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

namespace {

using Tessera::Testing::RunAtOnce;
namespace fs = std::filesystem;
using Json = nlohmann::json;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const fs::path kSource = TESSERA_SOURCE_DIR;

bool NginxInstalled() {
  return access("/usr/sbin/nginx", X_OK) == 0 || std::system("command -v nginx >/dev/null 2>&1") == 0;
}

int FreePort() {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  close(fd);
  return ntohs(address.sin_port);
}

// scripts/cluster.sh with the test fixture, run until the object goes.
class Cluster {
 public:
  struct Instance {
    int pid;
    int port;
  };

  Cluster() {
    std::string pattern = (fs::temp_directory_path() / "tessera-cluster-test-XXXXXX").string();
    _state = mkdtemp(pattern.data());
    _port = FreePort();
    std::vector<std::string> arguments = {"/bin/bash", (kSource / "scripts/cluster.sh").string(),
                                          "--port", std::to_string(_port), "--server", TESSERA_SERVER_BINARY,
                                          "--content", (kSource / "tests/server/fixture").string(),
                                          "--state", _state.string(), "--",
                                          "--register-rate", "0"};
    std::vector<char*> argv;
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    _pid = fork();
    if (_pid == 0) {
      setpgid(0, 0);  // a group of its own, so that the whole cluster can be stopped at once
      execv(argv[0], argv.data());
      _exit(127);
    }
    auto deadline = Clock::now() + 90s;
    while (!fs::exists(_state / "address")) {
      if (Clock::now() > deadline || waitpid(_pid, nullptr, WNOHANG) == _pid) {
        Stop();
        throw std::runtime_error("scripts/cluster.sh did not come up");
      }
      std::this_thread::sleep_for(50ms);
    }
    std::ifstream list(_state / "instances");
    for (Instance instance{}; list >> instance.pid >> instance.port;) _instances.push_back(instance);
  }

  ~Cluster() { Stop(); }

  int Port() const { return _port; }
  const std::vector<Instance>& Instances() const { return _instances; }
  // private-postgres.sh stop|start|destroy on the cluster's database.
  bool Postgres(const char* command) const {
    std::string line = "bash '" + (kSource / "server/deploy/private-postgres.sh").string() + "' " + command + " '" +
                       (_state / "postgres").string() + "' >/dev/null";
    return std::system(line.c_str()) == 0;
  }

 private:
  // The script stops what it started; one that has not within half a minute
  // is stopped with its instances and nginx, and its database removed here.
  void Stop() {
    if (_pid > 0) {
      kill(_pid, SIGTERM);
      auto deadline = Clock::now() + 30s;
      while (waitpid(_pid, nullptr, WNOHANG) != _pid) {
        if (Clock::now() > deadline) {
          kill(-_pid, SIGKILL);
          waitpid(_pid, nullptr, 0);
          break;
        }
        std::this_thread::sleep_for(20ms);
      }
      _pid = -1;
    }
    Postgres("destroy");
    std::error_code ignored;
    fs::remove_all(_state, ignored);
  }

  fs::path _state;
  int _port = 0;
  int _pid = -1;
  std::vector<Instance> _instances;
};

class ClusterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!Tessera::Testing::PostgresCluster::Installed()) GTEST_SKIP() << "PostgreSQL is not installed";
    if (!NginxInstalled()) GTEST_SKIP() << "nginx is not installed";
    cluster = std::make_unique<Cluster>();
  }

  static httplib::Client Client(int port) {
    httplib::Client client("127.0.0.1", port);
    client.set_connection_timeout(5);
    client.set_read_timeout(10);
    return client;
  }
  httplib::Result Register(httplib::Client& client) {
    return client.Post("/api/v1/users/device_identifier",
                       httplib::Params{{"device_type", "other"}, {"device_token", ""}, {"fernet_token", ""},
                                       {"app_id", "1"}, {"app_version", "2.0.4"}});
  }
  static std::string TokenOf(const httplib::Result& res) {
    if (!res || res->status != 200) return "";
    auto body = Json::parse(res->body, nullptr, false);
    return body.is_object() && body["fernet_token"].is_string() ? body["fernet_token"].get<std::string>() : "";
  }

  std::unique_ptr<Cluster> cluster;
};


// `count` registrations on connections of their own, all sent before any
// answer is read: one thread holds them all at once. The tokens answered.
std::vector<std::string> RegisterAtOnce(int port, int count) {
  const std::string form = "device_type=other&device_token=&fernet_token=&app_id=1&app_version=2.0.4";
  const std::string request = "POST /api/v1/users/device_identifier HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                              "Connection: close\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                              "Content-Length: " + std::to_string(form.size()) + "\r\n\r\n" + form;
  std::vector<int> sockets;
  for (int i = 0; i < count; ++i) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) sockets.push_back(fd);
  }
  for (int fd : sockets) send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  std::vector<std::string> received(sockets.size());
  std::vector<pollfd> open;
  for (int fd : sockets) open.push_back({fd, POLLIN, 0});
  auto deadline = Clock::now() + 60s;
  std::size_t left = open.size();
  while (left > 0 && Clock::now() < deadline) {
    if (poll(open.data(), open.size(), 1000) <= 0) continue;
    for (std::size_t i = 0; i < open.size(); ++i) {
      if (open[i].fd < 0 || !(open[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buffer[4096];
      ssize_t got = recv(open[i].fd, buffer, sizeof buffer, 0);
      if (got > 0) {
        received[i].append(buffer, static_cast<std::size_t>(got));
      } else {
        close(open[i].fd);
        open[i].fd = -1;  // answered (Connection: close) or gone
        --left;
      }
    }
  }
  for (const auto& watch : open) {
    if (watch.fd >= 0) close(watch.fd);
  }
  std::vector<std::string> tokens;
  for (const auto& bytes : received) {
    auto parsed = Tessera::Server::Fuzz::ParseAnswers(bytes, [](std::size_t) { return false; });
    if (parsed.answers.size() != 1 || parsed.answers[0].status != 200) continue;
    auto body = Json::parse(parsed.answers[0].body, nullptr, false);
    if (body.is_object() && body["fernet_token"].is_string()) tokens.push_back(body["fernet_token"]);
  }
  return tokens;
}

TEST_F(ClusterTest, AThousandRegistrationsAtOnceGiveAThousandTokensValidOnEveryInstance) {
  constexpr int kRegistrations = 1000;
  ASSERT_GE(Tessera::Testing::RaiseDescriptorLimit(kRegistrations + 256), kRegistrations + 256u)
      << "the descriptor limit of this machine is too low for the test";
  std::vector<std::string> tokens = RegisterAtOnce(cluster->Port(), kRegistrations);
  std::set<std::string> distinct(tokens.begin(), tokens.end());
  EXPECT_EQ(distinct.size(), static_cast<std::size_t>(kRegistrations));
  for (const auto& instance : cluster->Instances()) {
    SCOPED_TRACE("instance on port " + std::to_string(instance.port));
    auto client = Client(instance.port);
    client.set_keep_alive(true);
    int valid = 0;
    for (const auto& token : distinct) {
      auto res = client.Get("/api/v1/policies", {{"Authorization", "Bearer " + token}});
      valid += res && res->status == 200 ? 1 : 0;
    }
    EXPECT_EQ(valid, kRegistrations);
  }
}

TEST_F(ClusterTest, FiftyOpeningsOfOneKeySpreadOverTheInstancesShowTheFormOnce) {
  auto client = Client(cluster->Port());
  std::string token = TokenOf(Register(client));
  ASSERT_FALSE(token.empty());
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    auto issued = client.Post("/api/v1/tickets/access_key", {{"Authorization", "Bearer " + token}},
                              httplib::Params{{"ticket_id", "1"}});
    ASSERT_TRUE(issued);
    ASSERT_EQ(issued->status, 200);
    std::string key = Json::parse(issued->body)["key"];
    std::vector<int> statuses(50);
    RunAtOnce(50, [&](int i) {
      const auto& instance = cluster->Instances()[static_cast<std::size_t>(i) % cluster->Instances().size()];
      auto res = Client(instance.port).Get(("/api/v1/web/ticket?key=" + key).c_str());
      statuses[static_cast<std::size_t>(i)] = res ? res->status : 0;
    });
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 200), 1);
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 410), 49);
  }
}

std::string FixtureBytes(const std::string& relative) {
  std::ifstream in(kSource / "tests/server/fixture" / relative, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// nginx sends the files the instances name, with the answers the app gets
// from a single server: whole, one range, several ranges as the whole file,
// a range past the end refused by the instance, the "//" movie address and
// the stream segments.
TEST_F(ClusterTest, FilesThroughNginxKeepTheirAnswers) {
  auto client = Client(cluster->Port());
  std::string token = TokenOf(Register(client));
  const std::string bytes = FixtureBytes("news/1/index.md");
  const std::string size = std::to_string(bytes.size());
  struct Case {
    std::string range;
    int status;
    std::string body;
    std::string contentRange;
  };
  for (const Case& c : {Case{"", 200, bytes, ""}, Case{"bytes=2-9", 206, bytes.substr(2, 8), "bytes 2-9/" + size},
                        Case{"bytes=-4", 206, bytes.substr(bytes.size() - 4), "bytes " + std::to_string(bytes.size() - 4) +
                                                                                   "-" + std::to_string(bytes.size() - 1) + "/" + size},
                        Case{"bytes=0-1,4-5", 200, bytes, ""}, Case{"bytes=5-1", 200, bytes, ""},
                        Case{"items=0-1", 200, bytes, ""}, Case{"bytes=" + size + "-", 416, "", "bytes */" + size}}) {
    SCOPED_TRACE(c.range);
    httplib::Headers headers = {{"Authorization", "Bearer " + token}, {"Filepath", "fx/news/1/index.md"}};
    if (!c.range.empty()) headers.emplace("Range", c.range);
    auto res = client.Get("/api/v1/apps/download", headers);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, c.status);
    EXPECT_EQ(res->get_header_value("Content-Range"), c.contentRange);
    if (c.status == 416) {
      EXPECT_TRUE(Json::parse(res->body).contains("error"));
    } else {
      EXPECT_EQ(res->body, c.body);
      EXPECT_EQ(res->get_header_value("Content-Type"), "text/markdown; charset=utf-8");
    }
  }
  EXPECT_EQ(client.Get("/api/v1/apps/download", {{"Filepath", "fx/news/1/index.md"}})->status, 401);
  EXPECT_EQ(client.Get("/_objects/" + std::string("00/00"))->status, 404) << "the object folder is internal";

  auto movie = client.Get(("/api//v1/movies/mp4?token=" + token + "&id=1").c_str());
  ASSERT_TRUE(movie);
  EXPECT_EQ(movie->status, 200);
  EXPECT_EQ(movie->body, FixtureBytes("movies/1/movie.mp4"));
  EXPECT_EQ(movie->get_header_value("Content-Type"), "video/mp4");
  auto playlist = client.Get(("/api/v1/movies/m3u8?token=" + token + "&id=1").c_str());
  ASSERT_EQ(playlist->status, 200);
  std::vector<std::string> segments;
  std::istringstream lines(playlist->body);
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line[0] != '#') segments.push_back(line);
  }
  ASSERT_EQ(segments.size(), 2u);
  EXPECT_EQ(client.Get(("/api/v1/movies/" + segments[0]).c_str())->body, "SEGMENT0");
  EXPECT_EQ(client.Get(("/api/v1/movies/" + segments[1]).c_str())->body, "SEGMENT1");
}

// Clients keep registering and reading the news through nginx; what each
// request got is kept, in the order they were sent.
class Load {
 public:
  Load(int port, int clients, std::string token) {
    for (int c = 0; c < clients; ++c) {
      _threads.emplace_back([this, port, c, token] {
        httplib::Client client("127.0.0.1", port);
        client.set_keep_alive(true);
        client.set_connection_timeout(5);
        client.set_read_timeout(10);
        for (int n = 0; !_stop; ++n) {
          bool registration = (n + c) % 2 == 0;
          auto res = registration ? client.Post("/api/v1/users/device_identifier",
                                                httplib::Params{{"device_type", "other"}, {"device_token", ""},
                                                                {"fernet_token", ""}, {"app_id", "1"},
                                                                {"app_version", "2.0.4"}})
                                  : client.Get("/api/v1/news", {{"Authorization", "Bearer " + token}});
          Record(registration, res);
        }
      });
    }
  }
  ~Load() { Stop(); }

  struct Outcome {
    bool registration;
    int status;  // 0: no answer
    std::string body;
  };

  void Stop() {
    _stop = true;
    for (auto& thread : _threads) {
      if (thread.joinable()) thread.join();
    }
  }
  std::size_t Count() {
    std::lock_guard lock(_mutex);
    return _outcomes.size();
  }
  void WaitFor(std::size_t count, std::chrono::seconds limit = 60s) {
    auto deadline = Clock::now() + limit;
    while (Count() < count && Clock::now() < deadline) std::this_thread::sleep_for(5ms);
  }
  std::vector<Outcome> Outcomes() {
    std::lock_guard lock(_mutex);
    return _outcomes;
  }

 private:
  void Record(bool registration, const httplib::Result& res) {
    std::lock_guard lock(_mutex);
    _outcomes.push_back({registration, res ? res->status : 0, res ? res->body : ""});
  }

  std::atomic<bool> _stop = false;
  std::mutex _mutex;
  std::vector<Outcome> _outcomes;
  std::vector<std::thread> _threads;
};

TEST_F(ClusterTest, AnInstanceKilledUnderLoadCostsOnlyTheRequestsItHadInFlight) {
  constexpr int kClients = 12;
  auto client = Client(cluster->Port());
  std::string token = TokenOf(Register(client));
  Load load(cluster->Port(), kClients, token);
  load.WaitFor(300);
  kill(cluster->Instances()[0].pid, SIGKILL);
  std::size_t killedAt = load.Count();
  load.WaitFor(killedAt + 1500);
  load.Stop();
  auto outcomes = load.Outcomes();
  ASSERT_GE(outcomes.size(), killedAt + 1500);
  std::size_t failed = 0;
  for (std::size_t i = 0; i < outcomes.size(); ++i) {
    if (outcomes[i].status != 200) {
      ++failed;
      EXPECT_GE(i + kClients, killedAt) << "a request failed before the kill: " << outcomes[i].status;
    }
  }
  EXPECT_LE(failed, static_cast<std::size_t>(kClients)) << "more failures than requests in flight";
  std::printf("%zu of %zu requests failed; %d clients were in flight when instance %d was killed\n", failed,
              outcomes.size(), kClients, cluster->Instances()[0].pid);
  // The other two instances serve on.
  for (std::size_t i = outcomes.size() - 500; i < outcomes.size(); ++i) EXPECT_EQ(outcomes[i].status, 200) << i;
}

TEST_F(ClusterTest, ThePostgresRestartedUnderLoadGives503sNeverAWrongAnswerAndTheInstancesRecover) {
  auto client = Client(cluster->Port());
  std::string token = TokenOf(Register(client));
  const std::string news = client.Get("/api/v1/news", {{"Authorization", "Bearer " + token}})->body;
  ASSERT_TRUE(Json::parse(news).is_array());
  Load load(cluster->Port(), 8, token);
  load.WaitFor(200);

  ASSERT_TRUE(cluster->Postgres("stop"));
  // Every instance tells that its database is gone.
  auto deadline = Clock::now() + 20s;
  for (const auto& instance : cluster->Instances()) {
    auto health = Client(instance.port);
    while (Clock::now() < deadline) {
      auto res = health.Get("/healthz");
      if (res && res->status == 503) break;
      std::this_thread::sleep_for(20ms);
    }
    auto res = health.Get("/healthz");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 503);
    EXPECT_EQ(Json::parse(res->body)["database"], "unreachable");
  }
  std::size_t down = load.Count();
  load.WaitFor(down + 100);
  ASSERT_TRUE(cluster->Postgres("start"));
  std::size_t back = load.Count();

  // Recovered once the last 200 requests all succeeded, with no instance restarted.
  auto recovered = [&] {
    auto outcomes = load.Outcomes();
    if (outcomes.size() < back + 200) return false;
    return std::all_of(outcomes.end() - 200, outcomes.end(), [](const auto& o) { return o.status == 200; });
  };
  deadline = Clock::now() + 30s;
  while (!recovered() && Clock::now() < deadline) std::this_thread::sleep_for(20ms);
  load.Stop();
  EXPECT_TRUE(recovered());
  for (const auto& instance : cluster->Instances()) EXPECT_EQ(kill(instance.pid, 0), 0) << "instance restarted or gone";

  std::size_t unavailable = 0;
  for (const auto& outcome : load.Outcomes()) {
    ASSERT_TRUE(outcome.status == 200 || outcome.status == 503) << outcome.status << " " << outcome.body;
    if (outcome.status == 503) {
      ++unavailable;
      EXPECT_TRUE(Json::parse(outcome.body).contains("error")) << outcome.body;
    } else if (outcome.registration) {
      EXPECT_EQ(Json::parse(outcome.body)["fernet_token"].get<std::string>().size(), 43u) << outcome.body;
    } else {
      EXPECT_EQ(outcome.body, news);
    }
  }
  EXPECT_GT(unavailable, 0u) << "the database was away while requests came in";
  std::printf("%zu requests, %zu answered 503 while the database was away, the rest 200\n", load.Outcomes().size(),
              unavailable);
}

}  // namespace
