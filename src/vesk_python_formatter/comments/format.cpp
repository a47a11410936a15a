// The comment writers.
#include "vesk_python_formatter/comments/format.h"

#include "vesk_python_trivia/pragma.h"
#include "vesk_python_trivia/whitespace.h"
#include "vesk_support/stop.h"
#include "vesk_support/try.h"
#include "vesk_unicode/white_space.h"

namespace vesk {
namespace {

constexpr std::string_view kNoBreakSpace = "\xC2\xA0";

// Marks the text as owned, so `write_normalized_comment` writes it as new text instead of a slice
// of the source.
NormalizedComment owned(std::string text) { return NormalizedComment{{}, std::move(text), false}; }

void write_marker(PyFormatter& f, TextSize offset) {
  // Only the last element written is compared: a second marker for the same offset is dropped when
  // nothing was written in between, and kept when another element separates the two.
  const auto elements = f.elements();
  if (!elements.empty() && elements.back().is(ElementKind::SourceMarker) && elements.back().source_offset() == offset)
    return;
  f.write_element(FormatElement::source_marker(offset));
}

}  // namespace

std::expected<NormalizedComment, FormatError> normalize_comment(const SourceComment& comment,
                                                                std::string_view source) {
  std::string_view text = source_code_slice_text(comment.slice, source);
  text.remove_suffix(trailing_white_space(text));
  if (text.empty() || text.front() != '#')
    return std::unexpected(FormatError::syntax_error("Didn't find expected comment token `#`"));
  const std::string_view content = text.substr(1);
  // A lone `#` stays a one-character slice of the source; adding the space here would leave
  // trailing white space behind it.
  if (content.empty()) return NormalizedComment{text.substr(0, 1), {}, true};
  if (std::string_view(" !:#'|").find(content.front()) != std::string_view::npos)
    return NormalizedComment{text, {}, true};
  // Three outcomes, tested in this order. If `type:` follows the no-break spaces, all of them are
  // kept behind the new space. If an ordinary space follows them, they all go and that space
  // stays, so `#`, no-break space, ` x` becomes `#  x` with two spaces. Otherwise one no-break
  // space gives way to the new space and further ones stay.
  if (content.starts_with(kNoBreakSpace)) {
    std::string_view rest = content;
    while (rest.starts_with(kNoBreakSpace)) rest.remove_prefix(kNoBreakSpace.size());
    std::string_view stripped = rest;
    stripped.remove_prefix(leading_white_space(stripped));
    if (stripped.size() >= 5 && stripped.starts_with("type:")) return owned("# " + std::string(content));
    if (!rest.empty() && rest.front() == ' ') return owned("# " + std::string(rest));
    return owned("# " + std::string(content.substr(kNoBreakSpace.size())));
  }
  return owned("# " + std::string(content));
}

FormatResult text_with_width(PyFormatter& f, std::string_view text) {
  f.write_element(FormatElement::owned_text(text, text_width(text, f.context().options.indent_width)));
  return {};
}

FormatResult write_normalized_comment(PyFormatter& f, const NormalizedComment& text, TextRange range) {
  const bool positions = f.context().options.source_positions == 1;
  if (positions) write_marker(f, range.start());
  if (text.is_borrowed) {
    // A borrowed text is a prefix of the comment, so the slice starts where the comment does and
    // takes its end from the text's length; `range` can reach further, over the trimmed white
    // space.
    const SourceCodeSlice slice{range.start(), range.start() + static_cast<TextSize>(text.borrowed.size())};
    f.write_element(
        FormatElement::source_code_slice(slice, text_width(text.borrowed, f.context().options.indent_width)));
  } else {
    TOLVO_TRY_VOID(text_with_width(f, text.owned));
  }
  if (positions) write_marker(f, range.end());
  return {};
}

FormatResult format_comment(PyFormatter& f, const SourceComment& comment) {
  const NormalizedComment text = TOLVO_TRY(normalize_comment(comment, f.context().source));
  return write_normalized_comment(f, text, comment.range());
}

FormatResult empty_lines(PyFormatter& f, uint32_t line_breaks) {
  const PythonFormatContext& context = f.context();
  const FormatElement hard = FormatElement::line(LineMode::Hard);
  const FormatElement empty = FormatElement::line(LineMode::Empty);
  // Three line breaks give two empty lines at module level, one in a stub or a clause body, and a
  // plain hard break inside an expression or parentheses. Zero breaks still give a hard break, so
  // whatever follows starts on a new line.
  switch (context.node_level.tag) {
    case NestingLevel::Tag::ModuleLevel:
      if (line_breaks <= 1) return f.write_fmt(hard);
      if (line_breaks == 2 || context.options.source_kind == SourceKind::Stub) return f.write_fmt(empty);
      return f.write_fmt(empty, empty);
    case NestingLevel::Tag::ClauseBodyLevel:
      return f.write_fmt(line_breaks <= 1 ? hard : empty);
    case NestingLevel::Tag::Expression:
    case NestingLevel::Tag::InsideParentheses:
      break;
  }
  return f.write_fmt(hard);
}

FormatResult write_leading_comments(PyFormatter& f, std::span<const SourceComment> comments) {
  for (const SourceComment& comment : comments) {
    if (comment.formatted) continue;
    const uint32_t line_breaks = lines_after(comment.slice.end, f.context().source);
    TOLVO_TRY_VOID(format_comment(f, comment));
    TOLVO_TRY_VOID(empty_lines(f, line_breaks));
    // Marked only after both writes succeeded; an error returns earlier and leaves the comment
    // unmarked.
    comment.mark_formatted();
  }
  return {};
}

FormatResult format_leading_comments(PyFormatter& f, NodeRef node) {
  if (f.context().comments.empty()) return {};
  // The handle keeps the map alive while its comments are written.
  const SharedComments comments = f.context().comments;
  return format_leading_comments(f, comments->leading_comments(node));
}

FormatResult write_trailing_comments(PyFormatter& f, std::span<const SourceComment> comments) {
  bool own_line_seen = false;
  for (const SourceComment& comment : comments) {
    if (comment.formatted) continue;
    // This stays true for the rest of the loop: an end-of-line comment that comes after an
    // own-line one can no longer stand directly behind the code, so it gets a line of its own too.
    own_line_seen = own_line_seen || comment.is_own_line();
    if (own_line_seen) {
      const uint32_t line_breaks = lines_before(comment.slice.start, f.context().source);
      f.write_element(FormatElement::start_line_suffix(0));
      // The line breaks are written inside the line suffix, so they are held back together with
      // the comment until the line ends. The suffix reserves 0 because the comment takes no room
      // on the code's line.
      TOLVO_TRY_VOID(empty_lines(f, line_breaks));
      TOLVO_TRY_VOID(format_comment(f, comment));
      f.write_element(FormatElement::end(TagKind::LineSuffix));
      f.write_element(FormatElement::expand_enclosing());
    } else {
      TOLVO_TRY_VOID(trailing_end_of_line_comment(f, comment));
    }
    comment.mark_formatted();
  }
  return {};
}

uint32_t reserved_comment_width(std::string_view normalized, const PythonFormatOptions& options) {
  std::string_view measured = normalized;
  if (options.uses_alternate_layout()) {
    for (size_t at = normalized.find('#'); at != std::string_view::npos; at = normalized.find('#', at + 1)) {
      if (is_pragma_comment(normalized.substr(at))) {
        measured = trim_python_whitespace_end(normalized.substr(0, at));
        break;
      }
    }
  } else if (is_pragma_comment(normalized)) {
    measured = {};
  }
  if (measured.empty()) return 0;
  const TextWidth width = text_width(measured, options.indent_width);
  if (width.is_spans_lines()) stop("Expected comment not to contain any newlines");
  // The sum saturates at the largest value instead of wrapping round to a tiny reservation.
  return width.width() > UINT32_MAX - 2 ? UINT32_MAX : width.width() + 2;
}

FormatResult trailing_end_of_line_comment(PyFormatter& f, const SourceComment& comment) {
  // Normalising comes before the suffix is opened, so a text without `#` fails without leaving an
  // unclosed line suffix among the elements.
  const NormalizedComment text = TOLVO_TRY(normalize_comment(comment, f.context().source));
  f.write_element(FormatElement::start_line_suffix(reserved_comment_width(text.text(), f.context().options)));
  f.write_element(FormatElement::space());
  f.write_element(FormatElement::space());
  TOLVO_TRY_VOID(write_normalized_comment(f, text, comment.range()));
  f.write_element(FormatElement::end(TagKind::LineSuffix));
  f.write_element(FormatElement::expand_enclosing());
  return {};
}

}  // namespace vesk
