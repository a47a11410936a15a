// The line and character index of a template text.
#include "tolvo_template_formatter/text_index.h"

#include "tolvo_template_formatter/char_boundary.h"
#include "tolvo_template_formatter/gallop_search.h"
#include <algorithm>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tolvo::template_formatter {
namespace {

constexpr uint64_t kStride = 64;

bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

constexpr uint64_t kHighBits = 0x8080808080808080ull;
constexpr uint64_t kLowBits = 0x0101010101010101ull;

uint64_t load_word(const char* at) {
  uint64_t word;
  std::memcpy(&word, at, sizeof word);
  return word;
}

// The characters starting in eight bytes: those that are not 10xxxxxx.
uint64_t characters_in_word(uint64_t word) {
  // Bit 7 of each byte set and bit 6 clear marks a continuation byte; the
  // multiplication sums the eight 0-or-1 bytes into the top byte (the build
  // targets no population-count instruction).
  const uint64_t continuations = (word & ~(word << 1) & kHighBits) >> 7;
  return 8 - ((continuations * kLowBits) >> 56);
}

// Whether some byte of `word` equals `byte`.
bool holds_byte(uint64_t word, unsigned char byte) {
  const uint64_t x = word ^ (kLowBits * byte);
  return ((x - kLowBits) & ~x & kHighBits) != 0;
}

uint64_t count_characters(std::string_view text, uint64_t from, uint64_t to) {
  uint64_t count = 0;
  uint64_t i = from;
  for (; i + 8 <= to; i += 8) count += characters_in_word(load_word(text.data() + i));
  for (; i < to; ++i) count += is_continuation(text[i]) ? 0 : 1;
  return count;
}

TemplateFormatFailure span_failure(uint64_t position, std::string message) {
  return {std::pair{position, position}, std::move(message), std::nullopt, TemplateFormatErrorKind::SourceSpan};
}

#if defined(__SSE2__)
// The line breaks of an ASCII text, 64 bytes a step, written over `out`
// (its earlier content dropped); false as soon as a byte is not ASCII (what
// was written is then of no use).
bool ascii_line_breaks(std::string_view text, std::vector<uint64_t>& out) {
  const uint64_t size = text.size();
  const char* data = text.data();
  const __m128i line_feed = _mm_set1_epi8('\n');
  const __m128i carriage_return = _mm_set1_epi8('\r');
  const auto breaks_in = [&](__m128i chunk) {
    return static_cast<uint64_t>(static_cast<unsigned>(
        _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(chunk, line_feed), _mm_cmpeq_epi8(chunk, carriage_return)))));
  };
  // Written through a pointer into storage with room for one more step.
  size_t found = 0;
  out.resize(std::max<size_t>(out.capacity(), 256));
  uint64_t* at = out.data();
  uint64_t i = 0;
  for (; i + 64 <= size; i += 64) {
    const char* step = data + i;
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(step));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(step + 16));
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(step + 32));
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(step + 48));
    if (_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, d))) != 0) return false;
    uint64_t breaks = breaks_in(a) | (breaks_in(b) << 16) | (breaks_in(c) << 32) | (breaks_in(d) << 48);
    if (breaks == 0) continue;
    if (found + 64 > out.size()) {
      out.resize(2 * out.size());
      at = out.data();
    }
    for (; breaks != 0; breaks &= breaks - 1) at[found++] = i + static_cast<unsigned>(__builtin_ctzll(breaks));
  }
  out.resize(found);
  for (; i < size; ++i) {
    if (static_cast<unsigned char>(data[i]) >= 0x80) return false;
    if (data[i] == '\n' || data[i] == '\r') out.push_back(i);
  }
  return true;
}
#endif

}  // namespace

void TextIndex::build() const {
  if (built_) return;
  built_ = true;
  const std::string_view text = text_;
  const uint64_t size = text.size();
#if defined(__SSE2__)
  // In a text of ASCII bytes alone every count is an offset: only the line
  // breaks are indexed.
  if (ascii_line_breaks(text, breaks_)) {
    single_byte_ = true;
    return;
  }
  breaks_.clear();
#endif
  checkpoints_.reserve(size / kStride + 1);
  uint64_t characters = 0;
  uint64_t i = 0;
#if defined(__SSE2__)
  // Whole 64-byte steps, sixteen bytes at a time: continuation bytes
  // (0x80 to 0xBF, below -64 as signed bytes) summed per byte lane, line
  // breaks read off a bit mask.
  const __m128i line_feed = _mm_set1_epi8('\n');
  const __m128i carriage_return = _mm_set1_epi8('\r');
  const __m128i lead_floor = _mm_set1_epi8(static_cast<char>(0xC0));
  for (; i + kStride <= size; i += kStride) {
    checkpoints_.push_back(characters);
    __m128i continuations = _mm_setzero_si128();
    for (uint64_t at = i; at < i + kStride; at += 16) {
      const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + at));
      continuations = _mm_sub_epi8(continuations, _mm_cmplt_epi8(chunk, lead_floor));
      auto breaks = static_cast<unsigned>(_mm_movemask_epi8(
          _mm_or_si128(_mm_cmpeq_epi8(chunk, line_feed), _mm_cmpeq_epi8(chunk, carriage_return))));
      for (; breaks != 0; breaks &= breaks - 1) breaks_.push_back(at + static_cast<unsigned>(__builtin_ctz(breaks)));
    }
    const __m128i sums = _mm_sad_epu8(continuations, _mm_setzero_si128());
    const uint64_t continued = static_cast<uint64_t>(_mm_cvtsi128_si32(sums)) +
                               static_cast<uint64_t>(_mm_cvtsi128_si32(_mm_srli_si128(sums, 8)));
    characters += kStride - continued;
  }
#endif
  // The rest (all of it without SSE2), eight bytes at a time: the characters
  // of each word, and its line breaks when it holds any (most words hold
  // none).
  for (; i + 8 <= size; i += 8) {
    if (i % kStride == 0) checkpoints_.push_back(characters);
    const uint64_t word = load_word(text.data() + i);
    characters += characters_in_word(word);
    if (!holds_byte(word, '\n') && !holds_byte(word, '\r')) continue;
    for (uint64_t j = i; j < i + 8; ++j)
      if (text[j] == '\n' || text[j] == '\r') breaks_.push_back(j);
  }
  for (; i < size; ++i) {
    if (i % kStride == 0) checkpoints_.push_back(characters);
    characters += is_continuation(text[i]) ? 0 : 1;
    if (text[i] == '\n' || text[i] == '\r') breaks_.push_back(i);
  }
  single_byte_ = characters == size;
}

bool TextIndex::is_boundary(uint64_t offset) const { return is_char_boundary(text_, offset); }

uint64_t TextIndex::characters_before(uint64_t offset) const {
  build();
  if (single_byte_) return offset;
  const uint64_t block = offset / kStride;
  if (block >= checkpoints_.size()) {
    // Only the end of a text whose length is a multiple of the stride.
    return checkpoints_.empty() ? 0 : checkpoints_.back() + count_characters(text_, (block - 1) * kStride, offset);
  }
  return checkpoints_[block] + count_characters(text_, block * kStride, offset);
}

size_t TextIndex::breaks_from(uint64_t offset) const {
  build();
  // Positions come mostly in text order, each near the one before: the
  // search gallops out from the last answer.
  last_break_ = gallop_partition_point(breaks_.size(), last_break_, [&](size_t k) { return breaks_[k] < offset; });
  return last_break_;
}

uint64_t TextIndex::line_start(uint64_t offset) const {
  const size_t k = breaks_from(offset);
  return k == 0 ? 0 : breaks_[k - 1] + 1;
}

uint64_t TextIndex::line_end(uint64_t offset) const {
  const size_t k = breaks_from(offset);
  return k == breaks_.size() ? text_.size() : breaks_[k];
}

std::optional<uint64_t> TextIndex::nearby_column(uint64_t position) const {
  const char* data = text_.data();
  const uint64_t floor = position > kNearby ? position - kNearby : 0;
  uint64_t end = position;  // the bytes [end, position) are ASCII and no line break
#if defined(__SSE2__)
  const __m128i line_feed = _mm_set1_epi8('\n');
  const __m128i carriage_return = _mm_set1_epi8('\r');
  for (; end >= floor + 16; end -= 16) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + end - 16));
    const auto wide = static_cast<unsigned>(_mm_movemask_epi8(chunk));
    const auto breaks = static_cast<unsigned>(_mm_movemask_epi8(
        _mm_or_si128(_mm_cmpeq_epi8(chunk, line_feed), _mm_cmpeq_epi8(chunk, carriage_return))));
    if (breaks != 0) {
      const unsigned last = 31 - static_cast<unsigned>(__builtin_clz(breaks));  // the last break of the chunk
      if ((wide >> last) != 0) return std::nullopt;  // a wide byte after it
      return position - (end - 16 + last + 1);
    }
    if (wide != 0) return std::nullopt;
  }
#endif
  for (; end > floor; --end) {
    const char c = data[end - 1];
    if (c == '\n' || c == '\r') return position - end;
    if (static_cast<unsigned char>(c) >= 0x80) return std::nullopt;
  }
  if (end == 0) return position;  // the line starts the text
  return std::nullopt;
}

std::optional<uint64_t> TextIndex::nearby_width(uint64_t offset) const {
  const char* data = text_.data();
  const uint64_t size = text_.size();
  const uint64_t limit = size - offset > kNearby ? offset + kNearby : size;
  uint64_t at = offset;  // the bytes [offset, at) are ASCII and no line break
#if defined(__SSE2__)
  const __m128i line_feed = _mm_set1_epi8('\n');
  const __m128i carriage_return = _mm_set1_epi8('\r');
  for (; at + 16 <= limit; at += 16) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at));
    const auto wide = static_cast<unsigned>(_mm_movemask_epi8(chunk));
    const auto breaks = static_cast<unsigned>(_mm_movemask_epi8(
        _mm_or_si128(_mm_cmpeq_epi8(chunk, line_feed), _mm_cmpeq_epi8(chunk, carriage_return))));
    if (breaks != 0) {
      const auto first = static_cast<unsigned>(__builtin_ctz(breaks));  // the first break of the chunk
      if ((wide & ((1u << first) - 1)) != 0) return std::nullopt;  // a wide byte before it
      return at + first - offset;
    }
    if (wide != 0) return std::nullopt;
  }
#endif
  for (; at < limit; ++at) {
    const char c = data[at];
    if (c == '\n' || c == '\r') return at - offset;
    if (static_cast<unsigned char>(c) >= 0x80) return std::nullopt;
  }
  if (at == size) return at - offset;  // the text ends the line
  return std::nullopt;
}

uint64_t TextIndex::column(uint64_t position) const {
  if (const std::optional<uint64_t> nearby = nearby_column(position)) return *nearby;
  return characters_before(position) - characters_before(line_start(position));
}

uint64_t TextIndex::width_to_line_end(uint64_t offset) const {
  if (const std::optional<uint64_t> nearby = nearby_width(offset)) return *nearby;
  return characters_before(line_end(offset)) - characters_before(offset);
}

std::expected<uint64_t, TemplateFormatFailure> layout_column(const TextIndex& index, uint64_t position) {
  if (!index.is_boundary(position))
    return std::unexpected(span_failure(position, "layout position is not valid UTF-8 source"));
  return index.column(position);
}

std::expected<uint64_t, TemplateFormatFailure> suffix_width(const TextIndex& index, uint64_t offset) {
  if (!index.is_boundary(offset))
    return std::unexpected(span_failure(offset, "expression suffix is not valid UTF-8 source"));
  return index.width_to_line_end(offset);
}

}  // namespace tolvo::template_formatter
