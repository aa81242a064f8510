#pragma once
// Raw HTTP over a loopback socket for the request fuzzer: the input goes out
// byte for byte, and what comes back is split into answers and checked for
// being well formed.

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Tessera::Server::Fuzz {

struct Exchange {
  std::string received;
  bool reset = false;     // the server reset the connection (unread request bytes)
  bool timedOut = false;  // the server neither answered nor closed before the deadline
};

// Sends `request` and reads until the server closes the connection. Once
// `enough(received)` holds, the sending side is closed, which tells a server
// waiting for a further request on the connection that none will come.
Exchange SendRaw(int port, std::string_view request, std::chrono::milliseconds deadline,
                 const std::function<bool(std::string_view received)>& enough);

struct Answer {
  int status = 0;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;

  // The value of the first header of this name (compared without case).
  std::optional<std::string> Header(std::string_view name) const;
};

struct ParsedAnswers {
  std::vector<Answer> answers;  // final answers only; 1xx interim answers are left out
  std::string error;            // empty when every byte belonged to a well-formed answer
  bool cutShort = false;        // the last answer ended before its announced length
};

// Splits the received bytes into answers. `withoutBody(i)` tells whether the
// i-th final answer is to a HEAD request (its Content-Length describes a body
// that is not sent).
ParsedAnswers ParseAnswers(std::string_view received, const std::function<bool(std::size_t)>& withoutBody);

}  // namespace Tessera::Server::Fuzz
