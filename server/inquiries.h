#pragma once
// Messages sent from the app's inquiry form.

#include <cstdint>
#include <string>
#include <vector>

namespace Tessera::Server {

class Database;

struct Inquiry {
  std::int64_t appId = 0;
  std::string from;
  std::string name;
  std::string subject;  // the form field "subject", the app's title
  std::string message;  // the form field "str"
};

struct StoredInquiry {
  std::int64_t id = 0;
  std::int64_t deviceId = 0;  // the device whose token sent it
  std::int64_t createdAt = 0;
  Inquiry inquiry;
};

class Inquiries {
 public:
  explicit Inquiries(Database& database) : _database(database) {}
  void Save(std::int64_t deviceId, const Inquiry& inquiry, std::int64_t now);
  // Every stored inquiry, oldest first.
  std::vector<StoredInquiry> All();

 private:
  Database& _database;
};

}  // namespace Tessera::Server
