// Number literals and the entry rules of bytes, f-string and t-string
// literals.
#include "vesk_python_formatter/expression/expr_number_literal.h"

#include "vesk_python_formatter/string/implicit.h"

namespace vesk {
namespace {

using E = FormatElement;

// Writes `text` (borrowed from the source at `range`, or new) with its width.
void write_number_text(PyFormatter& f, const RewrittenText& text, TextRange range) {
  (void)write_text_or_slice(f, text, range);
}

// Lowers the prefix letter and raises hexadecimal digits: `0XabC` becomes `0xABC`, while `0xFF`,
// `0` and `1_000` come back as the borrowed text with nothing allocated.
RewrittenText normalize_int_text(std::string_view text) {
  RewrittenText result{text, {}, false};
  if (text.size() < 2 || text[0] != '0') return result;
  const char mark = text[1];
  const bool hex = mark == 'x' || mark == 'X';
  bool change = mark == 'X' || mark == 'O' || mark == 'B';
  if (hex) {
    // After "0x" come digits and underscores, all below 'a': only a
    // lower-case hexadecimal letter is at or above it.
    for (const char c : text.substr(2)) change = change || c >= 'a';
  }
  if (!change) return result;
  result.owned.assign(text);
  // Setting bit 0x20 turns an ASCII capital into its small letter: `X` (0x58) becomes `x` (0x78),
  // and a letter already small stays as it is.
  result.owned[1] = static_cast<char>(mark | 0x20);
  if (hex) {
    for (size_t i = 2; i < result.owned.size(); ++i) {
      char& c = result.owned[i];
      if (c >= 'a') c = static_cast<char>(c - 'a' + 'A');
    }
  }
  result.changed = true;
  return result;
}

}  // namespace

RewrittenText normalize_number_text(std::string_view text) {
  RewrittenText result{text, {}, false};
  std::string& out = result.owned;
  size_t copied = 0;
  // Appends the source text between `copied` and `upto`, then moves `copied` on. Stretches needing
  // no change are copied in one go, and a skipped character is dropped by moving `copied` past it.
  auto flush = [&](size_t upto) {
    out.append(text.substr(copied, upto - copied));
    copied = upto;
  };
  bool changed = false;
  if (!text.empty() && text[0] == '.') {
    out.push_back('0');
    changed = true;
  }
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c != 'e' && c != 'E') continue;
    const bool dot_before = i > 0 && text[i - 1] == '.';
    const bool plus = i + 1 < text.size() && text[i + 1] == '+';
    // Trace of `1.E+5`: the mark is at 2, so `1.` is flushed, `0` and `e` are added and `copied`
    // jumps to 4, past the plus. The last flush appends `5`, giving `1.0e5`.
    if (dot_before || c == 'E' || plus) {
      changed = true;
      flush(i);
      if (dot_before) out.push_back('0');
      out.push_back('e');
      copied = plus ? i + 2 : i + 1;
    }
    // Only digits and underscores follow the exponent.
    break;
  }
  // `1.` becomes `1.0`; the flush in front of the `0` keeps the order, and the final flush then
  // has nothing left to add.
  if (!text.empty() && text.back() == '.') {
    changed = true;
    flush(text.size());
    out.push_back('0');
  }
  // `out` may still be empty here, so the borrowed text is returned and the caller can write a
  // plain source slice.
  if (!changed) return result;
  flush(text.size());
  result.changed = true;
  return result;
}

FormatResult format_number_literal(PyFormatter& f, const ExprNumberLiteral& number) {
  const TextRange range = number.range;
  const std::string_view text = f.context().source.substr(range.start(), range.length());
  switch (number.value.index()) {
    case 0:
      write_number_text(f, normalize_int_text(text), range);
      return {};
    case 1:
      write_number_text(f, normalize_number_text(text), range);
      return {};
    default: {
      // The last character is the suffix, `j` or `J`. It is cut from both text and range so that
      // the two still match, and a small `j` is written afterwards: `10J` gives the slice `10`,
      // then `j`.
      const TextRange digits(range.start(), range.end() - 1);
      write_number_text(f, normalize_number_text(text.substr(0, text.size() - 1)), digits);
      f.write_element(E::static_text("j"));
      return {};
    }
  }
}

FormatResult format_bytes_literal(PyFormatter& f, const PyExpr& bytes) {
  return format_string_like_expression(f, bytes, false);
}

FormatResult format_f_string(PyFormatter& f, const PyExpr& fstring) {
  return format_string_like_expression(f, fstring, false);
}

FormatResult format_t_string(PyFormatter& f, const PyExpr& tstring) {
  return format_string_like_expression(f, tstring, false);
}

}  // namespace vesk
