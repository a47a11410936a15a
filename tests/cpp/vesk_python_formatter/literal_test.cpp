// Number and string literals: normalised number text, quotes and escapes by
// quote style and target version, prefixes, implicit concatenations,
// replacement fields, docstrings, and the allocation-free unchanged paths.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "test_support/allocation_counter.h"
#include "test_support/small_stack.h"
#include "vesk_formatter/printer/printer.h"
#include "vesk_python_ast/token_helpers.h"
#include "vesk_python_formatter/comments/placement.h"
#include "vesk_python_formatter/expression/expr_number_literal.h"
#include "vesk_python_formatter/statement/module.h"
#include "vesk_python_formatter/string/normalize.h"
#include "vesk_python_parser/parser.h"
#include "vesk_python_parser/parser_state.h"
#include "parsed_module.h"

namespace {

using vesk::PreferredQuoteStyle;
using vesk::TokenFlags;

constexpr PreferredQuoteStyle kDouble = PreferredQuoteStyle::Double;
constexpr PreferredQuoteStyle kSingle = PreferredQuoteStyle::Single;
constexpr PreferredQuoteStyle kPreserve = PreferredQuoteStyle::Preserve;

// Cases fill this struct by position, so changing the field order changes what they ask for:
// `{kDouble, 10, 20}` is a width of 20 and `{kDouble, 12, 88, true}` turns quote reuse on. An
// empty `{}` means double quotes, target 3.10, 88 columns and no reuse.
struct Options {
  PreferredQuoteStyle quote = kDouble;
  // The default lies below 3.12, so a case that sets just the quote style runs under the older
  // rules for quotes inside replacement fields.
  uint8_t minor = 10;  // target 3.minor
  uint16_t width = 88;
  bool reuse = false;  // nested quote reuse
};

vesk::PythonFormatOptions options_of(Options options) {
  vesk::PythonFormatOptions out;
  out.quote_style = options.quote;
  out.target_version = {3, options.minor};
  out.line_width = options.width;
  out.nested_quote_reuse = options.reuse ? 1 : 0;
  return out;
}

// Construction does not stop on a syntax error. The errors stay in `parsed->errors`, and a test
// that walks the tree has to look there itself, as format_module does before formatting.
struct Parsed : tolvo_test::ParsedModule {
  Parsed(std::string text, Options options) : ParsedModule(std::move(text), options_of(options)) {}
};

// Runs parse, format and print in that order and turns a failure at any stage into text with a
// prefix. A broken case then shows up as a readable mismatch in EXPECT_EQ, and the nesting test
// can search the message for the parser's wording.
std::string format_module(const std::string& source, Options options = {}) {
  Parsed p(source, options);
  if (!p.parsed->errors.empty()) return "parse error: " + vesk::to_string(p.parsed->errors.front());
  auto formatted = vesk::format_module_source(p.context, p.parsed->syntax);
  if (!formatted) return "error: " + vesk::display_text(formatted.error());
  auto printed = vesk::print_formatted_document(std::move(*formatted));
  if (!printed) return "error: " + vesk::display_text(printed.error());
  return *printed;
}

// Formats `expression` as the second statement of a module (so that it is
// never a docstring) and returns that statement's text.
std::string format_statement(const std::string& expression, Options options = {}) {
  const std::string out = format_module("x\n" + expression + "\n", options);
  // rfind with position 0 tests just the start of the text. Output without the leading "x\n", such
  // as "parse error: ...", is returned whole so that the message is not cut.
  if (out.rfind("x\n", 0) != 0) return out;
  std::string rest = out.substr(2);
  // Strips one line end at most, so a surplus blank line in the output would still make the
  // comparison fail.
  if (!rest.empty() && rest.back() == '\n') rest.pop_back();
  return rest;
}

// A null `expected` demands the input back, otherwise the rewritten text. "1.E+5" shows three
// edits at once: the exponent letter is lowered, its plus dropped and a zero put after the point,
// giving "1.0e5". Underscores and a minus sign stay, as in "1_0.0e-1_0".
TEST(NumberLiteral, NormalisedTextBorrowsWhenUnchanged) {
  const struct {
    const char* text;
    const char* expected;  // null: unchanged
  } cases[] = {
      {"1.5", nullptr},   {"1e5", nullptr},     {"1_000.0", nullptr}, {"1e-5", nullptr},  {".5", "0.5"},
      {"5.", "5.0"},      {"1E5", "1e5"},       {"1e+5", "1e5"},      {"1.E+5", "1.0e5"}, {"0.e-3", "0.0e-3"},
      {"1.e5", "1.0e5"},  {"1_0.E-1_0", "1_0.0e-1_0"},
  };
  for (const auto& c : cases) {
    const vesk::RewrittenText out = vesk::normalize_number_text(c.text);
    EXPECT_EQ(out.changed, c.expected != nullptr) << c.text;
    EXPECT_EQ(out.text(), c.expected ? c.expected : c.text) << c.text;
    if (!c.expected) {
      // Both sides are `const char*`, so this compares addresses, not characters. A copy with
      // equal text passes the check above but fails here, which is what proves the text is
      // borrowed.
      EXPECT_EQ(out.text().data(), c.text);
      EXPECT_EQ(tolvo_test::allocations_during([&] { (void)vesk::normalize_number_text(c.text); }), 0) << c.text;
    }
  }
}

// Runs the same rules through the whole formatter and adds prefixes and suffixes. The radix prefix
// is lowered while hex digits are raised, so "0xde_ad" becomes "0xDE_AD"; the imaginary suffix is
// lowered after the usual number rules, so "1.E2j" becomes "1.0e2j".
TEST(NumberLiteral, FormattedInNormalisedCase) {
  const struct {
    const char* source;
    const char* expected;
  } cases[] = {
      {"0XAB", "0xAB"}, {"0xde_ad", "0xDE_AD"}, {"0O17", "0o17"},   {"0B1", "0b1"},     {"10", "10"},
      {"0_0", "0_0"},   {"0o17", "0o17"},       {"1E5", "1e5"},     {".5", "0.5"},      {"5.", "5.0"},
      {"1e+5", "1e5"},  {"1.E+5", "1.0e5"},     {"0.e-3", "0.0e-3"}, {"1_000.0", "1_000.0"}, {"10J", "10j"},
      {"1.5E2j", "1.5e2j"}, {"1.E2j", "1.0e2j"}, {".5j", "0.5j"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_statement(c.source), c.expected) << c.source;
}

// An unchanged number is a source slice: formatting it allocates nothing
// once the document has room.
TEST(NumberLiteral, UnchangedNumbersAreSourceSlices) {
  Parsed p("10\n1.5\n1e-5\n1_000.0\n2j\n", {});
  vesk::PyFormatState state(p.context);
  std::vector<vesk::FormatElement> room;
  // The reservation must come before the counted block, and moving the vector into the buffer
  // keeps its capacity. Without it, the growth of the element list would be counted as if the
  // number rule had allocated.
  room.reserve(16);
  vesk::PyElementBuffer buffer(state, std::move(room));
  vesk::PyFormatter f(buffer);
  const long allocations = tolvo_test::allocations_during([&] {
    // Calls the number rule directly, so elements that statement or module rules would write are
    // neither counted nor allocated. Each line of the source has to be a bare number, because the
    // casts are not checked.
    for (const vesk::PyStmt& statement : p.module().body) {
      const auto& number = statement.get_if<vesk::StmtExpr>()->value->as<vesk::ExprNumberLiteral>();
      ASSERT_TRUE(vesk::format_number_literal(f, number));
    }
  });
  EXPECT_EQ(allocations, 0);
  size_t slices = 0;
  // Adds one for each element that points into the source. Five slices for five literals shows
  // that no number was written as text of its own.
  for (const vesk::FormatElement& element : buffer.elements())
    slices += element.kind() == vesk::ElementKind::SourceCodeSlice;
  EXPECT_EQ(slices, 5u);
}

TEST(StringLiteral, QuotesEscapesAndPrefixes) {
  const struct {
    PreferredQuoteStyle quote;
    const char* source;
    const char* expected;
  } cases[] = {
      {kDouble, R"('don\'t')", R"("don't")"},
      {kDouble, R"('say "hi"')", R"('say "hi"')"},
      {kDouble, R"('a"b\'')", R"("a\"b'")"},
      {kSingle, R"("a'b\"")", R"('a\'b"')"},
      {kPreserve, R"("it\'s")", R"("it's")"},
      {kPreserve, R"('it\'s')", R"('it\'s')"},
      {kPreserve, R"('\xAB\u00E9\N{bullet}')", R"('\xab\u00e9\N{BULLET}')"},
      {kPreserve, R"(b'\xAB')", R"(b'\xab')"},
      {kPreserve, R"(b'\N{bullet}')", R"(b'\N{bullet}')"},
      {kPreserve, R"(b'\uABCD')", R"(b'\uABCD')"},
      {kDouble, R"('\xAB\u00E9\N{bullet}')", R"("\xab\u00e9\N{BULLET}")"},
      {kDouble, R"('\U0001F600\\xAB')", R"("\U0001f600\\xAB")"},
      {kDouble, R"(b'\xAB')", R"(b"\xab")"},
      {kDouble, R"(r'say "x"')", R"(r'say "x"')"},
      {kDouble, R"(r'x')", R"(r"x")"},
      {kDouble, R"(r'a\'b')", R"(r"a\'b")"},
      {kDouble, R"(U"x")", R"("x")"},
      {kDouble, R"(BR'x')", R"(Rb"x")"},
      {kDouble, R"(bR'x')", R"(Rb"x")"},
      {kDouble, R"(Rb'x')", R"(Rb"x")"},
      {kDouble, R"(br'x')", R"(rb"x")"},
      {kDouble, R"(Br'x')", R"(rb"x")"},
      {kDouble, R"(rB'x')", R"(rb"x")"},
      {kDouble, R"(F"{x}")", R"(f"{x}")"},
      {kDouble, R"(T'{x}')", R"(t"{x}")"},
      {kSingle, R"("x")", R"('x')"},
      {kSingle, R"('''a''')", R"("""a""")"},
      {kDouble, R"('''a"''')", R"('''a"''')"},
      {kDouble, R"('''a""b''')", R"("""a""b""")"},
      {kDouble, R"('''a"""b''')", R"('''a"""b''')"},
      // Quotes inside replacement fields take the other quote before 3.12.
      {kDouble, R"(f'{d["k"]}')", R"(f"{d['k']}")"},
      {kSingle, R"(f"{d['k']}")", R"(f'{d["k"]}')"},
      // A debug text holding the other quote keeps the f-string's quotes.
      {kDouble, R"(f'{d["k"]=}')", R"(f'{d["k"]=}')"},
      {kSingle, R"(f"{d['k']=}")", R"(f"{d['k']=}")"},
      // So does a nested triple-quoted string holding its own quote.
      {kDouble, R"(f'{"""a"b"""}')", R"(f'{"""a"b"""}')"},
  };
  // `{c.quote}` sets the quote alone and leaves the target at 3.10, which the replacement field
  // cases in the table depend on.
  for (const auto& c : cases) EXPECT_EQ(format_statement(c.source, {c.quote}), c.expected) << c.source;
}

// Target 3.12 by itself still alternates quotes; reuse has to be switched on before f"{d["k"]}"
// comes out. A debug text is copied verbatim, so at 3.12 its inner quotes no longer hold the outer
// ones back. A bare quote in the format spec does, since it would end the string, whereas one
// inside a field nested in the spec does not.
TEST(StringLiteral, TargetVersionRulesInsideReplacementFields) {
  const struct {
    Options options;
    const char* source;
    const char* expected;
  } cases[] = {
      // Two fields deep before 3.12 a string keeps its quotes.
      {{kDouble, 10}, R"(f'{f"{x['a']}"}')", R"(f"{f'{x['a']}'}")"},
      {{kDouble, 12}, R"(f'{d["k"]}')", R"(f"{d['k']}")"},
      {{kDouble, 12, 88, true}, R"(f'{d["k"]}')", R"(f"{d["k"]}")"},
      {{kPreserve, 12, 88, true}, R"(f'{d["k"]}')", R"(f'{d["k"]}')"},
      {{kDouble, 12}, R"(f'{d["k"]=}')", R"(f"{d["k"]=}")"},
      // A format spec inside a debug field that holds the other quote.
      {{kDouble, 12}, R"(f'{x=:"^10}')", R"(f'{x=:"^10}')"},
      {{kDouble, 12}, R"(t'{x=:"^10}')", R"(t'{x=:"^10}')"},
      {{kDouble, 12}, R"(f'{x=:{"a"}}')", R"(f"{x=:{"a"}}")"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_statement(c.source, c.options), c.expected) << c.source;
}

// A lone "\r" and a "\r\n" pair each become one "\n", so "a\r\nb\rc" ends up with two line feeds,
// not three. This holds for raw strings, f-strings and Preserve too. The leading `x` statement
// keeps the string from being a docstring.
TEST(StringLiteral, CarriageReturnsBecomeLineFeeds) {
  const struct {
    PreferredQuoteStyle quote;
    const char* source;
    const char* expected;
  } cases[] = {
      {kDouble, "x\n'''a\rb'''\n", "x\n\"\"\"a\nb\"\"\"\n"},
      {kSingle, "x\n'''a\r\nb'''\n", "x\n\"\"\"a\nb\"\"\"\n"},
      {kPreserve, "x\n'''a\r\nb\rc'''\n", "x\n'''a\nb\nc'''\n"},
      {kDouble, "x\nr'''a\rb\r\nc'''\n", "x\nr\"\"\"a\nb\nc\"\"\"\n"},
      {kPreserve, "x\nRb'''a\rb'''\n", "x\nRb'''a\nb'''\n"},
      {kDouble, "x\nf'''{x}\r{y}'''\n", "x\nf\"\"\"{x}\n{y}\"\"\"\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_module(c.source, {c.quote}), c.expected) << c.source;
}

// Tests the rewrite on bare bodies, without prefix or quotes; the flags name the string the body
// is to stand in. In a plain double-quoted one, `"` gains a backslash and `\'` loses its own.
// `\\"` becomes `\\\"`, because the two backslashes pair up first and leave the quote unescaped. A
// triple-quoted body keeps both, and a raw body changes only in line ends and braces.
TEST(StringRewrite, BodyRewriteCases) {
  const TokenFlags dbl{TokenFlags::DOUBLE_QUOTES};
  const TokenFlags dbl_raw{TokenFlags::DOUBLE_QUOTES | TokenFlags::RAW_STRING_LOWERCASE};
  const TokenFlags dbl_triple{TokenFlags::DOUBLE_QUOTES | TokenFlags::TRIPLE_QUOTED_STRING};
  const TokenFlags dbl_bytes{TokenFlags::DOUBLE_QUOTES | TokenFlags::BYTE_STRING};
  const struct {
    const char* text;
    TokenFlags flags;
    // When set, literal braces are doubled, as plain text needs when it is joined into an
    // f-string. The braces of a `\N{...}` escape are not literal, so `{\N{DASH}}` gains one brace
    // at each end and the name stays intact.
    bool braces;
    const char* expected;  // null: borrowed
  } cases[] = {
      // Escapes the parser refuses are left alone.
      {R"(\x4)", dbl, false, nullptr},
      {R"(\N{a})", dbl, false, nullptr},
      {R"(\N{ab)", dbl, false, nullptr},
      {R"(\N{bullet})", dbl_bytes, false, nullptr},
      {R"(\xAb\N{no-break space})", dbl, false, R"(\xab\N{NO-BREAK SPACE})"},
      {"a\rb", dbl_raw, false, "a\nb"},
      {"a\r\nb\r", dbl, false, "a\nb\n"},
      {R"(it's "x" \' \")", dbl, false, R"(it's \"x\" ' \")"},
      {R"(\\")", dbl, false, R"(\\\")"},
      {R"(a"b\'c)", dbl_triple, false, nullptr},
      {R"(\'")", dbl_raw, false, nullptr},
      {"{a}", dbl, true, "{{a}}"},
      {R"({\N{DASH}})", dbl, true, R"({{\N{DASH}}})"},
      {"{a}", dbl_raw, true, "{{a}}"},
  };
  for (const auto& c : cases) {
    const vesk::RewrittenText out = vesk::rewrite_string_body(c.text, 0, c.flags, c.braces);
    EXPECT_EQ(out.changed, c.expected != nullptr) << c.text;
    EXPECT_EQ(out.text(), c.expected ? c.expected : c.text) << c.text;
  }
}

// Asks whether the end of a body would run into the closing quotes. An odd run of trailing
// backslashes would escape the quote, so one or three need the space and two do not. In a
// triple-quoted string a final `"` needs it as well, unless a backslash escapes it: `a\"` is fine,
// while in `a\\"` the backslashes pair up and the quote is bare.
TEST(StringRewrite, NeedsGuardSpace) {
  const TokenFlags triple{TokenFlags::DOUBLE_QUOTES | TokenFlags::TRIPLE_QUOTED_STRING};
  const TokenFlags plain{TokenFlags::DOUBLE_QUOTES};
  const struct {
    TokenFlags flags;
    const char* text;
    bool expected;
  } cases[] = {
      {triple, R"(a")", true},  {triple, R"(")", true},   {triple, R"(a\")", false}, {triple, "a'", false},
      {triple, R"(a\)", true},  {triple, R"(a\\\)", true}, {triple, R"(a\\)", false}, {triple, R"(a\\")", true},
      {plain, R"(a")", false},  {plain, R"(a\)", true},   {plain, "", false},
  };
  for (const auto& c : cases) EXPECT_EQ(vesk::needs_guard_space(c.flags, c.text), c.expected) << c.text;
}

// Parts are joined when one prefix and one quote can serve them all; a raw part beside a plain
// one, a triple-quoted part or a comment between parts keeps them separate. As a bare statement
// the two 60-letter parts are joined although the result is 122 columns wide. In a call the width
// decides: print("aaaaaaaaaabbbbbbbbbb") takes 29 columns, so at width 20 the parts are split.
TEST(ImplicitConcatenation, JoinedOrKeptInParts) {
  const std::string long_a(60, 'a');
  const std::string long_b(60, 'b');
  const struct {
    Options options;
    // Owned strings, because some cases are put together at run time; a `const char*` into such a
    // temporary would dangle before the loop reads it.
    std::string source;
    std::string expected;
  } cases[] = {
      {{}, R"("a" 'b')", R"("ab")"},
      {{}, "'" + long_a + "' '" + long_b + "'", "\"" + long_a + long_b + "\""},
      {{}, R"("it's" 'x')", R"("it'sx")"},
      {{}, R"('say "hi"' "x")", R"('say "hi"x')"},
      {{kSingle}, R"("a" "b")", R"('ab')"},
      {{kPreserve}, R"('a' "b")", R"('ab')"},
      {{}, R"(r"a" "b")", R"(r"a" "b")"},
      {{}, R"("""a""" "b")", R"("""a""" "b")"},
      {{}, "(\n    \"a\"  # c\n    \"b\"\n)", "(\n    \"a\"  # c\n    \"b\"\n)"},
      {{}, R"(f"{x!r}" "y")", R"(f"{x!r}y")"},
      {{}, R"("{a}" f"{x}")", R"(f"{{a}}{x}")"},
      {{}, R"(f"{x}" "a{b}")", R"(f"{x}a{{b}}")"},
      {{}, R"(b'a' b"b")", R"(b"ab")"},
      {{}, R"(t'{a}' t"b")", R"(t"{a}b")"},
      // Before 3.12 a debug text holding a quote requires its part's quote;
      // two parts that require different quotes stay apart.
      {{}, R"(f'{x["a"]=}' f"{y['b']=}")", R"(f'{x["a"]=}' f"{y['b']=}")"},
      {{}, R"(f'{x["a"]=}' "b")", R"(f'{x["a"]=}b')"},
      // Inside parentheses: joined when that fits, else one part per line.
      {{}, R"(print("a" 'b'))", R"(print("ab"))"},
      {{kDouble, 10, 20}, R"(print("aaaaaaaaaa" 'bbbbbbbbbb'))", "print(\n    \"aaaaaaaaaa\"\n    \"bbbbbbbbbb\"\n)"},
      // Parts on separate lines that cannot be joined stay one per line.
      {{}, "print(r\"a\"\n\"b\")", "print(\n    r\"a\"\n    \"b\"\n)"},
      {{}, "print(r\"a\" \"b\")", "print(r\"a\" \"b\")"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_statement(c.source, c.options), c.expected) << c.source;
}

// Uses format_module because the string must be the first statement to count as a docstring. Outer
// whitespace is trimmed across the joined text, so a blank last part vanishes and an all-blank
// docstring becomes `""`. Under kSingle a lone docstring still gets double quotes, but a joined
// one gets single quotes. Parts that cannot be joined and do not fit are wrapped in parentheses.
TEST(ImplicitConcatenation, Docstrings) {
  const struct {
    Options options;
    const char* source;
    const char* expected;
  } cases[] = {
      {{}, "'doc'\n", "\"doc\"\n"},
      {{kSingle}, "'doc'\n", "\"doc\"\n"},
      {{kPreserve}, "'doc'\n", "'doc'\n"},
      {{}, "\"Doc\" \"   \"\n", "\"Doc\"\n"},
      {{}, "\"  \" \"   \"\n", "\"\"\n"},
      {{kSingle}, "\"Doc\" \" x \"\n", "'Doc x'\n"},
      {{}, "\"  a\" \" b \\\\ \"\n", "\"a b \\\\\"\n"},
      {{kDouble, 10, 20}, "r\"aaaaaaaaaaaa\" \"bbbbbbbbbbbb\"\n", "(\n    r\"aaaaaaaaaaaa\"\n    \"bbbbbbbbbbbb\"\n)\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_module(c.source, c.options), c.expected) << c.source;
}

// An expression that starts with `{` needs a space after the field's brace, since `{{` would read
// as an escaped brace; one that starts with `(` or `[` needs none. The matching space at the end
// is left out when a conversion follows, as in `{ {1}!r}`. Other padding is dropped, except in
// debug fields, whose text is kept as written.
TEST(ReplacementFields, BracketSpacingConversionAndSpec) {
  const struct {
    const char* source;
    const char* expected;
  } cases[] = {
      {R"(f"{ {'a': 1}['a'] }")", R"(f"{ {'a': 1}['a'] }")"},
      {R"(f"{({'a': 1})['a']}")", R"(f"{({'a': 1})['a']}")"},
      {R"(f"{[1]}")", R"(f"{[1]}")"},
      {R"(f"{ {1}, 2 }")", R"(f"{ {1}, 2 }")"},
      {R"(f"{x = !r:>10}")", R"(f"{x = !r:>10}")"},
      {R"(f"{(x)=}")", R"(f"{(x)=}")"},
      {R"(f"{ {1}!r}")", R"(f"{ {1}!r}")"},
      {R"(f"{ {1} }")", R"(f"{ {1} }")"},
      {R"(f"{  x  !r}")", R"(f"{x!r}")"},
      {R"(f"{x:{  width  }}")", R"(f"{x:{width}}")"},
      {R"(f"{x:{ {1} }}")", R"(f"{x:{ {1} }}")"},
      {R"(t"{  x  :>{w}}")", R"(t"{x:>{w}}")"},
      {R"(f'{x:\'>10}')", R"(f"{x:'>10}")"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_statement(c.source), c.expected) << c.source;
}

// Strings inside a field take the other quote before 3.12, however deep in
// the field's expression they stand.
TEST(ReplacementFields, NestedStringsNeverEndTheEnclosingString) {
  EXPECT_EQ(format_statement(R"(f' e.g. {"_" + v!r} x')"), R"(f" e.g. {'_' + v!r} x")");
  EXPECT_EQ(format_statement(R"(f' e.g. {["_"]!r} x')"), R"(f" e.g. {['_']!r} x")");
  EXPECT_EQ(format_statement(R"(f'{a if "x" in b else {"k": "v"}}')"), R"(f"{a if 'x' in b else {'k': 'v'}}")");
  // Fields of a format spec stand in the same string as the field itself.
  EXPECT_EQ(format_statement(R"(f'{-10:-{"#"}1{0}x}')"), R"(f"{-10:-{'#'}1{0}x}")");
  // The string inside the spec holds a closing brace, which must not be taken for the end of the
  // field when the quotes are swapped.
  EXPECT_EQ(format_statement(R"(f'{3:{"}"}>10}')"), R"(f"{3:{'}'}>10}")");
}

// A one-element tuple gets no spacing: the tuple rule writes its parentheses.
TEST(ReplacementFields, OneElementTupleGetsParentheses) {
  // The added parenthesis already separates the two opening braces, so the space is no longer
  // needed. The two-element tuple below stays bare and keeps it.
  EXPECT_EQ(format_statement(R"(f"{ {1}, }")"), R"(f"{({1},)}")");
  EXPECT_EQ(format_statement(R"(f"{ {1}, 2 }")"), R"(f"{ {1}, 2 }")");
}

// The call is 55 columns wide and cannot fit in 40, so the field breaks after `{` and the
// arguments go one per line. The source's line break before `:>10` is removed and the spec follows
// the closing parenthesis directly.
TEST(ReplacementFields, MultilineFieldWithSpecBreaksAfterTheBraceOnly) {
  const std::string source =
      "x\nf\"\"\"\n{some_function(argument_number_one, argument_number_two)\n:>10}\n\"\"\"\n";
  EXPECT_EQ(format_module(source, {kDouble, 10, 40}),
            "x\nf\"\"\"\n{\n    some_function(\n        argument_number_one,\n        argument_number_two,\n    ):>10}\n\"\"\"\n");
}

// Nested replacement fields recurse through the expression rules: the
// deepest nesting the parser accepts formats; one more is the parser's error.
TEST(ReplacementFields, DeepestNestingOnASmallStack) {
  // The 1 MiB stack makes the recursion itself part of the test: if formatting one level used too
  // much stack, the deepest accepted source would overflow it.
  tolvo_test::run_with_stack(1024 * 1024, [] {
    // nested(2) gives f"{f"{x}"}" and a line end, with the same quote at every level.
    auto nested = [](int depth) {
      std::string source;
      for (int i = 0; i < depth; ++i) source += "f\"{";
      source += "x";
      for (int i = 0; i < depth; ++i) source += "}\"";
      return source + "\n";
    };
    // Target 3.12 and quote reuse are both required here. Without reuse the formatter would
    // alternate the inner quotes, and the output could not equal the input.
    const Options options{kDouble, 12, 88, true};
    // Finds the parser's limit by trying one level more until an error appears, so `depth` ends as
    // the deepest source that parses and `depth + 1` as the first that does not.
    int depth = 1;
    while (Parsed(nested(depth + 1), options).parsed->errors.empty()) ++depth;
    // Guards the search: if parsing failed early for some other reason, the checks below would
    // pass on a shallow source and prove nothing.
    EXPECT_GT(depth, 150);
    EXPECT_EQ(format_module(nested(depth), options), nested(depth));
    EXPECT_NE(format_module(nested(depth + 1), options).find("Source is too deeply nested"), std::string::npos);
  });
}

// Parts that are already normal are borrowed: normalising and writing them
// allocates nothing once the document has room.
TEST(StringLiteral, UnchangedPartsAllocateNothing) {
  std::string source;
  // Every shape must already be normal under the default options, or the borrowed count falls
  // short. The second keeps its single quotes because double ones would need escapes, and the
  // triple-quoted one ends in a space, so its last inner quote does not touch the closing ones.
  const char* shapes[] = {"\"plain %d\"\n", "'say \"%d\"'\n", "\"it's %d\"\n", "b\"\\xab%d\"\n",
                          "rb\"\\d%d\"\n", "\"\"\"doc \"%d\" \"\"\"\n", "\"\\N{BULLET}%d\"\n"};
  // Must hold the longest shape with a four-digit number and its line end. snprintf would cut a
  // longer line, lose the line end and run two statements together.
  char line[64];
  for (int i = 0; i < 10000; ++i) {
    std::snprintf(line, sizeof line, shapes[i % 7], i);
    source += line;
  }
  Parsed p(source, {});
  ASSERT_TRUE(p.parsed->errors.empty());
  vesk::PyFormatState state(p.context);
  std::vector<vesk::FormatElement> room;
  // Leaves room for five elements per part on average; more than that would make the vector grow
  // inside the counted block.
  room.reserve(50000);
  vesk::PyElementBuffer buffer(state, std::move(room));
  vesk::PyFormatter f(buffer);
  size_t borrowed = 0;
  const long allocations = tolvo_test::allocations_during([&] {
    for (const vesk::PyStmt& statement : p.module().body) {
      const vesk::PyExpr& value = *statement.get_if<vesk::StmtExpr>()->value;
      // Each statement is a single literal, so its first part is the whole string. Anything that
      // is not a string literal is taken to be bytes, so a new shape of another kind, such as an
      // f-string, would need a branch of its own.
      vesk::StringLikePart part = value.kind() == vesk::ExprKind::StringLiteral
                                      ? vesk::StringLikePart(value.as<vesk::ExprStringLiteral>().value.parts()[0])
                                      : vesk::StringLikePart(value.as<vesk::ExprBytesLiteral>().value.parts()[0]);
      const vesk::NormalizedPart normalized = vesk::normalize_string_part(f.context(), std::nullopt, part);
      borrowed += !normalized.text.changed;
      // A failed ASSERT returns from the lambda alone, so the checks after the block still run, on
      // the counts gathered so far.
      ASSERT_TRUE(vesk::write_normalized_part(f, normalized));
    }
  });
  // Checks the borrowing separately from the allocations: a short rewritten text could fit in a
  // string's inline storage and allocate nothing, so a zero count would not prove that the part
  // was left unchanged.
  EXPECT_EQ(borrowed, 10000u);
  EXPECT_EQ(allocations, 0);
}

}  // namespace
