// Printing of text ranges.
#include "vesk_text_size/text_size.h"

#include <charconv>

namespace vesk {

// Formats ranges by appending to the caller's string; `to_string` starts from an empty one.
void text_range_debug(TextRange range, std::string& out) {
  // An offset has at most 10 decimal digits, so `to_chars` cannot run out of room.
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, range.start());
  out.append(buf, r.ptr);
  out += "..";
  r = std::to_chars(buf, buf + sizeof buf, range.end());
  out.append(buf, r.ptr);
}

std::string to_string(TextRange range) {
  std::string out;
  text_range_debug(range, out);
  return out;
}

}  // namespace vesk
