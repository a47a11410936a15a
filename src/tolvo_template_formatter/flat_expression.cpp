// One-line layouts of simple expressions, from their tokens.
#include "tolvo_template_formatter/flat_expression.h"

#include <array>
#include <cstdint>

namespace tolvo::template_formatter {
namespace {

using vesk::PyToken;
using vesk::PyTokenKind;

// The brackets open at a point of the expression. Deeper nesting is left to
// the full rules.
enum class Bracket : uint8_t { Call, Subscript, Slice };
constexpr size_t kMaxDepth = 16;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Every byte printable ASCII.
bool is_printable_ascii(std::string_view text) {
  for (const char c : text)
    if (static_cast<unsigned char>(c - 0x20) >= 0x5F) return false;
  return true;
}

// Digits, or digits, a dot and digits: the numbers the rules keep as written.
bool is_plain_number(PyTokenKind kind, std::string_view text) {
  // A leading zero is left to the full rules.
  if (text.size() > 1 && text[0] == '0' && is_digit(text[1])) return false;
  size_t i = 0;
  while (i < text.size() && is_digit(text[i])) ++i;
  if (kind == PyTokenKind::Int) return i > 0 && i == text.size();
  if (kind != PyTokenKind::Float || i == 0 || i == text.size() || text[i] != '.') return false;
  size_t j = i + 1;
  while (j < text.size() && is_digit(text[j])) ++j;
  return j > i + 1 && j == text.size();
}

// A string without prefix, on one line, quoted once, with no backslash and
// no quote character inside: the string rules leave it as written.
bool is_plain_string(const PyToken& token, std::string_view text) {
  if ((token.flags.bits & ~vesk::TokenFlags::DOUBLE_QUOTES) != 0 || text.size() < 2) return false;
  const char quote = text.front();
  if ((quote != '\'' && quote != '"') || text.back() != quote) return false;
  for (const char c : text.substr(1, text.size() - 2))
    if (c == '\\' || c == '\'' || c == '"' || c == '\n' || c == '\r') return false;
  return true;
}

bool is_binary_operator(PyTokenKind kind) {
  switch (kind) {
    case PyTokenKind::Star: case PyTokenKind::Slash: case PyTokenKind::DoubleSlash: case PyTokenKind::Percent:
    case PyTokenKind::At: case PyTokenKind::Vbar: case PyTokenKind::Amper: case PyTokenKind::CircumFlex:
    case PyTokenKind::LeftShift: case PyTokenKind::RightShift: case PyTokenKind::Less: case PyTokenKind::Greater:
    case PyTokenKind::EqEqual: case PyTokenKind::NotEqual: case PyTokenKind::LessEqual:
    case PyTokenKind::GreaterEqual: case PyTokenKind::And: case PyTokenKind::Or: case PyTokenKind::In:
    case PyTokenKind::Is: case PyTokenKind::If: case PyTokenKind::Else:
      return true;
    default:
      return false;
  }
}

// Tokens after which `.`, `(` and `[` are attribute access, a call and a
// subscript.
bool ends_primary(PyTokenKind kind) {
  return kind == PyTokenKind::Name || kind == PyTokenKind::Rpar || kind == PyTokenKind::Rsqb;
}

// Whether the subscript opened by the `[` at `open` holds a slice, and if so
// whether every token of it is a name, a plain number or a colon (with at
// most two colons). `simple` is only meaningful when a slice is found.
struct SubscriptShape {
  bool slice = false;
  bool simple = true;
};
SubscriptShape subscript_shape(std::string_view text, std::span<const PyToken> tokens, size_t open) {
  SubscriptShape shape;
  size_t depth = 0;
  size_t colons = 0;
  for (size_t i = open + 1; i < tokens.size(); ++i) {
    const PyToken& token = tokens[i];
    switch (token.kind) {
      case PyTokenKind::Lpar: case PyTokenKind::Lsqb: case PyTokenKind::Lbrace:
        ++depth;
        shape.simple = false;
        continue;
      case PyTokenKind::Rpar: case PyTokenKind::Rbrace:
        --depth;
        continue;
      case PyTokenKind::Rsqb:
        if (depth == 0) return shape;
        --depth;
        continue;
      case PyTokenKind::Colon:
        if (depth == 0) {
          shape.slice = true;
          if (++colons > 2) shape.simple = false;
        }
        continue;
      case PyTokenKind::Name:
        if (token.flags.contains(vesk::TokenFlags::NON_ASCII_NAME)) shape.simple = false;
        continue;
      case PyTokenKind::Int: case PyTokenKind::Float:
        if (!is_plain_number(token.kind, text.substr(token.start(), token.end() - token.start())))
          shape.simple = false;
        continue;
      case PyTokenKind::NonLogicalNewline:
        continue;
      default:
        shape.simple = false;
        continue;
    }
  }
  return shape;
}

// Whether `token` is left out of the layout: line breaks and the end.
bool is_layout_blank(PyTokenKind kind) {
  return kind == PyTokenKind::NonLogicalNewline || kind == PyTokenKind::Newline || kind == PyTokenKind::EndOfFile;
}

// `tokens` without the blanks around the expression and without parentheses
// around the whole of it, which the rules drop.
std::span<const PyToken> unparenthesized(std::span<const PyToken> tokens) {
  while (!tokens.empty() && is_layout_blank(tokens.front().kind)) tokens = tokens.subspan(1);
  while (!tokens.empty() && is_layout_blank(tokens.back().kind)) tokens = tokens.first(tokens.size() - 1);
  while (tokens.size() >= 2 && tokens.front().kind == PyTokenKind::Lpar && tokens.back().kind == PyTokenKind::Rpar) {
    size_t depth = 0;
    size_t close = 0;
    for (size_t i = 0; i < tokens.size(); ++i) {
      const PyTokenKind kind = tokens[i].kind;
      if (kind == PyTokenKind::Lpar || kind == PyTokenKind::Lsqb || kind == PyTokenKind::Lbrace) ++depth;
      if (kind == PyTokenKind::Rpar || kind == PyTokenKind::Rsqb || kind == PyTokenKind::Rbrace) {
        if (--depth == 0) {
          close = i;
          break;
        }
      }
    }
    if (close != tokens.size() - 1) break;
    tokens = tokens.subspan(1, tokens.size() - 2);
  }
  return tokens;
}

}  // namespace

bool flat_expression_layout(std::string_view text, std::span<const PyToken> tokens, std::string& out,
                            bool* unbreakable) {
  out.clear();
  // Room for the tokens and a blank around an operator or two, most of the
  // time without growing.
  out.reserve(text.size() + 8);
  tokens = unparenthesized(tokens);
  if (unbreakable != nullptr) {
    *unbreakable = true;
    for (const PyToken& token : tokens) {
      const PyTokenKind kind = token.kind;
      if (kind != PyTokenKind::Name && kind != PyTokenKind::Dot && kind != PyTokenKind::Int &&
          kind != PyTokenKind::Float && !is_layout_blank(kind)) {
        *unbreakable = false;
        break;
      }
    }
  }
  std::array<Bracket, kMaxDepth> open{};
  size_t depth = 0;
  bool operand = false;     // the last token ends an operand
  bool blank_next = false;  // the last token wants a blank after it
  PyTokenKind last = PyTokenKind::Unknown;
  PyTokenKind before_last = PyTokenKind::Unknown;

  auto write = [&](std::string_view piece, bool blank_before, bool blank_after) {
    if ((blank_before || blank_next) && !out.empty()) out.push_back(' ');
    out.append(piece);
    blank_next = blank_after;
  };

  for (size_t i = 0; i < tokens.size(); ++i) {
    const PyToken& token = tokens[i];
    const PyTokenKind kind = token.kind;
    if (is_layout_blank(kind)) continue;
    const std::string_view piece = text.substr(token.start(), token.end() - token.start());
    const bool unary_before = !operand && (last == PyTokenKind::Minus || last == PyTokenKind::Plus ||
                                           last == PyTokenKind::Tilde || last == PyTokenKind::Not);
    switch (kind) {
      case PyTokenKind::Name:
        if (operand || token.flags.contains(vesk::TokenFlags::NON_ASCII_NAME)) return false;
        write(piece, false, false);
        operand = true;
        break;
      case PyTokenKind::Int: case PyTokenKind::Float:
        if (operand || !is_plain_number(kind, piece)) return false;
        write(piece, false, false);
        operand = true;
        break;
      case PyTokenKind::String:
        if (operand || !is_plain_string(token, piece)) return false;
        write(piece, false, false);
        operand = true;
        break;
      case PyTokenKind::None: case PyTokenKind::True: case PyTokenKind::False:
        if (operand) return false;
        write(piece, false, false);
        operand = true;
        break;
      case PyTokenKind::Dot:
        if (!operand || !ends_primary(last) || i + 1 >= tokens.size() || tokens[i + 1].kind != PyTokenKind::Name)
          return false;
        write(piece, false, false);
        operand = false;
        break;
      case PyTokenKind::Lpar:
        if (!operand || !ends_primary(last) || depth == kMaxDepth) return false;
        open[depth++] = Bracket::Call;
        write(piece, false, false);
        operand = false;
        break;
      case PyTokenKind::Rpar:
        if (depth == 0 || open[depth - 1] != Bracket::Call || last == PyTokenKind::Comma) return false;
        if (!operand && last != PyTokenKind::Lpar) return false;
        --depth;
        write(piece, false, false);
        operand = true;
        break;
      case PyTokenKind::Lsqb: {
        if (!operand || !ends_primary(last) || depth == kMaxDepth) return false;
        const SubscriptShape shape = subscript_shape(text, tokens, i);
        if (shape.slice && !shape.simple) return false;
        open[depth++] = shape.slice ? Bracket::Slice : Bracket::Subscript;
        write(piece, false, false);
        operand = false;
        break;
      }
      case PyTokenKind::Rsqb:
        if (depth == 0 || open[depth - 1] == Bracket::Call || last == PyTokenKind::Comma) return false;
        if (!operand && !(open[depth - 1] == Bracket::Slice && last == PyTokenKind::Colon)) return false;
        --depth;
        write(piece, false, false);
        operand = true;
        break;
      case PyTokenKind::Colon:
        if (depth == 0 || open[depth - 1] != Bracket::Slice) return false;
        write(piece, false, false);
        operand = false;
        break;
      case PyTokenKind::Comma:
        if (depth == 0 || open[depth - 1] != Bracket::Call || !operand) return false;
        write(piece, false, true);
        operand = false;
        break;
      case PyTokenKind::Equal:
        // A keyword argument: its name directly after "(" or ",".
        if (depth == 0 || open[depth - 1] != Bracket::Call || last != PyTokenKind::Name ||
            (before_last != PyTokenKind::Lpar && before_last != PyTokenKind::Comma))
          return false;
        write(piece, false, false);
        operand = false;
        break;
      case PyTokenKind::Minus: case PyTokenKind::Plus:
        if (operand) {
          write(piece, true, true);
          operand = false;
          break;
        }
        [[fallthrough]];
      case PyTokenKind::Tilde:
        if (operand || unary_before) return false;
        write(piece, false, false);
        break;
      case PyTokenKind::Not:
        if (operand) {
          // "not in": the operator's first word.
          if (i + 1 >= tokens.size() || tokens[i + 1].kind != PyTokenKind::In) return false;
          write(piece, true, true);
          operand = false;
          break;
        }
        if (unary_before) return false;
        // A unary "not", or the second word of "is not".
        write(piece, last == PyTokenKind::Is, true);
        break;
      default:
        if (!is_binary_operator(kind)) return false;
        if (kind == PyTokenKind::In && last == PyTokenKind::Not) {
          write(piece, true, true);
          break;
        }
        if (!operand) return false;
        write(piece, true, true);
        operand = false;
        break;
    }
    before_last = last;
    last = kind;
  }
  return depth == 0 && operand && is_printable_ascii(out);
}

bool flat_cfor_clause_layout(std::string_view text, std::span<const PyToken> tokens, std::string& out) {
  out.clear();
  while (!tokens.empty() && is_layout_blank(tokens.front().kind)) tokens = tokens.subspan(1);
  while (!tokens.empty() && is_layout_blank(tokens.back().kind)) tokens = tokens.first(tokens.size() - 1);
  if (tokens.size() < 6 || tokens[0].kind != PyTokenKind::Lpar || tokens[1].kind != PyTokenKind::None ||
      tokens[2].kind != PyTokenKind::For || tokens.back().kind != PyTokenKind::Rpar)
    return false;
  const std::span<const PyToken> clause = tokens.subspan(3, tokens.size() - 4);

  // The target: names separated by commas, up to the first `in`.
  size_t i = 0;
  bool want_name = true;
  for (; i < clause.size() && clause[i].kind != PyTokenKind::In; ++i) {
    const PyToken& token = clause[i];
    if (token.kind == PyTokenKind::NonLogicalNewline) continue;
    if (want_name) {
      if (token.kind != PyTokenKind::Name || token.flags.contains(vesk::TokenFlags::NON_ASCII_NAME)) return false;
      out.append(text.substr(token.start(), token.end() - token.start()));
    } else {
      if (token.kind != PyTokenKind::Comma) return false;
      out.append(", ");
    }
    want_name = !want_name;
  }
  if (want_name || i == clause.size()) return false;

  // The iterable, which a filter (`if`) would end.
  const std::span<const PyToken> iterable = clause.subspan(i + 1);
  for (const PyToken& token : iterable)
    if (token.kind == PyTokenKind::If || token.kind == PyTokenKind::Else) return false;
  size_t first = 0;
  while (first < iterable.size() && is_layout_blank(iterable[first].kind)) ++first;
  if (first == iterable.size() || iterable[first].kind == PyTokenKind::Lpar) return false;
  std::string laid_out;
  if (!flat_expression_layout(text, iterable, laid_out)) return false;
  out.append(" in ").append(laid_out);
  return true;
}

}  // namespace tolvo::template_formatter
