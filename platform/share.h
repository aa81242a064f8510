#pragma once
// The system share sheet: a text, a link and the path of an image to share.

#include "platform/service.h"

#include <filesystem>
#include <string_view>

namespace engine {

// What the sheet did with a share by itself, for the app to tell the user.
struct ShareResult {
  // The text and the link are on the clipboard.
  bool textCopied = false;
  // Where the picture was copied to; empty when it was not (none was given,
  // or it could not be).
  std::filesystem::path savedPicture;
};

class ShareSheet : public Service<ShareSheet> {
 public:
  // `imagePath` may be empty: a share without a picture.
  virtual ShareResult Share(std::string_view text, std::string_view link, std::string_view imagePath) = 0;
};

}  // namespace engine
