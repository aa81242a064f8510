#pragma once
// Facts about the device and the running build: the temporary-cache directory,
// the system language, the platform and whether this is a development build.

#include "platform/service.h"

#include <filesystem>

namespace engine {

enum class SystemLanguage {
  Unknown,
  Japanese,
  English,
  Chinese,  // no script or region given
  ChineseSimplified,
  ChineseTraditional,
  Korean,
  Indonesian,
  Portuguese,
  German,
  French,
  Spanish,
  Italian,
  Russian,
  Dutch,
  Thai,
  Vietnamese,
  Arabic,
};

enum class RuntimePlatform { LinuxDesktop, WindowsDesktop, MacDesktop, Android, IPhone };

class Device : public Service<Device> {
 public:
  // The per-user temporary-cache directory, created owner-only when missing;
  // absolute, without a trailing "/". Throws std::runtime_error when it cannot
  // be made or is not safely ours.
  virtual std::filesystem::path TemporaryCacheDirectory() const = 0;
  // Read at each call: a change takes effect at the next one.
  virtual SystemLanguage Language() const = 0;
  virtual RuntimePlatform Platform() const = 0;
  virtual bool IsDevelopmentBuild() const = 0;
};

}  // namespace engine
