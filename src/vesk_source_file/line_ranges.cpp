// Line starts and line-break searches over raw text.
#include "vesk_source_file/line_ranges.h"

#include "vesk_source_file/byte_search.h"
#include "vesk_source_file/char_boundary.h"
#include "vesk_support/stop.h"

namespace vesk {

size_t find_line_break(std::string_view text, size_t from) {
  VESK_ASSERT(from <= text.size());
  // Find the line feed first, then look for a carriage return only before it,
  // so neither search runs past the first break.
  size_t lf = find_byte(text, from, text.size(), '\n');
  return find_byte(text, from, lf, '\r');
}

size_t rfind_line_break(std::string_view text, size_t end) {
  VESK_ASSERT(end <= text.size());
  size_t lf = rfind_byte(text, 0, end, '\n');
  size_t cr_from = lf == std::string_view::npos ? 0 : lf + 1;
  size_t cr = rfind_byte(text, cr_from, end, '\r');
  return cr != std::string_view::npos ? cr : lf;
}

TextSize line_start(std::string_view text, TextSize offset) {
  VESK_ASSERT(is_char_boundary(text, offset));
  size_t brk = rfind_line_break(text, offset);
  if (brk != std::string_view::npos) return static_cast<TextSize>(brk + 1);
  // Offsets 1 and 2 fall inside the mark and were refused above; offset 0
  // lies before it and is its own line start.
  return starts_with_bom(text) && offset >= kBomLength ? static_cast<TextSize>(kBomLength) : 0;
}

bool contains_line_break(std::string_view text, TextRange range) {
  VESK_ASSERT(is_char_boundary(text, range.start()));
  VESK_ASSERT(is_char_boundary(text, range.end()));
  if (range.is_empty()) return false;
  return find_line_break(text.substr(0, range.end()), range.start()) != range.end();
}

}  // namespace vesk
