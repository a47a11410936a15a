// Newlines, widths and expression element text.
#include "tolvo_template_formatter/line_breaks.h"

#include "tolvo_template_formatter/char_boundary.h"
#include "vesk_python_parser/lexer.h"
#include "vesk_unicode/utf8_decode.h"
#include "vesk_unicode/white_space.h"

namespace tolvo::template_formatter {

// Builds the text that replaces a template expression and answers questions about newlines and
// widths. Work on an element starts in expression_element_text: text without breaks is trimmed
// onto one line, while other text is first normalised to "\n" and then re-indented by
// append_placed_lines. That step asks string_literal_spans where the literals lie, so no indent is
// added inside a string's value. Spans and line starts are byte offsets into the same normalised
// text, so normalising has to come first.
std::string_view newline_of(std::string_view source) {
  size_t at = 0;
  while (at < source.size() && source[at] != '\r' && source[at] != '\n') ++at;
  if (at == source.size() || source[at] == '\n') return "\n";
  if (at + 1 < source.size() && source[at + 1] == '\n') return "\r\n";
  return "\r";
}

std::string_view normalize_newlines(std::string_view text, std::string& storage) {
  size_t at = text.find('\r');
  if (at == std::string_view::npos) return text;
  storage.clear();
  storage.reserve(text.size());
  size_t from = 0;
  while (at != std::string_view::npos) {
    storage.append(text, from, at - from);
    storage.push_back('\n');
    from = at + 1;
    // A "\r\n" pair must give one "\n": in "a\r\nb" the "\r" at 1 is replaced and from moves past
    // the "\n" to 3.
    if (from < text.size() && text[from] == '\n') ++from;
    at = text.find('\r', from);
  }
  storage.append(text, from);
  return storage;
}

std::string normalize_newlines(std::string_view text) {
  std::string storage;
  std::string_view result = normalize_newlines(text, storage);
  // Equal pointers mean the text was rewritten into storage, which can be returned directly;
  // otherwise the view still refers to the caller's bytes and needs a copy.
  if (result.data() != storage.data()) return std::string(result);
  return storage;
}

std::expected<uint64_t, TemplateFormatFailure> suffix_width(std::string_view source, uint64_t offset) {
  if (!is_char_boundary(source, offset))
    return std::unexpected(TemplateFormatFailure{std::pair{offset, offset}, "expression suffix is not valid UTF-8 source",
                                                 std::nullopt, TemplateFormatErrorKind::SourceSpan});
  uint64_t count = 0;
  // i moves by bytes and count by characters, so "é)" takes three bytes but gives 2.
  for (size_t i = offset; i < source.size() && source[i] != '\n' && source[i] != '\r'; ++count)
    i += vesk::decode_utf8_at(source, i, source.size()).length;
  return count;
}

std::vector<StringSpan> string_literal_spans(std::string_view text) {
  std::vector<StringSpan> spans;
  if (text.find('"') == std::string_view::npos && text.find('\'') == std::string_view::npos) return spans;
  vesk::Lexer lexer(text, 0, vesk::Mode::ParenthesizedExpression);
  uint32_t depth = 0;  // open f-strings and t-strings
  uint64_t open_start = 0;
  for (vesk::PyTokenKind kind = lexer.next_token(); kind != vesk::PyTokenKind::EndOfFile; kind = lexer.next_token()) {
    const vesk::TextRange range = lexer.current_range();
    switch (kind) {
      case vesk::PyTokenKind::FStringStart:
      case vesk::PyTokenKind::TStringStart:
        // Only the outermost start is kept. Strings nested in a replacement field lie within that
        // span already, so skipping them keeps the spans disjoint and in order, as
        // StringLineFilter needs.
        if (depth++ == 0) open_start = range.start();
        break;
      case vesk::PyTokenKind::FStringEnd:
      case vesk::PyTokenKind::TStringEnd:
        if (depth > 0 && --depth == 0) spans.push_back({open_start, range.end()});
        break;
      case vesk::PyTokenKind::String:
        if (depth == 0) spans.push_back({range.start(), range.end()});
        break;
      default:
        break;
    }
  }
  return spans;
}

void append_placed_lines(std::string_view text, uint64_t indent, std::string_view newline, std::string& out) {
  // One line has no later line to place: the strings it holds do not matter.
  if (text.find('\n') == std::string_view::npos) {
    out.append(text);
    return;
  }
  const std::vector<StringSpan> spans = string_literal_spans(text);
  // The filter keeps a reference, so spans has to outlive it.
  StringLineFilter filter(spans);
  size_t line_start = 0;
  for (;;) {
    size_t line_end = text.find('\n', line_start);
    if (line_start > 0) {
      out.append(newline);
      if (!filter.inside(line_start)) out.append(indent, ' ');
    }
    if (line_end == std::string_view::npos) {
      out.append(text, line_start);
      return;
    }
    out.append(text, line_start, line_end - line_start);
    line_start = line_end + 1;
  }
}

std::string expression_element_text(std::string_view formatted, uint64_t column, std::string_view newline,
                                    bool was_multiline) {
  std::string out;
  if (!was_multiline && !has_line_break(formatted)) {
    out.reserve(formatted.size() + 6);
    out.append("{{ ").append(vesk::trim_white_space(formatted)).append(" }}");
    return out;
  }
  std::string storage;
  std::string_view text = normalize_newlines(formatted, storage);
  // One final "\n" is dropped because the closing newline is added below; keeping it would leave
  // an extra line before "}}".
  if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
  // With column 4, the expression starts at 6 and "}}" at 4. The first line is indented here
  // because append_placed_lines indents only later ones.
  out.append("{{").append(newline).append(column + 2, ' ');
  append_placed_lines(text, column + 2, newline, out);
  out.append(newline).append(column, ' ').append("}}");
  return out;
}

}  // namespace tolvo::template_formatter
