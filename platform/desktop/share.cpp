#include "platform/desktop/share.h"

#include "platform/clipboard.h"
#include "platform/desktop/files.h"
#include "platform/files.h"
#include "platform/log.h"

#include <fmt/format.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>

namespace engine {
namespace {

namespace fs = std::filesystem;

// Names tried for one picture before giving up: "share.png", "share-2.png", …
constexpr int kNamesTried = 1000;

bool CopyToClipboard(const std::string& text) {
  if (!Clipboard::installed()) {
    log::Warning("Share: there is no clipboard; the text was not copied");
    return false;
  }
  Clipboard::the().SetText(text);
  // The clipboard reports no failure of its own: read it back.
  if (Clipboard::the().Text() == text) return true;
  log::Warning("Share: the clipboard did not take the text");
  return false;
}

std::optional<std::string> ReadPicture(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return bytes;
}

// Copies the picture into the pictures folder under the first free name;
// the path it got, or empty (with a log line) when it could not be copied.
fs::path SavePicture(const fs::path& source) {
  try {
    const auto bytes = ReadPicture(source);
    if (!bytes) {
      log::Warning("Share: the picture {} cannot be read; not saved", source.string());
      return {};
    }
    const fs::path folder = desktop::UserPicturesDirectory() / DesktopShareSheet::kPicturesFolder;
    fs::create_directories(folder);
    const std::string stem = source.stem().string();
    const std::string extension = source.extension().string();
    for (int n = 1; n <= kNamesTried; ++n) {
      const fs::path target = folder / (n == 1 ? stem + extension : fmt::format("{}-{}{}", stem, n, extension));
      if (files::CreateFileAtomically(target, *bytes, 0644)) return target;
    }
    log::Warning("Share: {} holds {} pictures of that name already; not saved", folder.string(), kNamesTried);
  } catch (const std::exception& e) {
    log::Warning("Share: the picture was not saved: {}", e.what());
  }
  return {};
}

}  // namespace

std::string DesktopShareSheet::ClipboardText(std::string_view text, std::string_view link) {
  std::string out(text);
  if (link.empty()) return out;
  if (!out.empty() && out.back() != '\n') out += '\n';
  return out.append(link);
}

// What was shared is left out of the log: a link may carry a key.
ShareResult DesktopShareSheet::Share(std::string_view text, std::string_view link, std::string_view imagePath) {
  ShareResult result;
  result.textCopied = CopyToClipboard(ClipboardText(text, link));
  if (!imagePath.empty()) result.savedPicture = SavePicture(fs::path(imagePath));
  log::Info("Share: text and link {}; picture {}", result.textCopied ? "on the clipboard" : "not copied",
            !result.savedPicture.empty() ? "saved as " + result.savedPicture.string()
            : imagePath.empty()          ? std::string("none")
                                         : std::string("not saved"));
  return result;
}

}  // namespace engine
