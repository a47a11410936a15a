// Building the line index and mapping offsets to lines and columns.
#include "vesk_source_file/line_index.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "vesk_source_file/byte_search.h"
#include "vesk_source_file/char_boundary.h"
#include "vesk_support/stop.h"

namespace vesk {
namespace {

constexpr TextSize kBlock = TextSize{1} << LineIndex::kBlockBits;
// Lookups come mostly in text order: a reader steps over this many lines
// ahead of the last one before it searches.
constexpr int kLinesStepped = 4;

}  // namespace

LineIndex::LineIndex(std::string_view text, LineBreaks breaks) : breaks_(breaks) { index_text(text); }

LineIndex::LineIndex(std::string_view text, const LineIndex& earlier, std::string_view earlier_text,
                     std::span<const UnchangedStretch> unchanged)
    : breaks_(earlier.breaks_) {
  if (!index_edit(text, earlier, earlier_text, unchanged)) index_text(text);
}

void LineIndex::index_text(std::string_view text) {
  if (text.size() > std::numeric_limits<uint32_t>::max()) [[unlikely]]
    stop("assertion failed: u32::try_from(bytes.len()).is_ok()");
  if (text.size() > 87) line_starts_.reserve(text.size() / 88);
  line_starts_.push_back(0);
  const size_t n = text.size();
  switch (breaks_) {
    case LineBreaks::Any: {
      // The next line feed and the next carriage return are searched for
      // separately and each search is only repeated once the scan passes its
      // hit, so every byte is looked at at most once per searched byte value.
      size_t next_lf = find_byte(text, 0, n, '\n');
      size_t next_cr = find_byte(text, 0, n, '\r');
      while (true) {
        const size_t brk = std::min(next_lf, next_cr);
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
      break;
    }
    case LineBreaks::LineFeed:
      for (size_t at = find_byte(text, 0, n, '\n'); at < n; at = find_byte(text, at + 1, n, '\n'))
        line_starts_.push_back(static_cast<TextSize>(at + 1));
      break;
    case LineBreaks::EachByte:
      for (size_t at = find_line_break(text, 0, n); at < n; at = find_line_break(text, at + 1, n))
        line_starts_.push_back(static_cast<TextSize>(at + 1));
      break;
  }
  count_lines_by_block(n);
  kind_ = is_ascii(text) ? LineIndexKind::Ascii : LineIndexKind::Utf8;
  if (kind_ == LineIndexKind::Ascii) return;
  block_characters_.reserve((n >> kBlockBits) + 1);
  uint32_t characters = 0;
  for (size_t block = 0; block <= n; block += kBlock) {
    block_characters_.push_back(characters);
    characters += count_characters(text.substr(block, kBlock));
  }
}

void LineIndex::count_lines_by_block(size_t size) {
  if (size <= kBlock) return;
  // One walk of the line starts beside the blocks.
  const size_t blocks = (size >> kBlockBits) + 2;
  block_lines_.resize(blocks);
  const size_t lines = line_starts_.size();
  size_t line = 0;
  for (size_t block = 0; block < blocks; ++block) {
    const uint64_t block_start = static_cast<uint64_t>(block) << kBlockBits;
    while (line < lines && line_starts_[line] <= block_start) ++line;
    block_lines_[block] = static_cast<uint32_t>(line);
  }
}

bool LineIndex::index_edit(std::string_view text, const LineIndex& earlier, std::string_view earlier_text,
                           std::span<const UnchangedStretch> unchanged) {
  if (earlier.breaks_ != LineBreaks::LineFeed || earlier.kind_ != LineIndexKind::Ascii || unchanged.empty() ||
      text.size() > std::numeric_limits<uint32_t>::max())
    return false;
  // The stretches must tile the texts: in order, within the earlier text,
  // the last one ending both.
  const UnchangedStretch& last = unchanged.back();
  if (last.end != earlier_text.size() ||
      static_cast<int64_t>(last.end) + last.shift != static_cast<int64_t>(text.size()))
    return false;
  int64_t new_at = 0;  // the first byte of the new text not yet indexed
  TextSize old_at = 0;
  for (const UnchangedStretch& stretch : unchanged) {
    const int64_t new_start = static_cast<int64_t>(stretch.start) + stretch.shift;
    if (stretch.start < old_at || stretch.end < stretch.start || new_start < new_at) return false;
    old_at = stretch.end;
    new_at = new_start + (stretch.end - stretch.start);
  }
  const std::vector<TextSize>& before = earlier.line_starts_;
  line_starts_.reserve(before.size() + 16);
  line_starts_.push_back(0);
  new_at = 0;
  size_t from = 0;  // the first of `before` not yet passed
  for (const UnchangedStretch& stretch : unchanged) {
    // The new bytes before the stretch: a few bytes are read one by one,
    // more through the byte search.
    const auto new_start = static_cast<size_t>(static_cast<int64_t>(stretch.start) + stretch.shift);
    const std::string_view added = text.substr(static_cast<size_t>(new_at), new_start - static_cast<size_t>(new_at));
    constexpr size_t kShortRun = 32;
    bool ascii = true;
    if (added.size() < kShortRun) {
      unsigned char high = 0;
      for (size_t at = 0; at < added.size(); ++at) {
        const auto byte = static_cast<unsigned char>(added[at]);
        high |= byte;
        if (byte == '\n') line_starts_.push_back(static_cast<TextSize>(static_cast<size_t>(new_at) + at + 1));
      }
      ascii = (high & 0x80) == 0;
    } else {
      ascii = is_ascii(added);
      for (size_t at = find_byte(added, 0, added.size(), '\n'); ascii && at < added.size();
           at = find_byte(added, at + 1, added.size(), '\n'))
        line_starts_.push_back(static_cast<TextSize>(static_cast<size_t>(new_at) + at + 1));
    }
    if (!ascii) {
      line_starts_.clear();
      return false;
    }
    // The line starts after an LF of the stretch: those in (start, end],
    // the stretches coming in text order.
    while (from < before.size() && before[from] <= stretch.start) ++from;
    const auto by = static_cast<TextSize>(stretch.shift);  // added modulo 2^32: moves back as well as on
    for (; from < before.size() && before[from] <= stretch.end; ++from) line_starts_.push_back(before[from] + by);
    new_at = static_cast<int64_t>(new_start + (stretch.end - stretch.start));
  }
  count_lines_by_block(text.size());
  kind_ = LineIndexKind::Ascii;
  return true;
}

size_t LineIndex::line_of(TextSize offset) const {
  // The last line start at or before `offset`: among those after the start
  // of its block and up to the start of the next.
  auto from = line_starts_.begin();
  auto to = line_starts_.end();
  if (!block_lines_.empty()) {
    const size_t block = offset >> kBlockBits;
    from += block_lines_[block];
    to = line_starts_.begin() + block_lines_[block + 1];
  }
  return static_cast<size_t>(std::upper_bound(from, to, offset) - line_starts_.begin()) - 1;
}

uint32_t LineIndex::characters_between(TextSize from, TextSize to, std::string_view text) const {
  if (kind_ == LineIndexKind::Ascii) return to - from;
  // A short way is counted directly; a long one through the block counts.
  if (to - from <= kBlock) return count_characters(text.substr(from, to - from));
  return characters_before(to, text) - characters_before(from, text);
}

LineCol LineIndex::source_location(TextSize offset, std::string_view text) const {
  VESK_ASSERT(is_char_boundary(text, offset));
  const size_t line = line_of(offset);
  const uint64_t row = line + 1;
  const TextSize start = line_starts_[line];
  if (kind_ == LineIndexKind::Ascii) return {row, offset - start + 1};
  uint32_t column = characters_between(start, offset, text) + 1;
  if (row == 1 && starts_with_bom(text)) column = std::max(column - 1, 1u);
  return {row, column};
}

LineCol line_col_at(std::string_view text, size_t offset) {
  VESK_ASSERT(offset <= text.size());
  const size_t last_feed = rfind_byte(text, 0, offset, '\n');
  const size_t line_start = last_feed == std::string_view::npos ? 0 : last_feed + 1;
  const std::string_view line = text.substr(line_start, offset - line_start);
  return {1 + count_byte(text, 0, line_start, '\n'), 1 + uint64_t{count_characters(line)}};
}

std::shared_ptr<const LineIndex> line_index_from_source_text(std::string_view text) {
  return std::make_shared<const LineIndex>(text);
}

size_t LineReader::line(TextSize offset) const {
  VESK_ASSERT(offset <= text_.size());
  const std::span<const TextSize> starts = index_.line_starts();
  size_t index = last_line_;
  const auto past_line = [&](size_t line) { return line + 1 < starts.size() && offset >= starts[line + 1]; };
  if (offset < starts[index] || past_line(index)) {
    // A few lines ahead are stepped over before the search.
    if (offset >= starts[index])
      for (int step = 0; step < kLinesStepped && past_line(index); ++step) ++index;
    if (offset < starts[index] || past_line(index)) index = index_.line_of(offset);
    last_line_ = index;
  }
  return index;
}

LineCol LineReader::find_location(TextSize offset) const {
  const size_t index = line(offset);
  const uint64_t row = index + 1;
  const TextSize line_start = index_.line_starts()[index];
  if (index_.kind() == LineIndexKind::Ascii) return {row, offset - line_start + 1};
  // A short way from the last lookup on this line is counted directly;
  // any other through the index.
  uint32_t column;
  if (last_column_line_ == index && offset >= last_offset_ && offset - last_offset_ <= kBlock) {
    column = last_column_ + count_characters(text_.substr(last_offset_, offset - last_offset_));
  } else {
    column = index_.characters_between(line_start, offset, text_) + 1;
  }
  last_column_line_ = index;
  last_offset_ = offset;
  last_column_ = column;
  return {row, column};
}

}  // namespace vesk
