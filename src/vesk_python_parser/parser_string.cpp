// String and bytes literal values, and implicit concatenation: a run of
// adjacent string, bytes, f-string and t-string tokens as one expression.
#include <vector>

#include "vesk_python_parser/parser_state.h"
#include "vesk_python_parser/string_decoder.h"
#include "vesk_support/stop.h"

namespace vesk {
namespace {

using K = PyTokenKind;
using StringType = PyParser::StringType;

constexpr TokenSet kStringStart{K::String, K::FStringStart, K::TStringStart};

// The content of a `String` token: after its prefix and opening quotes,
// before its closing quotes (an unclosed token has none).
TextRange content_range(TextRange token, TokenFlags flags) {
  TextSize prefix = 0;
  if (flags.intersects(TokenFlags::BYTE_STRING) && flags.intersects(TokenFlags::RAW_STRING))
    prefix = 2;
  else if (flags.intersects(TokenFlags::UNICODE_STRING | TokenFlags::BYTE_STRING | TokenFlags::RAW_STRING))
    prefix = 1;
  const TextSize quotes = flags.intersects(TokenFlags::TRIPLE_QUOTED_STRING) ? 3 : 1;
  const TextSize end = flags.intersects(TokenFlags::UNCLOSED_STRING) ? token.end() : token.end() - quotes;
  return TextRange(token.start() + prefix + quotes, end);
}

TextRange part_range(const StringType& part) {
  return std::visit([](const auto& record) { return record.range; }, part);
}

// The stand-in for a part that cannot take its place in the run's value.
StringLiteral placeholder_part(const StringType& part) {
  return StringLiteral{.range = part_range(part), .flags = StringLiteralFlags{StringLiteralFlags::INVALID}};
}

// Kept out of the frame of `parse_strings`, which nested f-strings pass
// through at every level.
[[gnu::noinline]] PyExpr single_part_expression(StringType part) {
  switch (part.index()) {
    case 0: {
      StringLiteral& literal = std::get<StringLiteral>(part);
      const TextRange range = literal.range;
      return ExprStringLiteral{.range = range, .value = StringLiteralValue::single(std::move(literal))};
    }
    case 1: {
      BytesLiteral& literal = std::get<BytesLiteral>(part);
      const TextRange range = literal.range;
      return ExprBytesLiteral{.range = range, .value = BytesLiteralValue::single(std::move(literal))};
    }
    case 2: {
      FString& fstring = std::get<FString>(part);
      const TextRange range = fstring.range;
      return ExprFString{.range = range, .value = FStringValue::single(std::move(fstring))};
    }
    default: {
      TString& tstring = std::get<TString>(part);
      const TextRange range = tstring.range;
      return ExprTString{.range = range, .value = TStringValue::single(std::move(tstring))};
    }
  }
}

// Two or more parts: the kind of the value follows from the kinds of the
// parts; a mixture Python refuses is recorded, and the parts that do not fit
// the value's kind become placeholders.
[[gnu::noinline]] PyExpr parse_concatenated_strings(PyParser& parser, StringType first, TextSize start) {
  std::vector<StringType> parts;
  parts.reserve(2);
  parts.push_back(std::move(first));
  ParserProgress progress;
  while (parser.at_ts(kStringStart)) {
    progress.check(parser);
    parts.push_back(parser.parse_string_part());
  }
  const TextRange range = parser.node_range(start);
  const auto n = static_cast<uint32_t>(parts.size());
  uint32_t bytes = 0;
  uint32_t tstrings = 0;
  bool fstring = false;
  for (const StringType& part : parts) {
    bytes += std::holds_alternative<BytesLiteral>(part);
    tstrings += std::holds_alternative<TString>(part);
    fstring |= std::holds_alternative<FString>(part);
  }

  if (bytes == n) {
    ThinList<BytesLiteral> list;
    list.reserve(n);
    for (StringType& part : parts) list.push_back(std::get<BytesLiteral>(std::move(part)));
    return ExprBytesLiteral{.range = range, .value = BytesLiteralValue::concatenated(std::move(list))};
  }
  if (bytes > 0) parser.add_error("Bytes literal cannot be mixed with non-bytes literals", range);
  if (tstrings == n) {
    ThinList<TString> list;
    list.reserve(n);
    for (StringType& part : parts) list.push_back(std::get<TString>(std::move(part)));
    return ExprTString{.range = range, .value = TStringValue::concatenated(std::move(list))};
  }
  if (tstrings > 0) {
    // Dropped when the bytes error was recorded: both start at the run.
    parser.add_error("Cannot mix t-string literals with string or bytes literals", range);
  } else if (!fstring) {
    ThinList<StringLiteral> list;
    list.reserve(n);
    for (StringType& part : parts) {
      if (StringLiteral* literal = std::get_if<StringLiteral>(&part))
        list.push_back(std::move(*literal));
      else
        list.push_back(placeholder_part(part));
    }
    return ExprStringLiteral{.range = range, .value = StringLiteralValue::concatenated(std::move(list))};
  }
  ThinList<FStringPart> list;
  list.reserve(n);
  for (StringType& part : parts) {
    if (StringLiteral* literal = std::get_if<StringLiteral>(&part))
      list.push_back(FStringPart(std::move(*literal)));
    else if (FString* fstring_part = std::get_if<FString>(&part))
      list.push_back(FStringPart(std::move(*fstring_part)));
    else
      list.push_back(FStringPart(placeholder_part(part)));
  }
  return ExprFString{.range = range, .value = FStringValue::concatenated(std::move(list))};
}

}  // namespace

PyExpr PyParser::parse_strings() {
  const TextSize start = node_start();
  StringType first = parse_string_part();
  // The common case: one literal, built without a part list.
  if (!at_ts(kStringStart)) return single_part_expression(std::move(first));
  return parse_concatenated_strings(*this, std::move(first), start);
}

PyParser::StringType PyParser::parse_string_part() {
  switch (current_token_kind()) {
    case K::String:
      return parse_string_literal();
    case K::FStringStart:
      return parse_interpolated_string(InterpolatedStringKind::FString);
    case K::TStringStart:
      return parse_interpolated_string(InterpolatedStringKind::TString);
    default:
      stop("Expected to parse a string");
  }
}

PyParser::StringType PyParser::parse_string_literal() {
  const TextRange range = current_token_range();
  const TokenFlags flags = current_token_flags();
  bump(K::String);
  const TextRange content = content_range(range, flags);
  const std::string_view text = src_text(content);
  // Raw content and content without escapes are the value as written, but
  // for line breaks, which read as "\n" whatever the source's line ends.
  const bool verbatim = flags.intersects(TokenFlags::RAW_STRING) || text.find('\\') == std::string_view::npos;
  const bool line_breaks_read = verbatim && text.find('\r') != std::string_view::npos;
  if (line_breaks_read) {
    string_buffer_.clear();
    append_reading_line_breaks(text, string_buffer_);
  }

  if (flags.intersects(TokenFlags::BYTE_STRING)) {
    const BytesLiteralFlags bytes_flags = into_bytes_literal_flags(flags);
    std::optional<LexicalError> failure = find_non_ascii_byte(text, content.start());
    if (!failure) {
      if (verbatim)
        return BytesLiteral{.range = range, .value = Text(line_breaks_read ? std::string_view(string_buffer_) : text), .flags = bytes_flags};
      auto decoded = decode_escapes(text, content.start(), flags, string_buffer_);
      if (decoded) return BytesLiteral{.range = range, .value = Text(string_buffer_), .flags = bytes_flags};
      failure = std::move(decoded.error());
    }
    add_error(PyParseErrorType::lexical(std::move(failure->kind)), failure->range);
    return BytesLiteral{.range = range, .flags = bytes_flags.with_invalid()};
  }

  const StringLiteralFlags string_flags = into_string_literal_flags(flags);
  if (verbatim)
    return StringLiteral{.range = range, .value = Text(line_breaks_read ? std::string_view(string_buffer_) : text), .flags = string_flags};
  auto decoded = decode_escapes(text, content.start(), flags, string_buffer_);
  if (decoded) return StringLiteral{.range = range, .value = Text(string_buffer_), .flags = string_flags};
  add_error(PyParseErrorType::lexical(std::move(decoded.error().kind)), decoded.error().range);
  return StringLiteral{.range = range, .flags = string_flags.with_invalid()};
}

}  // namespace vesk
