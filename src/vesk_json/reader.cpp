// The strict pull reader.
#include "vesk_json/reader.h"

#include <array>
#include <limits>

#include "vesk_source_file/byte_search.h"
#include "vesk_support/bounded_quote.h"
#include "vesk_support/hex_digit.h"
#include "vesk_support/try.h"
#include "vesk_unicode/debug_quote.h"
#include "vesk_unicode/utf8_decode.h"
#include "vesk_unicode/utf8_encode.h"

namespace vesk::json {
namespace {

// The first byte at or after `pos` of `text` that a string does not copy
// without a closer look, or the end: a control, the quotation mark, the
// backslash or a byte of 0x80 or more (the rest, printable ASCII, is plain).
size_t skip_plain_string_bytes(std::string_view text, size_t pos) {
  // The byte 0x7F is in none of these ranges, so it is passed over as plain, which JSON permits
  // inside a string. Stopping at 0x80 and above is what makes `scan_string` check each multi-byte
  // sequence before accepting it.
  constexpr ByteClass kNotPlain = ByteClass::of("\"\\").plus_range(0x00, 0x1F).plus_range(0x80, 0xFF);
  return find_in_class<kNotPlain>(text, pos, text.size());
}

constexpr bool is_white_space(char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r'; }
constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The length of the valid UTF-8 sequence starting at text[pos] (whose lead
// byte is at least 0x80), or 0 when it is malformed or cut short.
uint32_t valid_sequence_length(std::string_view text, size_t pos) {
  // The cast matters because `char` may be signed: without it, bytes from 0x80 up would compare as
  // negative numbers.
  const auto lead = static_cast<unsigned char>(text[pos]);
  const uint32_t length = utf8_sequence_length(lead);
  if (length < 2 || text.size() - pos < length) return 0;
  const auto second = static_cast<unsigned char>(text[pos + 1]);
  // The second byte has a narrower range after four leads: E0 and F0 raise the minimum to shut out
  // overlong forms, ED lowers the maximum to shut out the surrogates U+D800 to U+DFFF, and F4
  // lowers it to stop at U+10FFFF. So ED A0 80, which would spell U+D800, gives 0 because A0
  // exceeds 9F.
  const unsigned char low = lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;
  const unsigned char high = lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : 0xBF;
  if (second < low || second > high) return 0;
  for (uint32_t k = 2; k < length; ++k)
    if ((static_cast<unsigned char>(text[pos + k]) & 0xC0) != 0x80) return 0;
  return length;
}

constexpr uint64_t kU64Max = std::numeric_limits<uint64_t>::max();

// Appends how a refusal names a number it found: "integer `5`" or
// "floating point `1.0`", as written, at most `kQuotedCharacters`
// characters of it shown.
void append_found_number(std::string& out, const NumberText& number) {
  out += number.is_integer ? "integer `" : "floating point `";
  append_bounded_quote(out, number.text);
  out += '`';
}

}  // namespace

Reader::Reader(std::string_view text, uint32_t max_depth) : text_(text), max_depth_(max_depth) {}

// Needs `offset` to be at most the text's size; the characters before it are the ones counted as
// consumed. Although const, it updates `position_cache_`, so two threads must not build errors on
// one reader at the same time.
Error Reader::error_at(size_t offset, std::string what) const {
  // Line and column are counted from the last position reported, so that
  // reading that tries one form of a value and then another (each failure
  // an error) stays linear.
  auto is_char_start = [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; };
  PositionCache& cache = position_cache_;
  if (offset >= cache.offset) {
    for (size_t i = cache.offset; i < offset; ++i) {
      if (text_[i] == '\n') {
        ++cache.line;
        // The line feed itself takes no column, so an offset just after it reports column 0 of the
        // new line.
        cache.column = 0;
      } else if (is_char_start(text_[i])) {
        ++cache.column;
      }
    }
  } else {
    size_t line_feeds = 0;
    uint64_t chars = 0;
    for (size_t i = offset; i < cache.offset; ++i) {
      if (text_[i] == '\n') ++line_feeds;
      if (is_char_start(text_[i])) ++chars;
    }
    if (line_feeds == 0) {
      cache.column -= chars;
    } else {
      cache.line -= line_feeds;
      size_t line_start = offset;
      while (line_start > 0 && text_[line_start - 1] != '\n') --line_start;
      cache.column = 0;
      for (size_t i = line_start; i < offset; ++i)
        if (is_char_start(text_[i])) ++cache.column;
    }
  }
  cache.offset = offset;
  return Error{std::move(what), cache.line, cache.column, true};
}

Error Reader::error_here(std::string what) const { return error_at(pos_, std::move(what)); }

// Reports the unexpected character as already consumed, so the column points at it, yet `pos_`
// stays where it was. A multi-byte character is stepped over whole; a malformed byte counts as
// one, which keeps the offset within the text.
Error Reader::error_at_next(std::string what) const {
  if (pos_ >= text_.size()) return error_at(text_.size(), std::move(what));
  const auto lead = static_cast<unsigned char>(text_[pos_]);
  uint32_t length = lead < 0x80 ? 1 : valid_sequence_length(text_, pos_);
  if (length == 0) length = 1;
  return error_at(pos_ + length, std::move(what));
}

Error Reader::eof_error(std::string what) const { return error_at(text_.size(), std::move(what)); }

void Reader::skip_white_space() {
  while (pos_ < text_.size() && is_white_space(text_[pos_])) ++pos_;
}

Result<void> Reader::read_colon() {
  // Cleared before the checks, so the colon is looked for once per key, whether or not it is
  // found.
  colon_pending_ = false;
  skip_white_space();
  if (pos_ == text_.size()) return std::unexpected(eof_error("EOF while parsing an object"));
  if (text_[pos_] != ':') return std::unexpected(error_at_next("expected `:`"));
  ++pos_;
  return {};
}

// Classifies the next value by its first byte alone and leaves that byte unread, so "nope" is
// reported as a null here and refused only by `scan_literal`. A pending colon is consumed on the
// way, which lets the value readers work the same after a key as anywhere else; calling it again
// gives the same kind.
Result<ValueKind> Reader::peek() {
  if (colon_pending_) TOLVO_TRY_VOID(read_colon());
  skip_white_space();
  if (pos_ == text_.size()) return std::unexpected(eof_error("EOF while parsing a value"));
  switch (text_[pos_]) {
    case 'n':
      return ValueKind::kNull;
    case 't':
    case 'f':
      return ValueKind::kBool;
    case '"':
      return ValueKind::kString;
    case '[':
      return ValueKind::kArray;
    case '{':
      return ValueKind::kObject;
    case '-':
    case '0':
    case '1':
    case '2':
    case '3':
    case '4':
    case '5':
    case '6':
    case '7':
    case '8':
    case '9':
      return ValueKind::kNumber;
    default:
      return std::unexpected(error_at_next("expected value"));
  }
}

// Compares byte by byte so that the error falls on the first wrong character: "nulx" fails at the
// x. What follows the word is not examined; in "nullx" the x is left for whichever call reads
// next.
Result<void> Reader::scan_literal(std::string_view word) {
  for (char c : word) {
    if (pos_ == text_.size()) return std::unexpected(eof_error("EOF while parsing a value"));
    if (text_[pos_] != c) return std::unexpected(error_at_next("expected value"));
    ++pos_;
  }
  return {};
}

// Expects `pos_` on the minus sign or digit that `peek` saw. It checks the grammar without
// computing a value, and the returned text is a view into the input.
Result<NumberText> Reader::scan_number() {
  const size_t start = pos_;
  bool is_integer = true;
  // Reads one or more digits; the first must be present.
  auto digits = [&]() -> Result<void> {
    if (pos_ == text_.size()) return std::unexpected(eof_error("EOF while parsing a value"));
    if (!is_digit(text_[pos_])) return std::unexpected(error_at_next("invalid number"));
    while (pos_ < text_.size() && is_digit(text_[pos_])) ++pos_;
    return {};
  };
  if (text_[pos_] == '-') ++pos_;
  if (pos_ == text_.size()) return std::unexpected(eof_error("EOF while parsing a value"));
  // A leading zero ends the integer part at once. For "01" the number is just "0", and the 1 is
  // left behind for the next call to refuse.
  if (text_[pos_] == '0') {
    ++pos_;
  } else {
    TOLVO_TRY_VOID(digits());
  }
  if (pos_ < text_.size() && text_[pos_] == '.') {
    ++pos_;
    is_integer = false;
    TOLVO_TRY_VOID(digits());
  }
  if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
    // An exponent makes the number a non-integer even when its value is whole, so `read_integer`
    // refuses "1e3" as a floating point.
    ++pos_;
    is_integer = false;
    if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-')) ++pos_;
    TOLVO_TRY_VOID(digits());
  }
  return NumberText{text_.substr(start, pos_ - start), is_integer};
}

Result<uint32_t> Reader::scan_hex4() {
  uint32_t value = 0;
  for (int i = 0; i < 4; ++i) {
    if (pos_ == text_.size()) return std::unexpected(eof_error("unexpected end of hex escape"));
    const int digit = hex_digit_value(text_[pos_]);
    if (digit < 0) return std::unexpected(error_at_next("invalid escape"));
    ++pos_;
    // Four digits give at most 0xFFFF, so the sum cannot overflow.
    value = value * 16 + static_cast<uint32_t>(digit);
  }
  return value;
}

// Decodes the escape whose backslash was just consumed into scratch_.
Result<void> Reader::scan_escape() {
  if (pos_ == text_.size()) return std::unexpected(eof_error("EOF while parsing a string"));
  const char c = text_[pos_];
  char decoded;
  switch (c) {
    case '"':
    case '\\':
    case '/':
      decoded = c;
      break;
    case 'b':
      decoded = '\b';
      break;
    case 'f':
      decoded = '\f';
      break;
    case 'n':
      decoded = '\n';
      break;
    case 'r':
      decoded = '\r';
      break;
    case 't':
      decoded = '\t';
      break;
    case 'u': {
      ++pos_;
      const uint32_t unit = TOLVO_TRY(scan_hex4());
      // A unit outside the surrogate range is a complete code point. The `u` case returns by
      // itself because it has already moved `pos_` past its digits, while the one-letter escapes
      // share the step after the switch.
      if (unit < 0xD800 || unit > 0xDFFF) {
        append_utf8(unit, scratch_);
        return {};
      }
      if (unit > 0xDBFF || text_.size() - pos_ < 2 || text_[pos_] != '\\' || text_[pos_ + 1] != 'u')
        return std::unexpected(error_here("lone leading surrogate in hex escape"));
      pos_ += 2;
      const uint32_t low = TOLVO_TRY(scan_hex4());
      if (low < 0xDC00 || low > 0xDFFF) return std::unexpected(error_here("lone leading surrogate in hex escape"));
      append_utf8(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00), scratch_);
      return {};
    }
    default:
      return std::unexpected(error_at_next("invalid escape"));
  }
  ++pos_;
  scratch_ += decoded;
  return {};
}

// Without escapes the result is a view into the input. With one, it is a view of `scratch_`, which
// the next string containing an escape overwrites, so a caller must copy the text to keep it past
// further reads.
Result<std::string_view> Reader::scan_string() {
  ++pos_;  // the opening quote
  // `run` marks the start of the bytes not yet copied. For `a\nb` with an escape, "a" is appended
  // when the backslash is met, `scan_escape` adds the line feed, `run` moves to the b, and the
  // closing quote appends "b".
  size_t run = pos_;
  bool copied = false;  // whether the string so far lives in scratch_
  const size_t size = text_.size();
  for (;;) {
    pos_ = skip_plain_string_bytes(text_, pos_);
    if (pos_ == size) return std::unexpected(eof_error("EOF while parsing a string"));
    const auto byte = static_cast<unsigned char>(text_[pos_]);
    if (byte == '"') {
      std::string_view result;
      if (copied) {
        scratch_.append(text_.data() + run, pos_ - run);
        result = scratch_;
      } else {
        result = text_.substr(run, pos_ - run);
      }
      ++pos_;
      return result;
    }
    if (byte == '\\') {
      if (!copied) {
        // Cleared at the first escape only; clearing at later ones would drop the text decoded so
        // far.
        scratch_.clear();
        copied = true;
      }
      scratch_.append(text_.data() + run, pos_ - run);
      ++pos_;
      TOLVO_TRY_VOID(scan_escape());
      run = pos_;
      continue;
    }
    if (byte < 0x20) {
      // Stepping over the byte makes the error position include it; a raw line feed is thus
      // reported at column 0 of the following line.
      ++pos_;
      return std::unexpected(error_here("control character (\\u0000-\\u001F) found while parsing a string"));
    }
    const uint32_t length = valid_sequence_length(text_, pos_);
    if (length == 0) {
      ++pos_;
      return std::unexpected(error_here("invalid unicode code point"));
    }
    // A valid sequence stays part of the current run, so non-ASCII text alone does not cause a
    // copy.
    pos_ += length;
  }
}

// Expects `kind` to come from `peek` at the current position. Scalars are scanned in full first,
// both to quote them and so that a malformed one reports its syntax error in place of the type
// mismatch. The position is therefore the end of the scalar.
Error Reader::invalid_type(ValueKind kind, std::string_view expected) {
  std::string what = "invalid type: ";
  switch (kind) {
    case ValueKind::kNull: {
      if (auto r = scan_literal("null"); !r) return std::move(r.error());
      what += "null";
      break;
    }
    case ValueKind::kBool: {
      const bool value = text_[pos_] == 't';
      if (auto r = scan_literal(value ? "true" : "false"); !r) return std::move(r.error());
      what += value ? "boolean `true`" : "boolean `false`";
      break;
    }
    case ValueKind::kNumber: {
      auto number = scan_number();
      if (!number) return std::move(number.error());
      append_found_number(what, *number);
      break;
    }
    case ValueKind::kString: {
      auto text = scan_string();
      if (!text) return std::move(text.error());
      what += "string ";
      append_bounded_debug_quoted(what, *text);
      break;
    }
    case ValueKind::kArray:
      // Only the opening bracket is consumed, and `depth_` is not raised, since the container is
      // never entered.
      ++pos_;
      what += "sequence";
      break;
    case ValueKind::kObject:
      ++pos_;
      what += "map";
      break;
  }
  what += ", expected ";
  what += expected;
  return error_here(std::move(what));
}

Result<void> Reader::read_null(std::string_view expected) {
  const ValueKind kind = TOLVO_TRY(peek());
  if (kind != ValueKind::kNull) return std::unexpected(invalid_type(kind, expected));
  return scan_literal("null");
}

// When this returns false, the value is still unread and the caller can go on to read it with
// another method; a colon before it has been consumed.
Result<bool> Reader::read_null_if_present() {
  const ValueKind kind = TOLVO_TRY(peek());
  if (kind != ValueKind::kNull) return false;
  TOLVO_TRY_VOID(scan_literal("null"));
  return true;
}

Result<bool> Reader::read_bool(std::string_view expected) {
  const ValueKind kind = TOLVO_TRY(peek());
  if (kind != ValueKind::kBool) return std::unexpected(invalid_type(kind, expected));
  const bool value = text_[pos_] == 't';
  TOLVO_TRY_VOID(scan_literal(value ? "true" : "false"));
  return value;
}

Result<NumberText> Reader::read_number() {
  const ValueKind kind = TOLVO_TRY(peek());
  if (kind != ValueKind::kNumber) return std::unexpected(invalid_type(kind, "a number"));
  return scan_number();
}

// Reads an integer whose value lies in [-max_negative, max_positive].
Result<Reader::Integer> Reader::read_integer(std::string_view expected, uint64_t max_positive,
                                             uint64_t max_negative) {
  const ValueKind kind = TOLVO_TRY(peek());
  if (kind != ValueKind::kNumber) return std::unexpected(invalid_type(kind, expected));
  const NumberText number = TOLVO_TRY(scan_number());
  // A fraction is refused as a wrong type, an integer out of range as a
  // wrong value; both name the number as `invalid_type` does.
  auto refuse = [&](const char* what) {
    // The lambda runs after `scan_number`, so `error_here` places the refusal at the number's last
    // character.
    std::string text = what;
    append_found_number(text, number);
    text += ", expected ";
    text += expected;
    return std::unexpected(error_here(std::move(text)));
  };
  if (!number.is_integer) return refuse("invalid type: ");
  const bool negative = number.text[0] == '-';
  uint64_t magnitude = 0;
  for (char c : number.text.substr(negative ? 1 : 0)) {
    const auto digit = static_cast<uint64_t>(c - '0');
    // Tests for overflow before it can happen. With 1844674407370955161 read so far, a final 5
    // still fits and gives the largest 64-bit value, while for a final 6 the bound drops to
    // 1844674407370955160 and the number is refused.
    if (magnitude > (kU64Max - digit) / 10) return refuse("invalid value: ");
    magnitude = magnitude * 10 + digit;
  }
  // The sign picks the bound, as a signed type reaches one further below zero than above. With a
  // `max_negative` of 0, "-1" is refused but "-0" passes.
  if (magnitude > (negative ? max_negative : max_positive)) return refuse("invalid value: ");
  return Integer{magnitude, negative};
}

Result<uint32_t> Reader::read_u32() {
  const Integer value = TOLVO_TRY(read_integer("u32", std::numeric_limits<uint32_t>::max(), 0));
  return static_cast<uint32_t>(value.magnitude);
}

Result<uint64_t> Reader::read_u64() {
  const Integer value = TOLVO_TRY(read_integer("u64", kU64Max, 0));
  return value.magnitude;
}

Result<int32_t> Reader::read_i32() {
  const Integer value = TOLVO_TRY(read_integer("i32", 0x7FFFFFFF, 0x80000000));
  // Widened to 64 bits before negating, because the magnitude 2147483648 of the lowest value does
  // not fit in 32 signed bits.
  const auto magnitude = static_cast<int64_t>(value.magnitude);
  return static_cast<int32_t>(value.negative ? -magnitude : magnitude);
}

Result<std::string_view> Reader::read_string_view(std::string_view expected) {
  const ValueKind kind = TOLVO_TRY(peek());
  if (kind != ValueKind::kString) return std::unexpected(invalid_type(kind, expected));
  return scan_string();
}

Result<std::string> Reader::read_string(std::string_view expected) {
  // Copied into an owned string, so unlike the view it survives later reads.
  const std::string_view text = TOLVO_TRY(read_string_view(expected));
  return std::string(text);
}

// Counts open containers, not containers seen: `next_element` and `next_key` lower `depth_` at the
// closing bracket, so `[[],[]]` never goes above 2.
Result<void> Reader::enter() {
  if (++depth_ > max_depth_ + 1) return std::unexpected(error_here("recursion limit exceeded"));
  return {};
}

Result<void> Reader::begin_array(std::string_view expected) {
  const ValueKind kind = TOLVO_TRY(peek());
  if (kind != ValueKind::kArray) return std::unexpected(invalid_type(kind, expected));
  ++pos_;
  return enter();
}

// The caller starts each array with `first` true and must read or skip one value after every true
// result. Once it returns false the array is closed and must not be stepped again.
Result<bool> Reader::next_element(bool& first) {
  skip_white_space();
  if (pos_ == text_.size()) return std::unexpected(eof_error("EOF while parsing a list"));
  if (text_[pos_] == ']') {
    ++pos_;
    --depth_;
    return false;
  }
  if (!first) {
    if (text_[pos_] != ',') return std::unexpected(error_at_next("expected `,` or `]`"));
    // A bracket right after the comma is not looked for here. For `[1,]` this returns true, and
    // the following `peek` fails on the bracket with "expected value".
    ++pos_;
  }
  first = false;
  return true;
}

Result<void> Reader::begin_object(std::string_view expected) {
  const ValueKind kind = TOLVO_TRY(peek());
  if (kind != ValueKind::kObject) return std::unexpected(invalid_type(kind, expected));
  ++pos_;
  return enter();
}

Result<std::optional<std::string_view>> Reader::next_key(bool& first) {
  if (colon_pending_) TOLVO_TRY_VOID(read_colon());
  skip_white_space();
  if (pos_ == text_.size()) return std::unexpected(eof_error("EOF while parsing an object"));
  if (text_[pos_] == '}') {
    ++pos_;
    --depth_;
    return std::nullopt;
  }
  if (!first) {
    if (text_[pos_] != ',') return std::unexpected(error_at_next("expected `,` or `}`"));
    ++pos_;
    // After a comma a key is required, so `{"a":1,}` reaches the quote test below and fails there
    // rather than closing the object.
    skip_white_space();
    if (pos_ == text_.size()) return std::unexpected(eof_error("EOF while parsing a value"));
  }
  if (text_[pos_] != '"') return std::unexpected(error_at_next("key must be a string"));
  first = false;
  const std::string_view key = TOLVO_TRY(scan_string());
  // The colon is left to the next `peek`, so a missing one is reported when the value is read. The
  // key may be a view of `scratch_`: if it was escaped, a value string with an escape overwrites
  // it.
  colon_pending_ = true;
  return key;
}

// Walks nested values with a stack on the heap instead of recursion, while still applying the full
// grammar and the depth limit. For `[1,{"a":2}]` the array is pushed, 1 is read, the object is
// pushed and its key taken, 2 is read, then both closers pop their entries and the empty stack
// ends the walk.
Result<void> Reader::skip_value() {
  // Each open container is one entry: bit 0 set for an object, bit 1 set
  // while it has had no member yet.
  constexpr uint8_t kObject = 1;
  constexpr uint8_t kFirst = 2;
  // An earlier call that failed may have left entries behind.
  skip_stack_.clear();
  for (;;) {
    const ValueKind kind = TOLVO_TRY(peek());
    switch (kind) {
      case ValueKind::kNull:
        TOLVO_TRY_VOID(scan_literal("null"));
        break;
      case ValueKind::kBool:
        TOLVO_TRY_VOID(scan_literal(text_[pos_] == 't' ? "true" : "false"));
        break;
      case ValueKind::kNumber:
        TOLVO_TRY_VOID(scan_number());
        break;
      case ValueKind::kString:
        TOLVO_TRY_VOID(scan_string());
        break;
      case ValueKind::kArray:
        ++pos_;
        TOLVO_TRY_VOID(enter());
        skip_stack_.push_back(kFirst);
        break;
      case ValueKind::kObject:
        ++pos_;
        TOLVO_TRY_VOID(enter());
        skip_stack_.push_back(kObject | kFirst);
        break;
    }
    // Step to the next value to read, closing the containers that end.
    for (;;) {
      if (skip_stack_.empty()) return {};
      uint8_t& top = skip_stack_.back();
      bool first = (top & kFirst) != 0;
      bool more;
      if (top & kObject) {
        // `top` stays valid across this call, since `next_key` and `next_element` do not touch
        // `skip_stack_`. They have also lowered `depth_` when they report the end, so the pop
        // below must not do it again.
        const auto key = TOLVO_TRY(next_key(first));
        more = key.has_value();
      } else {
        more = TOLVO_TRY(next_element(first));
      }
      if (more) {
        top &= ~kFirst;
        break;
      }
      skip_stack_.pop_back();
    }
  }
}

// Meant for after the outermost value: only white space may remain. This is where leftovers such
// as the 1 of "01" are refused.
Result<void> Reader::read_trailing() {
  skip_white_space();
  if (pos_ < text_.size()) return std::unexpected(error_at_next("trailing characters"));
  return {};
}

}  // namespace vesk::json
