/*
 * Keeps one switch for the whole process, created on first use, and passes full-screen requests to
 * it; with none bound a request does nothing.
 */
#include "movies/WindowFullscreen.h"

#include <utility>

namespace Tessera::Movies {
namespace {

WindowFullscreenSwitch& Binding() {
  static WindowFullscreenSwitch binding;
  return binding;
}

}  // namespace

void BindWindowFullscreen(WindowFullscreenSwitch change) { Binding() = std::move(change); }

void SetWindowFullscreen(bool full) {
  if (Binding()) Binding()(full);
}

}  // namespace Tessera::Movies
