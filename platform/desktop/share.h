#pragma once
// The desktop's share sheet: the text and the link go to the clipboard, and
// the picture is copied into the folder "Tessera" of the user's pictures
// folder, under a name of its own (nothing there is ever overwritten). It
// reports what it did; the app tells the user.

#include "platform/share.h"

#include <string>
#include <string_view>

namespace engine {

class DesktopShareSheet final : public ShareSheet {
 public:
  // The folder below the pictures folder that shared pictures go to.
  static constexpr const char* kPicturesFolder = "Tessera";

  ShareResult Share(std::string_view text, std::string_view link, std::string_view imagePath) override;

  // What goes to the clipboard: the text, then the link on a line of its own.
  static std::string ClipboardText(std::string_view text, std::string_view link);
};

}  // namespace engine
