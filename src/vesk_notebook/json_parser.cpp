// The JSON reader: one loop over the text with an explicit stack of open
// containers, whose finished children wait on shared value and key stacks
// until the container closes and takes exactly as many as it has.
#include "vesk_notebook/json_parser.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <numeric>

#include "vesk_source_file/byte_search.h"
#include "vesk_support/hex_digit.h"
#include "vesk_unicode/utf8_decode.h"
#include "vesk_unicode/utf8_encode.h"

namespace vesk {

std::string JsonError::text() const {
  if (line == 0) return message;
  return message + " at line " + std::to_string(line) + " column " + std::to_string(column);
}

namespace {

// Objects with more keys than this are checked for duplicates by sorting
// when they close; smaller ones while each key is read.
constexpr size_t kLinearKeys = 16;

// A parse error as a byte offset; `parse_json` turns it into a line and column, so the parser need
// not count lines as it reads.
struct Failure {
  std::string message;
  size_t offset;
};

// The offset of the first byte of `text` that does not start or continue a
// valid UTF-8 sequence, or the text's size.
size_t first_invalid_utf8(std::string_view text) {
  size_t i = 0;
  const size_t n = text.size();
  while (i < n) {
    i = find_non_ascii(text, i, n);  // ASCII runs, many bytes at a time
    if (i >= n) break;
    const auto lead = static_cast<unsigned char>(text[i]);
    const uint32_t length = utf8_sequence_length(lead);
    // The length tests come first: 0 means the byte cannot start a sequence, and a sequence cut
    // off by the end of the text must not reach the validity check as a shorter slice.
    if (length == 0 || n - i < length || !is_valid_utf8(text.substr(i, length))) return i;
    i += length;
  }
  return n;
}

// The offset of the first byte at or after `i` that ends a plain run of a
// string: a quote, a backslash or a control character; `text.size()` when
// there is none.
size_t string_run_end(std::string_view text, size_t i) {
  // Bytes from 0x80 up do not end a run, so multi-byte characters are copied along with ASCII;
  // `run` has already validated them.
  constexpr ByteClass kRunEnd = ByteClass::of("\"\\").plus_range(0x00, 0x1F);
  return find_in_class<kRunEnd>(text, i, text.size());
}

// Holds the state of one parse. `pos_` is the next unread byte, and `run` may be called once,
// because it moves the result out of `values_`.
class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  std::expected<JsonValue, Failure> run();

 private:
  // Marks where a container's children begin. These are indices, not pointers, because the stacks
  // reallocate as they grow. In an object, key `key_start + i` belongs to value `value_start + i`.
  struct Frame {
    bool object;
    size_t value_start;  // first of this container's values on `values_`
    size_t key_start;    // first of this object's keys on `keys_`
  };

  // Reports an error at `pos_`; functions that scan ahead with a local index build their `Failure`
  // with that index instead.
  Failure fail(std::string message) const { return {std::move(message), pos_}; }
  void skip_white_space() {
    while (pos_ < text_.size()) {
      const char c = text_[pos_];
      if (c != ' ' && c != '\n' && c != '\r' && c != '\t') return;
      ++pos_;
    }
  }
  bool at(char c) const { return pos_ < text_.size() && text_[pos_] == c; }

  std::expected<void, Failure> scalar();
  std::expected<std::string, Failure> string();
  std::expected<void, Failure> number();
  std::expected<void, Failure> key();
  std::expected<void, Failure> close_object();
  void close_array();

  std::string_view text_;
  size_t pos_ = 0;
  std::vector<JsonValue> values_;
  std::vector<std::string> keys_;
  // Runs parallel to `keys_`: the offset of each key's opening quote, kept so that `close_object`
  // can place a duplicate found only at the end.
  std::vector<size_t> key_offsets_;
  std::vector<Frame> frames_;
};

std::expected<JsonValue, Failure> Parser::run() {
  // The whole text is checked before any syntax, so later code can slice and copy bytes without
  // checking again. A bad byte at the end is therefore reported ahead of a syntax error at the
  // start.
  if (size_t bad = first_invalid_utf8(text_); bad != text_.size()) return std::unexpected(Failure{"invalid UTF-8", bad});
  if (text_.starts_with("\xEF\xBB\xBF")) return std::unexpected(fail("unexpected byte order mark"));
  skip_white_space();
  for (;;) {
    // A value starts here.
    if (pos_ >= text_.size()) return std::unexpected(fail("unexpected end of input, expected a value"));
    const char c = text_[pos_];
    bool opened = false;
    if (c == '{' || c == '[') {
      const bool object = c == '{';
      ++pos_;
      skip_white_space();
      // Empty containers are finished here and never get a frame, so the closing code below deals
      // only with containers that have at least one child.
      if (at(object ? '}' : ']')) {
        ++pos_;
        values_.push_back(object ? JsonValue(JsonObject()) : JsonValue(JsonArray()));
      } else {
        // The frame must be pushed before `key` runs, because `key` looks up `key_start` in the
        // top frame.
        frames_.push_back({object, values_.size(), keys_.size()});
        if (object) {
          if (auto k = key(); !k) return std::unexpected(std::move(k.error()));
        }
        opened = true;
      }
    } else if (auto s = scalar(); !s) {
      return std::unexpected(std::move(s.error()));
    }
    // The first child comes next: `pos_` is at an array's first element, or past the colon of an
    // object's first key.
    if (opened) continue;
    // A value ended: close every container that ends here, then either
    // start the next element or finish.
    for (;;) {
      // One value can end several containers. In `[[1]]`, the 1 is followed by two turns that each
      // close an array, and a third finds no frames and returns.
      skip_white_space();
      if (frames_.empty()) {
        if (pos_ != text_.size()) return std::unexpected(fail("trailing characters after the value"));
        return std::move(values_.back());
      }
      // This reference is good only until a close function pops the frame; each turn of the loop
      // fetches it again.
      const Frame& frame = frames_.back();
      if (pos_ >= text_.size())
        return std::unexpected(fail(frame.object ? "unexpected end of input in an object"
                                                 : "unexpected end of input in an array"));
      const char d = text_[pos_];
      if (d == ',') {
        // A comma commits to another child, so `[1,]` fails with "expected a value" and `{"a":1,}`
        // with "expected a string key".
        ++pos_;
        skip_white_space();
        if (frame.object) {
          if (auto k = key(); !k) return std::unexpected(std::move(k.error()));
        }
        break;
      }
      if (frame.object && d == '}') {
        // `pos_` moves past the brace only after the object is built.
        if (auto closed = close_object(); !closed) return std::unexpected(std::move(closed.error()));
        ++pos_;
      } else if (!frame.object && d == ']') {
        close_array();
        ++pos_;
      } else {
        return std::unexpected(fail(frame.object ? "expected ',' or '}'" : "expected ',' or ']'"));
      }
    }
    skip_white_space();
  }
}

// Reads `"key"`, white space and the colon, and leaves the key on `keys_`.
std::expected<void, Failure> Parser::key() {
  if (!at('"')) return std::unexpected(fail(pos_ >= text_.size() ? "unexpected end of input, expected a key"
                                                                 : "expected a string key"));
  const size_t offset = pos_;
  auto text = string();
  if (!text) return std::unexpected(std::move(text.error()));
  const size_t first = frames_.back().key_start;
  // Compares with the earlier keys while there are fewer than 16 of them, so keys 1 to 16 are
  // checked here. A 17th is not, but it makes the count exceed `kLinearKeys` and `close_object`
  // then checks them all. The two conditions must stay matched, or some keys would go unchecked.
  if (keys_.size() - first < kLinearKeys) {
    for (size_t i = first; i < keys_.size(); ++i)
      if (keys_[i] == *text) return std::unexpected(Failure{"duplicate key \"" + *text + "\"", offset});
  }
  keys_.push_back(std::move(*text));
  key_offsets_.push_back(offset);
  skip_white_space();
  if (!at(':')) return std::unexpected(fail("expected ':'"));
  ++pos_;
  skip_white_space();
  return {};
}

// Checks a large object for duplicates, then replaces its keys and values on the stacks with one
// finished object. Every key has its value by now, since a closing brace is accepted only after a
// value.
std::expected<void, Failure> Parser::close_object() {
  const Frame frame = frames_.back();
  const size_t count = keys_.size() - frame.key_start;
  if (count > kLinearKeys) {
    // Keys past the linear check: sort and compare neighbours; report the
    // later of the first repeated pair.
    std::vector<size_t> order(count);
    std::iota(order.begin(), order.end(), frame.key_start);
    // Sorts indices rather than keys, so keys stay paired with their values and offsets. Equal
    // keys are ordered by position, which puts the later one of each neighbouring pair second.
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
      return keys_[a] != keys_[b] ? keys_[a] < keys_[b] : a < b;
    });
    size_t repeated = 0;
    bool found = false;
    for (size_t i = 1; i < count; ++i) {
      // Keeps the smallest such index, the first repeat met in the text. For keys a, b, b, a the
      // repeats are at indices 3 and 2, and 2 is reported.
      if (keys_[order[i]] == keys_[order[i - 1]] && (!found || order[i] < repeated)) {
        repeated = order[i];
        found = true;
      }
    }
    if (found) return std::unexpected(Failure{"duplicate key \"" + keys_[repeated] + "\"", key_offsets_[repeated]});
  }
  std::vector<JsonMember> members;
  members.reserve(count);
  for (size_t i = 0; i < count; ++i)
    members.push_back({std::move(keys_[frame.key_start + i]), std::move(values_[frame.value_start + i])});
  // Drops the moved-from entries so that the enclosing container's own children are on top again,
  // ready to receive this object as one more value.
  keys_.resize(frame.key_start);
  key_offsets_.resize(frame.key_start);
  values_.resize(frame.value_start);
  frames_.pop_back();
  values_.push_back(JsonValue(JsonObject(std::move(members))));
  return {};
}

// For `[1,[2,3]]`, the inner close finds 1, 2, 3 on `values_` with `value_start` 1; it takes 2 and
// 3 and leaves 1 and the new array for the outer one.
void Parser::close_array() {
  const Frame frame = frames_.back();
  JsonArray items(std::make_move_iterator(values_.begin() + static_cast<ptrdiff_t>(frame.value_start)),
                  std::make_move_iterator(values_.end()));
  values_.resize(frame.value_start);
  frames_.pop_back();
  values_.push_back(JsonValue(std::move(items)));
}

// Reads a string, number or literal and pushes it on `values_`. The caller must have checked that
// `pos_` is inside the text.
std::expected<void, Failure> Parser::scalar() {
  const char c = text_[pos_];
  if (c == '"') {
    auto s = string();
    if (!s) return std::unexpected(std::move(s.error()));
    values_.push_back(JsonValue(std::move(*s)));
    return {};
  }
  if (c == '-' || (c >= '0' && c <= '9')) return number();
  static constexpr std::pair<std::string_view, int> kLiterals[] = {{"true", 1}, {"false", 0}, {"null", 2}};
  // The first letter alone picks the word, so `trux` is an "invalid literal" while `x` is
  // "expected a value". For `truex` the word is accepted and the caller's loop rejects the x.
  for (auto [word, which] : kLiterals) {
    if (c != word[0]) continue;
    if (text_.substr(pos_, word.size()) != word) return std::unexpected(fail("invalid literal"));
    pos_ += word.size();
    values_.push_back(which == 2 ? JsonValue() : JsonValue(which == 1));
    return {};
  }
  return std::unexpected(fail("expected a value"));
}

// Checks the JSON grammar by hand before converting, because the library conversions accept forms
// that JSON forbids, such as leading zeros. `pos_` moves only once the whole number is valid.
std::expected<void, Failure> Parser::number() {
  const size_t start = pos_;
  auto digit = [&](size_t i) { return i < text_.size() && text_[i] >= '0' && text_[i] <= '9'; };
  size_t i = pos_;
  const bool negative = text_[i] == '-';
  if (negative) ++i;
  if (!digit(i)) return std::unexpected(Failure{"invalid number", i});
  if (text_[i] == '0') {
    ++i;
    if (digit(i)) return std::unexpected(Failure{"invalid number: leading zero", i});
  } else {
    while (digit(i)) ++i;
  }
  // Cleared by a fraction or an exponent, so `1e2` and `1.0` become floats even though their
  // values are whole.
  bool integer = true;
  if (i < text_.size() && text_[i] == '.') {
    integer = false;
    ++i;
    if (!digit(i)) return std::unexpected(Failure{"invalid number: expected a digit after '.'", i});
    while (digit(i)) ++i;
  }
  if (i < text_.size() && (text_[i] == 'e' || text_[i] == 'E')) {
    integer = false;
    ++i;
    if (i < text_.size() && (text_[i] == '+' || text_[i] == '-')) ++i;
    if (!digit(i)) return std::unexpected(Failure{"invalid number: expected a digit in the exponent", i});
    while (digit(i)) ++i;
  }
  pos_ = i;
  const char* first = text_.data() + start;
  const char* last = text_.data() + i;
  if (integer) {
    uint64_t magnitude = 0;
    // `negative` adds 1 to the pointer to step over the minus sign, which an unsigned conversion
    // does not accept.
    auto [end, ec] = std::from_chars(first + negative, last, magnitude);
    if (ec == std::errc()) {
      if (!negative) {
        values_.push_back(JsonValue::from_unsigned(magnitude));
        return {};
      }
      // The limit is 2^63 because -9223372036854775808 still fits a signed 64-bit integer; the
      // unsigned subtraction wraps to its bit pattern without signed overflow.
      if (magnitude <= uint64_t{1} << 63) {
        values_.push_back(JsonValue::from_integer(static_cast<int64_t>(0 - magnitude)));
        return {};
      }
    }
    // Beyond 64 bits: kept as the nearest float.
  }
  double value = 0;
  auto [end, ec] = std::from_chars(first, last, value);
  // `from_chars` leaves `value` untouched when out of range, so `strtod` supplies the result, such
  // as infinity for `1e400`. It needs a terminated string, hence the copy.
  if (ec == std::errc::result_out_of_range) value = std::strtod(std::string(first, last).c_str(), nullptr);
  values_.push_back(JsonValue(value));
  return {};
}

// Reads a string from its opening quote, which the caller has checked, and leaves `pos_` after the
// closing one.
std::expected<std::string, Failure> Parser::string() {
  ++pos_;  // the opening quote
  const size_t start = pos_;
  size_t i = string_run_end(text_, pos_);
  const size_t n = text_.size();
  // A string without escapes ends at the first stop and is copied in one piece.
  if (i < n && text_[i] == '"') {
    pos_ = i + 1;
    return std::string(text_.substr(start, i - start));
  }
  std::string out(text_.substr(start, i - start));
  // Reads four hex digits, or returns -1 if too few are left or one is not a digit; real values
  // end at 0xFFFF, so -1 is distinct. `at` must not exceed `n`, or the unsigned subtraction would
  // wrap.
  auto hex4 = [&](size_t at) -> int32_t {
    if (n - at < 4) return -1;
    int32_t value = 0;
    for (size_t k = at; k < at + 4; ++k) {
      const int d = vesk::hex_digit_value(text_[k]);
      if (d < 0) return -1;
      value = value * 16 + d;
    }
    return value;
  };
  while (i < n) {
    const auto c = static_cast<unsigned char>(text_[i]);
    if (c == '"') {
      pos_ = i + 1;
      return out;
    }
    if (c < 0x20) return std::unexpected(Failure{"control character in a string", i});
    if (c != '\\') {
      const size_t run = i;
      i = string_run_end(text_, i);
      out.append(text_.substr(run, i - run));
      continue;
    }
    // A backslash as the last byte has nothing to escape, so it is reported as an unfinished
    // string.
    if (i + 1 >= n) break;
    const char e = text_[i + 1];
    switch (e) {
      case '"': out += '"'; break;
      case '\\': out += '\\'; break;
      case '/': out += '/'; break;
      case 'b': out += '\b'; break;
      case 'f': out += '\f'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case 'u': {
        int32_t unit = hex4(i + 2);
        if (unit < 0) return std::unexpected(Failure{"invalid \\u escape", i});
        char32_t cp = static_cast<char32_t>(unit);
        size_t length = 6;
        if (unit >= 0xD800 && unit <= 0xDBFF) {
          const int32_t low = i + 7 < n && text_[i + 6] == '\\' && text_[i + 7] == 'u' ? hex4(i + 8) : -1;
          if (low < 0xDC00 || low > 0xDFFF) return std::unexpected(Failure{"unpaired surrogate in a \\u escape", i});
          cp = 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (static_cast<char32_t>(low) - 0xDC00);
          length = 12;
        } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
          // A low surrogate with no high one before it is not a character and has no valid UTF-8
          // form.
          return std::unexpected(Failure{"unpaired surrogate in a \\u escape", i});
        }
        append_utf8(cp, out);
        // Steps over 6 bytes, or 12 for a pair, and `continue` then skips the 2-byte step that the
        // short escapes share.
        i += length;
        continue;
      }
      default: return std::unexpected(Failure{"invalid escape", i});
    }
    i += 2;
  }
  return std::unexpected(Failure{"unexpected end of input in a string", n});
}

}  // namespace

std::expected<JsonValue, JsonError> parse_json(std::string_view text) {
  auto value = Parser(text).run();
  if (value) return std::move(*value);
  // Line and byte column of the offset, both from 1.
  const size_t offset = value.error().offset;
  const std::string_view before = text.substr(0, offset);
  const uint64_t line = 1 + static_cast<uint64_t>(std::count(before.begin(), before.end(), '\n'));
  const size_t line_start = before.rfind('\n');
  const uint64_t column = offset - (line_start == std::string_view::npos ? 0 : line_start + 1) + 1;
  return std::unexpected(JsonError{std::move(value.error().message), line, column});
}

}  // namespace vesk
