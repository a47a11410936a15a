// Escape decoding of string, bytes, f-string and t-string literal text.
#include "vesk_python_parser/string_decoder.h"

#include <unicode/uchar.h>

#include "vesk_source_file/byte_search.h"
#include "vesk_support/hex_digit.h"
#include "vesk_unicode/utf8_decode.h"
#include "vesk_unicode/utf8_encode.h"

namespace vesk {
namespace {

using Tag = LexErrorKind::Tag;

// The length of the UTF-8 character that starts with `lead` (1 for a byte
// that starts none, which valid source text never has).
uint32_t char_length(unsigned char lead) {
  const uint32_t length = utf8_sequence_length(lead);
  // A length of at least 1 keeps the error ranges built from it from being empty.
  return length == 0 ? 1 : length;
}

std::optional<EscapedChar> literal(char32_t c) { return EscapedChar{EscapedChar::Kind::Literal, c}; }

// Decodes the escape sequence whose backslash is at `backslash` and appends
// what it stands for: its character (in bytes mode one byte, its low eight
// bits), nothing for a line continuation, or the backslash alone for an
// unknown escape, whose character the caller copies with the text after it.
// Returns where the caller's copying goes on.
std::expected<size_t, LexicalError> decode_one_escape(StringParser& parser, size_t backslash, bool bytes,
                                                      std::string& out) {
  // The parser is shared by all escapes of one literal, but the callers track their position
  // themselves, so the cursor has to be placed just after this backslash each time.
  parser.set_cursor(static_cast<uint32_t>(backslash + 1));
  auto escaped = parser.parse_escaped_char();
  if (!escaped) return std::unexpected(std::move(escaped.error()));
  // An empty optional is a line continuation: nothing is appended and the cursor already stands
  // after the line break.
  if (!*escaped) return parser.cursor();
  const EscapedChar c = **escaped;
  if (c.kind == EscapedChar::Kind::Escape) {
    out.push_back('\\');
    // Resumes right after the backslash and not at the parser's cursor, so `\d` becomes a
    // backslash here and the `d` comes with the caller's next run.
    return backslash + 1;
  }
  // Octal escapes can exceed a byte: `\777` is 511, or 0x1FF, and is stored as 0xFF.
  if (bytes)
    out.push_back(static_cast<char>(c.c & 0xFF));
  else
    append_utf8(c.c, out);
  return parser.cursor();
}

}  // namespace

// `start` and `end` count from the beginning of the content; adding `offset_` turns them into
// source positions.
LexicalError StringParser::error(LexErrorKind::Tag tag, uint32_t start, uint32_t end) const {
  return LexicalError{LexErrorKind(tag), TextRange(offset_ + start, offset_ + end)};
}

// Expects the cursor just after a backslash. There are three outcomes: an error, an empty optional
// for a line continuation, or a character. Its kind tells a decoded `Literal` from an unknown
// `Escape` that must stay as written.
std::expected<std::optional<EscapedChar>, LexicalError> StringParser::parse_escaped_char() {
  const auto size = static_cast<uint32_t>(content_.size());
  if (cursor_ >= size) return std::unexpected(error(Tag::UnexpectedString, size, size));
  const auto c = static_cast<unsigned char>(content_[cursor_++]);
  switch (c) {
    case '\\':
    case '\'':
    case '"':
      return literal(c);
    case 'a': return literal(U'\a');
    case 'b': return literal(U'\b');
    case 'f': return literal(U'\f');
    case 'n': return literal(U'\n');
    case 'r': return literal(U'\r');
    case 't': return literal(U'\t');
    case 'v': return literal(U'\v');
    case '0': case '1': case '2': case '3': case '4': case '5': case '6': case '7': {
      char32_t value = c - '0';
      // At most two more digits are taken, three in all: `\1234` is octal 123, the letter `S`,
      // followed by a plain `4`.
      for (int more = 0; more < 2 && cursor_ < size; ++more) {
        const auto digit = static_cast<unsigned char>(content_[cursor_]);
        if (digit < '0' || digit > '7') break;
        value = value * 8 + (digit - '0');
        ++cursor_;
      }
      return literal(value);
    }
    case 'x':
    case 'u':
    case 'U':
    case 'N': {
      if (bytes_ && c != 'x') return EscapedChar{EscapedChar::Kind::Escape, c};
      auto value = c == 'N' ? parse_unicode_name() : parse_unicode_literal(c == 'x' ? 2 : c == 'u' ? 4 : 8);
      if (!value) return std::unexpected(std::move(value.error()));
      return literal(*value);
    }
    case '\n':
      return std::nullopt;
    case '\r':
      // A `\r\n` pair is one line break. Without this step the `\n` would stay behind as text.
      if (cursor_ < size && content_[cursor_] == '\n') ++cursor_;
      return std::nullopt;
    default:
      break;
  }
  if (c < 0x80) return EscapedChar{EscapedChar::Kind::Escape, c};
  // The lead byte has already been consumed, so decoding starts one byte back, and the cursor then
  // advances only over the remaining bytes of the character.
  const Utf8Char decoded = decode_utf8_at(content_, cursor_ - 1, size);
  cursor_ += decoded.length - 1;
  return EscapedChar{EscapedChar::Kind::Escape, decoded.code_point};
}

// Requires exactly `digits` hex digits, unlike the octal form, which takes what it finds. Eight
// digits fill 32 bits at most, so `value` cannot overflow and its range is checked after the loop.
std::expected<char32_t, LexicalError> StringParser::parse_unicode_literal(uint32_t digits) {
  const auto size = static_cast<uint32_t>(content_.size());
  uint32_t value = 0;
  for (uint32_t i = 0; i < digits; ++i) {
    if (cursor_ >= size) return std::unexpected(error(Tag::UnexpectedUnicode, size, size));
    const auto c = static_cast<unsigned char>(content_[cursor_]);
    const int digit = hex_digit_value(static_cast<char>(c));
    if (digit < 0) return std::unexpected(error(Tag::UnexpectedUnicode, cursor_, cursor_ + char_length(c)));
    value = value * 16 + static_cast<uint32_t>(digit);
    ++cursor_;
  }
  if (value >= 0xD800 && value <= 0xDFFF) return U'\uFFFD';
  // Only the eight-digit form can get here, for example `\U00110000`. The cursor is past the
  // digits by now, so the error is an empty range after them.
  if (value > 0x10FFFF) return std::unexpected(error(Tag::UnexpectedUnicode, cursor_, cursor_));
  return value;
}

std::expected<char32_t, LexicalError> StringParser::parse_unicode_name() {
  if (cursor_ >= content_.size() || content_[cursor_] != '{')
    return std::unexpected(error(Tag::MissingUnicodeOpenBrace, cursor_, cursor_));
  const size_t close = content_.find('}', cursor_ + 1);
  if (close == std::string_view::npos) {
    const auto size = static_cast<uint32_t>(content_.size());
    return std::unexpected(error(Tag::MissingUnicodeCloseBrace, size, size));
  }
  const uint32_t name_start = cursor_ + 1;
  const auto name_end = static_cast<uint32_t>(close);
  // Moves past the `}` before the lookup, so a caller that copies on from the cursor never sees
  // the braces of the name.
  cursor_ = name_end + 1;
  if (auto found = lookup_unicode_name(content_.substr(name_start, name_end - name_start))) return *found;
  return std::unexpected(error(Tag::UnexpectedUnicode, name_start, name_end));
}

std::optional<char32_t> lookup_unicode_name(std::string_view name) {
  // No character name is longer than 88 bytes, and every one is written
  // with letters, digits, blanks and hyphens (the table ignores case); the
  // table wants a terminated copy.
  constexpr size_t kMaxName = 127;
  // The limit leaves room for the terminator: 127 bytes plus one fill the buffer exactly. An empty
  // name, as in `\N{}`, is rejected here too.
  if (name.empty() || name.size() > kMaxName) return std::nullopt;
  char buffer[kMaxName + 1];
  for (size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    const bool allowed = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ' ' ||
                         c == '-';
    if (!allowed) return std::nullopt;
    buffer[i] = c;
  }
  buffer[name.size()] = '\0';
  // Formal names are tried before aliases. The status starts afresh in each round because ICU
  // functions return at once when handed a failed one.
  for (const UCharNameChoice choice : {U_UNICODE_CHAR_NAME, U_CHAR_NAME_ALIAS}) {
    UErrorCode status = U_ZERO_ERROR;
    const UChar32 c = u_charFromName(choice, buffer, &status);
    if (U_SUCCESS(status) && c >= 0) return static_cast<char32_t>(c);
  }
  return std::nullopt;
}

// Alternates between copying plain text and decoding one escape. `out` is overwritten, and after
// an error it holds the part decoded so far.
std::expected<void, LexicalError> decode_escapes(std::string_view content, TextSize offset, TokenFlags flags,
                                                 std::string& out) {
  out.clear();
  // A decoded value is never longer than its content.
  out.reserve(content.size());
  const bool bytes = flags.intersects(TokenFlags::BYTE_STRING);
  StringParser parser(content, offset, flags);
  const size_t size = content.size();
  size_t run = 0;
  while (true) {
    // With no backslash left the search gives `size`, so the tail is copied before the loop
    // returns.
    const size_t backslash = find_byte(content, run, size, '\\');
    append_reading_line_breaks(content.substr(run, backslash - run), out);
    if (backslash == size) return {};
    auto next = decode_one_escape(parser, backslash, bytes, out);
    if (!next) return std::unexpected(std::move(next.error()));
    run = *next;
  }
}

std::optional<LexicalError> find_non_ascii_byte(std::string_view content, TextSize offset) {
  for (size_t i = 0; i < content.size(); ++i) {
    const auto c = static_cast<unsigned char>(content[i]);
    // Only the first offending character is reported, with a range over all of its bytes.
    if (c >= 0x80)
      return LexicalError{LexErrorKind(Tag::NonAsciiBytes),
                          TextRange::at(offset + static_cast<TextSize>(i), char_length(c))};
  }
  return std::nullopt;
}

// Turns `\r\n` and a lone `\r` into `\n`, so `a\r\nb\rc` is appended as three lines split by `\n`.
// A pair must not be divided between two calls, or it would count as two breaks. The decoders here
// cut only at backslashes, braces and the ends of escapes.
void append_reading_line_breaks(std::string_view text, std::string& out) {
  const size_t size = text.size();
  size_t run = 0;
  while (true) {
    const size_t cr = find_byte(text, run, size, '\r');
    out.append(text.substr(run, cr - run));
    if (cr == size) return;
    out.push_back('\n');
    run = cr + 1 < size && text[cr + 1] == '\n' ? cr + 2 : cr + 1;
  }
}

bool interpolated_literal_needs_decoding(std::string_view text) {
  const size_t size = text.size();
  // Carriage returns count as well, because line breaks are rewritten even where there is no
  // escape or brace.
  return find_any_byte(text, 0, size, '{', '}', '\\') != size || find_byte(text, 0, size, '\r') != size;
}

std::expected<void, LexicalError> decode_interpolated_literal(std::string_view text, TextSize offset, bool raw,
                                                              std::string& out) {
  out.clear();
  out.reserve(text.size());
  StringParser parser(text, offset, TokenFlags{});
  const size_t size = text.size();
  auto doubled_brace_at = [&](size_t at) {
    // The bounds test comes first, since a brace may be the last byte. Both braces must be the
    // same: `{{` is doubled, `{}` is not.
    return at + 1 < size && (text[at] == '{' || text[at] == '}') && text[at + 1] == text[at];
  };
  size_t run = 0;
  while (true) {
    const size_t hit = find_any_byte(text, run, size, '{', '}', '\\');
    append_reading_line_breaks(text.substr(run, hit - run), out);
    if (hit == size) return {};
    const char c = text[hit];
    if (c != '\\') {
      // A brace, once for a doubled one.
      out.push_back(c);
      // Skipping both bytes keeps the second brace from being found again: `{{a}}` becomes `{a}`.
      run = hit + (doubled_brace_at(hit) ? 2 : 1);
      continue;
    }
    // A backslash the lexer left before a replacement field, or before a
    // doubled brace, stands for itself, as does every one in a raw string.
    if (raw || hit + 1 == size || doubled_brace_at(hit + 1)) {
      out.push_back('\\');
      // Continues at the next byte, so a doubled brace there is still collapsed: `\{{x` gives
      // `\{x`.
      run = hit + 1;
      continue;
    }
    auto next = decode_one_escape(parser, hit, false, out);
    if (!next) return std::unexpected(std::move(next.error()));
    // For `\N{...}` this lies beyond the closing brace, so the braces of a character name are not
    // taken for literal ones.
    run = *next;
  }
}

}  // namespace vesk
