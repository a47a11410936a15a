// LineCol: a 1-based line and column of a grammar match or error.
#pragma once

#include <cstdint>

namespace tolvo::peg {

/// A 1-based line and column; columns count characters.
struct LineCol {
  uint32_t line = 1;
  uint32_t column = 1;

  friend bool operator==(LineCol, LineCol) = default;
};

}  // namespace tolvo::peg
