#pragma once
// The system clipboard's text, which Ctrl+V pastes into the focused field.

#include "platform/service.h"

#include <string>
#include <string_view>

namespace engine {

class Clipboard : public Service<Clipboard> {
 public:
  // UTF-8; empty when the clipboard holds no text.
  virtual std::string Text() const = 0;
  virtual void SetText(std::string_view utf8) = 0;
};

// A clipboard of the program's own, for a run without a display and for tests.
class MemoryClipboard final : public Clipboard {
 public:
  std::string Text() const override { return text_; }
  void SetText(std::string_view utf8) override { text_ = utf8; }

 private:
  std::string text_;
};

}  // namespace engine
