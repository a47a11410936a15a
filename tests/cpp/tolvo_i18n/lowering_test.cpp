// Lowering of patterns, expressions and selects to compiled Fluent.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "project_fixture.h"
#include "tolvo_i18n/compiler/internal_ids.h"
#include "tolvo_i18n/compiler/lowering.h"
#include "tolvo_i18n/compiler/output_references.h"
#include "tolvo_i18n/compiler/translation_checks.h"

namespace tolvo::i18n {
namespace {

using testing::Project;

// One package "pkg" with one catalog main.ftl in "en" holding `source`.
Project single(std::string source) {
  Project project;
  project.package("pkg").catalog("main.ftl", "pkg", "en", std::move(source));
  return project;
}

// Output `name` of `project` lowered in "en": the text, then one
// " [kind detail start..end]" per piece; or the error as the fixture
// describes it.
std::string lowered(const Project& project, std::string_view name) {
  // Each stage that fails ends the run with its error as text, so a refusal at intake, in the
  // graph, in the contract or in lowering is compared with an expected string just as a success
  // is.
  auto built = project.build();
  if (!built) return testing::describe(built.error());
  OutputKey key;
  // The first dot splits the name: "m.title" gives message m with attribute title. Without a dot
  // find returns npos, so substr takes the whole name and the attribute stays unset.
  const size_t dot = name.find('.');
  key.message_id = std::string(name.substr(0, dot));
  if (dot != std::string_view::npos) key.attribute = std::string(name.substr(dot + 1));
  InterfaceMemo memo;
  // Resolution alone: the translation checks have tests of their own.
  auto outputs = resolve_output_graph(built->graph, "en", key, memo);
  if (!outputs) return testing::describe(outputs.error());
  auto contract = output_contract(built->graph, key, memo);
  if (!contract) return testing::describe(contract.error());
  // The key was just resolved as the root of this graph, so its index can be dereferenced. It
  // picks the catalog whose parsed tree holds the pattern, and lower_pattern gets the same index
  // through its inputs.
  const size_t catalog = *lookup_output_index(*outputs, key);
  const vesk::fluent::Pattern* pattern = output_pattern(*built->graph.catalogs[catalog].parsed, key);
  const LoweringInputs inputs{key, catalog, *outputs, built->graph.catalogs, **contract};
  LoweredFragment fragment;
  if (auto done = lower_pattern(*pattern, inputs, fragment); !done) return testing::describe(done.error());
  // Lowered again onto the end of the same fragment, its pieces land at
  // their place in the longer text.
  LoweredFragment twice = fragment;
  // The copy already holds one lowering, so this checks that pieces count from the start of the
  // whole text. "Hello { TOLVO_TEXT($name) }!" is 28 bytes with a piece at 8..25, so the second
  // piece must be at 36..53.
  EXPECT_TRUE(lower_pattern(*pattern, inputs, twice).has_value());
  EXPECT_EQ(twice.text, fragment.text + fragment.text);
  const size_t count = fragment.pieces.size();
  EXPECT_EQ(twice.pieces.size(), 2 * count);
  // EXPECT_EQ reports a wrong number of pieces but does not stop the run, so the loop checks the
  // bound itself before it reads the second half.
  for (size_t i = 0; i < count && count + i < twice.pieces.size(); ++i) {
    EXPECT_EQ(twice.pieces[count + i].generated_start, fragment.pieces[i].generated_start + fragment.text.size());
    EXPECT_EQ(twice.pieces[count + i].generated_end, fragment.pieces[i].generated_end + fragment.text.size());
  }
  std::string out = fragment.text;
  for (const SourceMapPiece& piece : fragment.pieces) {
    // A piece without a detail prints "-", as a plural selector without exact keys does.
    out += " [" + std::string(piece.kind) + " " + piece.detail.value_or("-") + " " +
           std::to_string(piece.generated_start) + ".." + std::to_string(piece.generated_end) + "]";
    // substr cuts its count at the end of the text, so the sizes differ when a piece ends past it:
    // in a text of 28 bytes, 8..30 would give 20 bytes and not 22.
    EXPECT_EQ(fragment.text.substr(piece.generated_start, piece.generated_end - piece.generated_start).size(),
              piece.generated_end - piece.generated_start);
  }
  return out;
}

// A piece covers the call alone, without braces or spaces: "Hello { " is 8 bytes and
// TOLVO_TEXT($name) 17, hence 8..25. Inside a nested placeable the call comes after "{ { " and
// starts at 4. String and number literals keep their written form and get no piece, and a variable
// without a @param line, such as $x, is lowered as a scalar.
TEST(Lowering, Patterns) {
  const struct {
    std::string source;
    std::string expected;
  } cases[] = {
      {"# @param {str} $name\nm = Hello { $name }!\n", "Hello { TOLVO_TEXT($name) }! [scalar name 8..25]"},
      {"# @param {int} $count\nm = { NUMBER($count, profile: \"compact\") }\n",
       "{ NUMBER($count, profile: \"compact\") } [number compact 2..36]"},
      {"# @param {Slot} $link\nm = { { $link } }\n", "{ { SLOT($link) } } [slot link 4..15]"},
      {"m = { \"quote\" } and { 42 }\n", "{ \"quote\" } and { 42 }"},
      {"m = { $x }\n", "{ TOLVO_TEXT($x) } [scalar x 2..16]"},
      {"# @param {str} $longer_name\nm = { { $longer_name } }\n",
       "{ { TOLVO_TEXT($longer_name) } } [scalar longer_name 4..28]"},
      {"m = { \"a\\\"b\" } { \"\\u0041\" } { -1.50 }\n", "{ \"a\\\"b\" } { \"\\u0041\" } { -1.50 }"},
      {"# @param {datetime} $at\nm = { DATETIME($at, profile: \"short\") }\n",
       "{ DATETIME($at, profile: \"short\") } [datetime short 2..33]"},
  };
  for (const auto& c : cases) EXPECT_EQ(lowered(single(c.source), "m"), c.expected) << c.source;
}

TEST(Lowering, References) {
  // m.title refers to itself, yet hello still lowers from this source: the graph is resolved from
  // the requested output, and hello does not reach m.title.
  const std::string source = "hello = Hi { -brand }\nm = x\n    .title = { hello } { m.title }\n-brand = B\n";
  // These fields must agree with the catalog that the fixture builds, because the ids computed
  // from them here appear again in the lowered texts below.
  CatalogSpec catalog;
  catalog.path = "main.ftl";
  catalog.package = "pkg";
  catalog.layer = "base";
  // The ids are pinned as literals, so a change in how they are derived fails here even if the
  // lowered references change along with it.
  EXPECT_EQ(output_internal_id("en", OutputKey{"hello", std::nullopt}, catalog), "tolvo-fb126f7f500f67d3753f");
  EXPECT_EQ(output_internal_id("en", OutputKey{"m", "title"}, catalog), "tolvo-842a6611348f2668d6ef");
  EXPECT_EQ(private_term_internal_id("en", "brand", catalog), "tolvo-term-19e3d3aa2dae9a8273dc");
  // The detail keeps the dash of the term's name. "Hi { " is 5 bytes and the id 31, hence 5..36.
  EXPECT_EQ(lowered(single(source), "hello"),
            "Hi { tolvo-term-19e3d3aa2dae9a8273dc } [private-term -brand 5..36]");
  // A reference to an attribute becomes a plain reference to the id of that attribute, with no
  // ".title" left in the text; the authored name survives only in the piece's detail.
  EXPECT_EQ(lowered(single("m = x\n    .title = T\nx = { m.title }\n"), "x"),
            "{ tolvo-842a6611348f2668d6ef } [public-reference m.title 2..28]");
  // A self reference is a cycle, so m.title references hello and m.
  EXPECT_EQ(lowered(single("hello = Hi\nm = x\n    .title = { hello } { m }\n"), "m.title"),
            "{ tolvo-fb126f7f500f67d3753f } { tolvo-aafde54992198f01e099 } [public-reference hello 2..28] "
            "[public-reference m 33..59]");
}

// In the first case the parser strips the common indentation of 4 and leaves two spaces before
// "second"; lowering adds four, which makes six. The scalar then starts at 5 + 1 + 6 + 7 + 2 = 21,
// counting "first", the line break, the spaces, "second " and "{ ".
TEST(Lowering, MultiLinePatterns) {
  // Every continuation line is indented four spaces, so the text is still
  // one pattern when parsed again; later pieces count those spaces.
  EXPECT_EQ(lowered(single("m =\n    first\n      second { $x }\n    third\n"), "m"),
            "first\n      second { TOLVO_TEXT($x) }\n    third [scalar x 21..35]");
  EXPECT_EQ(lowered(single("m = { $n ->\n    [a] one\n        two\n   *[b] three\n}\n"), "m"),
            "I18N_SELECTOR_TYPE selector $n must have type int or Decimal @main.ftl:6-8 1:7 #m");
  // A variant's pattern loses its own common indentation: "two" gives up its eight spaces and gets
  // four back, which puts it level with the variant keys.
  EXPECT_EQ(lowered(single("# @param {str} $n\nm = { $n ->\n    [a] one\n        two\n   *[b] three\n}\n"), "m"),
            "{ $n ->\n    [a] one\n    two\n    *[b] three\n }");
}

TEST(Lowering, ExpressionErrors) {
  // The suffix gives path, byte range, line, column and output. "# @param {int} $x" with its line
  // break is 18 bytes and "m = { " another 6, so an expression after it starts at byte 24 and
  // column 7. The leading space belongs to the suffix, hence two spaces after the empty profile
  // name.
  const std::string at = " @main.ftl:";
  // A formatter call can fail on its operand, on the operand's declared type or on its options,
  // and the rows keep the other parts valid where they can. The bidi row writes the control as a
  // Fluent escape, so it exists only in the decoded string, while the range 6-14 covers the
  // literal as written.
  const struct {
    std::string source;
    std::string expected;
  } cases[] = {
      {"# @param {int} $x\nm = { FORMAT($x) }\n",
       "I18N_FUNCTION_UNSUPPORTED authored function FORMAT is not supported" + at + "24-34 2:7 #m"},
      {"# @param {str} $x\nm = { TOLVO_TEXT($x) }\n",
       "I18N_FUNCTION_UNSUPPORTED authored function TOLVO_TEXT is not supported" + at + "24-38 2:7 #m"},
      {"m = { NUMBER(5, profile: \"p\") }\n",
       "I18N_FORMAT_OPERAND NUMBER requires exactly one variable operand" + at + "6-29 1:7 #m"},
      {"# @param {int} $a\n# @param {int} $b\nm = { NUMBER($a, $b, profile: \"p\") }\n",
       "I18N_FORMAT_OPERAND NUMBER requires exactly one variable operand" + at + "42-70 3:7 #m"},
      {"# @param {str} $s\nm = { NUMBER($s, profile: \"p\") }\n",
       "I18N_FORMAT_TYPE NUMBER cannot format $s with type Some(\"str\")" + at + "24-48 2:7 #m"},
      {"# @param {int} $n\nm = { NUMBER($n) }\n",
       "I18N_FORMAT_PROFILE NUMBER requires one literal profile and no other options" + at + "24-34 2:7 #m"},
      {"# @param {int} $n\nm = { NUMBER($n, style: \"x\") }\n",
       "I18N_FORMAT_PROFILE NUMBER requires a literal profile" + at + "24-46 2:7 #m"},
      {"# @param {int} $n\nm = { NUMBER($n, profile: 5) }\n",
       "I18N_FORMAT_PROFILE NUMBER profile must be a string literal" + at + "24-46 2:7 #m"},
      {"# @param {int} $n\nm = { NUMBER($n, profile: \"\") }\n",
       "I18N_FORMAT_PROFILE invalid formatter profile " + at + "24-47 2:7 #m"},
      {"# @param {int} $n\nm = { NUMBER($n, profile: \"a b\") }\n",
       "I18N_FORMAT_PROFILE invalid formatter profile a b" + at + "24-50 2:7 #m"},
      {"# @param {datetime} $n\nm = { NUMBER($n, profile: \"p\") }\n",
       "I18N_FORMAT_TYPE NUMBER cannot format $n with type Some(\"datetime\")" + at + "29-53 2:7 #m"},
      {"# @param {int} $n\nm = { $n }\n",
       "I18N_FORMAT_REQUIRED $n has type int and must use NUMBER or DATETIME" + at + "24-26 2:7 #m"},
      {"m = { -t() }\n-t = T\n",
       "I18N_PHASE0_SUBSET_EXPRESSION term attributes and term arguments are outside this compiler slice" + at +
           "6-10 1:7 #m"},
      {"m = { \"\\u2068\" }\n",
       "I18N_BIDI_CONTROL_CATALOG decoded Fluent string contains a prohibited bidi-control character" + at +
           "6-14 1:7 #m"},
  };
  for (const auto& c : cases) EXPECT_EQ(lowered(single(c.source), "m"), c.expected) << c.source;
}

// Trees imported from link units are not checked by intake: lowering
// refuses what the parser never produces from an accepted source.
TEST(Lowering, HandMadeTrees) {
  namespace fl = vesk::fluent;
  // The term -t and its attribute exist, so the refusal of -t.a below is about the form of the
  // reference and not about a missing target. The first line is 12 bytes long, so the reported
  // ranges 0-6 and 5-9 lie within it.
  auto built = single("m = abcdefgh\n-t = T\n    .a = A\n").build();
  ASSERT_TRUE(built.has_value());
  const OutputKey key{"m", std::nullopt};
  InterfaceMemo memo;
  auto outputs = resolve_output_graph(built->graph, "en", key, memo);
  ASSERT_TRUE(outputs.has_value());
  // None of the trees below uses a variable, so a default Contract is enough.
  const Contract contract;
  const LoweringInputs inputs{key, 0, *outputs, built->graph.catalogs, contract};
  // U+2068 takes three bytes in UTF-8, which makes the slice 6 bytes long and the reported range
  // 0-6.
  const fl::SharedSourceSlice text = fl::source_slice_from_str("ab\u2068c");
  fl::Pattern bidi;
  bidi.elements.push_back(fl::PatternElement{fl::TextElement{text}});
  LoweredFragment fragment;
  auto refused = lower_pattern(bidi, inputs, fragment);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(testing::describe(refused.error()),
            "I18N_BIDI_CONTROL_CATALOG decoded catalog text contains a prohibited bidi-control character "
            "@main.ftl:0-6 1:1 #m");
  // A term reference with an attribute, and a text element holding a line
  // break that is not its last byte.
  const fl::SharedSourceSlice source = fl::source_slice_from_str("m = {-t.a}a\nb");
  // In this text "t" is byte 6 and "a" is byte 8. The reported range 5-9 also takes in the dash
  // before the name. The nullopt stands for no arguments, so the attribute alone causes the
  // refusal.
  fl::TermReference term{fl::Identifier{source.sub(6, 7)}, fl::Identifier{source.sub(8, 9)}, std::nullopt};
  fl::Pattern attribute;
  attribute.elements.emplace_back(fl::Placeable{fl::Box(fl::Expression{fl::InlineExpression{term}})});
  refused = lower_pattern(attribute, inputs, fragment);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(testing::describe(refused.error()),
            "I18N_PHASE0_SUBSET_EXPRESSION term attributes and term arguments are outside this compiler slice "
            "@main.ftl:5-9 1:6 #m");
  fl::Pattern lines;
  lines.elements.push_back(fl::PatternElement{fl::TextElement{source.sub(10, 13)}});
  // Lowering appends, and the refused calls above used this same fragment, so it is emptied to
  // make the text below come from this pattern alone.
  fragment = {};
  ASSERT_TRUE(lower_pattern(lines, inputs, fragment).has_value());
  EXPECT_EQ(fragment.text, "a\n    b");
}

TEST(Lowering, Selects) {
  // The exact option pairs a number with the variant key that stands for it, so the text after
  // "0:" in the call and the key in brackets must be identical for the variant to be found.
  const std::string exact0 = "exact-5feceb66ffc86f38d952786c6d696c79c2dbc239dd4e91b46729d73a27fb57e9";
  const std::string decl = "# @param {int} $count\n";
  // Without numeric keys the call has no exact option and the piece no detail.
  // TOLVO_PLURAL($count) is 20 bytes, hence 2..22.
  EXPECT_EQ(lowered(single(decl + "m = { $count ->\n    [one] one item\n   *[other] many items\n}\n"), "m"),
            "{ TOLVO_PLURAL($count) ->\n    [one] one item\n    *[other] many items\n } [plural-selector - 2..22]");
  EXPECT_EQ(lowered(single(decl + "m = { $count ->\n    [0] none\n    [one] one item\n   *[other] many\n}\n"), "m"),
            "{ TOLVO_PLURAL($count, exact: \"0:" + exact0 + "\") ->\n    [" + exact0 +
                "] none\n    [one] one item\n    *[other] many\n } [plural-selector 0 2..105]");
  // Exact values in source order, -0 read as 0; the ordinal mode.
  const std::string exact5 = "exact-ef2d127de37b942baad06145e54b0c619a1f22327b2ebbcfbec78f5564afe39d";
  const std::string exact2 = "exact-d4735e3a265e16eee03f59718b9b5d03019c07d8b6c51f90da3a666eec13ab35";
  // The call is built apart from the expected text because its size also gives the end of the
  // piece, which starts after "{ " at 2.
  const std::string call = "TOLVO_PLURAL($n, exact: \"5:" + exact5 + ",0:" + exact0 + ",2:" + exact2 +
                           "\", mode: \"ordinal\")";
  EXPECT_EQ(lowered(single("# @param {Decimal} $n\nm = { NUMBER($n, type: \"ordinal\") ->\n    [5] a\n    [-0] z\n"
                           "    [2] b\n   *[other] c\n}\n"),
                    "m"),
            "{ " + call + " ->\n    [" + exact5 + "] a\n    [" + exact0 + "] z\n    [" + exact2 +
                "] b\n    *[other] c\n } [ordinal-selector 5,0,2 2.." + std::to_string(2 + call.size()) + "]");
  // A string selector stays as written, without a call and so without a piece. The one piece comes
  // from the variant and counts from the start of the whole text: 11 bytes for the first line, 13
  // for the key with its spaces, 5 for "Dear " and 2 for "{ " make 31.
  EXPECT_EQ(lowered(single("# @param {str} $kind\nm = { $kind ->\n    [formal] Dear { $kind }\n   *[other] Hi\n}\n"),
                    "m"),
            "{ $kind ->\n    [formal] Dear { TOLVO_TEXT($kind) }\n    *[other] Hi\n } [scalar kind 31..48]");
}

TEST(Lowering, SelectErrors) {
  const std::string at = " @main.ftl:";
  const std::string c = "# @param {int} $c\n";  // both 18 bytes
  const std::string s = "# @param {str} $s\n";
  const struct {
    std::string source;
    std::string expected;
  } cases[] = {
      // Duplicate identifiers come first, even under a refused selector.
      {c + "m = { $c ->\n    [one] a\n    [one] b\n   *[other] c\n}\n",
       "I18N_SELECTOR_VARIANT_DUPLICATE selector variant one is declared more than once" + at + "47-50 4:6 #m"},
      {"m = { \"lit\" ->\n    [one] a\n    [one] b\n   *[other] c\n}\n",
       "I18N_SELECTOR_VARIANT_DUPLICATE selector variant one is declared more than once" + at + "32-35 3:6 #m"},
      {c + "m = { $c ->\n    [1] a\n    [1.0] b\n   *[other] c\n}\n",
       "I18N_EXACT_SELECTOR_DUPLICATE exact selector value 1 is declared more than once" + at + "45-48 4:6 #m"},
      // A bad numeric key is reported before a bad category met earlier.
      {c + "m = { $c ->\n    [few2] a\n    [01] b\n   *[other] c\n}\n",
       "I18N_EXACT_SELECTOR_VALUE exact selector value 01 is not canonical numeric input" + at + "48-50 4:6 #m"},
      {c + "m = { $c ->\n    [few2] a\n   *[other] c\n}\n",
       "I18N_SELECTOR_VARIANT unsupported plural category few2" + at + "35-39 3:6 #m"},
      {s + "m = { $s ->\n    [1] a\n   *[other] c\n}\n",
       "I18N_STRING_SELECTOR_NUMBER_VARIANT string selector $s cannot use numeric variants" + at + "24-26 2:7 #m"},
      {c + "m = { NUMBER($c, type: \"cardinal\") ->\n   *[other] c\n}\n",
       "I18N_SELECTOR_UNSUPPORTED NUMBER selector must use the literal option type: \"ordinal\"" + at +
           "24-52 2:7 #m"},
      {c + "m = { NUMBER($c) ->\n   *[other] c\n}\n",
       "I18N_SELECTOR_UNSUPPORTED NUMBER selector must use the literal option type: \"ordinal\"" + at +
           "24-34 2:7 #m"},
      {"m = { NUMBER(5, type: \"ordinal\") ->\n   *[other] c\n}\n",
       "I18N_ORDINAL_SELECTOR ordinal selector requires exactly one variable" + at + "6-32 1:7 #m"},
      {s + "m = { NUMBER($s, type: \"ordinal\") ->\n   *[other] c\n}\n",
       "I18N_SELECTOR_TYPE selector $s must have type int or Decimal" + at + "24-51 2:7 #m"},
      {"m = { 5 ->\n   *[other] c\n}\n",
       "I18N_SELECTOR_UNSUPPORTED selector must be a numeric variable or NUMBER($value, type: \"ordinal\")" + at +
           "6-7 1:7 #m"},
      // A selector without a declared type is a scalar.
      {"m = { $u ->\n   *[other] c\n}\n",
       "I18N_SELECTOR_TYPE selector $u must have type int or Decimal" + at + "6-8 1:7 #m"},
      // Errors inside a variant come through unchanged.
      {c + "m = { $c ->\n    [one] a { $c }\n   *[other] c\n}\n",
       "I18N_FORMAT_REQUIRED $c has type int and must use NUMBER or DATETIME" + at + "44-46 3:15 #m"},
  };
  for (const auto& item : cases) EXPECT_EQ(lowered(single(item.source), "m"), item.expected) << item.source;

  // Short and long selects alike report the first variant whose key an
  // earlier variant has, not the earliest key that repeats.
  for (const int count : {5, 20}) {
    std::string source = s + "m = { $s ->\n";
    // The keys run from k0 to k(count - 1), so both k1 and k3 are taken already for either count.
    for (int i = 0; i < count; ++i) source += "    [k" + std::to_string(i) + "] v\n";
    source += "    [k3] x\n    [k1] y\n   *[other] o\n}\n";
    // The first k3 variant has the text "v", so searching with "x" finds the repeat. Adding 1
    // steps over the bracket: for count 5 the key is at 90.
    const size_t repeat = source.find("[k3] x") + 1;
    EXPECT_EQ(lowered(single(source), "m"),
              "I18N_SELECTOR_VARIANT_DUPLICATE selector variant k3 is declared more than once" + at +
                  std::to_string(repeat) + "-" + std::to_string(repeat + 2) + " " + std::to_string(count + 3) +
                  ":6 #m")
        << count;
  }
}

// Nothing here measures time: work that grew with the square of the input would show as a very
// long run. The helper lowers each input twice.
TEST(Lowering, LargeInputsLowerInOnePass) {
  std::string source = "# @param {int} $c\nm = { $c ->\n";
  for (int i = 0; i < 100000; ++i) source += "    [" + std::to_string(i) + "] v\n";
  source += "   *[other] o\n}\n";
  const std::string result = lowered(single(source), "m");
  // Comparing the first 25 bytes is enough to tell success from refusal, as an error text would
  // start with its code.
  EXPECT_EQ(result.substr(0, 25), "{ TOLVO_PLURAL($c, exact:");
  std::string long_text = "m = ";
  // Each round adds one placeable, so the fragment ends up with 20000 pieces, and the helper
  // checks the position of every one.
  for (int i = 0; i < 20000; ++i) long_text += "word { $x } ";
  long_text += "end\n";
  const std::string text = lowered(single(long_text), "m");
  EXPECT_EQ(text.substr(0, 29), "word { TOLVO_TEXT($x) } word ");
}

}  // namespace
}  // namespace tolvo::i18n
