// Escape layouts and escaping of string, bytes and interpolated-string texts.
#include "vesk_python_literal/escape.h"

#include <array>
#include <cstdint>

#include "vesk_unicode/general_category.h"
#include "vesk_support/hex_digit.h"
#include "vesk_unicode/utf8_decode.h"

namespace vesk {
namespace {


// The escaped length of each ASCII character, quotes counted as 1.
constexpr std::array<uint8_t, 128> kAsciiEscapedLength = [] {
  std::array<uint8_t, 128> lengths{};
  for (int c = 0; c < 128; ++c) lengths[c] = (c < 0x20 || c == 0x7F) ? 4 : 1;
  lengths['\t'] = lengths['\n'] = lengths['\r'] = lengths['\\'] = 2;
  return lengths;
}();

// UTF-8 of U+FFFD, written for a malformed byte.
constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

bool is_quote_or_brace(unsigned char c, char quote, bool braces) {
  return c == static_cast<unsigned char>(quote) || (braces && (c == '{' || c == '}'));
}

void append_hex(std::string& out, char kind, uint32_t value, int digits) {
  out += '\\';
  out += kind;
  for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) out += vesk::hex_digit((value >> shift) & 0xF);
}

// The escape of an ASCII character that is not written as itself; `quote`
// gets a backslash.
void append_ascii_escape(std::string& out, unsigned char c) {
  switch (c) {
    case '\t': out += "\\t"; return;
    case '\n': out += "\\n"; return;
    case '\r': out += "\\r"; return;
    case '\\': out += "\\\\"; return;
    default:
      if (c < 0x20 || c == 0x7F) {
        append_hex(out, 'x', c, 2);
      } else {
        out += '\\';
        out += static_cast<char>(c);
      }
  }
}

void append_code_point_escape(std::string& out, char32_t cp) {
  if (cp <= 0xFF) {
    append_hex(out, 'x', cp, 2);
  } else if (cp <= 0xFFFF) {
    append_hex(out, 'u', cp, 4);
  } else {
    append_hex(out, 'U', cp, 8);
  }
}

// Writes `text` escaped for `quote`, doubling braces when `braces` is set.
// Runs of characters written as themselves are appended in one piece.
void write_escaped(std::string& out, std::string_view text, char quote, bool braces) {
  const size_t n = text.size();
  size_t run = 0;
  size_t i = 0;
  while (i < n) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      if (kAsciiEscapedLength[c] == 1 && !is_quote_or_brace(c, quote, braces)) {
        ++i;
        continue;
      }
      out.append(text.data() + run, i - run);
      if (c == '{' || c == '}') {
        out += static_cast<char>(c);
        out += static_cast<char>(c);
      } else {
        append_ascii_escape(out, c);
      }
      run = ++i;
      continue;
    }
    const Utf8Char ch = decode_utf8_at(text, i, n);
    // A non-ASCII lead decodes to one byte only when the sequence is malformed.
    const bool malformed = ch.length == 1;
    if (!malformed && is_printable(ch.code_point)) {
      i += ch.length;
      continue;
    }
    out.append(text.data() + run, i - run);
    if (malformed) {
      out += kReplacementCharacter;
    } else {
      append_code_point_escape(out, ch.code_point);
    }
    i += ch.length;
    run = i;
  }
  out.append(text.data() + run, n - run);
}

char other_quote(char quote) { return quote == '"' ? '\'' : '"'; }

// The quote chosen from the counts of single and double quotes.
char choose_quote(char preferred, size_t singles, size_t doubles) {
  const size_t preferred_count = preferred == '"' ? doubles : singles;
  const size_t other_count = preferred == '"' ? singles : doubles;
  if (preferred_count == 0) return preferred;
  if (other_count == 0) return other_quote(preferred);
  return preferred;
}

}  // namespace

bool is_printable(char32_t cp) {
  if (cp < 0x80) return cp >= 0x20 && cp < 0x7F;
  switch (general_category(cp)) {
    case GeneralCategory::Cn:
    case GeneralCategory::Cc:
    case GeneralCategory::Cf:
    case GeneralCategory::Cs:
    case GeneralCategory::Co:
    case GeneralCategory::Zs:
    case GeneralCategory::Zl:
    case GeneralCategory::Zp:
      return false;
    default:
      return true;
  }
}

EscapeLayout string_escape_layout(std::string_view text, char preferred_quote) {
  size_t length = 0;
  size_t singles = 0;
  size_t doubles = 0;
  const size_t n = text.size();
  size_t i = 0;
  while (i < n) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      length += kAsciiEscapedLength[c];
      singles += c == '\'';
      doubles += c == '"';
      ++i;
      continue;
    }
    const Utf8Char ch = decode_utf8_at(text, i, n);
    if (ch.length == 1) {
      length += kReplacementCharacter.size();
    } else if (is_printable(ch.code_point)) {
      length += ch.length;
    } else {
      length += ch.code_point <= 0xFF ? 4 : ch.code_point <= 0xFFFF ? 6 : 10;
    }
    i += ch.length;
  }
  const char quote = choose_quote(preferred_quote, singles, doubles);
  // The preferred quote is kept only when both occur: each gets a backslash.
  if (quote == preferred_quote) length += quote == '"' ? doubles : singles;
  return {length, quote};
}

void append_escaped_string(std::string& out, std::string_view text, EscapeLayout layout) {
  if (layout.escaped_length == text.size()) {
    out += text;
    return;
  }
  out.reserve(out.size() + layout.escaped_length);
  write_escaped(out, text, layout.quote, false);
}

void append_interpolated_text(std::string& out, std::string_view text, char quote, bool raw) {
  if (!raw) {
    write_escaped(out, text, quote, true);
    return;
  }
  size_t run = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '{' && text[i] != '}') continue;
    out.append(text.data() + run, i + 1 - run);
    run = i;  // the brace starts the next run, so it is written twice
  }
  out.append(text.data() + run, text.size() - run);
}

char bytes_quote(std::string_view bytes, char preferred_quote) {
  size_t singles = 0;
  size_t doubles = 0;
  for (char c : bytes) {
    singles += c == '\'';
    doubles += c == '"';
  }
  return choose_quote(preferred_quote, singles, doubles);
}

void append_escaped_bytes(std::string& out, std::string_view bytes, char quote) {
  size_t run = 0;
  for (size_t i = 0; i < bytes.size(); ++i) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c >= 0x20 && c < 0x7F && c != '\\' && c != static_cast<unsigned char>(quote)) continue;
    out.append(bytes.data() + run, i - run);
    if (c >= 0x80) {
      append_hex(out, 'x', c, 2);
    } else {
      append_ascii_escape(out, c);
    }
    run = i + 1;
  }
  out.append(bytes.data() + run, bytes.size() - run);
}

}  // namespace vesk
