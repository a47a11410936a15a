// The line and character index of a template text.
#include "tolvo_template_formatter/text_index.h"

#include "tolvo_template_formatter/char_boundary.h"
#include <algorithm>
#include <utility>

namespace tolvo::template_formatter {
namespace {

constexpr uint64_t kStride = 64;

bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

uint64_t count_characters(std::string_view text, uint64_t from, uint64_t to) {
  uint64_t count = 0;
  for (uint64_t i = from; i < to; ++i) count += is_continuation(text[i]) ? 0 : 1;
  return count;
}

TemplateFormatFailure span_failure(uint64_t position, std::string message) {
  return {std::pair{position, position}, std::move(message), std::nullopt, TemplateFormatErrorKind::SourceSpan};
}

}  // namespace

TextIndex::TextIndex(std::string_view text) : text_(text) {
  checkpoints_.reserve(text.size() / kStride + 1);
  uint64_t characters = 0;
  for (uint64_t i = 0; i < text.size(); ++i) {
    if (i % kStride == 0) checkpoints_.push_back(characters);
    const char c = text[i];
    if (c == '\n' || c == '\r') breaks_.push_back(i);
    characters += is_continuation(c) ? 0 : 1;
  }
}

bool TextIndex::is_boundary(uint64_t offset) const { return is_char_boundary(text_, offset); }

uint64_t TextIndex::characters_before(uint64_t offset) const {
  const uint64_t block = offset / kStride;
  if (block >= checkpoints_.size()) {
    // Only the end of a text whose length is a multiple of the stride.
    return checkpoints_.empty() ? 0 : checkpoints_.back() + count_characters(text_, (block - 1) * kStride, offset);
  }
  return checkpoints_[block] + count_characters(text_, block * kStride, offset);
}

uint64_t TextIndex::line_start(uint64_t offset) const {
  auto it = std::lower_bound(breaks_.begin(), breaks_.end(), offset);
  return it == breaks_.begin() ? 0 : *std::prev(it) + 1;
}

uint64_t TextIndex::line_end(uint64_t offset) const {
  auto it = std::lower_bound(breaks_.begin(), breaks_.end(), offset);
  return it == breaks_.end() ? text_.size() : *it;
}

std::expected<uint64_t, TemplateFormatFailure> layout_column(const TextIndex& index, uint64_t position) {
  if (!index.is_boundary(position))
    return std::unexpected(span_failure(position, "layout position is not valid UTF-8 source"));
  return index.characters_before(position) - index.characters_before(index.line_start(position));
}

std::expected<uint64_t, TemplateFormatFailure> suffix_width(const TextIndex& index, uint64_t offset) {
  if (!index.is_boundary(offset))
    return std::unexpected(span_failure(offset, "expression suffix is not valid UTF-8 source"));
  return index.characters_before(index.line_end(offset)) - index.characters_before(offset);
}

}  // namespace tolvo::template_formatter
