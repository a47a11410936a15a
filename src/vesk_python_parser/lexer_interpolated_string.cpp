// The lexer's f-string and t-string modes: the stack of open strings, their
// literal text, format-specifier colons and closing braces, and the repairs
// the parser asks for in broken replacement fields.
#include "vesk_python_parser/lexer.h"
#include "vesk_support/stop.h"

namespace vesk {
namespace {

using K = PyTokenKind;

PyTokenKind start_kind(InterpolatedStringKind kind) {
  return kind == InterpolatedStringKind::FString ? K::FStringStart : K::TStringStart;
}
PyTokenKind middle_kind(InterpolatedStringKind kind) {
  return kind == InterpolatedStringKind::FString ? K::FStringMiddle : K::TStringMiddle;
}
PyTokenKind end_kind(InterpolatedStringKind kind) {
  return kind == InterpolatedStringKind::FString ? K::FStringEnd : K::TStringEnd;
}

}  // namespace

// Requires one of the two flags to be set and stops the program otherwise. `lex_string_start` only
// pushes a context when the prefix has one, so a context on the lexer's stack meets this.
InterpolatedStringKind InterpolatedStringContext::kind() const {
  if (flags.intersects(TokenFlags::F_STRING)) return InterpolatedStringKind::FString;
  if (flags.intersects(TokenFlags::T_STRING)) return InterpolatedStringKind::TString;
  stop("Can only be constructed when f-string or t-string flag is present");
}

// Expects `flags_` to hold the prefix already and `cursor_` to stand just after the first opening
// quote. In `f''` only one more quote follows, so the string is not triple-quoted and the next
// text call finds its closing quote at once.
PyTokenKind Lexer::lex_interpolated_string_start(char quote) {
  if (quote == '"') flags_.bits |= TokenFlags::DOUBLE_QUOTES;
  if (byte_at(cursor_) == static_cast<unsigned char>(quote) &&
      byte_at(cursor_ + 1) == static_cast<unsigned char>(quote)) {
    cursor_ += 2;
    flags_.bits |= TokenFlags::TRIPLE_QUOTED_STRING;
  }
  // The copy of `flags_` is taken after the quoting bits are set, because closing quotes are later
  // matched against this copy. The saved `nesting_` is the level to return to if the string is
  // abandoned inside a field.
  const InterpolatedStringContext context{nesting_, 0, flags_};
  interpolated_strings_.push_back(context);
  return start_kind(context.kind());
}

bool Lexer::in_interpolated_string_text() const {
  const InterpolatedStringContext& context = interpolated_strings_.back();
  // Text is due when no bracket is open beyond those that own a format specifier. In `f'{x:{w}}'`
  // one open brace with depth 0 means expression, after the colon 1 <= 1 means text, and the inner
  // brace makes it 2 > 1, expression again. The stack must not be empty.
  return context.open(nesting_) <= context.format_spec_depth;
}

void Lexer::record_interpolated_string_error(const InterpolatedStringContext& context,
                                             InterpolatedStringErrorKind kind, TextRange range) {
  errors_.push_back(LexicalError{context.kind() == InterpolatedStringKind::FString ? LexErrorKind::fstring(kind)
                                                                                    : LexErrorKind::tstring(kind),
                                 range});
}

// Yields the end token when the cursor is on the closing quotes, otherwise the literal text up to
// the next quote, brace or error. An empty result means no text was taken, and the caller has to
// lex the character at the cursor in the ordinary way.
std::optional<PyTokenKind> Lexer::lex_interpolated_string_text() {
  // A copy, not a reference: the stack entry is popped below while its flags are still needed.
  const InterpolatedStringContext context = interpolated_strings_.back();
  const InterpolatedStringKind kind = context.kind();
  const unsigned char quote = static_cast<unsigned char>(context.quote());
  const bool triple = context.is_triple_quoted();
  const bool raw = context.is_raw();
  const bool in_format_spec = context.format_spec_depth > 0;
  token_start_ = cursor_;

  auto at_closing_quotes = [&](TextSize at) {
    return byte_at(at) == quote && (!triple || (byte_at(at + 1) == quote && byte_at(at + 2) == quote));
  };
  // Checked only at the start of a token. In `f'ab'` the first call stops before the quote and
  // returns `ab` as text; the second call lands here and returns the end token.
  if (cursor_ < source_.size() && at_closing_quotes(cursor_)) {
    cursor_ += triple ? 3 : 1;
    interpolated_strings_.pop_back();
    flags_ = context.flags;
    return end_kind(kind);
  }

  // The string cannot go on: record why, and leave it with its nesting.
  auto close_with_error = [&](InterpolatedStringErrorKind error_kind) {
    record_interpolated_string_error(context, error_kind, TextRange(token_start_, cursor_));
    nesting_ = context.nesting;
    interpolated_strings_.pop_back();
  };

  const size_t size = source_.size();
  bool in_named_escape = false;
  while (true) {
    if (cursor_ >= size) {
      // Text read before the error is still returned as a middle token, but no end token follows
      // because the string has left the stack.
      close_with_error(triple ? InterpolatedStringErrorKind::UnterminatedTripleQuotedString
                              : InterpolatedStringErrorKind::UnterminatedString);
      break;
    }
    const unsigned char c = source_[cursor_];
    if (c == '\n' || c == '\r') {
      if (triple) {
        ++cursor_;
        continue;
      }
      // The line break is not consumed, so it is lexed as ordinary source once the string is
      // popped.
      close_with_error(in_format_spec ? InterpolatedStringErrorKind::NewlineInFormatSpec
                                      : InterpolatedStringErrorKind::UnterminatedString);
      break;
    }
    if (c == quote) {
      // In a triple-quoted string one or two quotes in a row are plain text, so only a full set of
      // three stops the scan.
      if (at_closing_quotes(cursor_)) break;
      ++cursor_;
      continue;
    }
    if (c == '\\') {
      ++cursor_;
      const unsigned char next = byte_at(cursor_);
      // A backslash does not escape a brace: the brace is left for the next round, so `\{x}` still
      // opens a field. Any other character after the backslash is skipped, including a quote, in
      // raw strings too.
      if (cursor_ >= size || next == '{' || next == '}') continue;
      // The brace of `\N{DASH}` belongs to the escape, not to a field. The flag lets the matching
      // `}` pass as text; raw strings have no such escape.
      if (!raw && next == 'N' && byte_at(cursor_ + 1) == '{') {
        cursor_ += 2;
        in_named_escape = true;
        continue;
      }
      ++cursor_;
      if (next == '\r' && byte_at(cursor_) == '\n') ++cursor_;
      continue;
    }
    if (c == '{') {
      // Doubled braces stand for one literal brace only outside a format specifier. Inside one,
      // `{{` is two opening braces, and the scan stops at the first. The token keeps both bytes of
      // a doubled brace, as it is only a range.
      if (byte_at(cursor_ + 1) == '{' && !in_format_spec) {
        cursor_ += 2;
        continue;
      }
      break;
    }
    if (c == '}') {
      if (in_named_escape) {
        ++cursor_;
        in_named_escape = false;
        continue;
      }
      if (byte_at(cursor_ + 1) == '}' && !in_format_spec) {
        cursor_ += 2;
        continue;
      }
      // Left unread for `lex_interpolated_string_close_brace`, which either ends the specifier or
      // reports a brace with no open field.
      break;
    }
    ++cursor_;
  }

  if (cursor_ == token_start_) return std::nullopt;
  flags_ = context.flags;
  return middle_kind(kind);
}

bool Lexer::lex_format_spec_colon() {
  if (interpolated_strings_.empty()) return false;
  InterpolatedStringContext& context = interpolated_strings_.back();
  // Only a colon directly inside the field starts a specifier. In `f'{d[a:b]}'` two brackets are
  // open at depth 0, so 2 != 1 and the colon stays an ordinary one.
  if (context.open(nesting_) != context.format_spec_depth + 1) return false;
  ++context.format_spec_depth;
  return true;
}

// Has to run before the brace lowers `nesting_`, since `open` counts this brace's own field. In
// `f'{x:{w}}'` the inner brace sees 2 > 1 and keeps the depth; the outer one sees 1 <= 1 and
// resets it to 0.
std::optional<PyTokenKind> Lexer::lex_interpolated_string_close_brace() {
  if (interpolated_strings_.empty()) return std::nullopt;
  InterpolatedStringContext& context = interpolated_strings_.back();
  const uint32_t open = context.open(nesting_);
  if (open == 0) {
    record_interpolated_string_error(context, InterpolatedStringErrorKind::SingleCloseBrace,
                                     TextRange(token_start_, cursor_));
    return K::Unknown;
  }
  // This brace closes the replacement field that owns the open specifier.
  if (context.format_spec_depth > 0 && open <= context.format_spec_depth) --context.format_spec_depth;
  return std::nullopt;
}

bool Lexer::re_lex_string_token_in_interpolation_element(InterpolatedStringKind kind) {
  if (interpolated_strings_.empty()) return false;
  const InterpolatedStringContext context = interpolated_strings_.back();
  if (kind_ != K::String || !flags_.intersects(TokenFlags::UNCLOSED_STRING)) return false;
  constexpr uint16_t kPrefixes = TokenFlags::UNICODE_STRING | TokenFlags::BYTE_STRING | TokenFlags::F_STRING |
                                 TokenFlags::T_STRING | TokenFlags::RAW_STRING;
  if (flags_.intersects(kPrefixes)) return false;
  constexpr uint16_t kQuoting = TokenFlags::DOUBLE_QUOTES | TokenFlags::TRIPLE_QUOTED_STRING;
  // With `f"{x'` the quotes differ, so the token really is a string inside the field and is left
  // alone.
  if ((flags_.bits & kQuoting) != (context.flags.bits & kQuoting)) return false;

  const TextSize start = range_.start();
  const TextSize quote_length = context.is_triple_quoted() ? 3 : 1;
  // Only blanks may follow the quote on its line.
  for (TextSize at = start + quote_length; at < source_.size(); ++at) {
    const char c = source_[at];
    if (c == '\n' || c == '\r' || c == '#') break;
    if (c != ' ' && c != '\t' && c != '\f') return false;
  }

  // Must precede the change of `range_`, because the error is recognised by the token's old range.
  drop_missing_closing_quote(range_);
  kind_ = end_kind(kind);
  flags_ = TokenFlags{};
  range_ = TextRange::at(start, quote_length);
  // Discards the brackets opened inside the field: in `f'{x'` the nesting falls from 1 back to 0.
  nesting_ = context.nesting;
  interpolated_strings_.pop_back();
  cursor_ = start + quote_length;
  token_start_ = start;
  return true;
}

bool Lexer::re_lex_raw_string_as_conversion() {
  if (kind_ != K::String || !flags_.intersects(TokenFlags::UNCLOSED_STRING)) return false;
  constexpr uint16_t kOtherPrefixes = TokenFlags::UNICODE_STRING | TokenFlags::BYTE_STRING | TokenFlags::F_STRING |
                                      TokenFlags::T_STRING | TokenFlags::RAW_STRING_UPPERCASE;
  if (!flags_.intersects(TokenFlags::RAW_STRING_LOWERCASE) || flags_.intersects(kOtherPrefixes)) return false;
  // As above, the error is matched by the range of the whole string token, so it goes before
  // `range_` shrinks.
  drop_missing_closing_quote(range_);
  const TextSize start = range_.start();
  kind_ = K::Name;
  flags_ = TokenFlags{};
  range_ = TextRange::at(start, 1);
  // The quote is read again by the next call. For `f'{x!r'` it comes back as an unclosed plain
  // string, which `re_lex_string_token_in_interpolation_element` can then turn into the closing
  // quote.
  cursor_ = start + 1;
  token_start_ = start;
  return true;
}

}  // namespace vesk
