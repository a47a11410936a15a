// The scan for tokens of embedded JavaScript or CSS that span a line break.
//
// The text is decoded once into scalar values and read once, front to back,
// with a light tokenizer: it knows strings, template literals, comments and
// regular expression literals well enough to find their ends, and guesses
// whether a "/" starts a regular expression from the token before it. Where
// the guess could hide a multi-line string behind a division, the scan says
// true: a wrong "true" costs a notice instead of a reindent, a wrong "false"
// could break the code.
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>

#include "tolvo_template_formatter/embedded_body.h"
#include "vesk_source_file/byte_search.h"
#include "vesk_unicode/utf8_decode.h"

namespace tolvo::template_formatter {

namespace {

// The text as scalar values; `size` of them.
struct ScalarText {
  std::unique_ptr<char32_t[]> data;
  size_t size = 0;
};

ScalarText decode(std::string_view text) {
  ScalarText out{std::make_unique_for_overwrite<char32_t[]>(text.size()), 0};
  char32_t* dst = out.data.get();
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  size_t i = 0;
  size_t k = 0;
  while (i < text.size()) {
    // A run of ASCII, found many bytes at a time, then widened eight
    // bytes a step (a step the compiler turns into vector moves).
    const size_t run = vesk::find_non_ascii(text, i, text.size()) - i;
    size_t j = 0;
    for (; run - j >= 8; j += 8)
      for (size_t b = 0; b < 8; ++b) dst[k + j + b] = bytes[i + j + b];
    for (; j < run; ++j) dst[k + j] = bytes[i + j];
    i += run;
    k += run;
    if (i == text.size()) break;
    const vesk::Utf8Char c = vesk::decode_utf8_at(text, i, text.size());
    dst[k++] = c.code_point;
    i += c.length;
  }
  out.size = k;
  return out;
}

// Characters as the unsigned values that the tests below compare with.
constexpr uint32_t kBackslash = U'\\';
constexpr uint32_t kStar = U'*';
constexpr uint32_t kBacktick = U'`';
constexpr uint32_t kDollarSign = U'$';

// The tests that `find_first` applies take a character or a vector of four
// (then giving a mask per lane); they combine with "|" so that one test
// serves both.
constexpr auto is_css_terminator = [](auto c) { return (c == uint32_t{U'\n'}) | (c == uint32_t{U'\r'}); };
// Line feed, carriage return, U+2028 and U+2029.
constexpr auto is_js_terminator = [](auto c) {
  return (c == uint32_t{U'\n'}) | (c == uint32_t{U'\r'}) | ((c | 1u) == uint32_t{U'\u2029'});
};
constexpr auto is_quote = [](auto c) { return (c == uint32_t{U'"'}) | (c == uint32_t{U'\''}) | (c == kBacktick); };

// Classes of ASCII characters, as bits.
enum : uint8_t {
  kLetter = 1,  // A-Z, a-z
  kDigit = 2,
  kUnderscore = 4,
  kDollar = 8,
  kDot = 16,
  kBlank = 32,  // tab, form feed, space: whitespace that is no line terminator
  kWordStart = kLetter | kUnderscore | kDollar,
  kWordPart = kWordStart | kDigit,
  kNumberPart = kLetter | kDigit | kUnderscore | kDot,
};

constexpr std::array<uint8_t, 128> kAsciiClasses = [] {
  std::array<uint8_t, 128> classes{};
  for (char32_t c = U'a'; c <= U'z'; ++c) classes[c] = classes[c - 0x20] = kLetter;
  for (char32_t c = U'0'; c <= U'9'; ++c) classes[c] = kDigit;
  classes[U'_'] = kUnderscore;
  classes[U'$'] = kDollar;
  classes[U'.'] = kDot;
  classes[U'\t'] = classes[U'\f'] = classes[U' '] = kBlank;
  return classes;
}();

constexpr uint8_t ascii_class(char32_t c) { return c < 128 ? kAsciiClasses[c] : 0; }
constexpr bool is_ascii_letter(char32_t c) { return (ascii_class(c) & kLetter) != 0; }

// Four characters side by side.
using Lanes = uint32_t __attribute__((vector_size(16)));

// Whether any lane of a mask is set.
inline bool any_lane(Lanes mask) {
  uint64_t halves[2];
  std::memcpy(halves, &mask, sizeof halves);
  return (halves[0] | halves[1]) != 0;
}

// The first position from `i` whose character passes `stop`, or `n` (also
// for an `i` beyond `n`). Eight characters are tested per step.
template <class Stop>
size_t find_first(const char32_t* s, size_t i, size_t n, Stop stop) {
  if (i >= n) return n;
  for (; n - i >= 8; i += 8) {
    Lanes v[2];
    std::memcpy(v, s + i, sizeof v);
    if (any_lane(reinterpret_cast<Lanes>(stop(v[0]) | stop(v[1])))) break;
  }
  while (i < n && !stop(static_cast<uint32_t>(s[i]))) ++i;
  return i;
}

// Punctuators after which a "/" starts a regular expression literal.
constexpr bool allows_regex_after(char32_t c) {
  switch (c) {
    case U'!': case U'%': case U'&': case U'(': case U'*': case U',': case U'/': case U':': case U';':
    case U'=': case U'?': case U'[': case U'^': case U'{': case U'|': case U'~': case U'+': case U'-':
      return true;
    default:
      return false;
  }
}

constexpr bool word_is(const char32_t* word, size_t length, std::string_view keyword) {
  if (length != keyword.size()) return false;
  for (size_t i = 0; i < length; ++i)
    if (word[i] != static_cast<char32_t>(keyword[i])) return false;
  return true;
}

// The words after which a "/" starts a regular expression literal.
bool allows_regex_after(const char32_t* word, size_t length) {
  switch (length) {
    case 2:
      return word_is(word, length, "in");
    case 3:
      return word_is(word, length, "new");
    case 4:
      return word_is(word, length, "case") || word_is(word, length, "else") || word_is(word, length, "void");
    case 5:
      return word_is(word, length, "throw");
    case 6:
      return word_is(word, length, "delete") || word_is(word, length, "return") || word_is(word, length, "typeof");
    case 10:
      return word_is(word, length, "instanceof");
    default:
      return false;
  }
}

// How reading a string or a block comment ended.
enum class Quoted : uint8_t { Closed, MultiLine, End };

// Reads the string that opens with the quote at `i` up to the same quote,
// leaving `i` after it. A line terminator inside, or after a backslash, is
// multi-line; any other backslash takes the next character with it.
template <class Terminator>
Quoted read_string(const char32_t* s, size_t n, size_t& i, Terminator is_terminator) {
  const uint32_t quote = s[i];
  const auto special = [quote, is_terminator](auto d) { return (d == quote) | (d == kBackslash) | is_terminator(d); };
  size_t j = find_first(s, i + 1, n, special);
  for (; j < n && s[j] != quote; j = find_first(s, j, n, special)) {
    if (is_terminator(s[j])) return Quoted::MultiLine;
    if (j + 1 < n && is_terminator(s[j + 1])) return Quoted::MultiLine;
    j += 2;  // a backslash and the character it takes
  }
  if (j >= n) return Quoted::End;
  i = j + 1;
  return Quoted::Closed;
}

// Reads the block comment whose "/*" is at `i` up to "*/", leaving `i`
// after it. Any line terminator inside is multi-line.
template <class Terminator>
Quoted read_block_comment(const char32_t* s, size_t n, size_t& i, Terminator is_terminator) {
  const auto special = [is_terminator](auto d) { return (d == kStar) | is_terminator(d); };
  size_t j = find_first(s, i + 2, n, special);
  for (; j < n && !(s[j] == U'*' && j + 1 < n && s[j + 1] == U'/'); j = find_first(s, j + 1, n, special))
    if (is_terminator(s[j])) return Quoted::MultiLine;
  if (j >= n) return Quoted::End;
  i = j + 2;
  return Quoted::Closed;
}

bool scan_css(const char32_t* s, size_t n) {
  size_t i = 0;
  while (i < n) {
    const char32_t c = s[i];
    Quoted read = Quoted::Closed;
    if (c == U'"' || c == U'\'') {
      read = read_string(s, n, i, is_css_terminator);
    } else if (c == U'\\') {
      if (i + 1 < n && is_css_terminator(s[i + 1])) return true;
      i += 2;
    } else if (c == U'/' && i + 1 < n && s[i + 1] == U'*') {
      read = read_block_comment(s, n, i, is_css_terminator);
    } else {
      ++i;
    }
    if (read != Quoted::Closed) return read == Quoted::MultiLine;
  }
  return false;
}

// How reading the text of a template literal ended.
enum class TemplateText : uint8_t { Closed, Substitution, MultiLine, End };

// Reads template literal text from `i` (after the opening backtick or the
// "}" of a substitution) up to the closing backtick or a "${"; `i` is left
// after it.
TemplateText read_template_text(const char32_t* s, size_t n, size_t& i) {
  const auto special = [](auto c) {
    return (c == kBacktick) | (c == kBackslash) | (c == kDollarSign) | is_js_terminator(c);
  };
  while ((i = find_first(s, i, n, special)) < n) {
    const char32_t c = s[i];
    if (c == U'`') {
      ++i;
      return TemplateText::Closed;
    }
    if (is_js_terminator(c)) return TemplateText::MultiLine;
    if (c == U'\\') {
      if (i + 1 < n && is_js_terminator(s[i + 1])) return TemplateText::MultiLine;
      i += 2;
    } else if (c == U'$' && i + 1 < n && s[i + 1] == U'{') {
      i += 2;
      return TemplateText::Substitution;
    } else {
      ++i;
    }
  }
  return TemplateText::End;
}

// The JavaScript scan. Code at the top level and code in a template
// substitution share one loop; `in_substitution` switches the stricter rules
// of the latter (every line terminator, "//" and a backtick between tokens
// are true, and so is the end of the text). Because a backtick between the
// tokens of a substitution already ends the scan, a substitution never holds
// another template literal: one substitution state suffices for any input,
// and nothing nests.
bool scan_javascript(const char32_t* s, size_t n) {
  bool regex_allowed = true;  // a "/" here starts a regular expression literal
  bool after_dot = false;     // the previous token was "."
  bool in_substitution = false;
  size_t brace_depth = 0;  // open braces of the substitution, its own "${" included
  // A division "/" before this position has no quote after it on its line:
  // the line up to here was searched once already.
  size_t no_quote_before = 0;

  // Continues the template literal text at `i`; false when the scan is over
  // (`result` then holds its answer).
  bool result = false;
  auto continue_template = [&](size_t& i) {
    switch (read_template_text(s, n, i)) {
      case TemplateText::Closed:
        regex_allowed = after_dot = false;
        return true;
      case TemplateText::Substitution:
        in_substitution = true;
        brace_depth = 1;
        regex_allowed = true;
        after_dot = false;
        return true;
      case TemplateText::MultiLine:
        result = true;
        return false;
      case TemplateText::End:
        result = false;
        return false;
    }
    return false;
  };

  size_t i = 0;
  while (i < n) {
    const char32_t c = s[i];
    const uint8_t cls = ascii_class(c);
    if (cls & kBlank) {
      while (++i < n && (ascii_class(s[i]) & kBlank)) {
      }
      continue;
    }
    if (cls & kWordStart) {
      const size_t start = i;
      while (++i < n && (ascii_class(s[i]) & kWordPart)) {
      }
      regex_allowed = !after_dot && allows_regex_after(s + start, i - start);
      after_dot = false;
      continue;
    }
    if (cls & kDigit) {
      while (++i < n && (ascii_class(s[i]) & kNumberPart)) {
      }
      regex_allowed = after_dot = false;
      continue;
    }
    if (is_js_terminator(c)) {
      if (in_substitution) return true;
      ++i;
      continue;
    }
    switch (c) {
      case U'"':
      case U'\'': {
        const Quoted read = read_string(s, n, i, is_js_terminator);
        if (read != Quoted::Closed) return read == Quoted::MultiLine || in_substitution;
        regex_allowed = after_dot = false;
        continue;
      }
      case U'`':
        if (in_substitution) return true;
        ++i;
        if (!continue_template(i)) return result;
        continue;
      case U'/': {
        const char32_t next = i + 1 < n ? s[i + 1] : 0;
        if (next == U'/') {
          if (in_substitution) return true;
          i = find_first(s, i + 2, n, is_js_terminator);
          continue;
        }
        if (next == U'*') {
          const Quoted read = read_block_comment(s, n, i, is_js_terminator);
          if (read != Quoted::Closed) return read == Quoted::MultiLine || in_substitution;
          continue;
        }
        if (regex_allowed) {
          size_t j = i + 1;
          bool in_class = false;
          while (j < n) {
            const char32_t r = s[j];
            if (is_js_terminator(r)) break;  // ends the literal early
            if (r == U'\\') {
              if (in_substitution && j + 1 < n && is_js_terminator(s[j + 1])) return true;
              j += 2;
              continue;
            }
            ++j;
            if (r == U'[') {
              in_class = true;
            } else if (r == U']') {
              in_class = false;
            } else if (r == U'/' && !in_class) {
              while (j < n && is_ascii_letter(s[j])) ++j;
              break;
            }
          }
          i = j < n ? j : n;
          regex_allowed = after_dot = false;
          continue;
        }
        // A division: a quote after it on its line could be the start of a
        // string that the division guess put in the wrong place.
        if (i >= no_quote_before) {
          const size_t j = find_first(s, i + 1, n, [](auto d) { return is_quote(d) | is_js_terminator(d); });
          if (j < n && is_quote(s[j])) return true;
          no_quote_before = j;
        }
        ++i;
        regex_allowed = true;
        after_dot = false;
        continue;
      }
      case U'+':
      case U'-':
        if (i + 1 < n && s[i + 1] == c) {
          i += 2;
          after_dot = false;
          continue;
        }
        break;
      case U'{':
        if (in_substitution) ++brace_depth;
        break;
      case U'}':
        if (in_substitution && --brace_depth == 0) {
          in_substitution = false;
          ++i;
          if (!continue_template(i)) return result;
          continue;
        }
        break;
      default:
        break;
    }
    // Any other character is a token of its own.
    ++i;
    regex_allowed = allows_regex_after(c);
    if (c != U'#') after_dot = c == U'.';
  }
  return in_substitution;
}

}  // namespace

bool has_multiline_token(std::string_view text, EmbeddedLanguage language) {
  const ScalarText scalars = decode(text);
  return language == EmbeddedLanguage::Css ? scan_css(scalars.data.get(), scalars.size)
                                           : scan_javascript(scalars.data.get(), scalars.size);
}

}  // namespace tolvo::template_formatter
