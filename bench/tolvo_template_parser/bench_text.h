// Building benchmark inputs.
#pragma once

#include <string>

namespace tolvo::template_parser::bench {

/// `piece` repeated until the text holds at least `bytes` bytes.
inline std::string repeat(const std::string& piece, size_t bytes) {
  std::string out;
  out.reserve(bytes + piece.size());
  while (out.size() < bytes) out += piece;
  return out;
}

}  // namespace tolvo::template_parser::bench
