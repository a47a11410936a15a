// Docstrings: indentation measures, the docstring and line writers, and the
// collector of code examples.
#include "vesk_python_formatter/string/docstring.h"

#include <algorithm>

#include "vesk_python_formatter/string/example_patterns.h"
#include "vesk_support/stop.h"
#include "vesk_unicode/white_space.h"

namespace vesk {
namespace {

using E = FormatElement;

// The UTF-8 length of the whitespace character at `text[i]` that counts as
// indentation beyond spaces and tabs (line-feed to carriage-return, and the
// Unicode spaces), or 0.
size_t other_space_length(std::string_view text, size_t i) {
  // Bytes beyond the end read as 0, so a multi-byte character cut off by the end of the text
  // matches none of the sequences below.
  const auto byte = [&](size_t k) { return i + k < text.size() ? static_cast<unsigned char>(text[i + k]) : 0u; };
  const unsigned c0 = byte(0);
  if (c0 >= 0x0A && c0 <= 0x0D) return 1;
  // U+0085 and the no-break space U+00A0.
  if (c0 == 0xC2 && (byte(1) == 0x85 || byte(1) == 0xA0)) return 2;
  if (c0 == 0xE1 && byte(1) == 0x9A && byte(2) == 0x80) return 3;  // U+1680
  if (c0 == 0xE2 && byte(1) == 0x80) {
    const unsigned c2 = byte(2);
    if ((c2 >= 0x80 && c2 <= 0x8A) || c2 == 0xA8 || c2 == 0xA9 || c2 == 0xAF) return 3;  // U+2000-200A, 2028, 2029, 202F
  }
  if (c0 == 0xE2 && byte(1) == 0x81 && byte(2) == 0x9F) return 3;  // U+205F
  if (c0 == 0xE3 && byte(1) == 0x80 && byte(2) == 0x80) return 3;  // U+3000
  return 0;
}

size_t count_of(std::string_view text, size_t from, char c) {
  size_t i = from;
  while (i < text.size() && text[i] == c) ++i;
  return i - from;
}

// The run of spaces, tabs and form feeds at the start of `line`, and the rest.
std::pair<std::string_view, std::string_view> indent_and_rest(std::string_view line) {
  size_t i = 0;
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\f')) ++i;
  return {line.substr(0, i), line.substr(i)};
}

// Only spaces, tabs and form feeds make a line blank here. A line holding a no-break space counts
// as text.
bool is_blank_line(std::string_view line) { return indent_and_rest(line).second.empty(); }

std::string_view trim_end(std::string_view text) {
  text.remove_suffix(trailing_white_space(text));
  return text;
}

std::string_view trim_start(std::string_view text) {
  text.remove_prefix(leading_white_space(text));
  return text;
}

// The text of `indent` (plain kinds only).
std::string indent_text(LineIndent indent) {
  // The counts are read in the order the name of the kind gives: for TabsThenSpaces `a` is the
  // tabs, for SpacesThenTabs it is the spaces. A mixed indentation keeps only its width and byte
  // length, so its text cannot be rebuilt.
  switch (indent.kind) {
    case LineIndent::Kind::Spaces:
      return std::string(indent.a, ' ');
    case LineIndent::Kind::Tabs:
      return std::string(indent.a, '\t');
    case LineIndent::Kind::TabsThenSpaces:
      return std::string(indent.a, '\t') + std::string(indent.b, ' ');
    case LineIndent::Kind::SpacesThenTabs:
      return std::string(indent.a, ' ') + std::string(indent.b, '\t');
    default:
      stop("assertion failed: a mixed indentation is never written");
  }
}

// Writes `text`, the end of the line at `offset` of length `line_length`, as
// a slice of the source when the docstring is unchanged source, else as text.
void write_line_text(DocLineWriter& writer, std::string_view text, TextSize offset, size_t line_length) {
  PyFormatter& f = writer.f;
  const TextWidth width = text_width(text, f.context().options.indent_width);
  // The range is counted back from the end of the line, so `text` must be a suffix of it and
  // `line_length` must be the length without trailing whitespace. With offset 100, a trimmed line
  // of 12 bytes and a text of 8, the slice is 104 to 112.
  if (writer.already_normalized) {
    const TextSize end = offset + static_cast<TextSize>(line_length);
    const TextRange range(end - static_cast<TextSize>(text.size()), end);
    f.write_element(E::source_code_slice(source_code_slice(f.context().source, range), width));
  } else {
    f.write_element(E::owned_text(text, width));
  }
}

// Writes `line` (E: its text without trailing whitespace) with its
// indentation rewritten as spaces beyond the docstring's.
void write_with_space_indent(DocLineWriter& writer, std::string_view e) {
  // Only the columns beyond the docstring's indentation are kept. A line indented by one tab, 8
  // columns, under an indentation of 4 spaces gets 4 spaces; a line with fewer columns than the
  // docstring gets none.
  const uint32_t own = indent_columns(measure_line_indent(e));
  const uint32_t base = indent_columns(writer.stripped_indent);
  std::string text(own > base ? own - base : 0, ' ');
  text += trim_start(e);
  writer.f.write_element(E::owned_text(text, text_width(text, writer.f.context().options.indent_width)));
}

// Actions are collected here in output order, and `write_docstring` calls
// `format_docstring_examples` after each line, so the collector itself writes nothing.
void queue(DocLineWriter& writer, ExampleAction::Kind kind, const DocLine& line = {}) {
  ExampleAction action;
  action.kind = kind;
  action.line = line;
  writer.queue.push_back(std::move(action));
}

// Used when a block is given up: the lines it had held go back as they were collected instead of
// being reformatted.
void queue_restore(DocLineWriter& writer, std::vector<ExampleLine> lines) {
  ExampleAction action;
  action.kind = ExampleAction::Kind::Restore;
  action.collected = std::move(lines);
  writer.queue.push_back(std::move(action));
}

void queue_reformat(DocLineWriter& writer, DocExample example) {
  ExampleAction action;
  action.kind = ExampleAction::Kind::Reformat;
  action.example = std::move(example);
  writer.queue.push_back(std::move(action));
}

// Takes `line` into `example` with `code` and queues `Hold`.
void hold(DocLineWriter& writer, DocExample& example, const DocLine& line, std::string_view code) {
  // Both forms are kept: `code` is what the example contributes as source, while `line` is the
  // full original that a restore needs.
  example.lines.push_back(ExampleLine{line, code});
  queue(writer, ExampleAction::Kind::Hold);
}

}  // namespace

// Sorts the leading whitespace into four plain shapes and falls back to Mixed for the rest. Two
// spaces give Spaces 2, a tab and two spaces give TabsThenSpaces 1 and 2, two spaces and a tab
// give SpacesThenTabs 2 and 1; a tab, a space and another tab are mixed.
LineIndent measure_line_indent(std::string_view text) {
  const size_t s = count_of(text, 0, ' ');
  const size_t t = count_of(text, s, '\t');
  if (t == 0) return {LineIndent::Kind::Spaces, static_cast<uint32_t>(s), 0};
  const size_t a = count_of(text, s + t, ' ');
  size_t i = s + t + a;
  const bool tab_follows = i < text.size() && text[i] == '\t';
  if (s == 0 && a == 0) return {LineIndent::Kind::Tabs, static_cast<uint32_t>(t), 0};
  if (s == 0 && !tab_follows) return {LineIndent::Kind::TabsThenSpaces, static_cast<uint32_t>(t), static_cast<uint32_t>(a)};
  if (s > 0 && a == 0) return {LineIndent::Kind::SpacesThenTabs, static_cast<uint32_t>(s), static_cast<uint32_t>(t)};
  uint64_t width = s + 8 * t + a;
  uint64_t bytes = s + t + a;
  while (i < text.size()) {
    if (text[i] == '\t') {
      // A tab advances to the next multiple of 8, so a width of 11 becomes 16 and a width of 16
      // becomes 24.
      width = width / 8 * 8 + 8;
      bytes += 1;
      i += 1;
    } else if (text[i] == ' ') {
      width += 1;
      bytes += 1;
      i += 1;
    } else if (const size_t length = other_space_length(text, i); length > 0) {
      // Other whitespace adds its UTF-8 length as columns, so U+3000 counts 3.
      // `strip_indent_columns` counts it the same way.
      width += length;
      bytes += length;
      i += length;
    } else {
      break;
    }
  }
  // The byte length is later used to cut the line and so must be exact, whereas the width is only
  // compared and may be capped.
  if (bytes > UINT32_MAX) stop("assertion failed: the indentation's byte length fits in 32 bits");
  return {LineIndent::Kind::Mixed, static_cast<uint32_t>(std::min<uint64_t>(width, UINT32_MAX)),
          static_cast<uint32_t>(bytes)};
}

uint32_t indent_columns(LineIndent indent) {
  switch (indent.kind) {
    case LineIndent::Kind::Spaces:
      return indent.a;
    case LineIndent::Kind::Tabs:
      return 8 * indent.a;
    case LineIndent::Kind::TabsThenSpaces:
      return 8 * indent.a + indent.b;
    case LineIndent::Kind::SpacesThenTabs:
      // Spaces in front of a tab vanish into its tab stop as far as they do not fill one. Two
      // spaces and one tab make 0 + 8 = 8 columns; ten spaces and one tab make 8 + 8 = 16.
      return indent.a / 8 * 8 + 8 * indent.b;
    case LineIndent::Kind::Mixed:
      return indent.a;
  }
  return 0;
}

// Bytes, not columns: a single tab is 1 here but 8 in `indent_columns`. For a mixed indentation
// the length is the second stored count.
uint32_t indent_byte_length(LineIndent indent) {
  switch (indent.kind) {
    case LineIndent::Kind::Spaces:
    case LineIndent::Kind::Tabs:
      return indent.a;
    case LineIndent::Kind::TabsThenSpaces:
    case LineIndent::Kind::SpacesThenTabs:
      return indent.a + indent.b;
    case LineIndent::Kind::Mixed:
      return indent.b;
  }
  return 0;
}

// Removes whole characters until the target is reached, so a tab may take more than was asked:
// with a target of 4, a line starting with a tab loses all 8 columns of it and gets no spaces in
// return. A line with less indentation loses what it has.
std::string_view strip_indent_columns(LineIndent indent, std::string_view line) {
  const uint64_t target = indent_columns(indent);
  uint64_t count = 0;
  size_t i = 0;
  while (count < target && i < line.size()) {
    if (line[i] == '\t') {
      count = count / 8 * 8 + 8;
      i += 1;
    } else if (line[i] == ' ') {
      count += 1;
      i += 1;
    } else if (const size_t length = other_space_length(line, i); length > 0) {
      count += length;
      i += length;
    } else {
      break;
    }
  }
  return line.substr(i);
}

// Yields what is left of `line` after taking away `stripped`, or none when the counts do not allow
// it. The result is about counts only, so `write_doc_line` still compares it with the actual bytes
// before it reuses them.
std::optional<LineIndent> remove_indent(LineIndent line, LineIndent stripped) {
  using K = LineIndent::Kind;
  if (line.kind == K::Mixed || stripped.kind == K::Mixed) return std::nullopt;
  if (line.kind == K::SpacesThenTabs) {
    const uint32_t spaces = line.a;
    const uint32_t tabs = line.b;
    if (stripped.kind == K::Spaces) {
      if (spaces < stripped.a) return std::nullopt;
      // Six spaces and a tab less six spaces leave one tab; less four spaces they leave two spaces
      // and a tab.
      if (spaces == stripped.a) return LineIndent{K::Tabs, tabs, 0};
      return LineIndent{K::SpacesThenTabs, spaces - stripped.a, tabs};
    }
    if (stripped.kind == K::SpacesThenTabs) {
      if (spaces < stripped.a || tabs < stripped.b) return std::nullopt;
      if (spaces != stripped.a) return LineIndent{K::SpacesThenTabs, spaces - stripped.a, tabs - stripped.b};
      return LineIndent{K::Tabs, tabs - stripped.b, 0};
    }
    return std::nullopt;
  }
  if (stripped.kind == K::SpacesThenTabs) return std::nullopt;
  // Both as a pair of tab and space counts.
  const auto pair = [](LineIndent indent) -> std::pair<uint32_t, uint32_t> {
    switch (indent.kind) {
      case K::Spaces:
        return {0, indent.a};
      case K::Tabs:
        return {indent.a, 0};
      default:
        return {indent.a, indent.b};
    }
  };
  const auto [line_tabs, line_spaces] = pair(line);
  const auto [tabs, spaces] = pair(stripped);
  // Tabs and spaces are compared separately and not converted, so 12 spaces less one tab give none
  // even though the line is wider. Three tabs and two spaces less one tab leave two tabs and two
  // spaces.
  if (line_tabs < tabs || line_spaces < spaces) return std::nullopt;
  if (line_tabs == tabs) return LineIndent{K::Spaces, line_spaces - spaces, 0};
  if (line_spaces == spaces) return LineIndent{K::Tabs, line_tabs - tabs, 0};
  return LineIndent{K::TabsThenSpaces, line_tabs - tabs, line_spaces - spaces};
}

// Blanks between the backslash and the line break are skipped as well, because trimming the end of
// such a line would put the backslash directly before the break and turn it into a continuation.
bool has_line_continuation(std::string_view text) {
  for (size_t i = text.find('\\'); i != std::string_view::npos; i = text.find('\\', i + 1)) {
    size_t j = i + 1;
    while (j < text.size() && (text[j] == ' ' || text[j] == '\t' || text[j] == '\f')) ++j;
    if (j < text.size() && text[j] == '\n') return true;
  }
  return false;
}

FormatResult write_doc_line(DocLineWriter& writer, const OutLine& line) {
  PyFormatter& f = writer.f;
  const std::string_view e = trim_end(line.text);
  // A blank last line writes nothing, since the closing quotes follow directly on the line break
  // that the previous line has written.
  if (e.empty()) {
    if (!line.is_last) f.write_element(E::line(LineMode::Empty));
    return {};
  }
  const size_t leading = leading_white_space(e);
  // True as well for a line without indentation, where both counts are 0.
  const bool only_spaces = count_of(e, 0, ' ') == leading;
  if (f.context().options.indent_style == IndentStyle::Space) {
    if (only_spaces) {
      // The line keeps its own spacing beyond the docstring's indentation.
      const size_t skip = std::min<size_t>(indent_columns(writer.stripped_indent), leading);
      // Columns can serve as a byte count here because the indentation consists of spaces only.
      // With a docstring indentation of 4, a line with six spaces is written with two. The full
      // trimmed length is passed because the slice is counted from the line's end.
      write_line_text(writer, e.substr(skip), line.offset, e.size());
    } else {
      write_with_space_indent(writer, e);
    }
  } else {
    const LineIndent own = measure_line_indent(e);
    // Plain shapes ignore whitespace that follows the spaces and tabs, such as a form feed, so the
    // measure alone would miss it. Such lines go to the rewriting branch.
    bool other_space = false;
    for (size_t i = 0; i < leading; ++i)
      if (e[i] != ' ' && e[i] != '\t') other_space = true;
    const std::optional<LineIndent> left = remove_indent(own, writer.stripped_indent);
    // Spaces before tabs are not kept under tab indentation; that leftover is written as spaces of
    // the same surplus width instead.
    if (left && !other_space && left->kind != LineIndent::Kind::SpacesThenTabs) {
      // The docstring's indentation takes the line's first bytes; the rest
      // stands as written when its indentation is what is left over in the
      // order it is written (`indent_text`), and is rewritten otherwise.
      const std::string_view rest = e.substr(indent_byte_length(writer.stripped_indent));
      std::string kept = indent_text(*left);
      // The counts may fit while the bytes do not. With a stripped indentation of four spaces and
      // a line of one tab, four spaces and `x`, one tab is left over, but cutting four bytes
      // leaves a space and `x`. The line is then rebuilt as a tab and `x`.
      if (rest.starts_with(kept)) {
        write_line_text(writer, rest, line.offset, e.size());
      } else {
        kept += e.substr(leading);
        f.write_element(E::owned_text(kept, text_width(kept, f.context().options.indent_width)));
      }
    } else {
      write_with_space_indent(writer, e);
    }
  }
  if (!line.is_last) f.write_element(E::line(LineMode::Hard));
  return {};
}

// Tries the openings in a fixed order and takes the first that fits. A doctest prompt already
// carries code and is held, while a directive, a literal block marker or a fence is only the frame
// of the code and is emitted at once.
void start_example(DocLineWriter& writer, const DocLine& line) {
  if (writer.open) stop("expected no existing code example");
  const std::string_view text = line.text;
  // A doctest prompt.
  const std::string_view unindented = trim_start(text);
  // The space after the prompt is required, so a bare `>>>` opens nothing. The text before the
  // prompt is kept exactly, because continuation lines must repeat it.
  if (unindented.starts_with(">>> ")) {
    DocExample doctest;
    doctest.kind = DocExample::Kind::Doctest;
    doctest.ps1_indent = text.substr(0, text.size() - unindented.size());
    hold(writer, doctest, line, unindented.substr(4));
    writer.open = std::move(doctest);
    return;
  }
  const auto [indent, rest] = indent_and_rest(text);
  // A reStructuredText literal block or code-block directive.
  bool directive_like = false;
  if (rest.starts_with(".. ")) {
    // Set even if the pattern then fails, so that a line like `.. note::` does not count as the
    // start of a literal block because of its closing `::`.
    directive_like = true;
    if (matches_whole(rst_code_block_pattern(), text)) {
      DocExample block;
      block.kind = DocExample::Kind::RstBlock;
      // `min_indent` is left unset, which tells `add_example_line` that no code line has been seen
      // yet.
      block.opening_indent = measure_line_indent(text);
      block.is_directive = true;
      writer.open = std::move(block);
      queue(writer, ExampleAction::Kind::Emit, line);
      return;
    }
  }
  if (!directive_like && trim_end(rest).ends_with("::")) {
    DocExample block;
    block.kind = DocExample::Kind::RstBlock;
    block.opening_indent = measure_line_indent(text);
    writer.open = std::move(block);
    queue(writer, ExampleAction::Kind::Emit, line);
    return;
  }
  // A Markdown fence.
  if (rest.starts_with("```") || rest.starts_with("~~~")) {
    if (const std::optional<FenceMatch> fence = match_fence(rest)) {
      DocExample block;
      block.kind = DocExample::Kind::FencedBlock;
      block.fence_indent = measure_line_indent(text);
      if (fence->ticks) {
        block.fence_char = '`';
        // The length is needed for the end of the block: the closing fence must use the same
        // character at least this many times.
        block.fence_len = static_cast<uint32_t>(fence->ticks->size());
      } else {
        if (!fence->tilds) stop("no ticks means it must be tildes");
        block.fence_char = '~';
        block.fence_len = static_cast<uint32_t>(fence->tilds->size());
      }
      writer.open = std::move(block);
      queue(writer, ExampleAction::Kind::Emit, line);
      return;
    }
  }
  queue(writer, ExampleAction::Kind::Emit, line);
}

// Splits blank lines off the end so that they are not handed over as code, and emits them after
// it. Of five lines with the last two blank, three are reformatted and two follow unchanged. The
// blank ones are copied out before the resize discards them.
void push_reformat_action(DocLineWriter& writer, DocExample block) {
  size_t keep = block.lines.size();
  while (keep > 0 && is_blank_line(block.lines[keep - 1].line.text)) --keep;
  std::vector<ExampleLine> blank(block.lines.begin() + static_cast<ptrdiff_t>(keep), block.lines.end());
  block.lines.resize(keep);
  queue_reformat(writer, std::move(block));
  for (const ExampleLine& line : blank) queue(writer, ExampleAction::Kind::Emit, line.line);
}

void add_example_line(DocLineWriter& writer, const DocLine& line) {
  if (!writer.open) {
    start_example(writer, line);
    return;
  }
  // The open example is moved out and the slot cleared, so `start_example` can run when this one
  // ends. A branch that continues the example must move it back, or the collected lines are lost.
  DocExample example = std::move(*writer.open);
  writer.open.reset();
  const std::string_view text = line.text;
  switch (example.kind) {
    case DocExample::Kind::Doctest: {
      const size_t dots = text.find("...");
      const std::string_view after = dots == std::string_view::npos ? std::string_view() : text.substr(dots + 3);
      // A continuation needs the same indentation text as the prompt and then `...` followed by
      // nothing or a space. Any other line ends the example and may itself open one, so two `>>> `
      // lines in a row form two examples.
      if (dots == std::string_view::npos || text.substr(0, dots) != example.ps1_indent ||
          (!after.empty() && after.front() != ' ')) {
        queue_reformat(writer, std::move(example));
        start_example(writer, line);
        return;
      }
      // Only the one space behind the dots is dropped: `...` with five spaces and `y` gives four
      // spaces and `y`, which keeps the indentation of the code.
      hold(writer, example, line, after.empty() ? after : after.substr(1));
      writer.open = std::move(example);
      return;
    }
    case DocExample::Kind::RstBlock: {
      const std::string_view rest = indent_and_rest(text).second;
      const uint32_t opening = indent_columns(example.opening_indent);
      // `min_indent` is set by the first code line, so from then on blank lines and lines starting
      // with `:` are treated as part of the code.
      if (!example.min_indent && (rest.empty() || (example.is_directive && trim_start(rest).starts_with(':')))) {
        // Blank lines and directive options before the first code line.
        queue(writer, ExampleAction::Kind::Emit, line);
        writer.open = std::move(example);
        return;
      }
      if (rest.empty()) {
        // A blank line ends the block only if the docstring ends there or the next line is text
        // indented no deeper than the opening line. If another blank line follows, this one is
        // held and the decision falls to a later line; should the block end,
        // `push_reformat_action` splits it off again.
        const bool ends = !line.next || (!is_blank_line(*line.next) &&
                                         indent_columns(measure_line_indent(indent_and_rest(*line.next).first)) <= opening);
        if (ends) {
          push_reformat_action(writer, std::move(example));
          start_example(writer, line);
          return;
        }
      } else {
        const LineIndent indent = measure_line_indent(text);
        // Text at or left of the opening line without a blank line before it means this is no
        // proper block, so the held lines are restored unchanged. The line itself may still open a
        // new example.
        if (indent_columns(indent) <= opening) {
          queue_restore(writer, std::move(example.lines));
          start_example(writer, line);
          return;
        }
        if (!example.min_indent || indent_columns(indent) < indent_columns(*example.min_indent))
          example.min_indent = indent;
      }
      // The code keeps its whole indentation, because the least one is known only when the block
      // is complete.
      hold(writer, example, line, text);
      writer.open = std::move(example);
      return;
    }
    case DocExample::Kind::FencedBlock: {
      const std::string_view rest = indent_and_rest(text).second;
      if (rest.starts_with("```") || rest.starts_with("~~~")) {
        // Counts the character that opened the block: after an opening of four backticks, three
        // backticks or a row of tildes do not close it and are held as code.
        const size_t count = count_of(rest, 0, example.fence_char);
        if (count >= example.fence_len && indent_and_rest(rest.substr(count)).second.empty()) {
          queue_reformat(writer, std::move(example));
          queue(writer, ExampleAction::Kind::Emit, line);
          return;
        }
      }
      const std::string_view trimmed = indent_and_rest(text).second;
      const bool blank = trimmed.find_first_not_of(" \t\f") == std::string_view::npos;
      // A line of text left of the fence gives up the block. The line is emitted as plain text and
      // is not tried as a new opening; blank lines may be shorter without ending anything.
      if (!blank && indent_columns(measure_line_indent(text)) < indent_columns(example.fence_indent)) {
        queue_restore(writer, std::move(example.lines));
        queue(writer, ExampleAction::Kind::Emit, line);
        return;
      }
      hold(writer, example, line, strip_indent_columns(example.fence_indent, text));
      writer.open = std::move(example);
      return;
    }
  }
}

// Writes the first line on its own, trimmed on both sides, and sends the others through a
// `DocLineWriter` that removes their common indentation. `offset` follows the position in the
// source alongside, so unchanged text can be written as source slices.
FormatResult write_docstring(PyFormatter& f, const NormalizedPart& part) {
  const std::string_view t = part.text.text();
  // Trimming and indenting line by line would alter a string whose lines are joined by a
  // backslash, so it is written like an ordinary string.
  if (has_line_continuation(t)) return write_normalized_part(f, part);
  const std::string_view prefix = string_prefix_text(part.flags);
  if (!prefix.empty()) f.write_element(E::static_text(prefix));
  const std::string_view quotes = quote_text(part.flags);
  f.write_element(E::static_text(quotes));
  TextSize offset = part.content_range.start();
  const bool unchanged = !part.text.changed;

  const size_t first_end = std::min(t.find('\n'), t.size());
  const std::string_view first = t.substr(0, first_end);
  const std::string_view e = trim_end(first);
  const std::string_view b = trim_start(e);
  const uint8_t tab = f.context().options.indent_width;
  // Without the space, a text that starts with the quote character would run into the opening
  // quotes.
  if (b.starts_with(quote_char(quote_of(part.flags)))) f.write_element(E::space());
  if (!e.empty()) {
    if (unchanged) {
      // Skips the whitespace trimmed from the front. With the content at 50 and a first line of
      // two spaces and `Hi`, the slice is 52 to 54.
      const TextRange range(offset + static_cast<TextSize>(e.size() - b.size()), offset + static_cast<TextSize>(e.size()));
      f.write_element(E::source_code_slice(source_code_slice(f.context().source, range), text_width(b, tab)));
    } else {
      f.write_element(E::owned_text(b, text_width(b, tab)));
    }
  }
  offset += static_cast<TextSize>(first.size());
  const std::string_view rest = t.substr(first_end);
  if (is_blank(rest)) {
    // Content that is only whitespace becomes a single space, while an empty docstring stays
    // empty. Otherwise the space is written when `needs_guard_space` asks for it before the
    // closing quotes.
    if (needs_guard_space(part.flags, e) || (e.empty() && !t.empty())) f.write_element(E::space());
    f.write_element(E::static_text(quotes));
    return {};
  }
  f.write_element(E::line(LineMode::Hard));
  // Steps over the line feed that ended the first line.
  offset += 1;

  // The remaining lines, and the least indentation of the non-blank ones.
  std::vector<std::string_view> lines;
  std::optional<LineIndent> stripped;
  for (size_t start = first_end + 1;;) {
    const size_t end = std::min(t.find('\n', start), t.size());
    const std::string_view line = t.substr(start, end - start);
    lines.push_back(line);
    // Blank lines are left out, as an empty line would bring the common indentation down to 0. The
    // first line does not take part either, since it starts behind the quotes.
    if (!is_blank(line)) {
      const LineIndent indent = measure_line_indent(line);
      if (!stripped || indent_columns(indent) < indent_columns(*stripped)) stripped = indent;
    }
    // The test comes after the push, so a text that ends in a line break contributes a final empty
    // line. That line puts the closing quotes on a line of their own.
    if (end == t.size()) break;
    start = end + 1;
  }

  DocLineWriter writer{f, {}, offset, stripped.value_or(LineIndent{}), unchanged, quote_of(part.flags), std::nullopt};
  // Code inside a docstring that itself belongs to formatted docstring code is left as it is,
  // which limits the nesting to one level.
  const bool examples = f.context().options.formats_docstring_code() &&
                        f.context().enclosing_docstring_quote == DocstringQuote::None;
  for (size_t i = 0; i < lines.size(); ++i) {
    const DocLine line{lines[i], writer.offset,
                       i + 1 < lines.size() ? std::optional<std::string_view>(lines[i + 1]) : std::nullopt};
    // Moves on to the next line before this one is written. `line` has already taken its own
    // offset, and the slices are computed from that.
    writer.offset += static_cast<TextSize>(lines[i].size() + 1);
    if (examples) {
      add_example_line(writer, line);
      TOLVO_TRY_VOID(format_docstring_examples(writer));
    } else {
      TOLVO_TRY_VOID(write_doc_line(writer, OutLine::of(line)));
    }
  }
  // The docstring ended inside an example, such as a doctest on the last line or a fence that was
  // not closed. The collected lines are still queued; without this they would be missing from the
  // output.
  if (writer.open) {
    queue_reformat(writer, std::move(*writer.open));
    writer.open.reset();
    TOLVO_TRY_VOID(format_docstring_examples(writer));
  }

  // A blank last line leaves the closing quotes on a line of their own.
  if (!is_blank(lines.back()) && needs_guard_space(part.flags, trim_end(t))) f.write_element(E::space());
  f.write_element(E::static_text(quotes));
  return {};
}

}  // namespace vesk
