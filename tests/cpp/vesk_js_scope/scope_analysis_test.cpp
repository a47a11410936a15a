// The scope analysis: early errors (each row also judged by node), the
// resolution of references (each row also checked against eslint-scope),
// the tables and their lookups, and deep and large input.
#include "vesk_js_scope/scope_analysis.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "test_support/command_output.h"
#include "test_support/required_inputs.h"
#include "test_support/small_stack.h"
#include "vesk_js_parser/parser.h"

namespace vesk {
namespace {

using Unresolved = std::vector<std::tuple<std::string, uint32_t, uint32_t>>;

// The first error of parsing and analysing `text`, or nullopt.
std::optional<std::string> first_error(const std::string& text) {
  const JsParsedProgram parsed = parse_js_module(text);
  // A failed parse returns here, so the analysis sees only programs that parsed. A row may
  // therefore be refused by either stage, and callers cannot tell which.
  if (!parsed.ok()) return parsed.errors[0].message;
  const JsScopeAnalysis analysis = analyze_js_scopes(parsed);
  if (!analysis.ok()) return analysis.errors[0].message;
  return std::nullopt;
}

// Flattens the groups into one entry per reference. The ids in a group index analysis.references,
// which gives each node's range.
Unresolved unresolved_of(const JsScopeAnalysis& analysis) {
  Unresolved out;
  for (const JsUnresolvedName& group : analysis.unresolved())
    for (uint32_t id : group.references)
      out.emplace_back(std::string(group.name), analysis.references[id].node->start, analysis.references[id].node->end);
  // Groups are by name, so the flat list is not in source order: `x; y; x` gives x at 0, x at 6,
  // then y at 3. Sorting by start, then end, then name puts y in the middle and makes the result
  // comparable with the expected lists.
  std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
    return std::tie(std::get<1>(a), std::get<2>(a), std::get<0>(a)) <
           std::tie(std::get<1>(b), std::get<2>(b), std::get<0>(b));
  });
  return out;
}

// The process id in the name keeps test processes that run at the same time apart. Within a
// process the path is the same on each call, so a test removes the directory before another fills
// it.
std::filesystem::path scratch_dir() {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("vesk_js_scope_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  return dir;
}

// Each row must fail in the parser or in the analysis; `new.target`, for one, is refused by the
// parser already. Rows are kept as separate small programs because only the first error is looked
// at.
const std::vector<std::string> kRefused = {
    "break;", "while (a) { } continue;", "L: { continue L; }", "for (;;) { break M; }", "L: L: x;",
    "function f() { L: for (;;) { () => { break L; } } }", "switch (a) { case 1: continue; }",
    "delete x;",
    "eval = 1;", "arguments = 1;", "let eval = 1;", "function f(eval) {}", "({ arguments } = o);",
    "let a; let a;", "let a; var a;", "var a; let a;", "function a(){} function a(){}", "function a(){} var a;",
    "{ let a; { var a; } }", "{ { var a; } let a; }", "function f(a) { let a; }", "try {} catch (e) { let e; }",
    "for (let x of y) { var x; }", "import { a } from \"m\"; let a;", "import a from \"m\"; import { b as a } from \"n\";",
    "{ function f() {} function f() {} }", "class C {} class C {}", "const c = 1; function c() {}",
    "switch (a) { case 1: let b; case 2: let b; }", "try {} catch ([e, e]) {}",
    "function f(a, a) {}", "(a, a) => 1", "function f(a, [b, a]) {}", "function f(a = 1) { \"use strict\" }",
    "export { x };", "let a; export { a }; export { a };", "export default 1; export default 2;",
    "export let a = 1; export function a() {}", "export const { b } = o, c = 2; export { d as b }; let d;",
    "class A { #x; #x; }", "class A { m() { this.#y } }", "this.#x", "class A { #constructor() {} }",
    "class A { get #a() {} get #a() {} }", "class A { static get #a() {} set #a(v) {} }",
    "class A { m() { return #z in this } }",
    "new.target", "function f() { super.x }", "class A { constructor() { super() } }",
    "({ __proto__: 1, __proto__: 2 })",
    "class A { x = arguments }", "class A { static { arguments } }", "class A { static { await } }",
    "label: function f(){}", "function* g() { function* h(a = yield) {} }",
};

// Several rows are the allowed twin of a refused one: `var e` may repeat a simple catch parameter
// where `let e` may not, and `break L` may leave a labelled block where `continue L` needs a loop.
const std::vector<std::string> kAccepted = {
    "class A { get #a() {} set #a(v) {} }",
    "function f() { arguments } let x; { let x; x }",
    "class A { #x; m() { return class { n(o) { return o.#x } } } }",
    "class A { #x; static has(o) { return #x in o } }",
    "function f() { var a; var a; function a() {} }",
    "function f(a) { var a; }",
    "try {} catch (e) { var e; }",
    "L: for (;;) { M: for (;;) { continue L; } }",
    "L: { break L; }",
    "L: L2: for (;;) { continue L; }",
    "L: { } L: { }",
    "let x; export { x as y, x as z };",
    "export { a as b } from \"m\"; export { a as c } from \"m\"; export * from \"m\"; export * from \"n\";",
    "for (let i of a) { let i; }",
    "switch (a) { case 1: { let b; } case 2: { let b; } }",
    "var a; var a; { var a; }",
    "function f() {} var g = function f() {};",
    "export default function f() {} f();",
    "export default class C {} new C();",
    "(function () { var arguments2 = arguments; })",
};

TEST(JsScope, RefusesTheEarlyErrors) {
  // Only the presence of an error is checked. The node test below judges whether the row deserves
  // one.
  for (const std::string& text : kRefused) EXPECT_TRUE(first_error(text).has_value()) << text;
}

TEST(JsScope, AcceptsWhatTheLanguageAllows) {
  for (const std::string& text : kAccepted) EXPECT_EQ(first_error(text), std::nullopt) << text;
}

TEST(JsScope, NodeAgreesWithEveryRow) {
  // Empty output from the version query means that node could not be run, so the test is skipped
  // and not failed.
  if (tolvo_test::command_output("node --version 2>/dev/null").empty()) GTEST_SKIP() << "node is not installed";
  const std::filesystem::path dir = scratch_dir();
  std::string list;
  std::vector<std::string> rows = kRefused;
  // Refused rows come first, so an index at or above kRefused.size() marks a row that node must
  // accept.
  rows.insert(rows.end(), kAccepted.begin(), kAccepted.end());
  for (size_t i = 0; i < rows.size(); ++i) {
    const std::filesystem::path path = dir / (std::to_string(i) + ".mjs");
    // The stream is a temporary: it is closed, and so flushed, at the end of this statement,
    // before node opens the file. The list file below depends on the same thing.
    std::ofstream(path) << rows[i];
    list += path.string() + "\n";
  }
  std::ofstream(dir / "list.txt") << list;
  // The macro is joined to its neighbours as a string literal, so it must expand to one. The
  // script reads file paths on its standard input, one to a line.
  const std::string output = tolvo_test::command_output(
      "node --experimental-vm-modules --no-warnings '" VESK_NODE_MODULE_CHECK "' < '" + (dir / "list.txt").string() + "'");
  // The output is already in memory, and removing the files here leaves nothing behind when an
  // assertion below ends the test early.
  std::filesystem::remove_all(dir);
  std::istringstream in(output);
  std::string line;
  for (size_t i = 0; i < rows.size(); ++i) {
    // Verdicts are matched to rows by position alone, so a missing line stops the test; going on
    // would judge the later rows by stale text.
    ASSERT_TRUE(std::getline(in, line)) << "node gave no verdict for " << rows[i];
    EXPECT_EQ(line == "ok", i >= kRefused.size()) << rows[i] << "\n  node: " << line;
  }
}

// The unresolved names must be listed in order of their start, because both tests compare them
// with sorted lists.
struct ResolutionRow {
  const char* program;
  Unresolved unresolved;
};

// Offsets are bytes from the start of the program: in `{ let y; } y` the last y is at 11 and lies
// outside the block that declares one. In `function f(a = b) { var b }` the default at 15 does not
// see the body's variable, so it stays unresolved.
const std::vector<ResolutionRow> kResolution = {
    {"x; var x;", {}},
    {"{ let y; } y", {{"y", 11, 12}}},
    {"function f(a = b) { var b }", {{"b", 15, 16}}},
    {"function f(a = () => b) { let b }", {{"b", 21, 22}}},
    {"class C extends C {}", {}},
    {"(function g() { g })", {}},
    {"try {} catch ({ message }) { message }", {}},
    {"arguments; () => arguments; function f() { arguments }", {{"arguments", 0, 9}, {"arguments", 17, 26}}},
    {"function f() { () => arguments }", {}},
    {"typeof u", {{"u", 7, 8}}},
    {"lbl: x", {{"x", 5, 6}}},
    {"a.b; ({ c: d }); ({ e })", {{"a", 0, 1}, {"d", 11, 12}, {"e", 20, 21}}},
    {"let x; export { x as y }", {}},
    {"let { a = b } = c", {{"b", 10, 11}, {"c", 16, 17}}},
    {"class A { [k] = v; static s = w }", {{"k", 11, 12}, {"v", 16, 17}, {"w", 30, 31}}},
    {"let x; { let x; x }", {}},
    {"\\u0061; var a", {}},
    {"switch (x) { case 1: let x; }", {{"x", 8, 9}}},
    {"for (let i of i) {}", {}},
    {"import { a as b } from 'm'; a; b", {{"a", 28, 29}}},
    {"function f() { new.target } import.meta; o.p; l: for (;;) break l", {{"o", 41, 42}}},
    {"x = class Y { m() { return Y } }; Y", {{"x", 0, 1}, {"Y", 34, 35}}},
    // Defaults that skip the body's bindings, in siblings and around inner
    // scopes; vars hoisted out of nested blocks; shadowing in both orders.
    {"function f(a = b, c = () => b) { var b; b }", {{"b", 15, 16}, {"b", 28, 29}}},
    {"let b; function f(a = b) { var b } b", {}},
    {"function f(a = x) { var x } function g(b = x) { let y = x } var x", {}},
    {"{ let a; { { var b; } b } } b; { c; { var c } }", {}},
    {"try { e } catch (e) { e; { let e; e } } e", {{"e", 6, 7}, {"e", 40, 41}}},
    {"window.foo(undefined, globalThis, console)",
     {{"window", 0, 6}, {"undefined", 11, 20}, {"globalThis", 22, 32}, {"console", 34, 41}}},
};

TEST(JsScope, ResolvesReferencesThroughTheScopes) {
  for (const ResolutionRow& row : kResolution) {
    const std::string text = row.program;
    const JsParsedProgram parsed = parse_js_module(text);
    ASSERT_TRUE(parsed.ok()) << text;
    const JsScopeAnalysis analysis = analyze_js_scopes(parsed);
    // An early error would leave no meaningful resolution to compare, so a row in this table must
    // also be free of those.
    ASSERT_TRUE(analysis.ok()) << text << ": " << analysis.errors[0].message;
    EXPECT_EQ(unresolved_of(analysis), row.unresolved) << text;
  }
}

// Writes `texts` as a JSON list of strings.
std::string json_list(const std::vector<std::string>& texts) {
  // Escapes only quotes and backslashes, so the texts must hold no control characters; the
  // resolution rows hold none.
  std::string out = "[";
  for (const std::string& text : texts) {
    // The opening bracket is already there, so a size above 1 means that an element was written
    // and a comma is due.
    if (out.size() > 1) out += ",";
    out += '"';
    for (char c : text) {
      if (c == '"' || c == '\\') out += '\\';
      out += c;
    }
    out += '"';
  }
  return out + "]";
}

TEST(JsScope, EslintScopeAgreesWithEveryResolutionRow) {
  if (tolvo_test::command_output("node --version 2>/dev/null").empty()) GTEST_SKIP() << "node is not installed";
  // The package is looked up where a system install puts it, the same directory that NODE_PATH
  // names in the command below.
  if (!std::filesystem::is_directory("/usr/share/nodejs/eslint-scope"))
    TOLVO_SKIP_MISSING_TEST_INPUT("eslint-scope (node-eslint-scope) is not installed");
  std::vector<std::string> texts;
  for (const ResolutionRow& row : kResolution) texts.push_back(row.program);
  const std::filesystem::path dir = scratch_dir();
  std::ofstream(dir / "rows.json") << json_list(texts);
  const std::string output = tolvo_test::command_output("NODE_PATH=/usr/share/nodejs node '" VESK_JS_SCOPE_ORACLE
                                                        "' < '" + (dir / "rows.json").string() + "'");
  std::filesystem::remove_all(dir);
  // Every row is ASCII: UTF-16 indices are byte offsets. Read each row's
  // "through":[[name,start,end],...] in order.
  size_t at = 0;
  for (const ResolutionRow& row : kResolution) {
    // The search starts where the previous row's list ended, so the lists are taken in the order
    // of the rows.
    at = output.find("\"through\":[", at);
    ASSERT_NE(at, std::string::npos) << row.program;
    // Steps over the 11 characters of the marker, to the first entry or to the closing bracket of
    // an empty list.
    at += 11;
    Unresolved theirs;
    // For `["y",11,12]` with `at` on the bracket, the name starts 2 further on. name_end is the
    // quote after it, and 2 past that is the first digit of the start. stoul stops at the comma,
    // the next find locates that comma, and the end is read after it.
    while (output[at] == '[') {
      const size_t name_end = output.find('"', at + 2);
      const std::string name = output.substr(at + 2, name_end - at - 2);
      size_t comma = name_end + 2;
      const uint32_t start = static_cast<uint32_t>(std::stoul(output.substr(comma)));
      comma = output.find(',', comma);
      const uint32_t end = static_cast<uint32_t>(std::stoul(output.substr(comma + 1)));
      theirs.emplace_back(name, start, end);
      // Moves past the entry's closing bracket. A comma there means another entry follows;
      // otherwise the loop ends on the bracket that closes the list.
      at = output.find(']', comma) + 1;
      if (output[at] == ',') ++at;
    }
    // The same order as in unresolved_of, so both tests can share one table of expected lists.
    std::sort(theirs.begin(), theirs.end(), [](const auto& a, const auto& b) {
      return std::tie(std::get<1>(a), std::get<2>(a), std::get<0>(a)) <
             std::tie(std::get<1>(b), std::get<2>(b), std::get<0>(b));
    });
    EXPECT_EQ(theirs, row.unresolved) << row.program;
  }
}

TEST(JsScope, TablesAndLookups) {
  const std::string text = "let x; { let x; x = 1; x += 2; x++ } x; ({ x } = o); function f(p) { return p + x }";
  const JsParsedProgram parsed = parse_js_module(text);
  ASSERT_TRUE(parsed.ok());
  const JsScopeAnalysis analysis = analyze_js_scopes(parsed);
  ASSERT_TRUE(analysis.ok());
  // The inner x (declared at 13..14) holds the three references of the block.
  const JsSymbol* inner = nullptr;
  // Starts as "no symbol" and is set together with the pointer, so a search that finds nothing is
  // caught by the assertion after the loop.
  uint32_t inner_id = kJsNone;
  for (uint32_t id = 0; id < analysis.symbols.size(); ++id) {
    // Two symbols are named x, so the declaration's position picks the inner one. The name is
    // tested first, which also keeps the declaration of an implicit symbol, which may be null,
    // from being read.
    if (analysis.symbols[id].name == "x" && analysis.symbols[id].declaration->start == 13) {
      inner = &analysis.symbols[id];
      inner_id = id;
    }
  }
  ASSERT_NE(inner, nullptr);
  EXPECT_EQ(inner->kind, JsDeclarationKind::Let);
  // symbol_of leads from the declaring node back to the same id, so the two lookups must agree.
  EXPECT_EQ(analysis.symbol_of(*inner->declaration), inner_id);
  const std::span<const uint32_t> refs = analysis.references_of(inner_id);
  // The declaration itself is not among the references; only the three uses after it are, in
  // source order.
  ASSERT_EQ(refs.size(), 3u);
  const JsReference& assign = analysis.references[refs[0]];
  const JsReference& compound = analysis.references[refs[1]];
  const JsReference& update = analysis.references[refs[2]];
  EXPECT_EQ(assign.node->start, 16u);
  // A plain `=` only writes, while `+=` and `++` need the old value and count as both a read and a
  // write.
  EXPECT_TRUE(assign.write && !assign.read);
  EXPECT_TRUE(compound.write && compound.read);
  EXPECT_TRUE(update.write && update.read);
  EXPECT_EQ(analysis.reference_of(*assign.node), refs[0]);
  // The outer x: the plain read, the shorthand pattern's write and the read
  // inside the function.
  const uint32_t outer_id = analysis.symbol_of(*parsed.program->items[0]->items[0]->a);
  ASSERT_NE(outer_id, kJsNone);
  const std::span<const uint32_t> outer_refs = analysis.references_of(outer_id);
  ASSERT_EQ(outer_refs.size(), 3u);
  EXPECT_TRUE(analysis.references[outer_refs[0]].read && !analysis.references[outer_refs[0]].write);
  // `({ x } = o)` assigns to x without reading it, although the shorthand looks like a use of its
  // value.
  EXPECT_TRUE(analysis.references[outer_refs[1]].write && !analysis.references[outer_refs[1]].read);
  EXPECT_EQ(analysis.references[outer_refs[2]].node->start, 80u);
  // Non-references have no entry; `o` is the one unresolved name.
  EXPECT_EQ(analysis.reference_of(*parsed.program->items[0]->items[0]->a), kJsNone);
  // The parameter p resolves inside f and both x's have symbols, which leaves one group.
  ASSERT_EQ(analysis.unresolved().size(), 1u);
  EXPECT_EQ(analysis.unresolved()[0].name, "o");
}

TEST(JsScope, ResolvesEscapedNamesAndImplicitArguments) {
  const std::string text = "\\u0061; var a; function f() { return arguments }";
  const JsParsedProgram parsed = parse_js_module(text);
  ASSERT_TRUE(parsed.ok());
  const JsScopeAnalysis analysis = analyze_js_scopes(parsed);
  ASSERT_TRUE(analysis.ok());
  // The use of a and the use of arguments. `var a` has no initial value and adds no reference.
  ASSERT_EQ(analysis.references.size(), 2u);
  EXPECT_EQ(analysis.references[0].node->start, 0u);
  // The range covers the six characters of the escape, while the lookup uses the decoded name `a`.
  EXPECT_EQ(analysis.references[0].node->end, 6u);
  ASSERT_NE(analysis.references[0].symbol, kJsNone);
  // The use comes before the declaration and still finds it, since a var belongs to its whole
  // scope.
  EXPECT_EQ(analysis.symbols[analysis.references[0].symbol].kind, JsDeclarationKind::Var);
  ASSERT_NE(analysis.references[1].symbol, kJsNone);
  const JsSymbol& arguments = analysis.symbols[analysis.references[1].symbol];
  EXPECT_EQ(arguments.kind, JsDeclarationKind::ImplicitArguments);
  // No node declares this symbol, so code that goes through the symbols must test the declaration
  // before using it.
  EXPECT_EQ(arguments.declaration, nullptr);
  EXPECT_TRUE(analysis.unresolved().empty());
}

// The starts of the references resolved to the symbol declared at `declared`.
std::vector<uint32_t> reference_starts(const JsScopeAnalysis& analysis, uint32_t declared) {
  std::vector<uint32_t> starts;
  for (uint32_t id = 0; id < analysis.symbols.size(); ++id) {
    const JsNode* declaration = analysis.symbols[id].declaration;
    // Skips implicit symbols, which have no declaration. The loop does not stop at a match, so
    // symbols that share a start have their references joined, and a position that declares
    // nothing gives an empty list.
    if (!declaration || declaration->start != declared) continue;
    for (uint32_t reference : analysis.references_of(id)) starts.push_back(analysis.references[reference].node->start);
  }
  return starts;
}

TEST(JsScope, ParameterDefaultsReadPastTheBody) {
  // The defaults (directly and in an arrow) read the outer `b`; only the
  // body reads its own. A parameter, though, is seen by the defaults after it.
  const std::string text = "let b; function f(a = b, c = () => b) { var b; b } function g(p, q = p) { var p; p }";
  const JsParsedProgram parsed = parse_js_module(text);
  ASSERT_TRUE(parsed.ok());
  const JsScopeAnalysis analysis = analyze_js_scopes(parsed);
  ASSERT_TRUE(analysis.ok());
  // The outer b at 4 owns the default at 22 and the one inside the arrow at 35. The body's b,
  // declared at 44, owns only the use at 47.
  EXPECT_EQ(reference_starts(analysis, 4), (std::vector<uint32_t>{22, 35}));
  EXPECT_EQ(reference_starts(analysis, 44), (std::vector<uint32_t>{47}));
  // `var p` reuses the parameter's symbol: the default and the body read it.
  EXPECT_EQ(reference_starts(analysis, 62), (std::vector<uint32_t>{69, 81}));
  EXPECT_TRUE(analysis.unresolved().empty());
}

TEST(JsScope, DeepNestingAnalysesOrMeetsTheParserLimit) {
  tolvo_test::run_with_stack(4 * 1024 * 1024, [] {
    // Each depth builds two programs: blocks that each declare their own `a`, and a chain of
    // arrows that each take an `a` as parameter.
    for (int levels : {1000, 100000}) {
      std::string blocks, arrows = "x = ";
      for (int i = 0; i < levels; ++i) blocks += "{ let a; ";
      blocks += "a";
      for (int i = 0; i < levels; ++i) blocks += " }";
      for (int i = 0; i < levels; ++i) arrows += "a => ";
      arrows += "a";
      for (const std::string& text : {blocks, arrows}) {
        const JsParsedProgram parsed = parse_js_module(text);
        if (!parsed.ok()) {
          EXPECT_EQ(parsed.errors[0].message, "Too deeply nested");
          // A refusal is allowed only at the greater depth. Should the parser accept that depth,
          // the analysis has to handle it on the same stack.
          EXPECT_EQ(levels, 100000);
          continue;
        }
        const JsScopeAnalysis analysis = analyze_js_scopes(parsed);
        EXPECT_TRUE(analysis.ok());
        // The innermost `a` resolves; only `x` of the arrows is unresolved.
        ASSERT_FALSE(analysis.references.empty());
        // References are in source order, so the last one is the `a` in the middle, seen through
        // all the levels around it.
        EXPECT_NE(analysis.references.back().symbol, kJsNone);
        EXPECT_EQ(analysis.references.back().node->text, "a");
        // The loop works on copies, so the two programs are told apart by their text. The arrows
        // assign to an undeclared `x`, and the blocks leave nothing unresolved.
        EXPECT_EQ(analysis.unresolved().size(), text == arrows ? 1u : 0u);
      }
    }
  });
}

// The tables of one analysis leave nothing behind for the next on the same
// thread: a program analysed after a large one gets what a fresh thread
// gets. Unresolved groups come in the order of their first reference.
TEST(JsScope, ConsecutiveAnalysesShareNothing) {
  // Declares b0 to b4999 and leaves a0 to a4999 unresolved. The small program reuses b0 and a1
  // without a top-level declaration, so an entry left over from the large one would change how
  // they resolve.
  std::string large;
  for (int i = 0; i < 5000; ++i) large += "let b" + std::to_string(i) + " = a" + std::to_string(i) + ";\n";
  const std::string small = "b0; a1; function f(b0) { return b0 + a1 + arguments } b0; c; a1;";
  using Summary = std::tuple<std::vector<std::string>, std::vector<uint32_t>, std::vector<std::vector<uint32_t>>>;
  const auto summary = [](const std::string& text) {
    const JsParsedProgram parsed = parse_js_module(text);
    const JsScopeAnalysis analysis = analyze_js_scopes(parsed);
    Summary out;
    for (const JsUnresolvedName& group : analysis.unresolved()) {
      // The names are copied into strings because the program and its analysis end with this call.
      std::get<0>(out).emplace_back(group.name);
      std::get<2>(out).emplace_back(group.references.begin(), group.references.end());
    }
    // Unresolved references are included with kJsNone, so a wrongly resolved name shows up even
    // when the groups look right.
    for (const JsReference& reference : analysis.references) std::get<1>(out).push_back(reference.symbol);
    return out;
  };
  const Summary large_first = summary(large);
  const Summary after = summary(small);
  Summary fresh;
  // A new thread starts with tables of its own, and the join makes sure that the result is
  // complete before it is compared.
  std::thread([&] { fresh = summary(small); }).join();
  EXPECT_EQ(after, fresh);
  EXPECT_EQ(std::get<0>(after), (std::vector<std::string>{"b0", "a1", "c"}));
  // The eight references are b0, a1, the parameter b0, a1, arguments, b0, c and a1, numbered from
  // 0. Number 2 resolves to the parameter and 4 to the implicit arguments, so neither is in a
  // group.
  EXPECT_EQ(std::get<2>(after), (std::vector<std::vector<uint32_t>>{{0, 5}, {1, 3, 7}, {6}}));
  // The other direction: a large program after a small one gives what it gave the first time.
  EXPECT_EQ(summary(large), large_first);
}

TEST(JsScope, ManyDeclarationsAnalyse) {
  std::string text;
  for (int i = 0; i < 200000; ++i) text += "let v" + std::to_string(i) + " = v" + std::to_string(i / 2) + ";\n";
  const JsParsedProgram parsed = parse_js_module(text);
  ASSERT_TRUE(parsed.ok());
  const JsScopeAnalysis analysis = analyze_js_scopes(parsed);
  ASSERT_TRUE(analysis.ok());
  // One reference per line, for the initial value; giving a declared name its first value is not
  // listed as a reference.
  EXPECT_EQ(analysis.references.size(), 200000u);
  EXPECT_EQ(analysis.symbols.size(), 200000u);
  EXPECT_TRUE(analysis.unresolved().empty());
}

}  // namespace
}  // namespace vesk
