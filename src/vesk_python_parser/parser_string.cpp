// String-like literals: a run of adjacent string, bytes, f-string and
// t-string tokens as one expression.
//
// FIXME: stand-in until literal values are decoded. Each part keeps the raw
// text between its quotes (escapes are not processed), an f-string or
// t-string part keeps no elements (its tokens are consumed unparsed), and the
// mixing of bytes with other kinds is not reported. Only `parse_strings`
// is called from the rest of the parser.
#include <vector>

#include "vesk_python_parser/parser_state.h"

namespace vesk {
namespace {

using K = PyTokenKind;

struct RawPart {
  PyTokenKind kind;  // String, FStringStart or TStringStart
  TextRange range;
  TokenFlags flags;
};

// The text between the quotes of a string token.
std::string_view raw_contents(std::string_view token_text, TokenFlags flags) {
  const size_t prefix = token_text.find_first_of("'\"");
  if (prefix == std::string_view::npos) return {};
  const size_t quotes = flags.contains(TokenFlags::TRIPLE_QUOTED_STRING) ? 3 : 1;
  std::string_view contents = token_text.substr(std::min(token_text.size(), prefix + quotes));
  if (!flags.contains(TokenFlags::UNCLOSED_STRING) && contents.size() >= quotes)
    contents.remove_suffix(quotes);
  return contents;
}

// A run of two or more parts, or one f-string or t-string.
PyExpr parse_string_run(PyParser& parser, std::optional<RawPart> first, TextSize start) {
  std::vector<RawPart> parts;
  if (first) parts.push_back(*first);
  ParserProgress progress;
  while (parser.at(K::String) || parser.at(K::FStringStart) || parser.at(K::TStringStart)) {
    progress.check(parser);
    const PyTokenKind kind = parser.current_token_kind();
    const TextSize part_start = parser.node_start();
    const TokenFlags flags = parser.current_token_flags();
    parser.bump(kind);
    if (kind != K::String) {
      uint32_t open = 1;
      while (open > 0 && !parser.at(K::EndOfFile)) {
        if (parser.at(K::FStringStart) || parser.at(K::TStringStart)) ++open;
        if (parser.at(K::FStringEnd) || parser.at(K::TStringEnd)) --open;
        parser.bump_any();
      }
    }
    parts.push_back(RawPart{kind, parser.node_range(part_start), flags});
  }

  const auto string_part = [&parser](const RawPart& part) {
    return StringLiteral{.range = part.range,
                         .value = Text(raw_contents(parser.src_text(part.range), part.flags)),
                         .flags = into_string_literal_flags(part.flags)};
  };
  size_t strings = 0, bytes = 0, tstrings = 0;
  for (const RawPart& part : parts) {
    if (part.kind == K::TStringStart) ++tstrings;
    if (part.kind == K::String && part.flags.contains(TokenFlags::BYTE_STRING)) ++bytes;
    if (part.kind == K::String && !part.flags.contains(TokenFlags::BYTE_STRING)) ++strings;
  }
  const TextRange range = parser.node_range(start);

  if (strings == parts.size()) {
    if (parts.size() == 1)
      return ExprStringLiteral{.range = range, .value = StringLiteralValue::single(string_part(parts[0]))};
    ThinList<StringLiteral> list;
    for (const RawPart& part : parts) list.push_back(string_part(part));
    return ExprStringLiteral{.range = range, .value = StringLiteralValue::concatenated(std::move(list))};
  }
  if (bytes == parts.size()) {
    ThinList<BytesLiteral> list;
    for (const RawPart& part : parts)
      list.push_back(BytesLiteral{.range = part.range,
                                  .value = Text(raw_contents(parser.src_text(part.range), part.flags)),
                                  .flags = into_bytes_literal_flags(part.flags)});
    if (list.size() == 1) return ExprBytesLiteral{.range = range, .value = BytesLiteralValue::single(std::move(list[0]))};
    return ExprBytesLiteral{.range = range, .value = BytesLiteralValue::concatenated(std::move(list))};
  }
  if (tstrings == parts.size()) {
    ThinList<TString> list;
    for (const RawPart& part : parts)
      list.push_back(TString{.range = part.range, .flags = into_tstring_flags(part.flags)});
    if (list.size() == 1) return ExprTString{.range = range, .value = TStringValue::single(std::move(list[0]))};
    return ExprTString{.range = range, .value = TStringValue::concatenated(std::move(list))};
  }
  ThinList<FStringPart> list;
  for (const RawPart& part : parts) {
    if (part.kind == K::FStringStart)
      list.push_back(FString{.range = part.range, .flags = into_fstring_flags(part.flags)});
    else if (part.kind == K::String && !part.flags.contains(TokenFlags::BYTE_STRING))
      list.push_back(string_part(part));
    else
      list.push_back(StringLiteral{.range = part.range, .flags = StringLiteralFlags{StringLiteralFlags::INVALID}});
  }
  if (list.size() == 1) return ExprFString{.range = range, .value = FStringValue::single(std::move(list[0]))};
  return ExprFString{.range = range, .value = FStringValue::concatenated(std::move(list))};
}

}  // namespace

PyExpr PyParser::parse_strings() {
  const TextSize start = node_start();
  if (at(K::String)) {
    // The common case: a single plain string or bytes literal.
    const TextRange range = current_token_range();
    const TokenFlags flags = current_token_flags();
    bump(K::String);
    if (!at(K::String) && !at(K::FStringStart) && !at(K::TStringStart)) {
      Text value(raw_contents(src_text(range), flags));
      if (flags.contains(TokenFlags::BYTE_STRING))
        return ExprBytesLiteral{.range = range,
                                .value = BytesLiteralValue::single(BytesLiteral{
                                    .range = range, .value = std::move(value), .flags = into_bytes_literal_flags(flags)})};
      return ExprStringLiteral{.range = range,
                               .value = StringLiteralValue::single(StringLiteral{
                                   .range = range, .value = std::move(value), .flags = into_string_literal_flags(flags)})};
    }
    return parse_string_run(*this, RawPart{K::String, range, flags}, start);
  }
  return parse_string_run(*this, std::nullopt, start);
}

}  // namespace vesk
