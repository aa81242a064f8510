#pragma once
// HTTP Range requests on stored files. Only one "bytes" range is served as a
// part; a header in another unit, malformed, or asking for several ranges is
// ignored and the whole file is sent, as HTTP lets a server do. Only a well
// formed range that starts past the end is refused (416).

#include <cstdint>
#include <string_view>

namespace Tessera::Server {

struct RequestedBytes {
  enum Kind { Whole, Part, Unsatisfiable } kind = Whole;
  std::uint64_t first = 0;
  std::uint64_t last = 0;  // inclusive, inside the file
};

// "bytes=first-last" (an end past the file is cut to it), "bytes=first-" or
// "bytes=-suffix length", for a file of `size` bytes.
RequestedBytes ParseRange(std::string_view header, std::uint64_t size);

}  // namespace Tessera::Server
