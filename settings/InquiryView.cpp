/*
 * Runs the inquiry form from tap to outcome. Each Input puts its byte limit on the input field of
 * its node; the Controller collects the four texts, refuses the form if one is empty, and
 * otherwise sends them under the loading mask. OnSent then lifts the mask and shows a dialog. The
 * _sending flag spans the time from the tap to OnSent and blocks a second send.
 */
#include "settings/InquiryView.h"

#include "core/LoadingMask.h"
#include "core/Localize.h"
#include "core/MessageBox.h"
#include "platform/engine/registry.h"
#include "platform/log.h"

#include <fmt/format.h>

namespace Tessera::Systems::InquiryView {

namespace {

// An empty reason is "none". The switch has no default, so a value outside the listed ones falls
// through to "unknown".
const char* ReasonName(Request::Base::Reason reason) {
  using R = Request::Base::FaildReason;
  if (!reason) return "none";
  switch (*reason) {
    case R::NeedOnline: return "NeedOnline";
    case R::Error: return "Error";
    case R::Aborted: return "Aborted";
    case R::ConnectionTimedOut: return "ConnectionTimedOut";
    case R::Timeout: return "Timeout";
    case R::NotExistsAppStatus: return "NotExistsAppStatus";
    case R::NotAvailableService: return "NotAvailableService";
  }
  return "unknown";
}

// "NotAvailableService/maintenance 100 - 200", "none/null".
std::string FailureForLog(Request::Base::Reason reason, const Request::Base::ErrorInfo& errorInfo) {
  std::string why = ReasonName(reason);
  // Both the error info and the maintenance period inside it can be absent; either case gives
  // "/null".
  if (!errorInfo || !errorInfo->Maintenance) return why + "/null";
  return fmt::format("{}/maintenance {} - {}", why, errorInfo->Maintenance->begin_at, errorInfo->Maintenance->end_at);
}

// Caption and message are the Japanese source texts, used as keys for Localize. The alert's action
// is empty, so nothing runs when it closes.
void Tell(const char* caption, const char* message) {
  MessageBox::Alert(Localize::_(caption), Localize::_(message), MessageBox::AlertAction{}, Localize::_("OK"),
                    MessageBox::ButtonColor::Blue);
}

}  // namespace

// ---- the fields

void Input::Awake() {
  _field = node().GetComponent<engine::InputField>();
  if (!_field) {
    engine::log::Error("\"{}\" has no InputField", node().Path());
    return;
  }
  _field->byteLimit = int(_byteLimit);
}

// Without an input field the text is empty, so the Controller treats the form as incomplete and
// refuses to send.
std::string Input::GetText() const { return _field ? _field->text() : ""; }

// ---- the form

void Controller::Awake() {
  // With a part missing the button gets no listener, and taps on it do nothing.
  if (!_inputFrom || !_inputName || !_inputTitle || !_inputStr || !_sendButton) {
    engine::log::Error("\"{}\" lacks one of its four inputs or its send button", node().Path());
    return;
  }
  _sendButton->onClick.AddListener(Guard([this] { OnTapSendButton(); }));
}

// IsShowed is set here and in Hide, not read from the node; activating the node directly would
// leave it out of step.
void Controller::Show() {
  node().SetActive(true);
  IsShowed = true;
}

void Controller::Hide() {
  node().SetActive(false);
  IsShowed = false;
}

void Controller::OnTapSendButton() {
  // Repeats the check from Awake because this method is public and can be called without the
  // button.
  if (_sending || !_inputFrom || !_inputName || !_inputTitle || !_inputStr) return;
  std::string from = _inputFrom->GetText();
  std::string name = _inputName->GetText();
  std::string title = _inputTitle->GetText();
  std::string str = _inputStr->GetText();
  // Only a text of length zero counts as unfilled; a single space passes.
  if (from.empty() || name.empty() || title.empty() || str.empty()) {
    engine::log::Info("error : 未記入項目");
    Tell("エラー", "未記入の項目があります");
    return;
  }
  engine::log::Info("send from:" + from);
  engine::log::Info("send name:" + name);
  engine::log::Info("send title:" + title);
  engine::log::Info("send str:" + str);
  // Set before Send, so that the flag ends up cleared even if the callback runs before Send
  // returns.
  _sending = true;
  LoadingMask::Show("");
  _inquiry.Send(Guard([this](bool result, Request::Base::Reason reason, Request::Base::ErrorInfo errorInfo) {
                  OnSent(result, reason, errorInfo);
                }),
                std::move(from), std::move(name), std::move(title), std::move(str));
}

// Clears the flag and the mask on success and failure alike, so a failed inquiry can be sent
// again. The reason goes to the log only; the user sees one general message.
void Controller::OnSent(bool result, Request::Base::Reason reason, const Request::Base::ErrorInfo& errorInfo) {
  _sending = false;
  LoadingMask::Hide();
  if (result) {
    engine::log::Info("Send Inquiry Success");
    Tell("完了", "お問い合わせの送信が完了しました");
  } else {
    engine::log::Info("Send Inquiry Error : " + FailureForLog(reason, errorInfo));
    Tell("エラー", "送信に失敗しました");
  }
}

// The four types differ only in the byte limit they pass to Input, but being distinct they keep
// the Controller's pointers from being assigned the wrong field.
ENGINE_REGISTER_COMPONENT(InputFrom::Controller, "Systems.InquiryView.InputFrom.Controller", );
ENGINE_REGISTER_COMPONENT(InputName::Controller, "Systems.InquiryView.InputName.Controller", );
ENGINE_REGISTER_COMPONENT(InputTitle::Controller, "Systems.InquiryView.InputTitle.Controller", );
ENGINE_REGISTER_COMPONENT(InputStr::Controller, "Systems.InquiryView.InputStr.Controller", );
ENGINE_REGISTER_COMPONENT(Controller, "Systems.InquiryView.Controller",
                          .Field("_inputFrom", &Controller::_inputFrom)
                              .Field("_inputName", &Controller::_inputName)
                              .Field("_inputTitle", &Controller::_inputTitle)
                              .Field("_inputStr", &Controller::_inputStr)
                              .Field("_sendButton", &Controller::_sendButton));

}  // namespace Tessera::Systems::InquiryView
