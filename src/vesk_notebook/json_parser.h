// Reading strict RFC 8259 JSON text into a JsonValue, without recursion.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "vesk_notebook/json_value.h"

namespace vesk {

/// A JSON error: what is wrong and where. `line` and `column` are 1-based
/// (the column counts bytes) and point at the character where the error was
/// found; `line` 0 means the error has no position in a text.
struct JsonError {
  std::string message;
  uint64_t line = 0;
  uint64_t column = 0;

  /// The message, followed when `line` is not 0 by " at line L column C".
  std::string text() const;

  friend bool operator==(const JsonError&, const JsonError&) = default;
};

/// Reads `text` as one JSON value. Strict RFC 8259: UTF-8 checked first (no
/// byte order mark), no comments, no trailing commas, no NaN or Infinity, no
/// unpaired surrogate escapes, nothing but white space after the value, and
/// no object with two equal keys (refused naming the key). Integers that fit
/// 64 bits keep their integer representation; larger ones become floats.
/// Nesting depth is limited only by memory.
std::expected<JsonValue, JsonError> parse_json(std::string_view text);

}  // namespace vesk
