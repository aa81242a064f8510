#pragma once
// The modal dialog: a caption, a message and one or two coloured buttons over
// a dimmed backdrop. At most one dialog is shown; a new one replaces it at once.
// Main thread only.

#include "core/BaseBehaviour.h"
#include "platform/engine/tween.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <type_traits>

namespace Tessera {

// The dialog's backdrop: `range` 1 hides it completely, 0 shows it at the
// dim of its image's colour as the template sets it.
class MessageBoxFadeMask : public BaseBehaviour {
 public:
  engine::Image* backdrop = nullptr;

  float GetRange() const { return range_; }
  void SetRange(float range);
  // Moves the range to `to` over `seconds` (0: at once, reported in the next
  // tween phase), then calls `done`.
  engine::TweenHandle Fade(float to, float seconds, std::function<void()> done);

 protected:
  void Awake() override;

 private:
  float range_ = 0;
  float clearAlpha_ = 1;
};

class MessageBox : public BaseBehaviour {
 public:
  enum class ButtonColor : int32_t { Blue = 0, Red = 1, Gray = 2, Green = 3, Purple = 4 };
  // Template names of the colours, indexed by the colour value.
  static constexpr std::array<const char*, 5> ButtonNames = {"Blue", "Red", "Gray", "Green", "Purple"};

  // Alert callbacks: a plain action (the dialog then closes), or a decision
  // returning true to close. Confirm callbacks get true for the first button.
  using AlertAction = std::function<void()>;
  using AlertDecision = std::function<bool()>;
  using ConfirmAction = std::function<void(bool ok)>;
  using ConfirmDecision = std::function<bool(bool ok)>;

  // One button, at the bottom centre. An empty `okText` reads "Ok".
  // A missing decision keeps the dialog open; a missing action closes it.
  template <typename Callback = AlertAction>
  static void Alert(const std::string& caption, const std::string& message, Callback callback = {},
                    const std::string& okText = "", ButtonColor okButtonColor = ButtonColor::Blue) {
    PrepareAlert(AsAlertDecision(std::move(callback)), okText, okButtonColor);
    Show(caption, message);
  }

  // Two buttons side by side; empty texts read "Ok" and "Cancel".
  template <typename Callback = ConfirmAction>
  static void Confirm(const std::string& caption, const std::string& message, Callback callback = {},
                      const std::string& okText = "", const std::string& cancelText = "",
                      ButtonColor okButtonColor = ButtonColor::Blue, ButtonColor cancelButtonColor = ButtonColor::Gray) {
    PrepareConfirm(AsConfirmDecision(std::move(callback)), okText, cancelText, okButtonColor, cancelButtonColor);
    Show(caption, message);
  }

  // Shows a dialog with the buttons of the last Alert or Confirm set-up,
  // closing the shown one at once. The dialog appears in the next timer
  // phase and opens over 0.2 s; its buttons take presses only after that.
  static void Show(const std::string& caption, const std::string& message);
  // Closes the shown dialog at once (no animation).
  static void Hide();
  static bool IsOpen();
  // A dialog is shown and its block panel is active.
  static bool IsModal();
  // The shown dialog, or null.
  static MessageBox* instance();

  // Bound to the buttons' "TouchArea": `index` 0 is the first button, 1 the second.
  void OnButtonClick(const std::string& name, int index);

  // Fields of the dialog template.
  engine::Node* _mainPanel = nullptr;
  engine::Node* _blockPanel = nullptr;
  MessageBoxFadeMask* _fadeMask = nullptr;

 private:
  using Decision = std::function<bool(int index)>;

  template <typename F>
  static Decision AsAlertDecision(F callback) {
    if constexpr (std::is_same_v<std::invoke_result_t<F&>, bool>) {
      AlertDecision decision(std::move(callback));
      return [decision](int) { return decision ? decision() : false; };
    } else {
      AlertAction action(std::move(callback));
      return [action](int) {
        if (action) action();
        return true;
      };
    }
  }
  template <typename F>
  static Decision AsConfirmDecision(F callback) {
    if constexpr (std::is_same_v<std::invoke_result_t<F&, bool>, bool>) {
      ConfirmDecision decision(std::move(callback));
      return [decision](int index) { return decision ? decision(index == 0) : false; };
    } else {
      ConfirmAction action(std::move(callback));
      return [action](int index) {
        if (action) action(index == 0);
        return true;
      };
    }
  }

  static void PrepareAlert(Decision action, const std::string& okText, ButtonColor okButtonColor);
  static void PrepareConfirm(Decision action, const std::string& okText, const std::string& cancelText,
                             ButtonColor okButtonColor, ButtonColor cancelButtonColor);
  void Open(const std::string& caption, const std::string& message);
  void AttachButtons();
};

}  // namespace Tessera
