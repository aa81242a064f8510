/*
 * Sends a request unchanged over a loopback TCP connection, collects the bytes that come back, and
 * splits them into answers while checking their framing. SendRaw runs one socket from a poll loop
 * and returns the raw bytes with the way the exchange ended; socket failures it does not expect
 * are thrown. ParseAnswers then walks those bytes with a single position, passing each head to
 * ReadHead and each chunked body to ReadChunked. Broken syntax comes back as an error text, while
 * bytes that stop too early set cutShort.
 */
#include "fuzz/server/raw_http.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <stdexcept>

namespace Tessera::Server::Fuzz {
namespace {

using Clock = std::chrono::steady_clock;

// Owns the descriptor, so that each return and throw in SendRaw closes it. Copying is deleted
// because two owners would close the same descriptor twice.
class Socket {
 public:
  Socket() : _fd(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    if (_fd < 0) throw std::runtime_error(std::string("socket: ") + std::strerror(errno));
  }
  ~Socket() { close(_fd); }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  int fd() const { return _fd; }

 private:
  int _fd;
};

// Never negative, because poll takes a negative timeout as waiting without end. The cast drops
// fractions: 0.6 ms left gives 0, and poll returns at once.
int MillisecondsLeft(Clock::time_point end) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

bool IsTokenChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || std::strchr("!#$%&'*+-.^_`|~", c) != nullptr;
}

// The whole text must be digits that fit the type: "12" gives 12, while "", "+5", "12x" and an
// overflowing number give nullopt.
std::optional<std::size_t> DecimalSize(std::string_view text) {
  std::size_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<std::size_t> HexSize(std::string_view text) {
  std::size_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
  if (text.empty() || error != std::errc()) return std::nullopt;
  return value;
}

// "HTTP/1.x NNN reason" and "Name: value" lines; the first problem, or empty.
std::string ReadHead(std::string_view head, Answer& answer) {
  std::size_t lineEnd = head.find("\r\n");
  std::string_view statusLine = head.substr(0, lineEnd);
  if (statusLine.size() < 12 || (statusLine.substr(0, 9) != "HTTP/1.1 " && statusLine.substr(0, 9) != "HTTP/1.0 ") ||
      !std::isdigit(static_cast<unsigned char>(statusLine[9])) ||
      !std::isdigit(static_cast<unsigned char>(statusLine[10])) ||
      !std::isdigit(static_cast<unsigned char>(statusLine[11])) || (statusLine.size() > 12 && statusLine[12] != ' ')) {
    return "malformed status line '" + std::string(statusLine) + "'";
  }
  answer.status = (statusLine[9] - '0') * 100 + (statusLine[10] - '0') * 10 + (statusLine[11] - '0');
  if (answer.status < 100 || answer.status > 599) return "status out of range: " + std::string(statusLine);
  // The line was cut at the first CR LF pair, so a CR or LF still in it stands alone.
  if (statusLine.find_first_of("\r\n") != std::string_view::npos) return "stray line break in the status line";

  // The head comes without its closing blank line, so the last header line has no line break after
  // it and ends the loop.
  while (lineEnd != std::string_view::npos) {
    std::size_t start = lineEnd + 2;
    lineEnd = head.find("\r\n", start);
    std::string_view line = head.substr(start, lineEnd == std::string_view::npos ? head.npos : lineEnd - start);
    std::size_t colon = line.find(':');
    // An empty name is refused, and so is a space before the colon, since a space is not a token
    // character.
    if (colon == 0 || colon == std::string_view::npos ||
        !std::all_of(line.begin(), line.begin() + static_cast<std::ptrdiff_t>(colon), IsTokenChar)) {
      return "malformed header line '" + std::string(line) + "'";
    }
    if (line.find_first_of("\r\n") != std::string_view::npos) return "stray line break in a header";
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    answer.headers.emplace_back(std::string(line.substr(0, colon)), std::string(value));
  }
  return "";
}

enum class BodyEnd { Complete, CutShort, Malformed };

// Reads a chunked body starting at `pos`; moves `pos` past it.
BodyEnd ReadChunked(std::string_view bytes, std::size_t& pos, std::string& body) {
  while (true) {
    std::size_t lineEnd = bytes.find("\r\n", pos);
    if (lineEnd == std::string_view::npos) return BodyEnd::CutShort;
    std::string_view sizeText = bytes.substr(pos, lineEnd - pos);
    // A chunk extension after ';' is dropped before the size is read: "1a;x=y" gives 26.
    auto size = HexSize(sizeText.substr(0, sizeText.find(';')));
    if (!size) return BodyEnd::Malformed;
    pos = lineEnd + 2;
    if (*size == 0) {
      std::size_t trailerEnd = bytes.find("\r\n", pos);
      if (trailerEnd == std::string_view::npos) return BodyEnd::CutShort;
      pos = trailerEnd + 2;
      return BodyEnd::Complete;
    }
    // The extra 2 is the line break that closes the chunk's data. For "5\r\nhello\r\n0\r\n\r\n"
    // the data starts at 3, the next size line at 10, and pos ends at 15.
    if (bytes.size() - pos < *size + 2) return BodyEnd::CutShort;
    if (bytes.substr(pos + *size, 2) != "\r\n") return BodyEnd::Malformed;
    body.append(bytes.substr(pos, *size));
    pos += *size + 2;
  }
}

}  // namespace

std::optional<std::string> Answer::Header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (EqualsIgnoringCase(key, name)) return value;
  }
  return std::nullopt;
}

Exchange SendRaw(int port, std::string_view request, std::chrono::milliseconds deadline,
                 const std::function<bool(std::string_view received)>& enough) {
  // Fixed once, so that each poll waits for the time that remains and not for the full deadline
  // again.
  Clock::time_point end = Clock::now() + deadline;
  Socket socket;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(socket.fd(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    throw std::runtime_error(std::string("connect: ") + std::strerror(errno));
  }
  Exchange exchange;
  std::size_t sent = 0;
  bool sending = true;
  bool open = true;  // the sending side; httplib writes nothing to a peer that has closed it
  char buffer[64 * 1024];
  while (true) {
    if (sending && sent == request.size()) sending = false;
    // Checked only once sending has stopped, since closing the sending side earlier would cut off
    // the rest of the request.
    if (open && !sending && enough(exchange.received)) {
      shutdown(socket.fd(), SHUT_WR);
      open = false;
    }
    // POLLOUT is asked for only while bytes remain to be sent; a socket with room to write would
    // otherwise wake poll at once on each round.
    pollfd watch{socket.fd(), static_cast<short>(POLLIN | (sending ? POLLOUT : 0)), 0};
    int ready = poll(&watch, 1, MillisecondsLeft(end));
    if (ready == 0) {
      exchange.timedOut = true;
      return exchange;
    }
    if (ready < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error(std::string("poll: ") + std::strerror(errno));
    }
    if (sending && (watch.revents & POLLOUT)) {
      // MSG_NOSIGNAL makes a write to a closed connection fail with an error; without it SIGPIPE
      // would by default end the process.
      ssize_t wrote = send(socket.fd(), request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
      if (wrote > 0) {
        sent += static_cast<std::size_t>(wrote);
      } else if (errno != EAGAIN && errno != EINTR) {
        sending = false;  // the server closed early; read what it answered
      }
    }
    // Hang-up and error are read as well, because recv then tells an orderly close from a reset
    // and still delivers data that is waiting.
    if (watch.revents & (POLLIN | POLLHUP | POLLERR)) {
      ssize_t got = recv(socket.fd(), buffer, sizeof buffer, 0);
      if (got > 0) {
        exchange.received.append(buffer, static_cast<std::size_t>(got));
      } else if (got == 0) {
        return exchange;
      } else if (errno == ECONNRESET) {
        // Bytes received before the reset stay in the exchange.
        exchange.reset = true;
        return exchange;
      } else if (errno != EAGAIN && errno != EINTR) {
        throw std::runtime_error(std::string("recv: ") + std::strerror(errno));
      }
    }
  }
}

ParsedAnswers ParseAnswers(std::string_view bytes, const std::function<bool(std::size_t)>& withoutBody) {
  ParsedAnswers parsed;
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    std::size_t headEnd = bytes.find("\r\n\r\n", pos);
    if (headEnd == std::string_view::npos) {
      parsed.cutShort = true;
      return parsed;
    }
    Answer answer;
    parsed.error = ReadHead(bytes.substr(pos, headEnd - pos), answer);
    if (!parsed.error.empty()) return parsed;
    pos = headEnd + 4;

    bool interim = answer.status < 200;
    // The index passed is the number of final answers so far, so interim ones do not shift it:
    // after a 100, the following 200 is still answer 0.
    bool noBody = interim || answer.status == 204 || answer.status == 304 || withoutBody(parsed.answers.size());
    auto transfer = answer.Header("Transfer-Encoding");
    auto length = answer.Header("Content-Length");
    if (noBody) {
      // nothing follows the head
    } else if (transfer && EqualsIgnoringCase(*transfer, "chunked")) {
      // Chunked coding is tested before Content-Length, so it decides the framing when a head
      // carries both.
      BodyEnd end = ReadChunked(bytes, pos, answer.body);
      if (end == BodyEnd::Malformed) {
        parsed.error = "malformed chunked body";
        return parsed;
      }
      parsed.cutShort = end == BodyEnd::CutShort;
    } else if (length) {
      auto size = DecimalSize(*length);
      if (!size) {
        parsed.error = "malformed Content-Length '" + *length + "'";
        return parsed;
      }
      parsed.cutShort = bytes.size() - pos < *size;
      // substr stops at the end of the bytes: with a length of 10 and 4 bytes left, the body holds
      // those 4 and cutShort is set.
      answer.body = bytes.substr(pos, *size);
      pos += answer.body.size();
    } else {
      // With neither header to frame it, the body takes all remaining bytes, and the loop ends.
      answer.body = bytes.substr(pos);  // delimited by the end of the connection
      pos = bytes.size();
    }
    // Returns before the push, so an answer that was cut short does not appear in answers.
    if (parsed.cutShort) return parsed;
    if (!interim) parsed.answers.push_back(std::move(answer));
  }
  return parsed;
}

}  // namespace Tessera::Server::Fuzz
