#pragma once
// The desktop's push layer: there is no push service, so each install gets a
// stable random token of its own, made on first start and kept owner-only in
// "push-token" beside the preferences. Ready and available at once.

#include "platform/desktop/files.h"
#include "platform/push.h"

#include <atomic>
#include <filesystem>

namespace engine {

class DesktopPush final : public Push {
 public:
  enum class Token { Issued, None };

  // `directory` defaults to the user's configuration directory. With
  // Token::None no token is ever offered, so the app's fallback path runs.
  explicit DesktopPush(std::filesystem::path directory = desktop::UserConfigDirectory(), Token token = Token::Issued);

  bool Ready() const override { return true; }
  std::optional<std::string> DeviceToken() const override;

  void SetToken(Token token) { _offered = token; }

 private:
  std::atomic<Token> _offered;
  std::string _token;
};

// 128 random bits from the system's generator, as 32 lowercase hex digits.
std::string NewDeviceToken();

}  // namespace engine
