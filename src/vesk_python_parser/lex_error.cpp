// Texts of the lexer's error kinds and of the f-string and t-string kinds.
#include "vesk_python_parser/lex_error.h"

#include "vesk_unicode/utf8_encode.h"

namespace vesk {

// Looks up the fixed text of an inner kind; `write_text` puts the family prefix in front of it, so
// these texts must stay free of one. The view points at a string literal, so it never dangles and
// the caller has nothing to free.
std::string_view message_text(InterpolatedStringErrorKind kind) {
  switch (kind) {
    case InterpolatedStringErrorKind::ExpectingCloseBrace: return "expecting `}`";
    case InterpolatedStringErrorKind::InvalidConversionCharacter: return "invalid conversion character";
    case InterpolatedStringErrorKind::SingleCloseBrace: return "single `}` is not allowed";
    case InterpolatedStringErrorKind::UnterminatedString: return "unterminated string";
    case InterpolatedStringErrorKind::UnterminatedTripleQuotedString: return "unterminated triple-quoted string";
    case InterpolatedStringErrorKind::LambdaWithoutParentheses:
      return "lambda expressions are not allowed without parentheses";
    case InterpolatedStringErrorKind::ConversionNotAfterExclamation:
      return "conversion type must come right after the exclamation mark";
    case InterpolatedStringErrorKind::NewlineInFormatSpec:
      return "newlines are not allowed in format specifiers when using single quotes";
  }
  // Reached only for a value outside the enumerators, such as one cast from an integer. No value
  // is returned after it, so `stop` must not return.
  stop("unknown InterpolatedStringErrorKind");
}

// Each of these factories sets the tag first and then its own payload field. The other fields keep
// their defaults, which matters because the defaulted `==` compares every field, including those
// the tag does not use.
LexErrorKind LexErrorKind::unexpected_token(char32_t character) {
  LexErrorKind kind(Tag::UnexpectedToken);
  kind.character_ = character;
  return kind;
}

LexErrorKind LexErrorKind::fstring(InterpolatedStringErrorKind inner) {
  LexErrorKind kind(Tag::FString);
  kind.interpolated_ = inner;
  return kind;
}

LexErrorKind LexErrorKind::tstring(InterpolatedStringErrorKind inner) {
  LexErrorKind kind(Tag::TString);
  kind.interpolated_ = inner;
  return kind;
}

LexErrorKind LexErrorKind::message(std::string text) {
  LexErrorKind kind(Tag::Message);
  kind.text_ = std::move(text);
  return kind;
}

// Appends and never clears `out`, so a caller can build a longer line around the text. Every
// listed tag returns from its case; only a tag outside the enumerators falls through to the
// `stop`.
void write_text(const LexErrorKind& kind, std::string& out) {
  using Tag = LexErrorKind::Tag;
  switch (kind.tag()) {
    case Tag::UnexpectedString: out += "Got unexpected string"; return;
    case Tag::MissingClosingQuote: out += "missing closing quote in string literal"; return;
    case Tag::UnexpectedUnicode: out += "Got unexpected unicode"; return;
    case Tag::MissingUnicodeOpenBrace: out += "Missing `{` in Unicode escape sequence"; return;
    case Tag::MissingUnicodeCloseBrace: out += "Missing `}` in Unicode escape sequence"; return;
    case Tag::UnindentMismatch: out += "unindent does not match any outer indentation level"; return;
    case Tag::UnexpectedToken:
      out += "Got unexpected token ";
      // The character is encoded as UTF-8 because `out` holds bytes while the payload is a whole
      // code point.
      append_utf8(kind.character(), out);
      return;
    case Tag::FString:
      out += "f-string: ";
      out += message_text(kind.interpolated());
      return;
    case Tag::TString:
      out += "t-string: ";
      out += message_text(kind.interpolated());
      return;
    case Tag::NonAsciiBytes: out += "bytes can only contain ASCII literal characters"; return;
    case Tag::MissingNewlineAfterContinuation: out += "Expected a newline after line continuation character"; return;
    case Tag::UnexpectedEof: out += "unexpected EOF while parsing"; return;
    case Tag::Message: out += kind.text(); return;
  }
  stop("unknown LexErrorKind");
}

std::string to_string(const LexErrorKind& kind) {
  std::string out;
  write_text(kind, out);
  return out;
}

}  // namespace vesk
