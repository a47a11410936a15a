// `@param` declarations, pattern variables and the unused-parameter check.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tolvo_i18n/compiler/catalog_intake.h"
#include "tolvo_i18n/compiler/param_declarations.h"

namespace tolvo::i18n {
namespace {

namespace fl = vesk::fluent;

// A catalog and its parse; the messages share the parse's buffer.
struct Parsed {
  CatalogSpec spec;
  ParsedCatalog catalog;

  // The reference points into the parsed catalog, so the tests keep their Parsed in a local for as
  // long as they use it.
  const fl::Message& message(const std::string& id) const { return *catalog.messages.at(id); }
};

// Every test source is taken in as the English catalog m.ftl, the path the expected errors carry;
// the spec keeps the text that the offsets count into.
Parsed parse(std::string source) {
  Parsed parsed;
  parsed.spec.path = "m.ftl";
  parsed.spec.locale = "en";
  parsed.spec.source = std::move(source);
  auto intake = intake_authored_catalog(parsed.spec);
  EXPECT_TRUE(intake) << intake.error().message;
  parsed.catalog = std::move(*intake);
  parsed.spec.message_id_ranges = build_message_id_ranges(parsed.catalog);
  return parsed;
}

// Writes an error as JSON, so that one string comparison covers every field the JSON holds and a
// mismatch prints both sides in full.
std::string diagnostic(const I18nError& error) {
  std::string out;
  write_i18n_error_json(error, out);
  return out;
}

TEST(ParamDeclarations, Accepted) {
  // The first line's content runs from byte 2 (after "# ") to its end.
  const Parsed parsed = parse(
      "# Shows the name.\n"
      "# @param {str} $user_name - Who is greeted\n"
      "# \xc2\xa0@param {Decimal}\xe2\x80\x83$amount\xc2\xa0-\xe2\x80\x83 Paid\xe2\x80\x83\n"
      "# @param{int}$count\n"
      "# @param {Slot} $link -\n"
      "# @param {datetime} $when   \n"
      "m = { $user_name } { $amount } { $count } { $link } { $when }\n");
  auto declarations = parse_param_declarations(parsed.message("m"), parsed.spec);
  ASSERT_TRUE(declarations) << declarations.error().message;
  // Each value is type, description, start and end, in bytes. The range is the line's whole
  // content after "# ", outer whitespace included: for $amount 63 + 2 (no-break space) + 16 + 3 +
  // 7 + 2 + 1 + 3 + 5 + 3 = 105, while the description is trimmed to "Paid". $count needs no
  // spaces between its parts, and the dash after $link with nothing behind it gives no
  // description.
  const ParamDeclarations expected = {
      {"amount", {"Decimal", "Paid", 63, 105}},
      {"count", {"int", std::nullopt, 108, 125}},
      {"link", {"Slot", std::nullopt, 128, 149}},
      {"user_name", {"str", "Who is greeted", 20, 60}},
      {"when", {"datetime", std::nullopt, 152, 178}},
  };
  EXPECT_EQ(*declarations, expected);
  const std::string& source = parsed.spec.source;
  EXPECT_EQ(source.substr(20, 40), "@param {str} $user_name - Who is greeted");
  EXPECT_EQ(source.substr(128, 21), "@param {Slot} $link -");
  auto types = declared_param_types(parsed.message("m"), parsed.spec);
  ASSERT_TRUE(types);
  EXPECT_EQ(*types, (ParamTypes{{"amount", "Decimal"}, {"count", "int"}, {"link", "Slot"}, {"user_name", "str"},
                                {"when", "datetime"}}));
}

TEST(ParamDeclarations, NoDeclarations) {
  // With a space after the at sign the line is plain comment text, not a malformed declaration,
  // and b has no comment at all. Both give an empty map, not an error.
  const Parsed parsed = parse("# Shows the name.\n# @ param\na = A\nb = B\n");
  for (const char* id : {"a", "b"}) {
    auto declarations = parse_param_declarations(parsed.message(id), parsed.spec);
    ASSERT_TRUE(declarations);
    EXPECT_TRUE(declarations->empty());
  }
}

TEST(ParamDeclarations, Errors) {
  struct Row {
    std::string line;
    std::string code;
    std::string message;
  };
  // The first three rows have the right shape and fail on the type, which is matched with its case
  // and inner spaces kept. "@params" is an error, unlike "@ param" above, which is passed over. A
  // variable name takes neither a hyphen nor a non-ASCII letter, and the message quotes the whole
  // word.
  const std::vector<Row> rows = {
      {"@param {string} $x", "I18N_PARAM_TYPE_UNSUPPORTED", R"(unsupported @param type "string")"},
      {"@param { str } $x", "I18N_PARAM_TYPE_UNSUPPORTED", R"(unsupported @param type " str ")"},
      {"@param {STR} $x", "I18N_PARAM_TYPE_UNSUPPORTED", R"(unsupported @param type "STR")"},
      {"@param {str} name", "I18N_PARAM_SYNTAX", R"(invalid @param declaration "@param {str} name")"},
      {"@param {str}", "I18N_PARAM_SYNTAX", R"(invalid @param declaration "@param {str}")"},
      {"@param", "I18N_PARAM_SYNTAX", R"(invalid @param declaration "@param")"},
      {"@param str $x", "I18N_PARAM_SYNTAX", R"(invalid @param declaration "@param str $x")"},
      {"@param {str $x", "I18N_PARAM_SYNTAX", R"(invalid @param declaration "@param {str $x")"},
      {"@params {str} $x", "I18N_PARAM_SYNTAX", R"(invalid @param declaration "@params {str} $x")"},
      {"@param {str} $first-name", "I18N_PARAM_SYNTAX", R"(invalid @param variable "$first-name")"},
      {"@param {str} $caf\xc3\xa9", "I18N_PARAM_SYNTAX", "invalid @param variable \"$caf\xc3\xa9\""},
      {"@param {str} $", "I18N_PARAM_SYNTAX", R"(invalid @param variable "$")"},
      {"@param {str} $x the name", "I18N_PARAM_SYNTAX",
       R"(invalid @param description in "@param {str} $x the name"; expected '-' before the description)"},
  };
  for (const Row& row : rows) {
    // The bad line is the second of the comment; its content starts at 8.
    const Parsed parsed = parse("# Note.\n#  " + row.line + "  \nm = { $x }\n");
    auto declarations = parse_param_declarations(parsed.message("m"), parsed.spec);
    ASSERT_FALSE(declarations) << row.line;
    I18nError expected(row.code, row.message);
    expected.path = "m.ftl";
    expected.start = 10;
    expected.end = 10 + 1 + row.line.size() + 2;
    expected.line = 2;
    expected.column = 3;
    expected.message_id = "m";
    EXPECT_EQ(diagnostic(declarations.error()), diagnostic(expected)) << row.line;
  }
}

// Parsing ends at the first error, so the unsupported type on the third line goes unreported. The
// first line takes 18 bytes and "# " two more, which puts the repeat at 20.
TEST(ParamDeclarations, DuplicateStopsAtTheSecondLine) {
  const Parsed parsed = parse("# @param {str} $x\n# @param {int} $x\n# @param {oops} $y\nm = { $x }\n");
  auto declarations = parse_param_declarations(parsed.message("m"), parsed.spec);
  ASSERT_FALSE(declarations);
  EXPECT_EQ(declarations.error().code, "I18N_PARAM_DUPLICATE");
  EXPECT_EQ(declarations.error().message, "duplicate @param for $x");
  EXPECT_EQ(declarations.error().start, 20u);
}

TEST(PatternVariables, WalkOrderAndReach) {
  const Parsed parsed = parse(
      "m = { $a } { $n ->\n"
      "    [one] { $b } { F($c, $a, k: 1) }\n"
      "   *[other] { -t($e, $d) } { OTHER($f) } { { $g } }\n"
      "} { ref } { ref.attr } { \"$h\" }\n"
      "ref = { $inside }\n");
  const fl::Pattern& value = *parsed.message("m").value;
  // Walk order with repeats kept: a selector before its variants, and call arguments as written, a
  // term's included. Message references are not entered, so $inside is missing, and "$h" is only a
  // string literal.
  EXPECT_EQ(collect_pattern_variables(value),
            (std::vector<std::string_view>{"a", "n", "b", "c", "a", "e", "d", "f", "g"}));
  // The same names sorted, each once: $n, second in the walk, comes last.
  EXPECT_EQ(pattern_variables(value), (std::vector<std::string_view>{"a", "b", "c", "d", "e", "f", "g", "n"}));
}

TEST(UnusedParams, UsesCountAnywhereInTheMessageButNotThroughReferences) {
  const char* declarations = "# @param {str} $x\n# @param {str} $y\n";
  struct Row {
    const char* body;
    const char* unused;  // nullptr when every declaration is used
  };
  // A variable used only in a referenced message does not count for m. In the last row both $x and
  // $y are unused, and the one error names $x.
  const Row rows[] = {
      {"m = { $y }\n", "x"},
      {"m = { $x } { $y }\n", nullptr},
      {"m = { $y ->\n   *[a] { $x }\n}\n", nullptr},
      {"m = { $y } { F($x) }\n", nullptr},
      {"m = { $y } { -t($x) }\n", nullptr},
      {"m = { $y }\n    .title = { $x }\n", nullptr},
      {"m =\n    .title = { $y }\n", "x"},
      {"m = { $y } { other }\nother = { $x }\n", "x"},
      {"m = { other }\nother = { $x } { $y }\n", "x"},
  };
  for (const Row& row : rows) {
    const Parsed parsed = parse(std::string(declarations) + row.body);
    const fl::Message& message = parsed.message("m");
    auto types = declared_param_types(message, parsed.spec);
    ASSERT_TRUE(types);
    auto checked = check_unused_params(message, *types, parsed.spec);
    if (row.unused == nullptr) {
      EXPECT_TRUE(checked) << row.body;
      continue;
    }
    ASSERT_FALSE(checked) << row.body;
    I18nError expected("I18N_PARAM_UNUSED", std::string("source message \"m\" declares unused $") + row.unused);
    expected.path = "m.ftl";
    expected.start = 36;
    expected.end = 37;
    expected.line = 3;
    expected.column = 1;
    expected.message_id = "m";
    EXPECT_EQ(diagnostic(checked.error()), diagnostic(expected)) << row.body;
  }
}

}  // namespace
}  // namespace tolvo::i18n
