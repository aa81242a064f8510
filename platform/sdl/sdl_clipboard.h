#pragma once
// The system clipboard through SDL; needs SDL's video subsystem (a window).

#include "platform/clipboard.h"

namespace engine::sdl {

class SdlClipboard final : public Clipboard {
 public:
  std::string Text() const override;
  void SetText(std::string_view utf8) override;
};

}  // namespace engine::sdl
