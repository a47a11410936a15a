// Editor analysis of one catalog: the token lists, their order and the
// errors of the checks it runs.
#include <gtest/gtest.h>

#include <string>

#include "test_support/small_stack.h"
#include "tolvo_i18n/compiler/editor_analysis.h"

namespace tolvo::i18n {
namespace {

// Folds both outcomes into one string, so a single comparison covers them: the JSON on success,
// "error CODE: message" on failure.
std::string analyze(const std::string& source) {
  auto result = analyze_catalog_source("a.ftl", source);
  return result ? *result : "error " + result.error().code + ": " + result.error().message;
}

// Entries come as finished JSON objects already joined by commas; an empty string gives an empty
// array.
std::string lists(const std::string& definitions, const std::string& references) {
  return R"({"schema_version":1,"definitions":[)" + definitions + R"(],"references":[)" + references + "]}";
}

TEST(EditorAnalysis, Tokens) {
  EXPECT_EQ(analyze(""), lists("", ""));
  // A term's token keeps its dash, but the range starts after it: the dash of the -brand
  // definition is byte 52 and the range is 53 to 58. An attribute's range likewise leaves out the
  // dot, while the reference other.attr is covered whole.
  EXPECT_EQ(analyze("hello = Hi { other.attr } { -brand }\n    .title = T\n-brand = B\n"),
            lists(R"({"kind":"message","token":"hello","start":0,"end":5},)"
                  R"({"kind":"attribute","token":"hello.title","start":42,"end":47},)"
                  R"({"kind":"term","token":"-brand","start":53,"end":58})",
                  R"({"kind":"message","token":"other.attr","start":13,"end":23},)"
                  R"({"kind":"term","token":"-brand","start":29,"end":34})"));
  // References inside call arguments count. Of -t.x(a: 1) only -t is listed, without the attribute
  // or the argument name.
  EXPECT_EQ(analyze("m = { F(-t.x(a: 1), other) }\n"),
            lists(R"({"kind":"message","token":"m","start":0,"end":1})",
                  R"({"kind":"term","token":"-t","start":9,"end":10},)"
                  R"({"kind":"message","token":"other","start":20,"end":25})"));
  // Byte offsets; attributes only; term attributes define nothing; the
  // selector before the variants; variables, functions and literals give
  // nothing.
  EXPECT_EQ(analyze("m = \xc3\xa9 { a }\n"), lists(R"({"kind":"message","token":"m","start":0,"end":1})",
                                                   R"({"kind":"message","token":"a","start":9,"end":10})"));
  EXPECT_EQ(analyze("m =\n    .b = B\n    .a = A\n"),
            lists(R"({"kind":"message","token":"m","start":0,"end":1},)"
                  R"({"kind":"attribute","token":"m.b","start":9,"end":10},)"
                  R"({"kind":"attribute","token":"m.a","start":20,"end":21})",
                  ""));
  // The attribute is no definition, yet the reference in its value is still collected.
  EXPECT_EQ(analyze("-t = T\n    .x = { y }\n"), lists(R"({"kind":"term","token":"-t","start":1,"end":2})",
                                                      R"({"kind":"message","token":"y","start":18,"end":19})"));
  EXPECT_EQ(analyze("m = { -t.x ->\n   *[a] { b } { $v } { \"s\" } { 1 }\n}\n"),
            lists(R"({"kind":"message","token":"m","start":0,"end":1})",
                  R"({"kind":"term","token":"-t","start":7,"end":8},)"
                  R"({"kind":"message","token":"b","start":24,"end":25})"));
}

// Visiting a, z, -b meets definitions at 22, 0, 12 and references at 28, 7, 18, so the expected
// lists hold only if both are sorted by offset.
TEST(EditorAnalysis, DefinitionsInterleaveByPosition) {
  // Messages are visited in identifier order and terms after them; the
  // lists come out in source order.
  EXPECT_EQ(analyze("z = { -b }\n-b = { y }\na = { z }\n"),
            lists(R"({"kind":"message","token":"z","start":0,"end":1},)"
                  R"({"kind":"term","token":"-b","start":12,"end":13},)"
                  R"({"kind":"message","token":"a","start":22,"end":23})",
                  R"({"kind":"term","token":"-b","start":7,"end":8},)"
                  R"({"kind":"message","token":"y","start":18,"end":19},)"
                  R"({"kind":"message","token":"z","start":28,"end":29})"));
}

TEST(EditorAnalysis, ChecksInIdentifierOrder) {
  // b stands first in the source and has an unsupported type, but a is checked first, so its
  // unused $x is the error returned.
  EXPECT_EQ(analyze("# @param {bad} $x\nb = { $x }\n# @param {str} $x\na = { $y }\n"),
            "error I18N_PARAM_UNUSED: source message \"a\" declares unused $x");
  // Here a passes, as using the undeclared $y is no error, and the check goes on to b.
  EXPECT_EQ(analyze("# @param {bad} $x\nb = { $x }\na = { $y }\n"),
            "error I18N_PARAM_TYPE_UNSUPPORTED: unsupported @param type \"bad\"");
  // Declarations of a message come before its unused parameters.
  EXPECT_EQ(analyze("# @param {str} $x\n# @param {str} $x\na = A\n"),
            "error I18N_PARAM_DUPLICATE: duplicate @param for $x");
  EXPECT_EQ(analyze("a = {\n"), "error I18N_FTL_SYNTAX: Expected an inline expression");
  EXPECT_EQ(analyze("a = A\na = B\n"), "error I18N_DUPLICATE_MESSAGE: message \"a\" is defined twice");
}

// Recursing once for each of 100,000 items would leave under three bytes a frame in 256 KiB, so
// call depth must not grow with the input.
TEST(EditorAnalysis, LargeInputs) {
  tolvo_test::run_with_stack(256 * 1024, [] {
    std::string many;
    for (int i = 0; i < 100'000; ++i) many += "# @param {str} $p" + std::to_string(i) + "\n";
    std::string used = many + "m = ";
    for (int i = 0; i < 100'000; ++i) used += "{ $p" + std::to_string(i) + " }";
    used += "\n";
    // m begins right after the declaration lines, so its offset is their total size.
    EXPECT_EQ(analyze(used), lists(R"({"kind":"message","token":"m","start":)" +
                                       std::to_string(many.size()) + R"(,"end":)" + std::to_string(many.size() + 1) +
                                       "}",
                                   ""));
    EXPECT_EQ(analyze(many + "m = { $p5 }\n"), "error I18N_PARAM_UNUSED: source message \"m\" declares unused $p0");
    // rfind from position 0 tests only the prefix, leaving the rest of the parser's message open.
    EXPECT_EQ(analyze(std::string(100'000, '{')).rfind("error I18N_FTL_SYNTAX", 0), 0u);
    // 10 MB of text lines, with a message and a term reference on every
    // 64th line.
    const std::string line(150, 'x');
    std::string references = "m =";
    for (int i = 0; references.size() < 10'000'000; ++i) {
      references += "\n    " + line;
      if (i % 64 == 0) references += " { a } { -b(x: 1) }";
    }
    const std::string tokens = analyze(references + "\n");
    EXPECT_EQ(tokens.rfind(R"({"schema_version":1,"definitions":[{"kind":"message","token":"m","start":0,"end":1}])", 0),
              0u);
    // The first -b follows "m =" (3 bytes), the line break and indent (5), 150 x and " { a } { -"
    // (10), which puts the b at 168.
    EXPECT_NE(tokens.find(R"({"kind":"term","token":"-b","start":168,"end":169})"), std::string::npos);
  });
}

}  // namespace
}  // namespace tolvo::i18n
