#pragma once
// The libcurl backend of the HTTP client (platform/http.h).

#include "platform/http.h"

#include <memory>

namespace engine::curl {

// A client on one libcurl multi handle; install it with http::Client::install.
// Destroying it drops the callbacks of requests still running.
std::unique_ptr<http::Client> CreateClient();

}  // namespace engine::curl
