// The smallest indentation of own-line comments after a node.
//
// The scan between the node and the offset recognises what may stand between
// two nodes (blanks, line breaks, continuations, comments, brackets,
// punctuation, operators, keywords and names) and gives up at anything else
// (numbers, strings), after which no comment is seen. This is the subset of
// the trivia tokenizer's forward walk that decides where its comment tokens
// start.
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstring>
#include <optional>

#include "vesk_python_ast/token_helpers.h"

namespace vesk {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\f'; }

bool is_ascii_identifier_start(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool is_ascii_identifier_continue(char c) { return is_ascii_identifier_start(c) || (c >= '0' && c <= '9'); }

// The offset of the first line break at or after `from`, or the source length.
// Scans eight bytes at a time while the text is long enough.
size_t find_line_break(std::string_view source, size_t from) {
  constexpr uint64_t kOnes = 0x0101010101010101ULL;
  constexpr uint64_t kHighs = 0x8080808080808080ULL;
  size_t i = from;
  for (; i + 8 <= source.size(); i += 8) {
    uint64_t word;
    std::memcpy(&word, source.data() + i, 8);
    uint64_t lf = word ^ (kOnes * '\n');
    uint64_t cr = word ^ (kOnes * '\r');
    // A zero byte in `lf` or `cr` marks a line feed or carriage return.
    if (((lf - kOnes) & ~lf & kHighs) | ((cr - kOnes) & ~cr & kHighs)) break;
  }
  for (; i < source.size(); ++i)
    if (source[i] == '\n' || source[i] == '\r') return i;
  return source.size();
}

// The length of the blanks between the start of the line holding `offset` and
// `offset`, or nullopt when anything else stands there.
std::optional<uint32_t> indentation_at(std::string_view source, size_t offset) {
  size_t line_start = offset;
  while (line_start > 0 && source[line_start - 1] != '\n' && source[line_start - 1] != '\r') --line_start;
  for (size_t i = line_start; i < offset; ++i)
    if (!is_blank(source[i])) return std::nullopt;
  return static_cast<uint32_t>(offset - line_start);
}

// Walks [start, end) and calls on_comment(offset) for the `#` of every
// comment, until the end or the first text that is neither trivia nor a
// keyword, name, bracket, punctuation or operator.
template <class OnComment>
void for_each_comment_start(std::string_view source, size_t start, size_t end, OnComment on_comment) {
  size_t i = start;
  while (i < end) {
    char c = source[i];
    if (c == '#') {
      on_comment(i);
      while (i < end && source[i] != '\n' && source[i] != '\r') ++i;
      continue;
    }
    if (is_blank(c) || c == '\n' || c == '\r' || c == '\\') {
      ++i;
      continue;
    }
    if (std::strchr("()[]{},;~.%&*+-/:<=>@^|", c) != nullptr && c != '\0') {
      ++i;
      continue;
    }
    if (c == '!') {
      // Only `!=` is an operator; a lone `!` ends the walk.
      if (i + 1 < end && source[i + 1] == '=') {
        i += 2;
        continue;
      }
      return;
    }
    if (is_ascii_identifier_start(c) || static_cast<unsigned char>(c) >= 0x80) {
      // A name (or keyword): an identifier start, then identifier characters.
      // A quote after it is a string, which ends the walk at the next step.
      bool first = true;
      while (i < end) {
        char d = source[i];
        if (static_cast<unsigned char>(d) < 0x80) {
          if (first ? !is_ascii_identifier_start(d) : !is_ascii_identifier_continue(d)) break;
          ++i;
        } else {
          int32_t at = static_cast<int32_t>(i);
          UChar32 cp;
          U8_NEXT(reinterpret_cast<const uint8_t*>(source.data()), at, static_cast<int32_t>(end), cp);
          if (cp < 0 || !u_hasBinaryProperty(cp, first ? UCHAR_XID_START : UCHAR_XID_CONTINUE)) break;
          i = static_cast<size_t>(at);
        }
        first = false;
      }
      if (first) return;  // not an identifier start
      continue;
    }
    return;  // digits, quotes and any other character
  }
}

}  // namespace

uint32_t min_own_line_comment_indentation(NodeRef node, TextSize offset, std::string_view source) {
  VESK_ASSERT(offset <= source.size());
  size_t node_end = node_range(node).end();
  size_t line_break = find_line_break(source, node_end);
  size_t scan_start = line_break;
  if (line_break < source.size()) {
    scan_start += (source[line_break] == '\r' && line_break + 1 < source.size() && source[line_break + 1] == '\n') ? 2 : 1;
  }
  TextRange scan(static_cast<TextSize>(scan_start), offset);
  std::optional<uint32_t> smallest;
  for_each_comment_start(source, scan.start(), scan.end(), [&](size_t comment) {
    if (std::optional<uint32_t> indent = indentation_at(source, comment))
      smallest = smallest ? std::min(*smallest, *indent) : *indent;
  });
  return smallest.value_or(0);
}

}  // namespace vesk
