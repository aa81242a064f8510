#pragma once
// The inquiry form's message to the content server. No payload: the caller
// learns only whether the server took the message.

#include "api/RequestBase.h"

#include <string>

namespace Tessera::Request {

class Inquiry : public Base {
 public:
  // Status check, then POST inquiry/send with Bearer credentials and the
  // fields `app_id` ("1"), `from`, `name`, `subject` (= title) and `str`, the
  // texts exactly as given. Any 200 answer is a success, whatever its body.
  void Send(Done done, std::string from, std::string name, std::string title, std::string str) const;
};

}  // namespace Tessera::Request
