// Plain string, bytes and number literals written from their values.
#include "vesk_python_codegen/literal.h"

#include <span>
#include <variant>

#include "vesk_python_ast/literal_helpers.h"
#include "vesk_python_literal/escape.h"
#include "vesk_python_literal/float.h"
#include "vesk_unicode/utf8_decode.h"

namespace vesk {
namespace {

// Writes the blank before each part except the first, so an empty span adds nothing and no blank
// trails. The blank matters: an empty part '' directly followed by 'a' would read as the opening
// of a triple-quoted string.
template <class Part, class AppendPart>
void append_parts(std::string& out, std::span<const Part> parts, AppendPart append_part) {
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += ' ';
    append_part(out, parts[i]);
  }
}

}  // namespace

// The returned views point at string literals with static storage, so callers may hold them across
// later appends to the output.
std::string_view quotes_text(bool double_quotes, bool triple_quoted) {
  if (triple_quoted) return double_quotes ? "\"\"\"" : "'''";
  return double_quotes ? "\"" : "'";
}

void append_string_part(std::string& out, const StringLiteral& part) {
  const StringLiteralFlags flags = part.flags;
  const StringLiteralPrefix prefix = flags.prefix();
  // A backslash in a raw part is plain text, so the escaping path below would double it or change
  // the meaning; raw parts leave here with their value untouched.
  if (prefix == StringLiteralPrefix::RawLower || prefix == StringLiteralPrefix::RawUpper) {
    append_string_part_source(out, part.value.view(), string_part_flags(part));
    return;
  }
  if (prefix == StringLiteralPrefix::Unicode) out += 'u';
  // The part's own quote is only a preference. The delimiters and the escaping must both follow
  // the quote in this one layout, or a quote inside the value could end the literal early.
  const EscapeLayout layout = string_escape_layout(part.value.view(), flags.quote_style() == QuoteStyle::Double ? '"' : '\'');
  const std::string_view quotes = quotes_text(layout.quote == '"', flags.triple_quoted());
  out += quotes;
  append_escaped_string(out, part.value.view(), layout);
  out += quotes;
}

void append_bytes_part(std::string& out, const BytesLiteral& part) {
  const BytesLiteralFlags flags = part.flags;
  // A raw literal has no escapes to spell a byte such as 0xFF, which is never valid UTF-8, so a
  // raw part holding one falls through and is written escaped with a plain `b` prefix.
  if (flags.prefix() != RawPrefix::Regular && is_valid_utf8(part.value.view())) {
    append_string_part_source(out, part.value.view(), string_part_flags(part));
    return;
  }
  const char quote = bytes_quote(part.value.view(), flags.quote_style() == QuoteStyle::Double ? '"' : '\'');
  const std::string_view quotes = quotes_text(quote == '"', flags.triple_quoted());
  out += 'b';
  out += quotes;
  append_escaped_bytes(out, part.value.view(), quote);
  out += quotes;
}

void append_string_value(std::string& out, const StringLiteralValue& value) {
  append_parts(out, value.parts(), [](std::string& o, const StringLiteral& p) { append_string_part(o, p); });
}

void append_bytes_value(std::string& out, const BytesLiteralValue& value) {
  append_parts(out, value.parts(), [](std::string& o, const BytesLiteral& p) { append_bytes_part(o, p); });
}

// Tries the alternatives in turn. The last branch uses `std::get`, which throws if the variant
// holds anything but a `Complex`, so a new alternative needs its own branch above it.
void append_number(std::string& out, const NumberLiteralValue& value) {
  if (const Int* integer = std::get_if<Int>(&value)) {
    integer->append_text(out);
  } else if (const double* real = std::get_if<double>(&value)) {
    append_float_literal(out, *real);
  } else {
    const Complex& complex = std::get<Complex>(value);
    append_complex_literal(out, complex.real, complex.imag);
  }
}

}  // namespace vesk
