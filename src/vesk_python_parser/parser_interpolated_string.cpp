// F-strings and t-strings: their literal text and replacement fields (the
// expression, the self-documenting `=`, the conversion and the format spec,
// whose fields nest), the two lexer repairs of broken fields, and the
// records of syntax newer than the target version.
#include <optional>

#include "vesk_python_parser/parser_state.h"
#include "vesk_python_parser/string_decoder.h"
#include "vesk_source_file/byte_search.h"

namespace vesk {
namespace {

using K = PyTokenKind;
using Ctx = ExprParseContext;
using ErrorKind = InterpolatedStringErrorKind;

bool is_fstring(InterpolatedStringKind kind) { return kind == InterpolatedStringKind::FString; }

PyTokenKind start_kind(InterpolatedStringKind kind) { return is_fstring(kind) ? K::FStringStart : K::TStringStart; }
PyTokenKind middle_kind(InterpolatedStringKind kind) { return is_fstring(kind) ? K::FStringMiddle : K::TStringMiddle; }
PyTokenKind end_kind(InterpolatedStringKind kind) { return is_fstring(kind) ? K::FStringEnd : K::TStringEnd; }

// An error of `kind` in the family of the string: "f-string: ..." or
// "t-string: ...".
PyParseErrorType interpolated_error(InterpolatedStringKind kind, ErrorKind error) {
  return is_fstring(kind) ? PyParseErrorType::fstring_error(error) : PyParseErrorType::tstring_error(error);
}

RecoveryContextKind elements_context(InterpolatedStringKind kind, InterpolatedStringElementsKind elements) {
  using Tag = RecoveryContextKind::Tag;
  // The string kind travels with the context, so f-string and t-string lists stay distinguishable
  // during recovery.
  return RecoveryContextKind{elements == InterpolatedStringElementsKind::Regular
                                 ? Tag::InterpolatedStringElements
                                 : Tag::InterpolatedStringElementsInFormatSpec,
                             static_cast<uint8_t>(kind)};
}

// Kept out of line so that building the error adds nothing to the frame of
// parse_interpolated_element, which recurs with each nested string.
[[gnu::noinline, gnu::cold]] void report_lambda_field(PyParser& parser, InterpolatedStringKind kind, TextRange range) {
  parser.add_error(interpolated_error(kind, ErrorKind::LambdaWithoutParentheses), range);
}

// The records of syntax newer than the target version made here.
constexpr UnsupportedSyntaxErrorKind kFStringBackslash{12, 0};
constexpr UnsupportedSyntaxErrorKind kFStringComment{12, 1};
constexpr UnsupportedSyntaxErrorKind kFStringLineBreak{12, 2};
constexpr UnsupportedSyntaxErrorKind kFStringNestedQuote{12, 3};
constexpr UnsupportedSyntaxErrorKind kTemplateString{19, 0};

}  // namespace

PyParser::StringType PyParser::parse_interpolated_string(InterpolatedStringKind kind) {
  const TextSize start = node_start();
  // Copied before the start token is consumed, because afterwards the current token is a different
  // one. The elements need these flags to know whether the string is raw and which quote it uses.
  TokenFlags flags = current_token_flags();
  bump(start_kind(kind));
  ThinList<InterpolatedStringElement> elements =
      parse_interpolated_string_elements(kind, InterpolatedStringElementsKind::Regular, flags);
  // A missing end token does not discard the string: the error is recorded, the flags mark it as
  // unclosed, and the elements parsed so far are kept.
  if (!eat(end_kind(kind))) {
    add_error(PyParseErrorType::expected_token(end_kind(kind), current_token_kind()), current_token_range());
    flags.bits |= TokenFlags::UNCLOSED_STRING;
  }
  const TextRange range = node_range(start);
  if (is_fstring(kind)) return FString{.range = range, .elements = std::move(elements), .flags = into_fstring_flags(flags)};
  TString tstring{.range = range, .elements = std::move(elements), .flags = into_tstring_flags(flags)};
  add_unsupported_syntax_error_for_target(kTemplateString, range);
  return tstring;
}

ThinList<InterpolatedStringElement> PyParser::parse_interpolated_string_elements(
    InterpolatedStringKind kind, InterpolatedStringElementsKind elements_kind, TokenFlags flags) {
  ThinList<InterpolatedStringElement> elements;
  const PyTokenKind middle = middle_kind(kind);
  // A regular string ends at its own end token, a format spec at the `}` of the field around it.
  // Neither is consumed here; the callers do that and report it when missing.
  const PyTokenKind terminator = elements_kind == InterpolatedStringElementsKind::Regular ? end_kind(kind) : K::Rbrace;
  parse_list(
      elements_context(kind, elements_kind), [&] { return at(middle) || at(K::Lbrace); },
      [&] { return at(terminator); },
      [&] {
        if (at(middle)) {
          elements.push_back(parse_interpolated_literal_element(flags));
          return;
        }
        parse_interpolated_element(elements, kind, flags);
      });
  elements.shrink_to_fit();
  return elements;
}

InterpolatedStringLiteralElement PyParser::parse_interpolated_literal_element(TokenFlags flags) {
  const TextRange range = current_token_range();
  const std::string_view text = src_text(range);
  bump_any();
  // Text that needs no decoding is taken straight from the source, bypassing the shared
  // `string_buffer_`.
  if (!interpolated_literal_needs_decoding(text)) return InterpolatedStringLiteralElement{.range = range, .value = Text(text)};
  auto decoded = decode_interpolated_literal(text, range.start(), flags.intersects(TokenFlags::RAW_STRING), string_buffer_);
  if (!decoded) {
    add_error(PyParseErrorType::lexical(std::move(decoded.error().kind)), decoded.error().range);
    // On a decoding error the element keeps its range but has an empty value, so its position in
    // the string is not lost.
    return InterpolatedStringLiteralElement{.range = range};
  }
  return InterpolatedStringLiteralElement{.range = range, .value = Text(string_buffer_)};
}

// Nested strings pass through the field's expression at every level of
// nesting, so this keeps its frame small: the element is built in its slot
// of the list and finished by a helper.
void PyParser::parse_interpolated_element(ThinList<InterpolatedStringElement>& elements, InterpolatedStringKind kind,
                                          TokenFlags flags) {
  const TextSize start = node_start();
  bump(K::Lbrace);
  // This repair acts on the token right after `{`, so it has to run before the expression parser
  // reads that token.
  token_source().lexer().re_lex_string_token_in_interpolation_element(kind);
  ExprResult parsed = parse_expression_list(Ctx{Ctx::STARRED_ALLOWED | Ctx::STARRED_RESTRICTED | Ctx::YIELD_ALLOWED});
  // In a field a top-level `:` introduces the format spec, so a lambda must be parenthesized to
  // own its colon.
  if (!parsed.in_parentheses && parsed.expr.is<ExprLambda>()) report_lambda_field(*this, kind, parsed.expr.range());
  // The range is a placeholder until finish_interpolated_element sets it. The reference stays
  // valid meanwhile because nested fields of the format spec go into a list of their own and
  // `elements` does not grow.
  InterpolatedStringElement& slot =
      elements.emplace_back(std::in_place_type<InterpolatedElement>, TextRange(), NodeIndex(), std::move(parsed.expr));
  finish_interpolated_element(std::get<InterpolatedElement>(slot), start, kind, flags);
}

// Reads what may follow the expression in its fixed order: `=`, the conversion, the format spec,
// then the closing brace. For `{x!r:>10}` that is no `=`, conversion Repr and a spec holding the
// literal `>10`.
void PyParser::finish_interpolated_element(InterpolatedElement& element, TextSize start, InterpolatedStringKind kind,
                                           TokenFlags flags) {
  if (at(K::Equal)) {
    bump(K::Equal);
    // The text from after `{` to the next token: the blanks around the
    // expression and the `=` are shown with its value.
    const TextSize text_start = start + 1;
    // The offsets are relative to the debug text. For `{ x = }` the text is ` x = ` and the
    // expression spans 1 to 2 within it.
    const TextRange expression = element.expression->range();
    element.debug_text.emplace(src_text(TextRange(text_start, node_start())), expression.start() - text_start,
                               expression.end() - text_start);
  }
  if (at(K::Exclamation)) {
    bump(K::Exclamation);
    parse_interpolated_conversion(element, kind);
  }
  // Stays empty without a colon; the syntax check at the end uses it to stop before the spec.
  std::optional<TextSize> spec_start;
  if (at(K::Colon)) {
    bump(K::Colon);
    spec_start = node_start();
    ThinList<InterpolatedStringElement> spec;
    // Specs hold fields which can hold specs again, as in `{x:{y:{z}}}`, so each one counts as a
    // level. At the limit the spec is stored with no elements.
    if (!can_descend()) {
      too_deeply_nested();
    } else {
      DepthGuard guard(*this);
      spec = parse_interpolated_string_elements(kind, InterpolatedStringElementsKind::FormatSpec, flags);
    }
    // Set whenever there was a colon, so `{x:}` has a spec without elements while `{x}` has none.
    element.format_spec = InterpolatedStringFormatSpec{.range = node_range(*spec_start), .elements = std::move(spec)};
  }

  // Run a second time because the current token is now a later one than the first repair saw, and
  // the brace check depends on it.
  token_source().lexer().re_lex_string_token_in_interpolation_element(kind);
  if (!eat(K::Rbrace)) add_error(interpolated_error(kind, ErrorKind::ExpectingCloseBrace), current_token_range());
  // Set after the brace has been taken so that the range includes it, and before the check below,
  // which reads its end.
  element.range = node_range(start);
  // The scan is skipped for t-strings and for targets that already accept this syntax. It covers
  // the field from `{` up to the spec, or the whole field if there is no spec.
  if (is_fstring(kind) && target_before(unsupported_syntax_minimum_version(kFStringBackslash.code)))
    record_fstring_field_syntax(TextRange(start, spec_start.value_or(element.range.end())), flags);
}

void PyParser::parse_interpolated_conversion(InterpolatedElement& element, InterpolatedStringKind kind) {
  // `!r'...`: the letter and a quote were lexed as an unclosed raw string.
  token_source().lexer().re_lex_raw_string_as_conversion();
  if (at(K::Name)) {
    const TextRange name_range = current_token_range();
    // In `{x! r}` the error covers the blank between `!` and the letter, and the conversion is
    // still applied.
    if (prev_token_end() != name_range.start())
      add_error(interpolated_error(kind, ErrorKind::ConversionNotAfterExclamation),
                TextRange(prev_token_end(), name_range.start()));
    // An unknown name such as `z` is consumed and reported, and `conversion` keeps its initial
    // value.
    const Name name = take_name();
    if (name == "s")
      element.conversion = ConversionFlag::Str;
    else if (name == "r")
      element.conversion = ConversionFlag::Repr;
    else if (name == "a")
      element.conversion = ConversionFlag::Ascii;
    else
      add_error(interpolated_error(kind, ErrorKind::InvalidConversionCharacter), name_range);
    return;
  }
  add_error(interpolated_error(kind, ErrorKind::InvalidConversionCharacter), current_token_range());
  // The end of the input cannot be consumed; it ends the string below.
  if (!at(K::EndOfFile)) bump_any();
}

void PyParser::record_fstring_field_syntax(TextRange examined, TokenFlags flags) {
  const std::string_view text = src_text(examined);
  const TextSize base = examined.start();

  bool backslash = false;
  // `find_byte` returns the end position when nothing is found, which ends the loop. Each
  // backslash gets a record of its own, one character wide.
  for (size_t at = find_byte(text, 0, text.size(), '\\'); at != text.size();
       at = find_byte(text, at + 1, text.size(), '\\')) {
    backslash = true;
    add_unsupported_syntax_error(kFStringBackslash, TextRange::at(base + static_cast<TextSize>(at), 1));
  }

  const bool triple = flags.intersects(TokenFlags::TRIPLE_QUOTED_STRING);
  const char quote_char = flags.intersects(TokenFlags::DOUBLE_QUOTES) ? '"' : '\'';
  // The three-character quote is cut to one for a single-quoted string. In `f"{x["a"]}"` the
  // examined text is `{x["a"]}`, so the reused quote is found at offset 3. Only the first
  // occurrence is recorded.
  const std::string_view quote = std::string_view(quote_char == '"' ? R"(""")" : "'''").substr(0, triple ? 3 : 1);
  if (const size_t at = text.find(quote); at != std::string_view::npos)
    add_unsupported_syntax_error(kFStringNestedQuote,
                                 TextRange::at(base + static_cast<TextSize>(at), static_cast<TextSize>(quote.size())));

  // The comments inside the field are among the last tokens recorded.
  const PyTokens& tokens = token_source().tokens();
  // Walking back from the newest token stops at the first one that starts before the field, so the
  // cost depends on the field and not on the file.
  size_t first = tokens.size();
  while (first > 0 && tokens[first - 1].start() >= base) --first;
  bool comment = false;
  for (size_t i = first; i < tokens.size(); ++i) {
    // The containment test leaves out comments beyond the examined part, such as those inside a
    // nested field of the format spec.
    if (tokens[i].kind != K::Comment || !examined.contains_range(tokens[i].range)) continue;
    comment = true;
    add_unsupported_syntax_error(kFStringComment, tokens[i].range);
  }

  // A line break is legal in a triple-quoted string, and it is recorded only when no backslash or
  // comment already was, which avoids a second record for the same field. The record points at the
  // opening `{`, not at the break.
  if (!triple && !backslash && !comment && find_line_break(text, 0, text.size()) != text.size())
    add_unsupported_syntax_error(kFStringLineBreak, TextRange::at(base, 1));
}

}  // namespace vesk
