// A strict pull reader of JSON text.
//
// The reader walks one UTF-8 text from the front. Callers ask for the value
// they expect (a string, an unsigned 32-bit integer, an array, ...) and get
// it, or an Error whose text says what was found and where reading stopped.
// It accepts exactly RFC 8259 JSON: white space is space, tab, line feed and
// carriage return; numbers have no leading zeros, "+", "NaN" or "Infinity";
// strings hold no raw byte below 0x20. It also refuses what JSON allows but
// a record never needs: a \u escape of a surrogate that does not pair with
// the next one, and nesting deeper than the limit given at construction.
// Decoded strings are therefore always valid UTF-8.
//
// Error texts (the position " at line L column C" is added by
// Error::message): "EOF while parsing a value" (also "… a string",
// "… a list", "… an object"), "expected value", "expected `,` or `]`",
// "expected `,` or `}`", "expected `:`", "key must be a string",
// "invalid number", "invalid escape", "invalid unicode code point",
// "lone leading surrogate in hex escape", "unexpected end of hex escape",
// "control character (\u0000-\u001F) found while parsing a string",
// "recursion limit exceeded", "trailing characters", and
// "invalid type: <found>, expected <what>" where <found> is `null`,
// boolean `true`, integer `5`, floating point `1.0` (numbers as written),
// string "x" (in quoted debug form), `sequence` or `map`.
//
// Positions: the line is 1 + the line feeds before the point where reading
// stopped; the column counts the characters from the line's start up to and
// including the last one consumed (a character that was only looked at and
// refused counts as consumed). An empty text fails at line 1 column 0.
//
// After an error the reader must not be used again, unless it is reset to a
// mark taken before the failing read.
// Containers are walked with `begin_array`/`next_element` and
// `begin_object`/`next_key`; `skip_value` steps over any value with an
// explicit stack, so no input nests native calls.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vesk_json/json_error.h"

namespace vesk::json {

/// The kind of the next value, known from its first character.
enum class ValueKind : uint8_t { kNull, kBool, kNumber, kString, kArray, kObject };

/// A number as written and whether it is an integer (no fraction, no
/// exponent).
struct NumberText {
  std::string_view text;
  bool is_integer;
};

class Reader {
 public:
  /// Reads `text`, which must outlive the reader. `max_depth` is how many
  /// containers may nest inside the outermost one: 127 admits 128 levels.
  Reader(std::string_view text, uint32_t max_depth);

  /// The kind of the next value, after white space (and after the ":" that
  /// follows a key read by `next_key`). Consumes nothing of the value.
  Result<ValueKind> peek();

  /// Reads `null`; anything else fails as an invalid type.
  Result<void> read_null(std::string_view expected);
  /// Reads `null` when it comes next and returns whether it did.
  Result<bool> read_null_if_present();
  Result<bool> read_bool(std::string_view expected = "a boolean");
  /// Integers: a JSON number without fraction or exponent within the range;
  /// the expected side of their errors is "u32", "i32" or "u64".
  Result<uint32_t> read_u32();
  Result<int32_t> read_i32();
  Result<uint64_t> read_u64();
  /// Any number, as written.
  Result<NumberText> read_number();
  /// A string with its escapes decoded. The view is valid until the next
  /// call on this reader (it points into the text or into a scratch buffer).
  Result<std::string_view> read_string_view(std::string_view expected = "a string");
  Result<std::string> read_string(std::string_view expected = "a string");

  /// Reads "[" (anything else fails as an invalid type expecting
  /// `expected`). Then call `next_element` with a flag that starts true.
  Result<void> begin_array(std::string_view expected);
  /// True when another element follows (read it next); false once "]" has
  /// been consumed. `first` is the caller's per-array flag, initially true.
  Result<bool> next_element(bool& first);
  /// Reads "{" (anything else fails as an invalid type expecting `expected`).
  Result<void> begin_object(std::string_view expected);
  /// The next key, or none once "}" has been consumed. The ":" after the key
  /// is read with the member's value, so an error about the key itself
  /// (`error_here`) points at its closing quote. The view is valid until
  /// the next call on this reader. `first` as for `next_element`.
  Result<std::optional<std::string_view>> next_key(bool& first);

  /// Reads and drops one value of any kind.
  Result<void> skip_value();
  /// Succeeds when only white space is left ("trailing characters").
  Result<void> read_trailing();

  /// A point of the reading to come back to: a value that may have several
  /// forms is tried in one, and on failure read again from its mark in the
  /// next. Valid while the text lives; no error may have been returned
  /// between `mark` and `reset` other than the one being recovered from.
  struct Mark {
    size_t pos;
    uint32_t depth;
    bool colon_pending;
  };
  Mark mark() const { return {pos_, depth_, colon_pending_}; }
  void reset(const Mark& mark) {
    pos_ = mark.pos;
    depth_ = mark.depth;
    colon_pending_ = mark.colon_pending;
  }

  /// An error with `what` at the last character consumed.
  Error error_here(std::string what) const;
  /// Consumes the next value of kind `kind` (only the bracket of a
  /// container) and describes it: "invalid type: <found>, expected
  /// <expected>". A syntax error inside the value is returned instead.
  Error invalid_type(ValueKind kind, std::string_view expected);

 private:
  Result<void> read_colon();
  void skip_white_space();
  Error error_at(size_t offset, std::string what) const;
  Error error_at_next(std::string what) const;
  Error eof_error(std::string what) const;
  Result<void> enter();
  Result<void> scan_literal(std::string_view word);
  Result<NumberText> scan_number();
  Result<std::string_view> scan_string();
  Result<void> scan_escape();
  Result<uint32_t> scan_hex4();
  struct Integer {
    uint64_t magnitude;
    bool negative;
  };
  Result<Integer> read_integer(std::string_view expected, uint64_t max_positive, uint64_t max_negative);

  std::string_view text_;
  size_t pos_ = 0;             // next unread byte
  uint32_t depth_ = 0;         // containers open
  uint32_t max_depth_;         // containers allowed inside the outermost
  bool colon_pending_ = false;  // a key was read and its ":" was not
  std::string scratch_;        // decoded strings that held escapes
  std::vector<uint8_t> skip_stack_;  // open containers of `skip_value`
  /// The line and column of the last error position, counted from there to
  /// the next one.
  struct PositionCache {
    size_t offset = 0;
    uint64_t line = 1;
    uint64_t column = 0;  // characters from the line's start up to `offset`
  };
  mutable PositionCache position_cache_;
};

}  // namespace vesk::json
