// Docstrings: the first line trimmed, a docstring that fits on its first line
// collapsed onto it, later lines re-indented relative to the statement
// (tabs measured with 8-column stops), trailing whitespace removed, and a
// guard space between the text and the closing quotes where the text would
// run into them. With the docstring-code option, the lines are first given to
// a collector that recognises code examples (doctest prompts,
// reStructuredText `::` blocks and code-block directives, Markdown fences)
// and queues actions for `format_docstring_examples`, which formats the
// examples and writes every line back through `write_doc_line`.
//
// Every write returns the buffer's result; the first error ends the
// docstring with nothing further written.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "vesk_python_formatter/context.h"
#include "vesk_python_formatter/string/normalize.h"
#include "vesk_support/try.h"

namespace vesk {

/// The leading whitespace of a line, measured with tab stops every 8 columns
/// whatever the indent width.
struct LineIndent {
  enum class Kind : uint8_t {
    Spaces = 0,          // `a` spaces (0: no indentation)
    Tabs = 1,            // `a` tabs
    TabsThenSpaces = 2,  // `a` tabs, then `b` spaces
    SpacesThenTabs = 3,  // `a` spaces, then `b` tabs
    Mixed = 4,           // any other whitespace: `a` columns, `b` bytes
  };
  Kind kind = Kind::Spaces;
  uint32_t a = 0;
  uint32_t b = 0;

  friend constexpr bool operator==(LineIndent, LineIndent) = default;
};

/// The indentation at the start of `text`.
LineIndent measure_line_indent(std::string_view text);

/// The columns `indent` reaches.
uint32_t indent_columns(LineIndent indent);

/// The bytes `indent` takes.
uint32_t indent_byte_length(LineIndent indent);

/// `line` without the leading whitespace that reaches the columns of
/// `indent` (stopping at the first character that is not whitespace).
std::string_view strip_indent_columns(LineIndent indent, std::string_view line);

/// What is left of indentation `line` once `stripped` is taken from its
/// start, when that can be done by removing characters (indent-style tab):
/// none when it cannot.
std::optional<LineIndent> remove_indent(LineIndent line, LineIndent stripped);

/// Whether `text` continues a line with a backslash (a backslash followed,
/// after spaces, tabs and form feeds, by a line feed).
bool has_line_continuation(std::string_view text);

/// One line of a docstring after its first: its text (no line feed), the
/// source offset of its first byte, and the text of the following line.
struct DocLine {
  std::string_view text;
  TextSize offset = 0;
  std::optional<std::string_view> next;
};

/// A line to write: its text (borrowed or owned), its offset and whether it
/// is the docstring's last (no line break may follow it).
struct OutLine {
  std::string_view text;
  TextSize offset = 0;
  bool is_last = false;

  static OutLine of(const DocLine& line) { return {line.text, line.offset, !line.next.has_value()}; }
};

/// A docstring line taken into a code example, with the code the example
/// formatter is to see of it.
struct ExampleLine {
  DocLine line;
  std::string_view code;
};

/// The code example being collected.
struct DocExample {
  enum class Kind : uint8_t { Doctest = 0, RstBlock = 1, FencedBlock = 2 };
  Kind kind = Kind::Doctest;
  std::vector<ExampleLine> lines;
  std::string_view ps1_indent;           // Doctest: the text before the first ">>> "
  LineIndent opening_indent;             // RstBlock: the indentation of the line that opened it
  std::optional<LineIndent> min_indent;  // RstBlock: of its code lines, once it has one
  bool is_directive = false;             // RstBlock: opened by a code-block directive
  LineIndent fence_indent;               // FencedBlock: the indentation of the opening fence
  char fence_char = '`';                 // FencedBlock: backtick or tilde
  uint32_t fence_len = 0;                // FencedBlock: the length of the opening fence
};

/// What the collector asks the writer to do, in order.
struct ExampleAction {
  enum class Kind : uint8_t {
    Emit = 0,      // write `line` as an ordinary docstring line
    Hold = 1,      // the line went into the open example
    Restore = 2,   // the example is not one: write the `collected` lines as they are
    Reformat = 3,  // format `example` and write the result
  };
  Kind kind = Kind::Hold;
  DocLine line;
  std::vector<ExampleLine> collected;
  DocExample example;
};

/// The state of writing one docstring's lines after its first.
struct DocLineWriter {
  PyFormatter& f;
  std::deque<ExampleAction> queue;
  TextSize offset = 0;                  // the source offset of the next line
  LineIndent stripped_indent;           // the least indentation of the non-blank lines
  bool already_normalized = false;      // lines are the unchanged source: written as slices
  Quote docstring_quote = Quote::Double;
  std::optional<DocExample> open;       // the example being collected
};

/// Writes the docstring `part` (normalised by the string rule).
FormatResult write_docstring(PyFormatter& f, const NormalizedPart& part);

/// Writes one docstring line with its indentation relative to the
/// docstring's and its line break.
FormatResult write_doc_line(DocLineWriter& writer, const OutLine& line);

/// Gives `line` to the example collector, which queues what is to be done.
void add_example_line(DocLineWriter& writer, const DocLine& line);

/// Opens the example `line` begins, if any, and queues its action. No
/// example may be open.
void start_example(DocLineWriter& writer, const DocLine& line);

/// Queues the reformatting of a reStructuredText block without its trailing
/// blank lines, which are queued after it as ordinary lines.
void push_reformat_action(DocLineWriter& writer, DocExample block);

/// Runs the action queue: writes ordinary lines, and formats each finished
/// example as a module of its own and writes it back (or writes its lines
/// unchanged when it cannot be formatted safely). A `FormatError` of an
/// example's formatting run, or a write error, is returned at once.
FormatResult format_docstring_examples(DocLineWriter& writer);

/// The line width an example is formatted at (at least 1).
uint16_t docstring_example_width(const PythonFormatContext& context, const DocExample& example,
                                 LineIndent stripped_indent);

}  // namespace vesk
