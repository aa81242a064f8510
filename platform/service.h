#pragma once
// The shape every platform service shares: an abstract interface with one
// implementation per host, installed once by app/ (or a test) and reached
// through the interface's static the().
//
//   class Browser : public engine::Service<Browser> { ... pure virtuals ... };
//   Browser::install(std::make_unique<DesktopBrowser>(...));
//   Browser::the().Open(url);

#include <memory>
#include <stdexcept>
#include <string>
#include <typeinfo>

namespace engine {

template <typename Interface>
class Service {
 public:
  virtual ~Service() = default;

  // The installed implementation. Using a service nobody installed is a
  // programming error; it throws so the frame loop's barrier reports it.
  static Interface& the() {
    if (!s_instance) throw std::logic_error(std::string("platform service used before install(): ") + typeid(Interface).name());
    return *s_instance;
  }

  static bool installed() { return s_instance != nullptr; }

  // Replaces the installed implementation and returns it with its own type,
  // so a test can keep using what it installed.
  template <typename Implementation>
  static Implementation& install(std::unique_ptr<Implementation> implementation) {
    Implementation* raw = implementation.get();
    s_instance = std::move(implementation);
    return *raw;
  }
  static void uninstall() { s_instance.reset(); }

 private:
  static inline std::unique_ptr<Interface> s_instance;
};

}  // namespace engine
