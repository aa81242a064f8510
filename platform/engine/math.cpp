/*
 * Turns "#" and hex digits into a colour with channels from 0 to 1, leaving the output untouched
 * when the text is refused.
 */
#include "platform/engine/math.h"

#include <cstring>

namespace engine {

bool Color::FromHex(const char* text, Color& out) {
  if (!text || text[0] != '#') return false;
  size_t len = std::strlen(text + 1);
  if (len != 6 && len != 8) return false;
  unsigned values[4] = {0, 0, 0, 255};
  for (size_t i = 0; i < len / 2; ++i) {
    unsigned v = 0;
    for (int k = 0; k < 2; ++k) {
      char ch = text[1 + i * 2 + k];
      // The first digit ends in the high four bits: "80" gives 8, then 8 * 16 + 0 = 128.
      v <<= 4;
      if (ch >= '0' && ch <= '9') v |= unsigned(ch - '0');
      else if (ch >= 'a' && ch <= 'f') v |= unsigned(ch - 'a' + 10);
      else if (ch >= 'A' && ch <= 'F') v |= unsigned(ch - 'A' + 10);
      else return false;
    }
    values[i] = v;
  }
  out = {values[0] / 255.f, values[1] / 255.f, values[2] / 255.f, values[3] / 255.f};
  return true;
}

}  // namespace engine
