#pragma once
// One-time access keys for the ticket application page, and the applications.
// Opening the page spends the key and hands the page a form credential of its
// own, so a key can never open the page twice.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Tessera::Server {

class Database;

enum class CredentialState { Valid, Unknown, Used, Expired };

struct OpenedPage {
  CredentialState state = CredentialState::Unknown;
  std::int64_t ticketId = 0;
  std::string formToken;  // set when the state is Valid
};

struct ApplicationForm {
  CredentialState state = CredentialState::Unknown;
  std::int64_t ticketId = 0;
  std::int64_t deviceId = 0;
};

struct Application {
  std::string name;
  std::string email;
  int seats = 0;
};

class Tickets {
 public:
  static constexpr std::int64_t kKeyLifetime = 10 * 60;
  static constexpr std::int64_t kFormLifetime = 30 * 60;

  explicit Tickets(Database& database) : _database(database) {}

  std::string IssueAccessKey(std::int64_t ticketId, std::int64_t deviceId, std::int64_t now);
  OpenedPage OpenWithKey(std::string_view key, std::int64_t now);
  ApplicationForm CheckForm(std::string_view formToken, std::int64_t now);
  // Stores the application and spends the form credential, or does neither
  // when the credential is no longer valid.
  CredentialState Apply(std::string_view formToken, const Application& application, std::int64_t now);

 private:
  Database& _database;
};

}  // namespace Tessera::Server
