// Docstring code examples: the action queue's drain, and each finished
// example formatted as a Python module of its own and written back with its
// prompts or indentation.
#include <algorithm>
#include <string>

#include "vesk_formatter/printer/printer.h"
#include "vesk_python_ast/token_helpers.h"
#include "vesk_python_formatter/comments/placement.h"
#include "vesk_python_formatter/statement/module.h"
#include "vesk_python_formatter/string/docstring.h"
#include "vesk_python_parser/parser.h"
#include "vesk_python_parser/parser_state.h"
#include "vesk_unicode/white_space.h"

namespace vesk {
namespace {

// Both parses in `format_example`, of the code itself and of its quoted result, take these
// options, so they accept the same syntax. Ipython sources keep their mode and every other source
// kind parses as a module.
ParseOptions example_parse_options(const PythonFormatContext& context) {
  ParseOptions options;
  options.target_version = kPy310;
  options.nesting_budget = 202;
  options.mode = context.options.source_kind == SourceKind::Ipython ? Mode::Ipython : Mode::Module;
  return options;
}

// The text the example formatter sees: the lines' codes joined by line
// feeds; none when the example has nothing to format.
std::optional<std::string> example_code(const DocExample& example) {
  if (example.lines.empty()) return std::nullopt;
  // Code that comes back from here proves that `min_indent` is set for a reStructuredText block,
  // which the dereferences below and in `write_formatted_example` rely on.
  if (example.kind == DocExample::Kind::RstBlock && !example.min_indent) return std::nullopt;
  size_t size = example.lines.size();
  for (const ExampleLine& line : example.lines) size += line.code.size();
  std::string code;
  code.reserve(size);
  for (const ExampleLine& line : example.lines) {
    // Comparing addresses rather than testing `code` for emptiness keeps the line feed after a
    // first line whose code is empty.
    if (&line != &example.lines.front()) code += '\n';
    if (example.kind == DocExample::Kind::RstBlock) {
      // A blank line adds no text but keeps its line feed, so the line structure survives. With a
      // `min_indent` of 4 columns, a line indented by 6 spaces keeps 2, its indentation relative
      // to the block.
      if (!is_blank(line.line.text)) code += strip_indent_columns(*example.min_indent, line.line.text);
    } else {
      code += line.code;
    }
  }
  return code;
}

// The example formatted and printed, or none when it cannot be formatted
// safely (its code does not parse, the document does not print, or the result
// would not survive inside the docstring's quotes).
std::expected<std::optional<std::string>, FormatError> format_example(DocLineWriter& writer, const DocExample& example,
                                                                      const std::string& code) {
  const PythonFormatContext& enclosing = writer.f.context();
  const ParseOptions parse_options = example_parse_options(enclosing);
  PyParsed parsed = parser_parse(parser_new_at(code, 0, parse_options));
  if (!parsed.errors.empty()) return std::nullopt;
  const CommentAndParenRanges ranges = collect_comment_and_paren_ranges(parsed.tokens);
  SharedComments comments = build_comments_map(NodeRef(parsed.syntax), code, ranges);
  PythonFormatContext context = PythonFormatContext::for_docstring_example(
      code, enclosing.options, docstring_example_width(enclosing, example, writer.stripped_indent),
      writer.docstring_quote == Quote::Single ? DocstringQuote::Single : DocstringQuote::Double, std::move(comments),
      ranges, parsed.tokens);
  // The example's expressions count on from those of the docstring.
  context.expression_depth = enclosing.expression_depth;
  auto formatted = format_module_source(std::move(context), parsed.syntax);
  // A formatting error goes up and ends the docstring, while a parse or print failure gives none
  // and only makes the caller restore the example's lines.
  if (!formatted) return std::unexpected(std::move(formatted.error()));
  auto printed = print_formatted_document(std::move(*formatted));
  if (!printed) return std::nullopt;
  const std::string quotes(3, quote_char(writer.docstring_quote));
  // Code holding the docstring's own triple quotes would end the string early: in a double-quoted
  // docstring, `x = """a"""` closes it after `x = ` and leaves a bare `a` between two strings,
  // which does not parse.
  const std::string quoted = quotes + *printed + quotes;
  if (!parser_parse(parser_new_at(quoted, 0, parse_options)).errors.empty()) return std::nullopt;
  return std::optional<std::string>(std::move(*printed));
}

// Writes the formatted `code` of `example` with its prompts or indentation.
FormatResult write_formatted_example(DocLineWriter& writer, const DocExample& example, std::string_view code) {
  std::vector<std::string_view> lines;
  // A final line feed adds no empty line: "a\nb\n" gives two lines, and so does "a\nb", where the
  // failed search is cut to the size of `code`.
  for (size_t start = 0; start < code.size();) {
    const size_t end = std::min(code.find('\n', start), code.size());
    lines.push_back(code.substr(start, end - start));
    start = end + 1;
  }
  // `front` and `back` are valid because `example_code` gives nothing for an example without
  // lines. Formatted lines need not match source lines one to one, so all of them carry the first
  // line's offset.
  const ExampleLine& first = example.lines.front();
  const bool last_of_docstring = !example.lines.back().line.next.has_value();
  // The lines are no longer slices of the source. The flag is not set back here, so ordinary lines
  // after the example are also written with it off.
  writer.already_normalized = false;
  std::string indent;
  // The indentation is rebuilt as spaces by column count, so a single tab becomes eight spaces.
  if (example.kind == DocExample::Kind::RstBlock) indent.assign(indent_columns(*example.min_indent), ' ');
  if (example.kind == DocExample::Kind::FencedBlock) indent.assign(indent_columns(example.fence_indent), ' ');
  std::string text;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (example.kind == DocExample::Kind::Doctest) {
      text.assign(example.ps1_indent);
      text += i == 0 ? ">>> " : "... ";
    } else {
      text = indent;
    }
    text += lines[i];
    // `text` is overwritten on the next pass, so the view in `OutLine` holds only for this call.
    TOLVO_TRY_VOID(write_doc_line(writer, OutLine{text, first.line.offset, i + 1 == lines.size() && last_of_docstring}));
  }
  return {};
}

}  // namespace

uint16_t docstring_example_width(const PythonFormatContext& context, const DocExample& example,
                                 LineIndent stripped_indent) {
  const PythonFormatOptions& options = context.options;
  if (options.docstring_code_line_width != 0) return options.docstring_code_line_width;
  // One level is left out, and level 0 is kept from going below zero: with an indent width of 4,
  // levels 0 and 1 give 0 columns and level 2 gives 4.
  uint64_t base = static_cast<uint64_t>(options.indent_width) * (context.indent_level > 0 ? context.indent_level - 1 : 0);
  base = std::min<uint64_t>(base, 65535);
  // The prompt, ">>> " or "... ", takes 4 columns of each doctest line.
  if (example.kind == DocExample::Kind::Doctest) base = std::min<uint64_t>(base + 4, 65535);
  LineIndent indent;
  switch (example.kind) {
    case DocExample::Kind::Doctest:
      indent = measure_line_indent(example.ps1_indent);
      break;
    case DocExample::Kind::RstBlock:
      indent = example.min_indent.value_or(example.opening_indent);
      break;
    case DocExample::Kind::FencedBlock:
      indent = example.fence_indent;
      break;
  }
  const uint64_t columns = indent_columns(indent);
  const uint64_t stripped = indent_columns(stripped_indent);
  // Only indentation beyond the docstring's own counts, and the test keeps the unsigned
  // subtraction from wrapping. At line width 88, indent width 4 and level 2, a doctest at 8
  // columns with 4 stripped has base 8 and 4 deeper, leaving 76.
  const uint64_t deeper = columns > stripped ? columns - stripped : 0;
  if (deeper >= 65536) return 1;
  const uint64_t taken = std::min<uint64_t>(65535, base + deeper);
  return taken >= options.line_width ? 1 : static_cast<uint16_t>(options.line_width - taken);
}

FormatResult format_docstring_examples(DocLineWriter& writer) {
  while (!writer.queue.empty()) {
    // The action is moved out and popped before it runs because the Reformat case may push a new
    // one to the front.
    ExampleAction action = std::move(writer.queue.front());
    writer.queue.pop_front();
    switch (action.kind) {
      case ExampleAction::Kind::Emit:
        TOLVO_TRY_VOID(write_doc_line(writer, OutLine::of(action.line)));
        break;
      case ExampleAction::Kind::Hold:
        // Nothing is written yet: the line comes out later with its example's Reformat or Restore.
        break;
      case ExampleAction::Kind::Restore:
        for (const ExampleLine& line : action.collected) TOLVO_TRY_VOID(write_doc_line(writer, OutLine::of(line.line)));
        break;
      case ExampleAction::Kind::Reformat: {
        std::optional<std::string> formatted;
        if (const std::optional<std::string> code = example_code(action.example)) {
          auto result = format_example(writer, action.example, *code);
          if (!result) return std::unexpected(std::move(result.error()));
          formatted = std::move(*result);
        }
        // An example that formats to nothing keeps its lines too.
        if (formatted && !formatted->empty()) {
          TOLVO_TRY_VOID(write_formatted_example(writer, action.example, *formatted));
          break;
        }
        ExampleAction restore;
        restore.kind = ExampleAction::Kind::Restore;
        restore.collected = std::move(action.example.lines);
        // The front of the queue keeps the source order, since the block's trailing blank lines
        // may already be queued behind it. The next pass of the loop writes the lines.
        writer.queue.push_front(std::move(restore));
        break;
      }
    }
  }
  return {};
}

}  // namespace vesk
