// The lexer's scanners for names and keywords, string prefixes, number
// literals and plain string and bytes literals. They find a token's extent,
// kind and flags; values are computed by the parser.
#include <array>
#include <cstring>

#include "vesk_python_parser/lexer.h"
#include "vesk_source_file/byte_search.h"
#include "vesk_support/hex_digit.h"
#include "vesk_unicode/identifier_chars.h"
#include "vesk_unicode/utf8_decode.h"

namespace vesk {
namespace {

using K = PyTokenKind;

// The keyword kind of an all-ASCII name, or `Name`. Dispatches on length and
// first letter, then compares the bytes.
PyTokenKind keyword_kind(std::string_view text) {
  struct Keyword {
    std::string_view text;
    PyTokenKind kind;
  };
  // Compares `text.size()` bytes without checking the candidate's length, so each keyword must be
  // listed under the case of its own length. One filed under the wrong length or first letter
  // would be missed or misread.
  auto match = [text](std::initializer_list<Keyword> candidates) {
    for (const Keyword& k : candidates)
      if (std::memcmp(k.text.data(), text.data(), text.size()) == 0) return k.kind;
    return K::Name;
  };
  // The result depends on the spelling alone: `match`, `case`, `type` and `lazy` get their keyword
  // kind even where they are used as names, as in `match = 1`. Lengths without a case fall through
  // to `Name`.
  switch (text.size()) {
    case 2:
      switch (text[0]) {
        case 'a': return match({{"as", K::As}});
        case 'i': return match({{"if", K::If}, {"in", K::In}, {"is", K::Is}});
        case 'o': return match({{"or", K::Or}});
      }
      break;
    case 3:
      switch (text[0]) {
        case 'a': return match({{"and", K::And}});
        case 'd': return match({{"def", K::Def}, {"del", K::Del}});
        case 'f': return match({{"for", K::For}});
        case 'n': return match({{"not", K::Not}});
        case 't': return match({{"try", K::Try}});
      }
      break;
    case 4:
      switch (text[0]) {
        case 'N': return match({{"None", K::None}});
        case 'T': return match({{"True", K::True}});
        case 'c': return match({{"case", K::Case}});
        case 'e': return match({{"elif", K::Elif}, {"else", K::Else}});
        case 'f': return match({{"from", K::From}});
        case 'l': return match({{"lazy", K::Lazy}});
        case 'p': return match({{"pass", K::Pass}});
        case 't': return match({{"type", K::Type}});
        case 'w': return match({{"with", K::With}});
      }
      break;
    case 5:
      switch (text[0]) {
        case 'F': return match({{"False", K::False}});
        case 'a': return match({{"async", K::Async}, {"await", K::Await}});
        case 'b': return match({{"break", K::Break}});
        case 'c': return match({{"class", K::Class}});
        case 'm': return match({{"match", K::Match}});
        case 'r': return match({{"raise", K::Raise}});
        case 'w': return match({{"while", K::While}});
        case 'y': return match({{"yield", K::Yield}});
      }
      break;
    case 6:
      switch (text[0]) {
        case 'a': return match({{"assert", K::Assert}});
        case 'e': return match({{"except", K::Except}});
        case 'g': return match({{"global", K::Global}});
        case 'i': return match({{"import", K::Import}});
        case 'l': return match({{"lambda", K::Lambda}});
        case 'r': return match({{"return", K::Return}});
      }
      break;
    case 7:
      return match({{"finally", K::Finally}});
    case 8:
      return match({{"continue", K::Continue}, {"nonlocal", K::Nonlocal}});
  }
  return K::Name;
}

// The flags of a one-letter string prefix, or 0 when `c` is none.
uint16_t single_prefix_flags(unsigned char c) {
  switch (c) {
    case 'b': case 'B': return TokenFlags::BYTE_STRING;
    case 'f': case 'F': return TokenFlags::F_STRING;
    case 't': case 'T': return TokenFlags::T_STRING;
    case 'u': case 'U': return TokenFlags::UNICODE_STRING;
    case 'r': return TokenFlags::RAW_STRING_LOWERCASE;
    case 'R': return TokenFlags::RAW_STRING_UPPERCASE;
    default: return 0;
  }
}

// The flags of a two-letter prefix: one raw letter with one of `b`, `f`,
// `t` (either case, either order); 0 for every other pair.
uint16_t double_prefix_flags(unsigned char a, unsigned char b) {
  const uint16_t fa = single_prefix_flags(a);
  const uint16_t fb = single_prefix_flags(b);
  // `u` is left out of the family, so `ur` gives 0, as do `rr` and `bf`.
  constexpr uint16_t kFamily = TokenFlags::BYTE_STRING | TokenFlags::F_STRING | TokenFlags::T_STRING;
  const bool a_raw = fa & TokenFlags::RAW_STRING;
  const bool b_raw = fb & TokenFlags::RAW_STRING;
  if (a_raw && (fb & kFamily)) return fa | fb;
  if (b_raw && (fa & kFamily)) return fa | fb;
  return 0;
}

// Bytes that continue an ASCII name: letters, digits and `_`.
constexpr std::array<bool, 256> kNameByte = [] {
  std::array<bool, 256> table{};
  // Bytes from 0x80 up have to stay false, or `lex_name` would accept them without decoding the
  // character.
  for (int c = 0; c < 256; ++c) table[c] = is_ascii_identifier_continue(static_cast<char>(c));
  return table;
}();

enum class Radix : uint8_t { Binary, Octal, Decimal, Hex };

bool is_ascii_digit(unsigned char c) { return c >= '0' && c <= '9'; }

// The 0 that `byte_at` gives past the end is no digit in any radix, which is what ends a digit run
// at the end of the source.
bool is_digit_of(unsigned char c, Radix radix) {
  switch (radix) {
    case Radix::Binary: return c == '0' || c == '1';
    case Radix::Octal: return c >= '0' && c <= '7';
    case Radix::Decimal: return is_ascii_digit(c);
    case Radix::Hex: return is_hex_digit(static_cast<char>(c));
  }
  return false;
}

}  // namespace

// `first` is already consumed, so `cursor_` is on the second character. One-letter prefixes are
// tried first, then two-letter ones; anything else is a name. In `ur'x'` the pair is not a prefix,
// so `ur` becomes a name and the string starts a token of its own.
PyTokenKind Lexer::lex_name_or_prefixed_string(unsigned char first) {
  if (const uint16_t flags = single_prefix_flags(first)) {
    const unsigned char next = byte_at(cursor_);
    if (next == '"' || next == '\'') {
      ++cursor_;
      return lex_string_start(TokenFlags{flags}, static_cast<char>(next));
    }
    const unsigned char quote = byte_at(cursor_ + 1);
    if (quote == '"' || quote == '\'') {
      if (const uint16_t both = double_prefix_flags(first, next)) {
        cursor_ += 2;
        return lex_string_start(TokenFlags{both}, static_cast<char>(quote));
      }
    }
  }
  return lex_name(/*non_ascii=*/false);
}

// Continues a name whose first character, at `token_start_`, is already consumed; `non_ascii` says
// whether that character was outside ASCII.
PyTokenKind Lexer::lex_name(bool non_ascii) {
  const size_t size = source_.size();
  const char* data = source_.data();
  // A local position: stores through `data` could alias the member.
  size_t at = cursor_;
  while (at < size) {
    const unsigned char c = static_cast<unsigned char>(data[at]);
    if (kNameByte[c]) {
      ++at;
    } else if (c >= 0x80) {
      const Utf8Char ch = decode_utf8_at(source_, at, size);
      // Stops before the character, so the next token begins with it.
      if (!is_identifier_continue(ch.code_point)) break;
      at += ch.length;
      non_ascii = true;
    } else {
      break;
    }
  }
  cursor_ = static_cast<TextSize>(at);
  // Such a name skips the keyword lookup, so a name with any non-ASCII character is never a
  // keyword.
  if (non_ascii) {
    flags_.bits |= TokenFlags::NON_ASCII_NAME;
    return K::Name;
  }
  return keyword_kind(std::string_view(data + token_start_, at - token_start_));
}

// Reads on after `first`, a digit or a `.`, taking integer part, fraction, exponent and suffix in
// that order. `1_0.5e-3j` passes through all four and ends as `Complex`.
PyTokenKind Lexer::lex_number(unsigned char first) {
  // Takes a run of digits of `radix`; a single `_` only when a digit of the
  // same radix follows it. Reports whether it took a digit other than `0`.
  auto digit_run = [this](Radix radix, bool& any, bool& non_zero) {
    while (true) {
      const unsigned char c = byte_at(cursor_);
      if (is_digit_of(c, radix)) {
        any = true;
        non_zero |= c != '0';
        ++cursor_;
      } else if (c == '_' && is_digit_of(byte_at(cursor_ + 1), radix)) {
        // In `1__0` the first underscore is followed by another, so the run ends after `1`. In
        // `0x_1f` the underscore is followed by a hex digit and is accepted.
        ++cursor_;
      } else {
        return;
      }
    }
  };

  bool any = false;
  bool non_zero = false;
  if (first == '0') {
    // Setting bit 0x20 folds upper case to lower, so `0X` and `0x` take the same path.
    const unsigned char letter = byte_at(cursor_) | 0x20;
    if (letter == 'x' || letter == 'o' || letter == 'b') {
      ++cursor_;
      digit_run(letter == 'x' ? Radix::Hex : letter == 'o' ? Radix::Octal : Radix::Binary, any, non_zero);
      // For `0b2` no binary digit follows, so the error covers `0b` and `2` starts the next token.
      // In `0b12` one digit was taken: the token is `0b1`, and `2` again follows on its own.
      if (!any) return error(LexErrorKind::message("ParseIntError { kind: Empty }"));
      return K::Int;
    }
  }

  bool fraction = first == '.';
  if (!fraction) {
    // `first` itself is not counted in `non_zero`, which suffices because the flag is only read
    // when `first` is `0`.
    digit_run(Radix::Decimal, any, non_zero);
    if (byte_at(cursor_) == '.') {
      ++cursor_;
      fraction = true;
    }
  }
  if (fraction) {
    // In `1._5` the `Unknown` token covers just the `_` at offset 2, and `5` is lexed next.
    if (byte_at(cursor_) == '_') {
      // The digits before the underscore belong to no token.
      token_start_ = cursor_++;
      return error(LexErrorKind::message("Invalid Syntax"));
    }
    bool ignored_any = false, ignored_non_zero = false;
    digit_run(Radix::Decimal, ignored_any, ignored_non_zero);
  }

  bool exponent = false;
  if ((byte_at(cursor_) | 0x20) == 'e') {
    const unsigned char next = byte_at(cursor_ + 1);
    const bool signed_exponent = (next == '+' || next == '-') && is_ascii_digit(byte_at(cursor_ + 2));
    // Looks ahead before consuming the `e`, so that `1else` splits into `1` and `else`, and `1e+`
    // leaves the `e` to become a name.
    if (is_ascii_digit(next) || signed_exponent) {
      cursor_ += signed_exponent ? 2 : 1;
      bool ignored_any = false, ignored_non_zero = false;
      digit_run(Radix::Decimal, ignored_any, ignored_non_zero);
      exponent = true;
    }
  }

  // Tested before the leading-zero rule, so `01j` is a valid `Complex`.
  if ((byte_at(cursor_) | 0x20) == 'j') {
    ++cursor_;
    return K::Complex;
  }
  if (fraction || exponent) return K::Float;
  // Only a plain integer reaches this check: `007` is an error, `00` and `0_0` are fine, and
  // `08.5` has already returned as `Float`.
  if (first == '0' && non_zero) return error(LexErrorKind::message("Invalid decimal integer literal"));
  return K::Int;
}

PyTokenKind Lexer::lex_string_start(TokenFlags prefix, char quote) {
  // Set before either branch, since both add their quoting bits to `flags_`.
  flags_ = prefix;
  if (prefix.intersects(TokenFlags::F_STRING | TokenFlags::T_STRING)) return lex_interpolated_string_start(quote);
  return lex_plain_string(quote);
}

// Starts with `cursor_` just after the first opening quote. Escapes are not decoded; the scan
// jumps from one candidate byte to the next and looks back for backslashes. Raw strings follow the
// same rule, so `r'\'` is unclosed.
PyTokenKind Lexer::lex_plain_string(char quote) {
  if (quote == '"') flags_.bits |= TokenFlags::DOUBLE_QUOTES;
  const bool triple = byte_at(cursor_) == static_cast<unsigned char>(quote) &&
                      byte_at(cursor_ + 1) == static_cast<unsigned char>(quote);
  if (triple) {
    cursor_ += 2;
    flags_.bits |= TokenFlags::TRIPLE_QUOTED_STRING;
  }
  // Bounds the backward scan for backslashes, so it cannot run into the opening quotes or the text
  // before them.
  const TextSize content_start = cursor_;
  // Whether the character at `at` follows an odd run of backslashes.
  auto escaped = [this, content_start](size_t at) {
    size_t backslashes = 0;
    while (at > content_start && source_[at - 1] == '\\') --at, ++backslashes;
    // Pairs of backslashes cancel out: in `'a\\'` there are two before the last quote, so it
    // closes the string; in `'a\'` there is one, so it does not.
    return backslashes % 2 == 1;
  };

  if (triple) {
    while (true) {
      const size_t found = find_byte(source_, cursor_, source_.size(), quote);
      if (found == source_.size()) break;
      // Moves on by one quote only, so that every quote is tried as the start of the closing
      // three. In `'''a''b'''` the two quotes before `b` are each rejected and the scan goes on.
      cursor_ = static_cast<TextSize>(found + 1);
      if (escaped(found)) continue;
      if (byte_at(cursor_) == static_cast<unsigned char>(quote) &&
          byte_at(cursor_ + 1) == static_cast<unsigned char>(quote)) {
        cursor_ += 2;
        return K::String;
      }
    }
    // Line breaks do not end a triple-quoted string, so an unclosed one takes the whole rest of
    // the source.
    cursor_ = static_cast<TextSize>(source_.size());
  } else {
    while (true) {
      const size_t found = find_any_byte(source_, cursor_, source_.size(), quote, '\n', '\r');
      if (found == source_.size()) {
        cursor_ = static_cast<TextSize>(found);
        break;
      }
      const char c = source_[found];
      if (escaped(found)) {
        cursor_ = static_cast<TextSize>(found + 1);
        // Takes an escaped `\r\n` as one line break. Otherwise the `\n`, preceded by `\r` and not
        // by a backslash, would end the string.
        if (c == '\r' && byte_at(cursor_) == '\n') ++cursor_;
        continue;
      }
      if (c == quote) {
        cursor_ = static_cast<TextSize>(found + 1);
        return K::String;
      }
      // An unescaped line break: the string ends unclosed before it.
      cursor_ = static_cast<TextSize>(found);
      break;
    }
  }
  // An unclosed string remains a `String` rather than `Unknown`; both repairs in the
  // interpolated-string code test this flag. They also need the error's range to equal the
  // token's, so `cursor_` must be final here.
  flags_.bits |= TokenFlags::UNCLOSED_STRING;
  errors_.push_back(
      LexicalError{LexErrorKind(LexErrorKind::Tag::MissingClosingQuote), TextRange(token_start_, cursor_)});
  return K::String;
}

}  // namespace vesk
