#pragma once
// Systems.InquiryView.Controller: the inquiry form, with the sender's reply
// address, name, subject and message, and the send button. Every field must
// be filled; the texts go to the server as typed, and stay in the form after
// the send, whatever its outcome.

#include "api/Inquiry.h"
#include "core/BaseBehaviour.h"
#include "platform/engine/ui/input_field.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace Tessera::Systems::InquiryView {

// The most UTF-8 bytes the server stores in each field: whatever the form
// sends fits.
inline constexpr std::size_t kFromBytes = 254;
inline constexpr std::size_t kNameBytes = 200;
inline constexpr std::size_t kSubjectBytes = 400;
inline constexpr std::size_t kMessageBytes = 6000;

// The longest start of `text` that has at most `limit` bytes and ends at a
// character boundary.
std::string CutAtCharacterBoundary(std::string_view text, std::size_t limit);

// One field of the form: the input field on its node (its text child is "Text").
class Input : public BaseBehaviour {
 public:
  // The typed text, cut to the field's byte limit.
  std::string GetText() const;
  // Gives up the keyboard focus, which ends the edit.
  void EndEdit();

 protected:
  explicit Input(std::size_t byteLimit) : _byteLimit(byteLimit) {}
  void Awake() override;

 private:
  std::size_t _byteLimit;
  engine::InputField* _field = nullptr;
};

namespace InputFrom {
class Controller : public Input {
 public:
  Controller() : Input(kFromBytes) {}
};
}  // namespace InputFrom
namespace InputName {
class Controller : public Input {
 public:
  Controller() : Input(kNameBytes) {}
};
}  // namespace InputName
namespace InputTitle {
class Controller : public Input {
 public:
  Controller() : Input(kSubjectBytes) {}
};
}  // namespace InputTitle
namespace InputStr {
class Controller : public Input {
 public:
  Controller() : Input(kMessageBytes) {}
};
}  // namespace InputStr

class Controller : public BaseBehaviour {
 public:
  bool IsShowed = false;

  // Scene fields.
  InputFrom::Controller* _inputFrom = nullptr;
  InputName::Controller* _inputName = nullptr;
  InputTitle::Controller* _inputTitle = nullptr;
  InputStr::Controller* _inputStr = nullptr;
  engine::Button* _sendButton = nullptr;

  void Show();
  // Deactivates the form; a field being edited gives up the keyboard focus.
  void Hide();
  bool GetIsShowed() const { return IsShowed; }

  // Refuses a form with an empty field; otherwise sends it under the loading
  // overlay, which stays until the outcome's dialog, so one tap sends once.
  void OnTapSendButton();

 protected:
  void Awake() override;

 private:
  void OnSent(bool result, Request::Base::Reason reason, const Request::Base::ErrorInfo& errorInfo);

  Request::Inquiry _inquiry;
  bool _sending = false;
};

}  // namespace Tessera::Systems::InquiryView
