/*
 * Keeps one random token per install in a file and hands it out on request. The constructor gets
 * it from StoredToken, where creating the file decides whether this is the first start; otherwise
 * the stored text is read and checked. When storing fails with an exception, a token held in
 * memory takes its place. SetToken changes only whether DeviceToken offers the token, not the
 * token itself.
 */
#include "platform/desktop/push.h"

#include "platform/files.h"
#include "platform/log.h"

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

namespace engine {
namespace fs = std::filesystem;

namespace {

constexpr const char* kFileName = "push-token";

bool IsToken(const std::string& text) {
  // The length must be exact: a trailing newline makes 33 characters, which counts as damaged.
  return text.size() == 32 && text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

std::string ReadToken(const fs::path& file) {
  // A file that cannot be opened reads as empty text, which IsToken then refuses.
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The stored token, made and stored first when there is none (or a damaged one).
std::string StoredToken(const fs::path& directory) {
  desktop::EnsurePrivateDirectory(directory);
  fs::path file = directory / kFileName;
  std::string token = NewDeviceToken();
  if (files::CreateFileAtomically(file, token)) return token;
  if (std::string stored = ReadToken(file); IsToken(stored)) return stored;
  log::Warning("Push: the stored device token is damaged; making a new one");
  files::ReplaceFileAtomically(file, token);
  return token;
}

}  // namespace

std::string NewDeviceToken() {
  std::array<unsigned char, 16> bytes{};
  // getrandom may give fewer bytes than asked for or be interrupted by a signal, so each round
  // asks only for what is still unfilled.
  for (size_t filled = 0; filled < bytes.size();) {
    ssize_t n = ::getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw std::system_error(errno, std::generic_category(), "getrandom");
    filled += static_cast<size_t>(n);
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string token;
  for (unsigned char byte : bytes) {
    // High half first: the byte 0x3f becomes "3f".
    token += kHex[byte >> 4];
    token += kHex[byte & 0xf];
  }
  return token;
}

DesktopPush::DesktopPush(fs::path directory, Token token) : _offered(token) {
  try {
    _token = StoredToken(directory);
    log::Info("Push: device token ready");
  } catch (const std::exception& e) {
    // Still a token for this run, so the app registers; it just won't be the same next time.
    _token = NewDeviceToken();
    log::Warning("Push: cannot keep the device token ({}); using one for this run only", e.what());
  }
}

std::optional<std::string> DesktopPush::DeviceToken() const {
  if (_offered == Token::None) return std::nullopt;
  return _token;
}

}  // namespace engine
