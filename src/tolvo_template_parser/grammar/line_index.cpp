// Lines and columns of byte offsets in one UTF-8 text.
#include "tolvo_template_parser/grammar/line_index.h"

#include <algorithm>
#include <cstring>

namespace tolvo::peg {
namespace {

constexpr uint32_t kBlockBits = 8;
constexpr int kLinesStepped = 4;

bool is_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

/// Whether no byte of `text` has its top bit set, read 32 bytes at a time.
bool is_ascii(std::string_view text) {
  constexpr uint64_t kHighBits = 0x8080808080808080ull;
  const char* data = text.data();
  size_t at = 0;
  for (; at + 32 <= text.size(); at += 32) {
    uint64_t words[4];
    std::memcpy(words, data + at, 32);
    if (((words[0] | words[1] | words[2] | words[3]) & kHighBits) != 0) return false;
  }
  uint64_t rest = 0;
  for (; at < text.size(); ++at) rest |= static_cast<unsigned char>(data[at]);
  return (rest & 0x80) == 0;
}

}  // namespace

uint32_t count_chars(std::string_view text) {
  // Eight bytes at a time: a continuation byte has bit 7 set and bit 6
  // clear, and shifting the word left by one puts each byte's bit 6 under
  // its bit 7. The marks, moved down to bit 0 of their bytes, are summed by
  // one multiplication into the top byte (the baseline x86-64 target has no
  // population-count instruction, and the library call costs more).
  constexpr uint64_t kHighBits = 0x8080808080808080ull;
  constexpr uint64_t kLowBits = 0x0101010101010101ull;
  size_t continuations = 0;
  size_t at = 0;
  for (; at + 8 <= text.size(); at += 8) {
    uint64_t word;
    std::memcpy(&word, text.data() + at, 8);
    const uint64_t marks = (word & ~(word << 1) & kHighBits) >> 7;
    continuations += static_cast<size_t>((marks * kLowBits) >> 56);
  }
  for (; at < text.size(); ++at) continuations += is_continuation(static_cast<unsigned char>(text[at]));
  return static_cast<uint32_t>(text.size() - continuations);
}

LineIndex::LineIndex(std::string_view text) : text_(text) { index_text(); }

LineIndex::LineIndex(std::string_view text, const LineIndex& earlier, std::span<const UnchangedStretch> unchanged)
    : text_(text) {
  if (!index_edit(earlier, unchanged)) index_text();
}

void LineIndex::index_text() {
  const std::string_view text = text_;
  line_starts_.push_back(0);
  const char* data = text.data();
  size_t at = 0;
  while (at < text.size()) {
    const void* nl = std::memchr(data + at, '\n', text.size() - at);
    if (nl == nullptr) break;
    at = static_cast<const char*>(nl) - data + 1;
    line_starts_.push_back(static_cast<TextSize>(at));
  }
  // The block sums serve only the columns of a text that is not ASCII.
  ascii_ = is_ascii(text);
  if (ascii_) return;
  block_chars_.reserve((text.size() >> kBlockBits) + 1);
  uint32_t chars = 0;
  for (size_t block = 0; block < text.size(); block += size_t{1} << kBlockBits) {
    block_chars_.push_back(chars);
    chars += count_chars(text.substr(block, size_t{1} << kBlockBits));
  }
  block_chars_.push_back(chars);
}

bool LineIndex::index_edit(const LineIndex& earlier, std::span<const UnchangedStretch> unchanged) {
  if (!earlier.ascii_ || unchanged.empty()) return false;
  // The stretches must tile the texts: in order, within the earlier text,
  // the last one ending both.
  const UnchangedStretch& last = unchanged.back();
  if (last.end != earlier.text_.size() ||
      static_cast<int64_t>(last.end) + last.shift != static_cast<int64_t>(text_.size()))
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
    // more through the library's search.
    const auto new_start = static_cast<size_t>(static_cast<int64_t>(stretch.start) + stretch.shift);
    const std::string_view added = text_.substr(static_cast<size_t>(new_at), new_start - static_cast<size_t>(new_at));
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
      for (size_t at = 0; ascii && at < added.size();) {
        const void* nl = std::memchr(added.data() + at, '\n', added.size() - at);
        if (nl == nullptr) break;
        at = static_cast<const char*>(nl) - added.data() + 1;
        line_starts_.push_back(static_cast<TextSize>(static_cast<size_t>(new_at) + at));
      }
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
  ascii_ = true;
  return true;
}

uint32_t LineIndex::chars_before(TextSize offset) const {
  TextSize block_start = offset >> kBlockBits << kBlockBits;
  return block_chars_[offset >> kBlockBits] + count_chars(text_.substr(block_start, offset - block_start));
}

LineCol LineIndex::find_line_col(TextSize offset) const {
  VESK_ASSERT(offset <= text_.size());
  size_t index = last_line_;
  const auto past_line = [&](size_t line) { return line + 1 < line_starts_.size() && offset >= line_starts_[line + 1]; };
  if (offset < line_starts_[index] || past_line(index)) {
    // Lookups come mostly in text order: a few lines ahead are stepped over
    // before the search.
    if (offset >= line_starts_[index])
      for (int step = 0; step < kLinesStepped && past_line(index); ++step) ++index;
    if (offset < line_starts_[index] || past_line(index))
      index = static_cast<size_t>(std::upper_bound(line_starts_.begin(), line_starts_.end(), offset) -
                                  line_starts_.begin()) - 1;
    last_line_ = index;
  }
  const auto line = static_cast<uint32_t>(index + 1);
  const TextSize line_start = line_starts_[index];
  if (ascii_) return {line, offset - line_start + 1};
  // A short way from the last lookup on this line or from the line start is
  // counted directly; a long one through the block sums.
  constexpr TextSize kShortWay = TextSize{1} << kBlockBits;
  uint32_t column;
  if (last_column_line_ == index && offset >= last_offset_ && offset - last_offset_ <= kShortWay) {
    column = last_column_ + count_chars(text_.substr(last_offset_, offset - last_offset_));
  } else if (offset - line_start <= kShortWay) {
    column = count_chars(text_.substr(line_start, offset - line_start)) + 1;
  } else {
    column = chars_before(offset) - chars_before(line_start) + 1;
  }
  last_column_line_ = index;
  last_offset_ = offset;
  last_column_ = column;
  return {line, column};
}

LineCol error_line_col(std::string_view text, TextSize offset) {
  VESK_ASSERT(offset <= text.size());
  std::string_view before = text.substr(0, offset);
  uint32_t line = 1 + static_cast<uint32_t>(std::count(before.begin(), before.end(), '\n'));
  if (offset > 0 && offset < text.size() && text[offset - 1] == '\r' && text[offset] == '\n') return {line + 1, 1};
  size_t last_nl = before.rfind('\n');
  size_t line_start = last_nl == std::string_view::npos ? 0 : last_nl + 1;
  return {line, count_chars(before.substr(line_start)) + 1};
}

}  // namespace tolvo::peg
