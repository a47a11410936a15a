// Blank trimming, line-break counting and indentation around an offset.
#include "vesk_python_trivia/whitespace.h"

#include "vesk_source_file/char_boundary.h"
#include "vesk_source_file/line_ranges.h"
#include "vesk_support/stop.h"

namespace vesk {

std::string_view trim_python_whitespace_start(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && is_python_whitespace(text[i])) ++i;
  // When the text is all blanks, `i` equals its size and `substr` gives an empty view instead of
  // throwing.
  return text.substr(i);
}

std::string_view trim_python_whitespace_end(std::string_view text) {
  size_t n = text.size();
  while (n > 0 && is_python_whitespace(text[n - 1])) --n;
  return text.substr(0, n);
}

std::string_view trim_python_whitespace(std::string_view text) {
  return trim_python_whitespace_end(trim_python_whitespace_start(text));
}

uint32_t lines_after(TextSize offset, std::string_view source) {
  VESK_ASSERT(is_char_boundary(source, offset));
  uint32_t lines = 0;
  for (size_t i = offset; i < source.size(); ++i) {
    char c = source[i];
    if (c == '\n') {
      ++lines;
    } else if (c == '\r') {
      ++lines;
      // The line feed of a pair is consumed here, so "\r\n\n" counts two breaks, not three.
      if (i + 1 < source.size() && source[i + 1] == '\n') ++i;
    } else if (!is_python_whitespace(c)) {
      break;
    }
  }
  return lines;
}

uint32_t lines_before(TextSize offset, std::string_view source) {
  VESK_ASSERT(is_char_boundary(source, offset));
  uint32_t lines = 0;
  for (size_t i = offset; i > 0; --i) {
    char c = source[i - 1];
    if (c == '\n') {
      ++lines;
      // Walking backwards meets the line feed first; this extra step passes its carriage return,
      // so the pair adds one. The `i >= 2` test keeps `i - 2` from wrapping below zero.
      if (i >= 2 && source[i - 2] == '\r') --i;
    } else if (c == '\r') {
      ++lines;
    } else if (!is_python_whitespace(c)) {
      break;
    }
  }
  return lines;
}

std::optional<std::string_view> indentation_at_offset(TextSize offset, std::string_view source) {
  TextSize start = line_start(source, offset);
  std::string_view indentation = source.substr(start, offset - start);
  // Any character other than a blank survives the trim and gives none. An offset at the line start
  // gives an empty slice, which is a value and not none.
  if (!trim_python_whitespace_start(indentation).empty()) return std::nullopt;
  return indentation;
}

}  // namespace vesk
