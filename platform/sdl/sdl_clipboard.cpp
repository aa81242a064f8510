/*
 * Exchanges UTF-8 text with the system clipboard through SDL.
 */
#include "platform/sdl/sdl_clipboard.h"

#include "platform/log.h"

#include <SDL.h>

#include <memory>

namespace engine::sdl {

std::string SdlClipboard::Text() const {
  // SDL hands over an allocated string, so the unique_ptr releases it with SDL_free after copying.
  std::unique_ptr<char, void (*)(void*)> text(SDL_GetClipboardText(), SDL_free);
  return text ? std::string(text.get()) : std::string();
}

void SdlClipboard::SetText(std::string_view utf8) {
  if (SDL_SetClipboardText(std::string(utf8).c_str()) != 0) log::Warning("clipboard not set: {}", SDL_GetError());
}

}  // namespace engine::sdl
