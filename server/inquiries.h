#pragma once
// Messages sent from the app's inquiry form.

#include <cstdint>
#include <string>

namespace Tessera::Server {

class Database;

struct Inquiry {
  std::int64_t appId = 0;
  std::string from;
  std::string name;
  std::string subject;
  std::string message;  // the form field "str"
};

class Inquiries {
 public:
  explicit Inquiries(Database& database) : _database(database) {}
  void Save(std::int64_t deviceId, const Inquiry& inquiry, std::int64_t now);

 private:
  Database& _database;
};

}  // namespace Tessera::Server
