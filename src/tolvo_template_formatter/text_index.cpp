// Columns and widths of a template text from its line index.
#include "tolvo_template_formatter/text_index.h"

#include <utility>

#include "tolvo_template_formatter/char_boundary.h"

namespace tolvo::template_formatter {
namespace {

// Answers column and width questions about a text from its line index. The `TextIndex` members
// compute without checking the offset, while `layout_column` and `suffix_width` first refuse one
// inside a UTF-8 character, with an empty range at that position as the failure's span.
TemplateFormatFailure span_failure(uint64_t position, std::string message) {
  return {std::pair{position, position}, std::move(message), std::nullopt, TemplateFormatErrorKind::SourceSpan};
}

}  // namespace

bool TextIndex::is_boundary(uint64_t offset) const { return is_char_boundary(text_, offset); }

uint64_t TextIndex::line_end(uint64_t offset) const {
  // Every line but the last ends at its one line-break byte, just before the
  // next line starts.
  const vesk::LineReader& reader = lines();
  const size_t line = reader.line(at(offset));
  const std::span<const vesk::TextSize> starts = reader.index().line_starts();
  // In "ab\ncd" the lines start at 0 and 3, so offset 1 gives 2, the line break itself; offset 4
  // is on the last line and gives the text size, 5.
  return line + 1 < starts.size() ? starts[line + 1] - 1 : text_.size();
}

uint64_t TextIndex::column(uint64_t position) const {
  const vesk::LineReader& reader = lines();
  // The reader's columns count from one, these from zero.
  return reader.location(at(position)).column - 1;
}

uint64_t TextIndex::width_to_line_end(uint64_t offset) const {
  // The line break is left out: in "ab\ncd" the width from offset 1 is 1, and from offset 2 it is
  // 0.
  const vesk::TextSize end = at(line_end(offset));
  return lines().index().characters_between(at(offset), end, text_);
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
