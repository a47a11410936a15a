// Parsing wrapped expressions and correcting the positions of parse errors.
#include "python_safe_eval/parse_safe_expression.h"

#include <cstdint>

#include "vesk_source_file/char_boundary.h"
#include "vesk_support/bounded_quote.h"

namespace tolvo::safe_eval {

using namespace vesk;

namespace {

// Parses the wrapped text and, on failure, words the parser's error in positions of the caller's
// text. The correction works on the finished message: it searches for this marker, reads the two
// numbers after it and writes the range anew, copying the rest. With an offset of 2, "byte range
// 5..7" becomes "byte range 3..5", followed by a quote of those bytes when they can be sliced.
constexpr std::string_view kByteRange = "byte range ";

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Reads the decimal number at `text[i..]` and moves `i` past it; false when no
// digit is there. A number past 64 bits reads as 0.
bool read_number(std::string_view text, size_t& i, uint64_t& value) {
  const size_t start = i;
  value = 0;
  bool overflow = false;
  for (; i < text.size() && is_digit(text[i]); ++i) {
    const uint64_t digit = static_cast<uint64_t>(text[i] - '0');
    // Tested before the multiplication, because unsigned arithmetic wraps silently. The loop still
    // runs on, so `i` ends past the whole number.
    if (value > (UINT64_MAX - digit) / 10) overflow = true;
    value = value * 10 + digit;
  }
  if (overflow) value = 0;
  return i > start;
}

}  // namespace

std::string correct_byte_ranges(std::string_view message, std::string_view source, size_t offset) {
  std::string out;
  out.reserve(message.size() + 16);
  size_t copied = 0;
  for (size_t at = message.find(kByteRange); at != std::string_view::npos; at = message.find(kByteRange, at + 1)) {
    size_t i = at + kByteRange.size();
    uint64_t first = 0;
    uint64_t second = 0;
    // A marker without a complete range stays as it is: `copied` does not move, so its text goes
    // out with a later piece or the tail.
    if (!read_number(message, i, first) || message.substr(i, 2) != "..") continue;
    i += 2;
    if (!read_number(message, i, second)) continue;

    const uint64_t a = first > offset ? first - offset : 0;
    const uint64_t b = second > offset ? second - offset : 0;
    out.append(message.substr(copied, at - copied));
    out += kByteRange;
    out += std::to_string(a);
    out += "..";
    out += std::to_string(b);
    if (b > a && b <= source.size() && is_char_boundary(source, a) && is_char_boundary(source, b)) {
      out += ": '";
      vesk::append_bounded_quote(out, source.substr(a, b - a));
      out += '\'';
    }
    copied = i;
    // The search resumes at `at + 1`, which is the character right after the second number.
    at = i - 1;
  }
  out.append(message.substr(copied));
  return out;
}

std::string parse_error_message(const PyParseError& error, std::string_view source, size_t offset) {
  std::string text = "Parse error: ";
  write_text(error, text);
  return correct_byte_ranges(text, source, offset);
}

std::expected<PyParsedExpression, std::string> parse_safe_expression(std::string_view wrapped,
                                                                     std::string_view source, size_t offset) {
  auto parsed = parse_python_expression(wrapped);
  if (!parsed) return std::unexpected(parse_error_message(parsed.error(), source, offset));
  return std::move(*parsed);
}

}  // namespace tolvo::safe_eval
