/*
 * Writes a caught exception and where it happened to the error log.
 */
#include "platform/engine/barrier.h"

#include "platform/log.h"

#include <exception>

namespace engine {

void ReportException(std::string_view where, const char* what) {
  log::Error("exception in {}: {}", where, what);
}

}  // namespace engine
