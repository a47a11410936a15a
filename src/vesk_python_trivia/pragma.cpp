// Recognition of tool pragma comments.
#include "vesk_python_trivia/pragma.h"

#include <algorithm>

#include "vesk_unicode/identifier_chars.h"
#include "vesk_unicode/utf8_decode.h"

namespace vesk {
namespace {

// Only `text` is folded, so `prefix` must be given in lower case: an upper-case letter in it never
// matches.
bool starts_with_ignoring_ascii_case(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  // Reads `prefix.size()` characters of `text` with no end check of its own; the size test above
  // keeps that in bounds.
  return std::equal(prefix.begin(), prefix.end(), text.begin(), [](char p, char t) {
    return p == ((t >= 'A' && t <= 'Z') ? static_cast<char>(t | 0x20) : t);
  });
}

}  // namespace

bool is_pragma_comment(std::string_view comment) {
  if (!comment.starts_with('#')) return false;
  size_t pos = 1;
  while (pos < comment.size()) {
    Utf8Char c = decode_utf8_at(comment, pos, comment.size());
    if (!is_unicode_white_space(c.code_point)) break;
    pos += c.length;
  }
  // For a bare `#`, `pos` equals the size and `rest` is empty, which ends as false.
  std::string_view rest = comment.substr(pos);
  if (starts_with_ignoring_ascii_case(rest, "noqa") || rest.starts_with("nosec")) return true;

  size_t colon = rest.find(':');
  if (colon == std::string_view::npos) return false;
  static constexpr std::string_view kTools[] = {"zq",     "type",   "vesk",    "isort",
                                                "pylint", "flake8", "pyright", "pyrefly"};
  return std::ranges::find(kTools, rest.substr(0, colon)) != std::end(kTools);
}

}  // namespace vesk
