// Bounded echoes of caller input: prefixes and line excerpts cut between
// UTF-8 characters.
#include "vesk_support/bounded_quote.h"

#include <algorithm>

namespace vesk {
namespace {

bool starts_character(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) != 0x80; }

/// The byte offset in `text` of the character `n` characters after byte
/// `from` (which starts a character), or the text's size when it has fewer.
size_t advance(std::string_view text, size_t from, size_t n) {
  size_t at = from;
  while (at < text.size()) {
    if (starts_character(text[at])) {
      if (n == 0) return at;
      --n;
    }
    ++at;
  }
  return text.size();
}

size_t count_characters(std::string_view text) {
  return static_cast<size_t>(std::count_if(text.begin(), text.end(), starts_character));
}

}  // namespace

std::string_view leading_characters(std::string_view text, size_t limit) {
  // A character has at least one byte: a text of at most `limit` bytes fits.
  if (text.size() <= limit) return text;
  return text.substr(0, advance(text, 0, limit));
}

std::string bounded_quote(std::string_view text, size_t limit) {
  std::string out;
  append_bounded_quote(out, text, limit);
  return out;
}

void append_bounded_quote(std::string& out, std::string_view text, size_t limit) {
  std::string_view kept = leading_characters(text, limit);
  out += kept;
  if (kept.size() < text.size()) out += kElision;
}

size_t LineExcerpt::shown_column(size_t column) const {
  size_t head = head_cut ? 1 : 0;
  if (column < first_kept) return 0;
  if (tail_cut && column >= first_kept + kept) return head + kept;
  return head + (column - first_kept);
}

LineExcerpt line_excerpt(std::string_view line, size_t column, size_t limit) {
  LineExcerpt excerpt;
  size_t total = line.size() <= limit ? line.size() : count_characters(line);
  if (total <= limit) {
    excerpt.text = line;
    excerpt.kept = total;
    return excerpt;
  }
  // `limit` characters with the column about in their middle, moved inside
  // the line at either end.
  column = std::min(column, total);
  size_t first = column > limit / 2 ? column - limit / 2 : 0;
  first = std::min(first, total - limit);
  size_t begin = advance(line, 0, first);
  size_t end = advance(line, begin, limit);
  excerpt.first_kept = first;
  excerpt.kept = limit;
  excerpt.head_cut = first > 0;
  excerpt.tail_cut = first + limit < total;
  if (excerpt.head_cut) excerpt.text += kElision;
  excerpt.text += line.substr(begin, end - begin);
  if (excerpt.tail_cut) excerpt.text += kElision;
  return excerpt;
}

}  // namespace vesk
