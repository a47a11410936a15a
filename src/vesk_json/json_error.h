// The failure of a JSON reader or writer: what went wrong and where.
#pragma once

#include <cstdint>
#include <expected>
#include <string>

namespace vesk::json {

/// One JSON failure. `what` says what went wrong ("missing field `a`");
/// `line` and `column` say where, when `has_position` is set: the 1-based
/// line and the column of the last character consumed when reading stopped,
/// counted in characters from 1 (0 before the first character of a line).
struct Error {
  std::string what;
  uint64_t line = 0;
  uint64_t column = 0;
  bool has_position = false;

  /// `what`, followed by " at line L column C" when the error has a position.
  std::string message() const;

  bool operator==(const Error&) const = default;
};

template <class T>
using Result = std::expected<T, Error>;

}  // namespace vesk::json
