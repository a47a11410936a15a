// Building the line index and mapping offsets to rows and columns.
#include "vesk_source_file/line_index.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

#include "vesk_source_file/byte_search.h"
#include "vesk_source_file/char_boundary.h"
#include "vesk_support/stop.h"

namespace vesk {
namespace {

constexpr uint64_t kHighBits = 0x8080808080808080ULL;

uint64_t load_word(const char* p) {
  uint64_t word;
  std::memcpy(&word, p, sizeof word);
  return word;
}

// The number of UTF-8 characters (bytes that are not continuation bytes
// 10xxxxxx) in `text`, eight bytes at a time.
size_t count_chars(std::string_view text) {
  const char* p = text.data();
  size_t n = text.size();
  size_t continuation = 0;
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t word = load_word(p + i);
    // Bit 7 set and bit 6 clear in a byte marks a continuation byte; shifting
    // the word left by one moves each byte's bit 6 into its bit 7.
    continuation += std::popcount(word & ~(word << 1) & kHighBits);
  }
  for (; i < n; ++i) continuation += (static_cast<unsigned char>(p[i]) & 0xC0) == 0x80;
  return n - continuation;
}

}  // namespace

LineIndex::LineIndex(std::string_view text) {
  if (text.size() > std::numeric_limits<uint32_t>::max()) [[unlikely]]
    stop("assertion failed: u32::try_from(bytes.len()).is_ok()");
  if (text.size() > 87) line_starts_.reserve(text.size() / 88);
  line_starts_.push_back(0);
  // The next line feed and the next carriage return are searched for
  // separately and each search is only repeated once the scan passes its hit,
  // so every byte is looked at at most once per searched byte value.
  size_t n = text.size();
  size_t next_lf = find_byte(text, 0, n, '\n');
  size_t next_cr = find_byte(text, 0, n, '\r');
  while (true) {
    size_t brk = std::min(next_lf, next_cr);
    if (brk == n) break;
    size_t after = brk + 1;
    if (brk == next_cr) {
      if (after < n && text[after] == '\n') {
        ++after;
        next_lf = find_byte(text, after, n, '\n');
      }
      next_cr = find_byte(text, after, n, '\r');
    } else {
      next_lf = find_byte(text, after, n, '\n');
    }
    line_starts_.push_back(static_cast<TextSize>(after));
  }
  kind_ = is_ascii(text) ? LineIndexKind::Ascii : LineIndexKind::Utf8;
}

SourceLocation LineIndex::source_location(TextSize offset, std::string_view text) const {
  VESK_ASSERT(is_char_boundary(text, offset));
  auto after = std::upper_bound(line_starts_.begin(), line_starts_.end(), offset);
  uint32_t row = static_cast<uint32_t>(after - line_starts_.begin());
  TextSize start = *(after - 1);
  if (kind_ == LineIndexKind::Ascii) return {row, offset - start + 1};
  uint32_t column = static_cast<uint32_t>(count_chars(text.substr(start, offset - start))) + 1;
  if (row == 1 && starts_with_bom(text)) column = std::max(column - 1, 1u);
  return {row, column};
}

std::shared_ptr<const LineIndex> line_index_from_source_text(std::string_view text) {
  return std::make_shared<const LineIndex>(text);
}

}  // namespace vesk
