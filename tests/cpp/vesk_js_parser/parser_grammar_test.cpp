// Module code the parser accepts and refuses, each row also judged by node's
// module parser when node is on the machine.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "js_test_helpers.h"
#include "vesk_js_parser/parser.h"

namespace vesk {
namespace {

// Sends rows of JavaScript to parse_js_module and checks the verdict first, then the tree. One
// table must parse, one must fail with a single error, and a short third one parses here while
// node refuses it. The node test joins the three tables in the order accepted, refused, pattern
// rows, and finds each verdict by adding the sizes of the tables before it. The later tests take
// single programs and follow the child links a, b and items to check grouping, pattern conversion,
// decoded text and source ranges.
const std::vector<std::string> kAccepted = {
    "a = b / c / d",
    "a = /=/g.test(x)",
    "x = y\n/re/g",
    "a\n++b",
    "`a${b}c${`d${e}`}`",
    "tag`\\unicode`",
    "a?.b",
    "a?.[0]",
    "a?.()",
    "a?.b.c(d)?.[e]",
    "class A { #x = 1; static #y; get #z() { return 1 } static { } has(o) { return #x in o } }",
    "1_000_000n",
    "0x1Fn",
    "0b1010",
    "0o17",
    ".5e-3",
    "5..toString()",
    "0",
    "0.5",
    "import x, { y as z, \"s\" as w } from \"m\"; export * as ns from \"m\"; export { z as \"q\" }; export default class {}",
    "import * as ns from \"m\"; import \"side\"; import j from \"./d.json\" with { type: \"json\" }; export * from \"m\"",
    "export default async function () {}",
    "export default function f() {}",
    "export default (1 + 2);",
    "export const a = 1, b = 2; export function f() {} export class C {} export async function g() {}",
    "import.meta.url",
    "await import(\"m\")",
    "import(\"m\", { with: { type: \"json\" } })",
    "await x",
    "for await (const v of s) {}",
    "async x => x",
    "async (a, b) => a + b",
    "async function f() { await 1 }",
    "({ a, b: [c] } = {}) => c",
    "[a, , b = 1, ...c] = d",
    "({ a, b: { c = 1 }, ...d } = e)",
    "({ a = 1 } = b)",
    "[{ a = 1 }] = b",
    "for ({ a = 1 } of b) {}",
    "(a, b, ...c) => 0",
    "(a,) => 0",
    "() => {}",
    "(a ?? b) || c",
    "a ?? (b || c)",
    "(-x) ** 2",
    "2 ** -x",
    "a ** b ** c",
    "#!/usr/bin/env node\nx",
    "var \\u0061 = 1",
    "var \\u{62} = 1",
    "var \xcd\xba = 1",
    "var a\xe3\x82\x9b = 1",
    "var \xe0\xb8\xb3 = 1",
    "var x\xe2\x80\x8c = 1",
    "\"\xe2\x80\xa8\"",
    "\xef\xbb\xbf" "x\xe3\x80\x80=\xc2\xa0" "1",
    "a\xe2\x80\xa8" "b",
    "({ get a() {}, set a(v) {}, async *g() {}, [k]: 1, 1e3: 2, 10n: 3 })",
    "({ get: 1, set: 2, async: 3, static: 4, get() {}, async() {}, new: 5, if: 6 })",
    "class A extends B { constructor() { super(); super.x; new.target } static m() { super.m() } }",
    "class A { static x = 1; static async *[k]() {} 'constructor'() {} get; set; static; async }",
    "class A { static\nx }",
    "class A { a\nb = 1\n['c'] }",
    "label: for (;;) { continue label; break label; }",
    "switch (a) { case 1: b; break; default: c }",
    "try { a } catch { b } finally { c }",
    "try {} catch ([a, { b }]) {}",
    "do x; while (y) z",
    "if (a) b; else if (c) d; else { e }",
    "for (let i = 0, j; i < 1; i++) {} for (const k in o) {} for (var v of w) {}",
    "for (x.y of z) {} for ([a] of b) {}",
    "for (;;) break",
    "function* g() { yield; yield 1; yield* g(); const x = yield }",
    "new a.b.c(); new new A()(); new (a())(); new a`t`",
    "a = function () { return new.target }",
    "x = { __proto__: 1, ['__proto__']: 2, __proto__() {} }",
    "({ __proto__: a, __proto__: b } = c)",
    "`a\\`b${c}d\\${e}`",
    "/[/]/.test(a); /a\\/b/dgimsy; /a/v",
    "a = b\n(c)",
    "a\n?.5:b",
    "x = a ? b : c ? d : e",
    "a ||= b; a &&= c; a ?\?= d; a **= 2; a >>>= 1",
    "x = y => y; z = async y => y",
    "if (a) ;",
    "debugger;",
    "let [a] = b, { c } = d",
    "x = class Named extends (a, b) {}",
    "a = (b, c)",
    "(a) = 1; (a.b) = 2; [(a)] = 3",
    "typeof a; void 0; delete a.b; !a; ~a; +a; -a",
    "a in b; a instanceof b",
    "x = `${a}${b}`",
    "\"use strict\"; function f(a) { \"use strict\"; }",
};

// The Decisions' one known difference: regular expression patterns are not
// checked, so node refuses these and we accept them.
const std::vector<std::string> kAcceptedPatternNotChecked = {"/(/", "/a{2,1}/"};

const std::vector<std::string> kRefused = {
    "let x: number",
    "<div/>",
    "`\\unicode`",
    "a?.b`t`",
    "new a?.b()",
    "a ?? b || c",
    "a || b ?? c",
    "a ?? b && c",
    "-x ** 2",
    "await x ** 2",
    "1__0",
    "1_",
    "0_1",
    "1._5",
    "07",
    "08",
    "0x",
    "1e",
    "1.5n",
    "\"\\08\"",
    "\"\\8\"",
    "\"\\1\"",
    "\"\\x4\"",
    "\"\\u{110000}\"",
    "5.toString()",
    "3in a",
    "async\n(x) => x",
    "async x\n=> x",
    "(a)\n=> a",
    "\\u0069f (x) {}",
    "var \\u0031 = 1",
    "let await = 1",
    "let yield = 1",
    "({ a = 1 })",
    "[{ a = 1 }]",
    "({ a = 1 }).b = 1",
    "<!-- x",
    "/* a\n */ --> 1",
    "/a/gg",
    "/a/uv",
    "/a/x",
    "/a\n/",
    "with (a) {}",
    "return 1",
    "let package = 1",
    "var implements",
    "class A { constructor(){} constructor(){} }",
    "class A { get constructor() {} }",
    "class A { constructor = 1 }",
    "class A { static prototype() {} }",
    "\"unterminated",
    "'a\nb'",
    "`unterminated",
    "/* unterminated",
    "a = 1 = 2",
    "a + 1 = 2",
    "a++ = 1",
    "++a++",
    "a?.b = 1",
    "[...a, b] = c",
    "[...a,] = c",
    "({ ...a, } = c)",
    "({ a() {} } = b)",
    "({ a: 1 } = b)",
    "([a]) = 1",
    "(...a)",
    "()",
    "(a, b) + 1 => 2",
    "a => {} + 1",
    "if (a) function f() {}",
    "if (a) let b = 1",
    "while (a) class A {}",
    "{ import x from \"m\" }",
    "function f() { export const a = 1 }",
    "export { \"s\" }",
    "export { if }",
    "import { if } from \"m\"",
    "import { \"s\" } from \"m\"",
    "import j from \"m\" with { type: \"json\", type: \"json\" }",
    "const a",
    "let [a]",
    "for (let a = 1 of b) {}",
    "for (let a, b of c) {}",
    "for (async of x) {}",
    "for await (x in y) {}",
    "function f() { for await (x of y) {} }",
    "function f() { await x }",
    "async function f(a = await b) {}",
    "class A { x = await 1 }",
    "throw\na",
    "try {}",
    "switch (a) { default: default: }",
    "new.target",
    "new.foo",
    "import.foo",
    "super()",
    "x = { m() { super() } }",
    "x = { f: function () { super.x } }",
    "class A { #a; m() { delete this.#a } }",
    "#x",
    "1 + #x in o",
    "({ get a(b) {} })",
    "({ set a() {} })",
    "({ set a(...b) {} })",
    "a\n++\n",
    "a => a => {}()",
    "x = function* () { function* h(a = yield) {} }",
    "function* g() { (a = yield) => a }",
    "let x = 1 let y = 2",
    "a.1",
    "@dec class A {}",
    "using x = f()",
    "a \xe2\x80\x8b b",
    // A reserved word as shorthand binding, then a scanner error: no hang.
    "function f({ in\x01 }) {}",
};

TEST(JsGrammar, AcceptsModuleCode) {
  for (const std::string& text : kAccepted) {
    const JsParsedProgram parsed = parse_js_module(text);
    // EXPECT lets the loop go on, so one run reports each row that is wrongly refused, together
    // with the parser's message.
    EXPECT_TRUE(parsed.ok()) << text << "\n  " << (parsed.ok() ? "" : parsed.errors[0].message);
  }
  for (const std::string& text : kAcceptedPatternNotChecked) EXPECT_TRUE(parse_js_module(text).ok()) << text;
}

TEST(JsGrammar, RefusesWhatModuleCodeForbids) {
  for (const std::string& text : kRefused) {
    const JsParsedProgram parsed = parse_js_module(text);
    // The checks below read errors[0], so a row that parses ends the test here instead of indexing
    // an empty list.
    ASSERT_FALSE(parsed.ok()) << text;
    // One error per text even where the rest of the input would be wrong too.
    EXPECT_EQ(parsed.errors.size(), 1u) << text;
    // The end may equal the text's size, which leaves room for an error at the end of the input,
    // as in an unterminated string. With start not above end, the range can be cut out of the
    // source without a further check.
    EXPECT_LE(parsed.errors[0].end, text.size()) << text;
    EXPECT_LE(parsed.errors[0].start, parsed.errors[0].end) << text;
  }
}

TEST(JsGrammar, NodeAgreesWithEveryRow) {
  // A copy, because the tables are constant and the other two are appended to it. The order of the
  // appends fixes the index arithmetic below.
  std::vector<std::string> texts = kAccepted;
  texts.insert(texts.end(), kRefused.begin(), kRefused.end());
  texts.insert(texts.end(), kAcceptedPatternNotChecked.begin(), kAcceptedPatternNotChecked.end());
  // One entry per text: no value when node accepts it, node's message when it refuses.
  const std::vector<std::optional<std::string>> verdicts = js_test::node_verdicts(texts);
  // An empty list stands for a machine without node. It must be told apart before the size check,
  // which would otherwise fail there.
  if (verdicts.empty()) GTEST_SKIP() << "node is not installed";
  // The loops index verdicts by table sizes, so a short answer has to stop the test before they
  // run.
  ASSERT_EQ(verdicts.size(), texts.size());
  for (size_t i = 0; i < kAccepted.size(); ++i)
    EXPECT_FALSE(verdicts[i].has_value()) << kAccepted[i] << "\n  node: " << verdicts[i].value_or("");
  for (size_t i = 0; i < kRefused.size(); ++i)
    EXPECT_TRUE(verdicts[kAccepted.size() + i].has_value()) << kRefused[i];
  for (size_t i = 0; i < kAcceptedPatternNotChecked.size(); ++i) {
    // Skips the verdicts of both earlier tables, so the pattern rows start at kAccepted.size() +
    // kRefused.size().
    const auto& verdict = verdicts[kAccepted.size() + kRefused.size() + i];
    ASSERT_TRUE(verdict.has_value()) << kAcceptedPatternNotChecked[i];
    // Node must refuse the row for its pattern. Any other message would mean that the row holds a
    // second error which our parser lets through.
    EXPECT_TRUE(verdict->starts_with("Invalid regular expression")) << *verdict;
  }
}

TEST(JsGrammar, TreeShapes) {
  {
    // A division after an identifier, not a regular expression.
    const JsParsedProgram parsed = parse_js_module("x = y\n/re/g");
    ASSERT_TRUE(parsed.ok());
    // One statement: a line break ends a statement only where the next token cannot continue it,
    // and `/` can continue `x = y`.
    ASSERT_EQ(parsed.program->count, 1u);
    // items[0] is the expression statement and its a is the expression; the blocks below use the
    // same two steps.
    const JsNode* assignment = parsed.program->items[0]->a;
    ASSERT_EQ(assignment->kind, JsNodeKind::AssignmentExpression);
    // The right side is `(y / re) / g`. Had the scanner read `/re/g` as a regular expression, the
    // line break would have split the program in two.
    EXPECT_EQ(assignment->b->kind, JsNodeKind::BinaryExpression);
  }
  {
    // ASI before `++` on a new line.
    const JsParsedProgram parsed = parse_js_module("a\n++b");
    ASSERT_TRUE(parsed.ok());
    ASSERT_EQ(parsed.program->count, 2u);
    // The flag tells `++b` from `b++`, so the operator belongs to the second statement and not to
    // the `a` before it.
    EXPECT_TRUE(parsed.program->items[1]->a->has(kJsPrefix));
  }
  {
    // `**` groups to the right, `-` to the left; `??` keeps its operands.
    const JsParsedProgram parsed = parse_js_module("a ** b ** c; a - b - c");
    ASSERT_TRUE(parsed.ok());
    const JsNode* power = parsed.program->items[0]->a;
    EXPECT_EQ(power->a->kind, JsNodeKind::IdentifierReference);
    // A plain name on the left and a binary node on the right is `a ** (b ** c)`. The subtraction
    // below shows the mirror image, `(a - b) - c`.
    EXPECT_EQ(power->b->kind, JsNodeKind::BinaryExpression);
    const JsNode* minus = parsed.program->items[1]->a;
    EXPECT_EQ(minus->a->kind, JsNodeKind::BinaryExpression);
    EXPECT_EQ(minus->b->kind, JsNodeKind::IdentifierReference);
  }
  {
    // Patterns from the cover grammar: targets stay references, arrow
    // parameters become bindings.
    const JsParsedProgram parsed = parse_js_module("({ a, b: [c = 1] } = d); ({ e }) => e");
    ASSERT_TRUE(parsed.ok());
    // Two steps of a after the statement: the parentheses are a node of their own, and the
    // assignment is inside it.
    const JsNode* assignment = parsed.program->items[0]->a->a;
    ASSERT_EQ(assignment->a->kind, JsNodeKind::ObjectPattern);
    // For the shorthand `a`, b is the target node. It stays a reference because the assignment
    // writes to an existing variable and declares nothing.
    EXPECT_EQ(assignment->a->items[0]->b->kind, JsNodeKind::IdentifierReference);
    const JsNode* array = assignment->a->items[1]->b;
    ASSERT_EQ(array->kind, JsNodeKind::ArrayPattern);
    // Inside a pattern `c = 1` is a target with a default; the same text in an array value would
    // be an assignment.
    EXPECT_EQ(array->items[0]->kind, JsNodeKind::AssignmentPattern);
    const JsNode* arrow = parsed.program->items[1]->a;
    ASSERT_EQ(arrow->kind, JsNodeKind::ArrowFunctionExpression);
    // The path is the first parameter, its first property, then that property's target. Here the
    // name is a binding, since an arrow parameter declares it.
    EXPECT_EQ(arrow->items[0]->items[0]->b->kind, JsNodeKind::BindingIdentifier);
  }
  {
    // The optional chain is one ChainExpression around the whole chain.
    const JsParsedProgram parsed = parse_js_module("a?.b.c()");
    ASSERT_TRUE(parsed.ok());
    const JsNode* chain = parsed.program->items[0]->a;
    ASSERT_EQ(chain->kind, JsNodeKind::ChainExpression);
    // The outermost link is the call, so the chain node wraps `a?.b.c()` as a whole, all 8 bytes,
    // and not just `a?.b`, where the `?.` stands.
    EXPECT_EQ(chain->a->kind, JsNodeKind::CallExpression);
    EXPECT_EQ(chain->start, 0u);
    EXPECT_EQ(chain->end, 8u);
  }
  {
    // Local export names are references; re-exported ones are not.
    const JsParsedProgram parsed = parse_js_module("let x; export { x as y }; export { z } from \"m\"");
    ASSERT_TRUE(parsed.ok());
    // items[1] is the export statement, items[0] its first specifier and a the name before `as`.
    // With `from`, as in the next statement, that name belongs to the other module and must not be
    // resolved here.
    EXPECT_EQ(parsed.program->items[1]->items[0]->a->kind, JsNodeKind::IdentifierReference);
    EXPECT_EQ(parsed.program->items[2]->items[0]->a->kind, JsNodeKind::PropertyName);
  }
}

TEST(JsGrammar, StringAndTemplateValues) {
  const JsParsedProgram parsed =
      parse_js_module("a = ['\\x41\\u0042\\u{43}\\n\\\n\\0', '\\uD83D\\uDE00', tag`\\u{`, `a\r\nb`]");
  ASSERT_TRUE(parsed.ok());
  const JsNode* array = parsed.program->items[0]->a->b;
  // Three escapes give A, B and C, then a line feed; the backslash before a real line break adds
  // nothing, and `\0` adds a zero byte. The length 5 is written out because a view made from the
  // bare literal would stop at that zero.
  EXPECT_EQ(array->items[0]->text, std::string_view("ABC\n\0", 5));
  // The two surrogate escapes join into one code point, U+1F600, stored as four bytes of UTF-8 and
  // not as two separate halves.
  EXPECT_EQ(array->items[1]->text, "\xF0\x9F\x98\x80");
  const JsNode* tagged = array->items[2]->b->items[0];
  // A tagged template may hold a broken escape, so the chunk carries a flag and the parse
  // succeeds. Without a tag the same kind of escape is an error, as a row of kRefused shows.
  EXPECT_TRUE(tagged->has(kJsInvalidEscape));
  // The source holds a real carriage return and line feed, which a template's value turns into one
  // line feed.
  EXPECT_EQ(array->items[3]->items[0]->text, "a\nb");
}

TEST(JsGrammar, IdentifierNamesAreDecodedAndRangesCoverTheSpelling) {
  const std::string text = "var \\u0061 = 1; \xcd\xba; o.\\u{62};";
  const JsParsedProgram parsed = parse_js_module(text);
  ASSERT_TRUE(parsed.ok());
  std::vector<std::tuple<std::string, uint32_t, uint32_t>> names;
  for (const JsNode* node : js_test::all_nodes(*parsed.program))
    if (is_identifier_like(node->kind)) names.emplace_back(node->text, node->start, node->end);
  const std::vector<std::tuple<std::string, uint32_t, uint32_t>> expected = {
      {"a", 4, 10}, {"\xcd\xba", 16, 18}, {"o", 20, 21}, {"b", 22, 28}};
  EXPECT_EQ(names, expected);
}

}  // namespace
}  // namespace vesk
