// Code-bearing attribute values over parsed start tags.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tolvo_template_formatter/attribute_values.h"
#include "tolvo_template_formatter/line_breaks.h"
#include "tolvo_template_parser/parse_template_source.h"

namespace {

namespace tf = tolvo::template_formatter;
namespace tp = tolvo::template_parser;

/// The start tag named `name` (the first one, searching nested bodies).
const tp::HtmlStartTag* find_tag(const tp::Template& root, std::string_view name) {
  // An explicit stack replaces recursion. The elements of one body are all checked before a nested
  // body is opened, so a match at a shallower level wins over a deeper one that stands earlier in
  // the text.
  std::vector<const tp::Template*> pending{&root};
  while (!pending.empty()) {
    const tp::Template* body = pending.back();
    pending.pop_back();
    for (const tp::TemplateElement& element : body->elements) {
      const tp::Node* node = element.node();
      if (node == nullptr) continue;
      // The returned pointer refers into `root`, so the parsed template must outlive its use.
      if (node->start_tag().name.content == name) return &node->start_tag();
      // Only element bodies are queued. Tags inside template-valued attributes are not found.
      if (const auto* with_body = std::get_if<tp::NodeWithBody>(&node->value)) pending.push_back(&with_body->body);
    }
  }
  return nullptr;
}

// Outcome of one planning run: `failure` stays empty on success, and `replacements` holds byte
// ranges of the source with their new text.
struct Planned {
  std::vector<tf::Replacement> replacements;
  std::string failure;
};

// Parses `source`, finds the tag and collects the replacements for its attribute values. `column`
// is handed to the formatter as given, not measured from the source, so a test can pretend the tag
// is indented.
Planned plan(const std::string& source, std::string_view tag_name, uint64_t column = 0,
             std::vector<tf::ProtectedRange> protected_ranges = {}) {
  Planned out;
  auto parsed = tp::parse_template_source(source, tp::ExpressionLanguageCode::Python);
  EXPECT_TRUE(parsed.has_value()) << source;
  // EXPECT does not stop the function, and ASSERT cannot be used in one that returns a value, so
  // the early returns keep a failed parse or a missing tag from being dereferenced.
  if (!parsed) return out;
  const tp::HtmlStartTag* tag = find_tag(*parsed, tag_name);
  EXPECT_NE(tag, nullptr) << source;
  if (tag == nullptr) return out;
  tf::ProtectedRangeQueries protected_queries(protected_ranges, source.size());
  tf::ExpressionCache expressions;
  auto result = tf::format_attribute_values(*tag, 0, tf::newline_of(source), column, {}, protected_queries, expressions,
                                            out.replacements);
  // A formatter error becomes text here, so callers can compare it with "" and see the message
  // when the check fails.
  if (!result) out.failure = result.error().message;
  return out;
}

std::string applied(const std::string& source, const std::vector<tf::Replacement>& replacements) {
  std::string out = source;
  // Going from the last replacement to the first keeps the offsets of the earlier ones valid after
  // the text changes length. This relies on the list being in ascending order without overlaps.
  for (auto it = replacements.rbegin(); it != replacements.rend(); ++it)
    out.replace(it->start, it->end - it->start, it->text);
  return out;
}

TEST(AttributeValues, CodeValuesAreFormattedOverTheirInnerRange) {
  // The rows cover conditions, loop clauses, keys and fill data patterns. The attribute name is
  // also met in upper case, a trailing `# loop` comment keeps its two spaces, and rewritten values
  // keep the quote style of the source.
  const struct {
    const char* source;
    const char* tag;
    const char* expected;
  } cases[] = {
      {"<div c-if=\"a  and  b\"></div>", "div", "<div c-if=\"a and b\"></div>"},
      {"<c-for each=\"x  in  items\"></c-for>", "c-for", "<c-for each=\"x in items\"></c-for>"},
      {"<li C-FOR=\"x  in  xs  # loop\"></li>", "li", "<li C-FOR=\"x in xs  # loop\"></li>"},
      {"<li c-for=\"x in xs\" #c-key=\"x . id\"></li>", "li", "<li c-for=\"x in xs\" #c-key=\"x.id\"></li>"},
      {"<c-comp><c-fill name=\"row\" data=\"{ a as b,**rest }\"></c-fill></c-comp>", "c-fill",
       "<c-comp><c-fill name=\"row\" data=\"{a as b, **rest}\"></c-fill></c-comp>"},
      {"<c-comp><c-fill name=\"r\" data=\" row \"></c-fill></c-comp>", "c-fill",
       "<c-comp><c-fill name=\"r\" data=\"row\"></c-fill></c-comp>"},
      // The formatted value would hold the attribute's own quote: left alone.
      {"<div c-if='f( \"b\" )'></div>", "div", "<div c-if='f(\"b\")'></div>"},
      {"<div c-if=\"f( 'b' )\"></div>", "div", "<div c-if=\"f('b')\"></div>"},
  };
  for (const auto& c : cases) {
    Planned p = plan(c.source, c.tag);
    EXPECT_EQ(p.failure, "") << c.source;
    EXPECT_EQ(applied(c.source, p.replacements), c.expected) << c.source;
  }
  // The exact record is checked too: `<div c-if="` takes 11 bytes and `a  and  b` is 9 long, so
  // the replaced range is 11 to 20, with both quotes outside it.
  Planned first = plan("<div c-if=\"a  and  b\"></div>", "div");
  ASSERT_EQ(first.replacements.size(), 1u);
  EXPECT_EQ(first.replacements[0], (tf::Replacement{"a and b", 11, 20}));
}

TEST(AttributeValues, ProtectedAndSuppressedValuesKeepTheirText) {
  const std::string source = "<div c-if=\"a  and  b\"></div>";
  // One protected byte in the middle of the value, 15 to 16 within 11 to 20, is enough to drop the
  // whole replacement.
  EXPECT_TRUE(plan(source, "div", 0, {{15, 16, 1}}).replacements.empty());
  EXPECT_EQ(plan(source, "div", 0, {{0, 11, 0}}).replacements.size(), 1u);  // touching is not overlapping
  EXPECT_TRUE(plan("<div c-if=\"a  and  b  # fmt: skip\"></div>", "div").replacements.empty());
}

TEST(AttributeValues, LongDataPatternIsWrittenOneFieldPerLine) {
  std::string fields;
  // Builds `field0, field1, ...` up to `field11`, 96 characters without the braces, so the pattern
  // has to be broken over lines.
  for (int i = 0; i < 12; ++i) fields += (i ? ", field" : "field") + std::to_string(i);
  for (const std::string newline : {"\n", "\r\n"}) {
    const std::string source = "<c-comp>" + newline + "  <c-fill name=\"r\" data=\"{" + fields + "}\"></c-fill></c-comp>";
    // The column 2 matches the two spaces before `<c-fill` in the source. The fields are then
    // expected at 2 + 4 = 6 spaces and the closing brace at 2 + 2 = 4.
    Planned p = plan(source, "c-fill", 2);
    ASSERT_EQ(p.replacements.size(), 1u);
    std::string expected = "{";
    // The last field gets a trailing comma as well, and the line breaks must be those of the
    // source, whether "\n" or "\r\n".
    for (int i = 0; i < 12; ++i) expected += newline + "      field" + std::to_string(i) + ",";
    expected += newline + "    }";
    EXPECT_EQ(p.replacements[0].text, expected);
    const std::string written = applied(source, p.replacements);
    // Parsing the rewritten source again shows that the broken pattern is still accepted and binds
    // the same targets in the same order.
    auto reparsed = tp::parse_template_source(written, tp::ExpressionLanguageCode::Python);
    ASSERT_TRUE(reparsed.has_value()) << written;
    auto original = tp::parse_template_source(source, tp::ExpressionLanguageCode::Python);
    // `attrs[1]` is `data`, since `name` comes first in the tag. The references point into
    // `original` and `reparsed`, which both live until the end of the loop body.
    const auto& before = *find_tag(*original, "c-fill")->attrs[1].fill_data_pattern;
    const auto& after = *find_tag(*reparsed, "c-fill")->attrs[1].fill_data_pattern;
    ASSERT_EQ(after.fields.size(), before.fields.size());
    for (size_t i = 0; i < before.fields.size(); ++i)
      EXPECT_EQ(after.fields[i].target.content, before.fields[i].target.content);
  }
}

TEST(AttributeValues, MultiLineValueIsIndentedUnderItsTag) {
  const std::string source =
      "<div c-if=\"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa and bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb and "
      "cccccccccccccccccccccccccc\"></div>";
  // The tag is at column 0 in the source but is planned at 4, so the operands are expected at 8
  // spaces and the closing parenthesis at 6. The added parentheses let the expression span lines.
  Planned p = plan(source, "div", 4);
  ASSERT_EQ(p.replacements.size(), 1u);
  EXPECT_EQ(p.replacements[0].text,
            "(\n        aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\n        and bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb\n"
            "        and cccccccccccccccccccccccccc\n      )");
}

TEST(AttributeValues, WriteBackPredicate) {
  // With a quote, the text is refused if it contains that same quote, even after a backslash,
  // while the other kind is accepted. Without one (`nullopt`), the refused rows hold whitespace
  // including U+00A0 and "\v", a quote, `/`, `=`, `<`, `>`, an opening `{#` or nothing at all.
  const struct {
    const char* text;
    std::optional<char32_t> quote;
    bool accepted;
  } cases[] = {
      {"a \"b", U'"', false}, {"a \\\"b", U'"', false}, {"\"b\"", U'\'', true}, {"a b", U'"', true},
      {"a", std::nullopt, true}, {"a b", std::nullopt, false}, {"a/b", std::nullopt, false},
      {"a=b", std::nullopt, false}, {"a>b", std::nullopt, false}, {"a<b", std::nullopt, false},
      {"{#a", std::nullopt, false}, {"", std::nullopt, false}, {"a\u00a0b", std::nullopt, false},
      {"a\vb", std::nullopt, false}, {"'a'", std::nullopt, false},
  };
  for (const auto& c : cases) EXPECT_EQ(tf::can_write_value(c.text, c.quote), c.accepted) << c.text;
}

TEST(CforClause, FailuresAndSuppression) {
  // The result has three outcomes: an error for a clause that cannot be formatted, an empty
  // optional when a `fmt: skip` comment suppresses it, and otherwise the formatted text.
  auto rejected = tf::format_cfor_clause("x in", 80, "\n");
  ASSERT_FALSE(rejected.has_value());
  EXPECT_TRUE(rejected.error().message.starts_with(
      "Tolvo accepted a c-for clause that the formatter provider rejected: "))
      << rejected.error().message;
  auto suppressed = tf::format_cfor_clause("x  in  xs  # fmt: skip", 80, "\n");
  ASSERT_TRUE(suppressed.has_value());
  EXPECT_FALSE(suppressed->has_value());
  // The clause fits on one line, so the "\r\n" passed in leaves no trace in the result.
  auto pair = tf::format_cfor_clause("(a,b)  in  pairs  if  a", 80, "\r\n");
  ASSERT_TRUE(pair.has_value() && pair->has_value());
  EXPECT_EQ(**pair, "(a, b) in pairs if a");
}

// A clause written over "\r\n" lines formats as its "\n" form: a comment
// beside a string continued over the line break keeps that neighbour.
TEST(CforClause, CarriageReturnLinesReadAsLineFeeds) {
  const std::string lf = "v in 'a \\\na'  # c\n  + f'b{x}'  # d\n";
  std::string crlf;
  // Turns each "\n" into "\r\n", including the one after the backslash inside the string literal.
  for (const char c : lf) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  // The newline asked for in the output varies independently of the one in the input, and for
  // either choice both inputs must give the same result.
  for (std::string_view newline : {"\n", "\r\n"}) {
    auto from_lf = tf::format_cfor_clause(lf, 80, newline);
    auto from_crlf = tf::format_cfor_clause(crlf, 80, newline);
    ASSERT_TRUE(from_lf.has_value()) << from_lf.error().message;
    ASSERT_TRUE(from_crlf.has_value()) << from_crlf.error().message;
    EXPECT_EQ(*from_crlf, *from_lf);
  }
}

}  // namespace
