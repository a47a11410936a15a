// Whole modules: the entry and its failures, and suites of every kind with
// the empty lines between statements.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "vesk_formatter/printer/printer.h"
#include "vesk_python_ast/token_helpers.h"
#include "vesk_python_formatter/comments/placement.h"
#include "vesk_python_formatter/expression/expression.h"
#include "vesk_python_formatter/statement/module.h"
#include "vesk_python_formatter/statement/statement.h"
#include "vesk_python_formatter/statement/suite.h"
#include "vesk_python_parser/parser.h"
#include "vesk_python_parser/parser_state.h"
#include "parsed_module.h"
#include "test_support/small_stack.h"

namespace {

using vesk::BodyKind;
using vesk::SourceKind;

vesk::PythonFormatOptions options_of(SourceKind kind) {
  vesk::PythonFormatOptions options;
  options.source_kind = kind;
  return options;
}

struct Parsed : tolvo_test::ParsedModule {
  explicit Parsed(std::string text, SourceKind kind = SourceKind::Python)
      : ParsedModule(std::move(text), options_of(kind)) {}
};

std::string format_module(const std::string& source, SourceKind kind = SourceKind::Python) {
  Parsed p(source, kind);
  EXPECT_TRUE(p.parsed->errors.empty()) << source;
  auto formatted = vesk::format_module_source(p.context, p.parsed->syntax);
  if (!formatted) return "error: " + vesk::display_text(formatted.error());
  auto printed = vesk::print_formatted_document(std::move(*formatted));
  if (!printed) return "error: " + vesk::display_text(printed.error());
  return *printed;
}

TEST(ModuleEntry, EmptyAndSmallSourcesEndWithOneLineBreak) {
  const struct {
    const char* source;
    const char* expected;
  } cases[] = {
      {"", ""},
      {"x", "x\n"},
      {"\n\n\n", "\n"},
      {"x\n\n\n", "x\n"},
      {"pass\nbreak\n\n\n\n", "pass\nbreak\n"},
      {"# only a comment\n", "# only a comment\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_module(c.source), c.expected) << c.source;
}

TEST(ModuleEntry, SourcePositionsOnlyWhenAskedAndNeverTwiceAtOneOffset) {
  for (const uint8_t positions : {0, 1}) {
    Parsed p("x\nraise  E\n");
    p.context.options.source_positions = positions;
    auto formatted = vesk::format_module_source(p.context, p.parsed->syntax);
    ASSERT_TRUE(formatted.has_value());
    std::vector<uint32_t> offsets;
    for (const vesk::FormatElement& e : formatted->document)
      if (e.is(vesk::ElementKind::SourceMarker)) offsets.push_back(e.source_offset());
    if (positions == 0) {
      EXPECT_TRUE(offsets.empty());
    } else {
      // The module and its first statement start at 0: one marker there.
      EXPECT_EQ(std::count(offsets.begin(), offsets.end(), 0u), 1);
      EXPECT_EQ(std::count(offsets.begin(), offsets.end(), 2u), 1);  // `raise` starts its line
      EXPECT_EQ(offsets.back(), 11u);                                 // the module's end
    }
  }
}

TEST(ModuleEntry, RuleErrorInTheMiddleReleasesEverythingAndLeavesTheNextRunAlone) {
  Parsed p("pass\nx\npass\n");
  // Every expression counts as nested too deeply: the second statement fails.
  vesk::PythonFormatContext failing = p.context;
  failing.expression_depth = vesk::kMaxExpressionDepth;
  const uint64_t references = p.context.comments.use_count();
  auto formatted = vesk::format_module_source(std::move(failing), p.parsed->syntax);
  ASSERT_FALSE(formatted.has_value());
  EXPECT_EQ(vesk::display_text(formatted.error()), "syntax error: Expression is nested too deeply to be formatted");
  EXPECT_EQ(p.context.comments.use_count(), references);
  EXPECT_EQ(format_module(p.source), "pass\nx\npass\n");
}

// `depth` compound statements of one kind, each in the body of the one
// before; `header` is the clause's first line and `step` the columns its body
// adds (a `match` nests two suites per level).
std::string nested(std::string_view header, size_t depth, size_t step = 4) {
  std::string out;
  for (size_t i = 0; i < depth; ++i) {
    for (size_t start = 0; start < header.size();) {
      const size_t end = header.find('\n', start) + 1;
      out += std::string(i * step, ' ');
      out += header.substr(start, end - start);
      start = end;
    }
  }
  return out + std::string(depth * step, ' ') + "pass\n";
}

// Compound statements recurse per level through their suites; the parser
// bounds the levels, and the deepest nesting it accepts formats on a small
// stack (to the same text once formatted), while one more level is its error.
TEST(ModuleEntry, DeepestStatementNestingOnASmallStack) {
  tolvo_test::run_with_stack(1024 * 1024, [] {
    const struct {
      const char* header;
      size_t step;
    } kinds[] = {
        {"if x:\n", 4},
        {"while x:\n", 4},
        {"for x in y:\n", 4},
        {"with x:\n", 4},
        {"def f():\n", 4},
        {"class C:\n", 4},
        {"async def f():\n", 4},
        {"match x:\n    case 1:\n", 8},
    };
    for (const auto& kind : kinds) {
      size_t depth = 100;
      while (Parsed(nested(kind.header, depth + 1, kind.step)).parsed->errors.empty()) ++depth;
      EXPECT_GT(depth, 100u) << kind.header;
      const std::string once = format_module(nested(kind.header, depth, kind.step));
      ASSERT_EQ(once.find("error"), std::string::npos) << kind.header << once.substr(0, 200);
      EXPECT_EQ(format_module(once), once) << kind.header;
      Parsed deeper(nested(kind.header, depth + 1, kind.step));
      ASSERT_FALSE(deeper.parsed->errors.empty());
      EXPECT_EQ(vesk::to_string(deeper.parsed->errors.front().error), "Source is too deeply nested") << kind.header;
    }
  });
}

TEST(ModuleEntry, UnknownTokenInsideASuppressedRegionIsASyntaxError) {
  Parsed p("x = 1\n# fmt: off\ny = $ + 1\nz = 2\n");
  ASSERT_FALSE(p.parsed->errors.empty());  // the tree is the parser's recovery
  auto formatted = vesk::format_module_source(p.context, p.parsed->syntax);
  ASSERT_FALSE(formatted.has_value());
  EXPECT_EQ(vesk::display_text(formatted.error()),
            "syntax error: Unexpected token when lexing verbatim statement range.");
}

// Writes the body of the first statement of `source` (a compound statement)
// as a suite of `kind`.
std::string format_body(const std::string& source, BodyKind kind, SourceKind source_kind = SourceKind::Python) {
  Parsed p(source, source_kind);
  EXPECT_TRUE(p.parsed->errors.empty()) << source;
  const vesk::PyStmt& statement = p.module().body[0];
  std::span<const vesk::PyStmt> body;
  if (const auto* s = statement.get_if<vesk::StmtIf>()) body = s->body.span();
  if (const auto* s = statement.get_if<vesk::StmtFunctionDef>()) body = s->body.span();
  if (const auto* s = statement.get_if<vesk::StmtClassDef>()) body = s->body.span();
  vesk::PyFormatState state(p.context);
  vesk::PyElementBuffer buffer(state);
  vesk::PyFormatter f(buffer);
  const uint16_t indent = state.context.indent_level;
  if (auto result = vesk::format_suite(f, body, kind); !result) return "error: " + vesk::display_text(result.error());
  EXPECT_EQ(state.context.indent_level, indent);
  EXPECT_EQ(state.context.node_level, vesk::NestingLevel::module_level(false));
  std::vector<vesk::FormatElement> document = buffer.take_elements();
  auto printed = vesk::print_document(document, p.source, p.context.options.printer_options(), 64);
  if (!printed) return "error: " + vesk::display_text(printed.error());
  return printed->code;
}

TEST(Suite, EmptyLinesByBodyKind) {
  constexpr BodyKind kClause = BodyKind::ClauseBodyLast;
  const struct {
    const char* source;
    BodyKind kind;
    SourceKind source_kind;
    const char* expected;
  } cases[] = {
      // Four blank lines: two empty lines at module level, one in a stub and
      // in every other body.
      {"if x:\n    a\n\n\n\n\n    b\n", BodyKind::ModuleBody, SourceKind::Python, "a\n\n\nb"},
      {"if x:\n    a\n\n\n\n\n    b\n", BodyKind::ModuleBody, SourceKind::Stub, "a\n\nb"},
      {"if x:\n    a\n\n\n\n\n    b\n", kClause, SourceKind::Python, "a\n\nb"},
      {"if x:\n    a\n\n\n\n\n    b\n", BodyKind::FunctionBody, SourceKind::Python, "a\n\nb"},
      // A definition after a statement: two empty lines at module level, one
      // in a class body.
      {"if x:\n    a = 1\n    def f(): ...\n", BodyKind::ModuleBody, SourceKind::Python,
       "a = 1\n\n\ndef f(): ...\n"},
      {"if x:\n    a = 1\n    def f(): ...\n", BodyKind::ClassBody, SourceKind::Python, "a = 1\n\ndef f(): ...\n"},
      // A clause body opening with a definition starts after an empty line,
      // except in stubs and after a leading comment.
      {"if x:\n    def f(): ...\n", kClause, SourceKind::Python, "\ndef f(): ...\n"},
      {"if x:\n    def f(): ...\n", kClause, SourceKind::Stub, "def f(): ...\n"},
      {"if x:\n    # c\n    def f(): ...\n", kClause, SourceKind::Python, "# c\ndef f(): ...\n"},
      // After an import: one empty line outside the module body.
      {"if x:\n    import a\n    b\n", kClause, SourceKind::Python, "import a\n\nb"},
      // Docstrings: a class docstring is followed by an empty line; a
      // function docstring only when the source has one; a clause body has
      // no docstring.
      {"class A:\n    'd'\n    x\n", BodyKind::ClassBody, SourceKind::Python, "\"d\"\n\nx"},
      {"def f():\n    'd'\n    x\n", BodyKind::FunctionBody, SourceKind::Python, "\"d\"\nx"},
      {"if x:\n    'd'\n    x\n", kClause, SourceKind::Python, "\"d\"\nx"},
      // Empty lines at the top of a function body survive as one.
      {"def f():\n\n\n    x\n", BodyKind::FunctionBody, SourceKind::Python, "\nx"},
      {"class A:\n\n\n    x\n", BodyKind::ClassBody, SourceKind::Python, "x"},
      // A suppressed region loses the body's indentation, except inside a
      // logical line that brackets continue.
      {"if x:\n    a\n    # fmt: off\n    b  =  [1,\n  2]\n    # fmt: on\n    raise  E\n", kClause, SourceKind::Python,
       "a\n# fmt: off\nb  =  [1,\n  2]\n# fmt: on\nraise E"},
      // A body ending in a class, followed by another clause: an empty line
      // only in stubs.
      {"if x:\n    class A: ...\n", BodyKind::ClauseBodyFollowed, SourceKind::Stub, "class A: ...\n\n"},
      {"if x:\n    class A: ...\n", BodyKind::ClauseBodyFollowed, SourceKind::Python, "\nclass A: ...\n"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(format_body(c.source, c.kind, c.source_kind), c.expected)
        << c.source << " as kind " << static_cast<int>(c.kind);
}

TEST(Suite, DocstringTest) {
  const struct {
    const char* source;
    BodyKind kind;
    SourceKind source_kind;
    bool docstring;
  } cases[] = {
      {"'d'\n", BodyKind::ModuleBody, SourceKind::Python, true},
      {"'d'\n", BodyKind::ModuleBody, SourceKind::Ipython, false},
      {"'d'\n", BodyKind::FunctionBody, SourceKind::Ipython, true},
      {"'d'\n", BodyKind::ClauseBodyLast, SourceKind::Python, false},
      {"b'd'\n", BodyKind::ModuleBody, SourceKind::Python, false},
      {"f'd'\n", BodyKind::ModuleBody, SourceKind::Python, false},
      {"('a'\n 'b')\n", BodyKind::ModuleBody, SourceKind::Python, true},
      {"('a'  # c\n 'b')\n", BodyKind::ModuleBody, SourceKind::Python, false},
  };
  for (const auto& c : cases) {
    Parsed p(c.source);
    EXPECT_EQ(vesk::docstring_test(p.module().body[0], c.kind, c.source_kind, p.context.comments.map()).has_value(),
              c.docstring)
        << c.source;
  }
}

TEST(Match, OnlyTheLastOfSeveralCasesHasTheLastSuiteBody) {
  // In a stub, a body that another clause follows and that ends with a class
  // gets an empty line after it; the body of the statement's last clause
  // does not. A single case counts as followed.
  EXPECT_EQ(format_module("match x:\n    case 1:\n        class A: ...\n    case 2:\n        class B: ...\n"
                          "    case 3:\n        class C: ...\nif y:\n    pass\n",
                          SourceKind::Stub),
            "match x:\n    case 1:\n        class A: ...\n\n    case 2:\n        class B: ...\n\n"
            "    case 3:\n        class C: ...\n\nif y:\n    pass\n");
  EXPECT_EQ(format_module("match x:\n    case 1:\n        class A: ...\nif y:\n    pass\n", SourceKind::Stub),
            "match x:\n    case 1:\n        class A: ...\n\n\nif y:\n    pass\n");
}

}  // namespace
