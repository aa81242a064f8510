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

namespace Tessera::Systems::InquiryView {

// The fields' byte limits (UTF-8): the most the server stores in each, so
// whatever can be typed can be sent.
inline constexpr std::size_t kFromBytes = 254;
inline constexpr std::size_t kNameBytes = 200;
inline constexpr std::size_t kSubjectBytes = 400;
inline constexpr std::size_t kMessageBytes = 6000;

// One field of the form: the input field on its node (its text child is
// "Text"), which holds its text to the field's byte limit whether typed,
// committed by the IME or pasted.
class Input : public BaseBehaviour {
 public:
  std::string GetText() const;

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
  // Deactivates the form, which ends the edit: a field that goes inactive
  // loses the keyboard focus.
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
